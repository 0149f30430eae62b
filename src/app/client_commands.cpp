#include "app/client_commands.h"

#include "app/dbus_names.h"
#include "core/base/atomic_file.h"
#include "core/base/file_reading.h"
#include "core/config/l10n.h"
#include "core/history/sensitive_text.h"
#include "core/snippets/snippet_store.h"
#include "core/ui/settings_router.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace wf::cli {

namespace {

// --- Arguments ---

struct Parsed {
    std::vector<std::string> positional;
    std::set<std::string> flags;
    std::map<std::string, std::string> values;
};

// "-x" or "--name": a letter right after the dashes. Texts such as "-----BEGIN PRIVATE KEY"
// or "-5" are arguments, so they can be passed without "--".
bool looksLikeOption(const std::string& arg)
{
    const std::size_t dashes = arg.starts_with("--") ? 2 : arg.starts_with('-') ? 1 : 0;
    return dashes > 0 && arg.size() > dashes
        && std::isalpha(static_cast<unsigned char>(arg[dashes]));
}

// Splits `args` into positional arguments, the Boolean `flags` and the options in `valued` that
// take the next argument. "--" ends the options. nullopt (with a message on `err`) for an unknown
// option or a missing value.
std::optional<Parsed> parse(const std::string& command, const std::vector<std::string>& args,
    const std::set<std::string>& flags, const std::set<std::string>& valued, std::ostream& err)
{
    Parsed parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--" && !optionsEnded) {
            optionsEnded = true;
        } else if (optionsEnded || !looksLikeOption(arg)) {
            parsed.positional.push_back(arg);
        } else if (flags.contains(arg)) {
            parsed.flags.insert(arg);
        } else if (valued.contains(arg)) {
            if (i + 1 == args.size()) {
                err << "wrenfold " << command << ": " << arg << " needs a value\n";
                return std::nullopt;
            }
            parsed.values[arg] = args[++i];
        } else {
            err << "wrenfold " << command << ": unknown option '" << arg << "'\n";
            return std::nullopt;
        }
    }
    return parsed;
}

int usageError(const std::string& command, const std::string& message, std::ostream& err)
{
    err << "wrenfold " << command << ": " << message << "\n"
        << "Try 'wrenfold " << command << " --help'.\n";
    return exitUsage;
}

// A whole decimal integer in [min, max]; nothing else (no spaces, no fraction).
std::optional<std::int64_t> parseInteger(
    const std::string& text, std::int64_t min, std::int64_t max)
{
    std::int64_t value = 0;
    const char* begin = text.data();
    if (!text.empty() && text[0] == '+')
        ++begin;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || begin == end)
        return std::nullopt;
    if (value < min || value > max)
        return std::nullopt;
    return value;
}

// --- The bus ---

QCoreApplication* coreApp()
{
    if (QCoreApplication::instance())
        return QCoreApplication::instance();
    static int argc = 1;
    static char name[] = "wrenfold";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    return &app;
}

std::string utf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

const char* const kNotRunning = "Wrenfold is not running.";

// The outcome of one call: the reply, or the exit code and message for the user.
struct CallResult {
    QDBusMessage reply;
    int exitCode = exitOk;
};

CallResult call(
    const char* interface, const char* method, const QList<QVariant>& arguments, std::ostream& err)
{
    coreApp();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        err << "wrenfold: " << kNotRunning << " (There is no session bus.)\n";
        return { {}, exitNotRunning };
    }
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(dbus::kServiceName),
        QString::fromLatin1(dbus::kObjectPath), QString::fromLatin1(interface),
        QString::fromLatin1(method));
    // Only the instance the user started answers; the bus must not start one.
    message.setAutoStartService(false);
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return { reply, exitOk };

    const QString name = reply.errorName();
    const std::string text = utf8(reply.errorMessage());
    int code = exitNotFound;
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
        || name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        err << "wrenfold: " << kNotRunning << "\n";
        return { reply, exitNotRunning };
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || name == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        err << "wrenfold: Wrenfold did not answer.\n";
        return { reply, exitNotRunning };
    }
    if (name == QLatin1String(dbus::kErrorNotReady))
        code = exitNotRunning;
    else if (name == QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"))
        code = exitUsage;
    err << "wrenfold: " << text << "\n";
    return { reply, code };
}

void writeText(std::ostream& out, const QString& text)
{
    const std::string bytes = utf8(text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the whole regular file open at `fd` (from its start) to `out`, in pieces, so a text of
// any size passes without being held in memory twice. False when `fd` is not a regular file or
// cannot be read.
bool copyWholeFile(int fd, std::ostream& out)
{
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::vector<char> buffer(1 << 20);
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.write(buffer.data(), n);
        offset += n;
    }
}

// Whether the session bus connection can hand over file descriptors: texts of any size come
// through one; without, the replies carry what one message may.
bool busPassesFds()
{
    coreApp();
    return QDBusConnection::sessionBus().connectionCapabilities()
        & QDBusConnection::UnixFileDescriptorPassing;
}

constexpr const char* kUnreadableHandOver
    = "wrenfold: Wrenfold handed over data that cannot be read.\n";

// The whole of the file a reply handed over, into `out`; false (said on `err`) when it cannot be
// read.
bool readHandedOver(const QDBusMessage& reply, std::ostream& out, std::ostream& err)
{
    const auto handed = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().value(0));
    if (copyWholeFile(handed.fileDescriptor(), out))
        return true;
    err << kUnreadableHandOver;
    return false;
}

// Commands without arguments of their own.
int simpleControl(const char* command, const char* method, const std::vector<std::string>& args,
    std::ostream& err)
{
    auto parsed = parse(command, args, {}, {}, err);
    if (!parsed)
        return exitUsage;
    if (!parsed->positional.empty())
        return usageError(command, "takes no arguments", err);
    return call(dbus::kControlInterface, method, {}, err).exitCode;
}

bool nameHasOwner()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusReply<bool> reply
        = bus.interface()->isServiceRegistered(QString::fromLatin1(dbus::kServiceName));
    return reply.isValid() && reply.value();
}

} // namespace

int getCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream& out, std::ostream& err)
{
    auto parsed = parse("get", args, {}, {}, err);
    if (!parsed)
        return exitUsage;
    if (parsed->positional.size() > 1)
        return usageError("get", "takes at most one position", err);
    std::int64_t position = 1;
    if (!parsed->positional.empty()) {
        const auto value = parseInteger(parsed->positional[0], std::numeric_limits<int>::min(),
            std::numeric_limits<int>::max());
        if (!value)
            return usageError("get", "the position must be a whole number", err);
        position = *value;
    }
    const bool passesFds = busPassesFds();
    const auto result = call(dbus::kAutomationInterface,
        passesFds ? "GetClipboardHistoryItemFd" : "GetClipboardHistoryItem",
        { QVariant(static_cast<int>(position)) }, err);
    if (result.exitCode != exitOk)
        return result.exitCode;
    if (!passesFds) {
        writeText(out, result.reply.arguments().value(0).toString());
        return exitOk;
    }
    return readHandedOver(result.reply, out, err) ? exitOk : exitNotRunning;
}

int searchCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream& out, std::ostream& err)
{
    auto parsed = parse("search", args, { "--json" }, {}, err);
    if (!parsed)
        return exitUsage;
    if (parsed->positional.size() != 1)
        return usageError("search", "needs exactly one QUERY (quote it if it has spaces)", err);
    const bool passesFds = busPassesFds();
    const auto result = call(dbus::kAutomationInterface,
        passesFds ? "SearchClipboardHistoryFd" : "SearchClipboardHistory",
        { QString::fromStdString(parsed->positional[0]) }, err);
    if (result.exitCode != exitOk)
        return result.exitCode;
    QStringList texts;
    if (passesFds) {
        // The whole texts, as a JSON array of strings.
        std::ostringstream json;
        if (!readHandedOver(result.reply, json, err))
            return exitNotRunning;
        const std::string bytes = std::move(json).str();
        const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (!document.isArray()) {
            err << kUnreadableHandOver;
            return exitNotRunning;
        }
        for (const QJsonValue& text : document.array())
            texts.push_back(text.toString());
    } else {
        texts = result.reply.arguments().value(0).toStringList();
    }
    if (parsed->flags.contains("--json")) {
        writeText(out,
            QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact)));
        out << '\n';
    } else {
        for (const QString& text : texts) {
            writeText(out, text);
            out << '\n';
        }
    }
    return exitOk;
}

int snippetCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream& out, std::ostream& err)
{
    auto parsed = parse("snippet", args, {}, {}, err);
    if (!parsed)
        return exitUsage;
    if (parsed->positional.size() != 1)
        return usageError("snippet", "needs exactly one NAME (quote it if it has spaces)", err);
    const auto result = call(dbus::kAutomationInterface, "GetSnippet",
        { QString::fromStdString(parsed->positional[0]) }, err);
    if (result.exitCode != exitOk)
        return result.exitCode;
    writeText(out, result.reply.arguments().value(0).toString());
    return exitOk;
}

int historyCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream& out, std::ostream& err)
{
    auto parsed = parse("history", args, { "--json" }, { "--filter" }, err);
    if (!parsed)
        return exitUsage;
    if (!parsed->positional.empty())
        return usageError("history", "takes no arguments besides --filter and --json", err);
    const QString query = QString::fromStdString(parsed->values["--filter"]);
    const auto result = call(dbus::kControlInterface, "History", { query }, err);
    if (result.exitCode != exitOk)
        return result.exitCode;
    const QString json = result.reply.arguments().value(0).toString();
    if (parsed->flags.contains("--json")) {
        writeText(out, json);
        out << '\n';
        return exitOk;
    }
    const QJsonArray entries = QJsonDocument::fromJson(json.toUtf8()).array();
    int position = 0;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        ++position;
        out << position << (entry["pinned"].toBool() ? " * " : "   ");
        writeText(out, entry["preview"].toString());
        out << '\n';
    }
    return exitOk;
}

int copyCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream&, std::ostream& err)
{
    auto parsed = parse("copy", args, {}, {}, err);
    if (!parsed)
        return exitUsage;
    if (parsed->positional.size() > 1)
        return usageError("copy", "takes at most one position", err);
    std::int64_t position = 1;
    if (!parsed->positional.empty()) {
        const auto value = parseInteger(parsed->positional[0], std::numeric_limits<int>::min(),
            std::numeric_limits<int>::max());
        if (!value)
            return usageError("copy", "the position must be a whole number", err);
        position = *value;
    }
    return call(dbus::kControlInterface, "Copy", { QVariant(static_cast<int>(position)) }, err)
        .exitCode;
}

int pauseCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream&, std::ostream& err)
{
    auto parsed = parse("pause", args, {}, {}, err);
    if (!parsed)
        return exitUsage;
    if (parsed->positional.size() > 1)
        return usageError("pause", "takes at most one number of minutes", err);
    int minutes = -1; // until resumed
    if (!parsed->positional.empty()) {
        const auto value = parseInteger(parsed->positional[0], 1, std::numeric_limits<int>::max());
        if (!value)
            return usageError("pause", "MINUTES must be a whole number of at least 1", err);
        minutes = static_cast<int>(*value);
    }
    return call(dbus::kControlInterface, "Pause", { QVariant(minutes) }, err).exitCode;
}

int resumeCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream&, std::ostream& err)
{
    return simpleControl("resume", "Resume", args, err);
}

int clearCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream&, std::ostream& err)
{
    return simpleControl("clear", "Clear", args, err);
}

int quitCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream&, std::ostream& err)
{
    const int code = simpleControl("quit", "Quit", args, err);
    if (code != exitOk)
        return code;
    // Returning only once the name is free means the history is on disk and a new start right
    // after this command is not taken for a second instance.
    QDeadlineTimer deadline { std::chrono::seconds(kQuitWaitSeconds) };
    while (nameHasOwner()) {
        if (deadline.hasExpired()) {
            err << "wrenfold: Wrenfold did not end within " << kQuitWaitSeconds << " seconds.\n";
            return exitNotFound;
        }
        QThread::msleep(20);
    }
    return exitOk;
}

int showCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream&, std::ostream& err)
{
    return simpleControl("show", "Show", args, err);
}

int toggleCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream&, std::ostream& err)
{
    return simpleControl("toggle", "Toggle", args, err);
}

int settingsCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream&, std::ostream& err)
{
    auto parsed = parse("settings", args, {}, {}, err);
    if (!parsed)
        return exitUsage;
    if (parsed->positional.size() > 1)
        return usageError("settings", "takes at most one TAB", err);
    const std::string tab = parsed->positional.empty() ? std::string() : parsed->positional[0];
    // Checked here too, so a typo is told without a running Wrenfold.
    if (!tab.empty() && !settingsTabFromRaw(tab))
        return usageError("settings",
            "there is no tab '" + tab + "'; the tabs are " + std::string(settingsTabNames()), err);
    return call(dbus::kControlInterface, "ShowSettings", { QString::fromStdString(tab) }, err)
        .exitCode;
}

int guideCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream&, std::ostream& err)
{
    return simpleControl("guide", "ShowGuide", args, err);
}

int snippetsCommand(
    const std::vector<std::string>& args, std::istream&, std::ostream& out, std::ostream& err)
{
    auto parsed = parse("snippets", args, { "--json" }, {}, err);
    if (!parsed)
        return exitUsage;
    const auto& positional = parsed->positional;
    if (positional.empty())
        return usageError("snippets", "needs list, edit, import FILE or export FILE", err);
    const std::string& action = positional[0];

    if (action == "edit") {
        if (positional.size() != 1 || parsed->flags.contains("--json"))
            return usageError("snippets", "edit takes no arguments", err);
        return call(dbus::kControlInterface, "ShowSnippets", {}, err).exitCode;
    }

    if (action == "list") {
        if (positional.size() != 1)
            return usageError("snippets", "list takes no arguments besides --json", err);
        const auto result = call(dbus::kControlInterface, "Snippets", {}, err);
        if (result.exitCode != exitOk)
            return result.exitCode;
        const QString json = result.reply.arguments().value(0).toString();
        if (parsed->flags.contains("--json")) {
            writeText(out, json);
            out << '\n';
            return exitOk;
        }
        for (const QJsonValue& value : QJsonDocument::fromJson(json.toUtf8()).array()) {
            const QJsonObject snippet = value.toObject();
            const QString folder = snippet["folder"].toString();
            QString title = snippet["title"].toString().trimmed();
            if (title.isEmpty())
                title = QString::fromStdString(L10n::lookup("snippets.untitled"));
            writeText(out, folder.isEmpty() ? title : folder + QStringLiteral(" / ") + title);
            out << '\n';
        }
        return exitOk;
    }

    if (action != "import" && action != "export")
        return usageError("snippets", "unknown action '" + action + "'", err);
    if (positional.size() != 2)
        return usageError("snippets", action + " needs exactly one FILE", err);
    if (parsed->flags.contains("--json"))
        return usageError("snippets", "--json goes with list only", err);
    const std::string& file = positional[1];

    if (action == "import") {
        // The file is read here, with the rights of the user who typed the command; the
        // application only ever sees bytes. Only a regular file of a snippet file's size: a
        // folder, a FIFO or /dev/zero must not hang or exhaust the command, and what is sent
        // must fit one bus message.
        using Status = FileContents<std::string>::Status;
        const auto input = readRegularFile(file, SnippetStore::maxImportBytes);
        if (!input.ok()) {
            const char* key = input.status == Status::notRegularFile ? "snippets.importNotRegular"
                : input.status == Status::tooLarge                   ? "snippets.importTooLarge"
                                                                     : "snippets.importUnreadable";
            err << "wrenfold snippets: " << file << ": " << L10n::lookup(key);
            if (input.status == Status::missing || input.status == Status::failed)
                err << " (" << std::strerror(input.errorNumber) << ")";
            err << "\n";
            return exitNotFound;
        }
        const std::string& bytes = input.bytes;
        const auto result = call(dbus::kControlInterface, "ImportSnippets",
            { QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())) }, err);
        if (result.exitCode != exitOk)
            return result.exitCode == exitNotRunning ? exitNotRunning : exitNotFound;
        const int added = result.reply.arguments().value(0).toInt();
        out << L10n::format("snippets.importDone", { added }) << "\n";
        return exitOk;
    }

    const bool passesFds = busPassesFds();
    const auto result
        = call(dbus::kControlInterface, passesFds ? "ExportSnippetsFd" : "ExportSnippets", {}, err);
    if (result.exitCode != exitOk)
        return result.exitCode;
    QByteArray data;
    if (passesFds) {
        std::ostringstream bytes;
        if (!readHandedOver(result.reply, bytes, err))
            return exitNotRunning;
        data = QByteArray::fromStdString(std::move(bytes).str());
    } else {
        data = result.reply.arguments().value(0).toByteArray();
    }
    // An exported file is an ordinary document of the user's: the permissions their umask gives.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (auto written = writeFileAtomically(file,
            std::string_view(data.constData(), static_cast<std::size_t>(data.size())),
            0666 & ~mask);
        !written) {
        err << L10n::lookup("snippets.importFailed") << " (" << written.error().message << ")\n";
        return exitNotFound;
    }
    return exitOk;
}

int detectCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    auto parsed = parse("detect", args, {}, {}, err);
    if (!parsed)
        return exitUsage;
    if (parsed->positional.size() > 1)
        return usageError("detect", "takes at most one TEXT (quote it if it has spaces)", err);
    const std::string text = parsed->positional.empty()
        ? std::string(std::istreambuf_iterator<char>(in), {})
        : parsed->positional[0];
    const auto reason = SensitiveText::detect(text);
    static const char* const names[]
        = { "apiKey", "privateKey", "jwt", "creditCard", "highEntropy" };
    out << (reason ? names[static_cast<int>(*reason)] : "none") << '\n';
    return exitOk;
}

} // namespace wf::cli
