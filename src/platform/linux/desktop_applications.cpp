/*
 * Walks the "applications" folder of each data directory, turns each .desktop file into a
 * DesktopApplication and gives the list in the order found. installedApplications derives the file
 * ID from the path, drops IDs already met, reads the file with a size limit and passes its text to
 * parseEntry, which picks out the keys and rejects what is not a visible application. windowClass
 * works later from the stored fields alone, falling back on the program named in Exec. No state is
 * kept between calls.
 */
#include "platform/linux/desktop_applications.h"

#include "core/base/file_reading.h"
#include "core/base/xdg_dirs.h"

#include <QDirIterator>
#include <QLocale>
#include <QString>
#include <set>

namespace wf {

namespace {

// The user's own directory comes first because installedApplications lets the first holder of an
// ID win.
std::vector<std::string> defaultDataDirs()
{
    std::vector<std::string> dirs { xdg::dataHome().string() };
    for (const auto& dir : xdg::dataDirs())
        dirs.push_back(dir.string());
    return dirs;
}

// Desktop entry values escape \s, \n, \t, \r and backslash.
QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept as it stands.
        if (value[i] != u'\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        default:
            // The escaped character stands for itself, so a doubled backslash gives one.
            out += next;
        }
    }
    return out;
}

// The program of an Exec line: its first word, quotes removed, without its folder.
std::string programName(const std::string& exec)
{
    QString line = QString::fromStdString(exec).trimmed();
    QString first;
    if (line.startsWith(u'"')) {
        const qsizetype end = line.indexOf(u'"', 1);
        // Without a closing quote, the length of -1 takes the rest of the line.
        first = line.mid(1, end < 0 ? -1 : end - 1);
    } else {
        first = line.section(u' ', 0, 0);
    }
    // "env VAR=x program": the program is the first word that is no assignment.
    if (first == u"env") {
        // For "env LANG=C /usr/bin/foo %U" this skips "env" and "LANG=C" and stops at
        // "/usr/bin/foo". If nothing but assignments follow, the name stays "env".
        for (const QString& word : line.split(u' ', Qt::SkipEmptyParts).mid(1)) {
            if (!word.contains(u'=')) {
                first = word;
                break;
            }
        }
    }
    return first.section(u'/', -1).toStdString();
}

// Collects the known keys of the main group in one pass, in whatever order they come, and decides
// at the end. A key given twice keeps its last value. Gives nullopt when Hidden is true, Type is
// not Application or no usable name is found; the desktop ID is left for the caller to fill in.
std::optional<DesktopApplication> parseEntry(
    const std::string& text, const QString& locale, const QString& language)
{
    DesktopApplication app;
    bool inMainGroup = false;
    bool hidden = false;
    bool isApplication = false;
    QString name, localName, languageName;
    for (const QByteArray& rawLine :
        QByteArray::fromRawData(text.data(), qsizetype(text.size())).split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            // Groups such as "[Desktop Action new-window]" carry Name and Exec keys of their own,
            // which would overwrite the application's.
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines without "=" (-1) and those with an empty key (0).
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Trimmed before unescaping, so that a space written as \s at either end survives.
        const QString value = unescape(line.mid(eq + 1).trimmed());
        if (key == u"Name")
            name = value;
        else if (key == QStringLiteral("Name[") + locale + u']')
            localName = value;
        else if (key == QStringLiteral("Name[") + language + u']')
            languageName = value;
        else if (key == u"StartupWMClass")
            app.startupWMClass = value.toStdString();
        else if (key == u"Icon")
            app.icon = value.toStdString();
        else if (key == u"Exec")
            app.exec = value.toStdString();
        else if (key == u"Hidden")
            hidden = value == u"true";
        else if (key == u"NoDisplay")
            app.noDisplay = value == u"true";
        else if (key == u"Type")
            isApplication = value == u"Application";
    }
    // An empty translation counts as missing and falls through to the next choice.
    const QString shown = !localName.isEmpty() ? localName
        : !languageName.isEmpty()              ? languageName
                                               : name;
    if (hidden || !isApplication || shown.isEmpty())
        return std::nullopt;
    app.name = shown.toStdString();
    return app;
}

} // namespace

// For example, Exec "/usr/bin/gimp %U" in an entry "gimp" without StartupWMClass gives "Gimp",
// while "org.gnome.TextEditor" is returned unchanged.
std::string DesktopApplication::windowClass() const
{
    if (!startupWMClass.empty())
        return startupWMClass;
    if (desktopId.find('.') != std::string::npos)
        return desktopId;
    std::string program = programName(exec);
    if (program.empty())
        program = desktopId;
    // Only ASCII letters are raised, independent of the process locale.
    if (!program.empty() && program[0] >= 'a' && program[0] <= 'z')
        program[0] = static_cast<char>(program[0] - 'a' + 'A');
    return program;
}

std::vector<DesktopApplication> installedApplications(
    const std::vector<std::string>& dataDirs, const std::string& locale)
{
    const std::vector<std::string> dirs = dataDirs.empty() ? defaultDataDirs() : dataDirs;
    const QString localeName
        = locale.empty() ? QLocale::system().name() : QString::fromStdString(locale);
    // "de_DE" gives "de"; a locale without "_" gives itself.
    const QString language = localeName.section(u'_', 0, 0);
    std::vector<DesktopApplication> out;
    std::set<QString> seen;
    for (const std::string& dataDir : dirs) {
        const QString root = QString::fromStdString(dataDir) + QStringLiteral("/applications");
        QDirIterator it(root, { QStringLiteral("*.desktop") }, QDir::Files,
            QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString path = it.next();
            // The path below the root, with slashes as dashes, is the ID: "kde/okular.desktop"
            // becomes "kde-okular.desktop".
            QString id = path.mid(root.size() + 1);
            id.replace(u'/', u'-');
            // Recorded before the file is read, so an entry that is hidden or unreadable still
            // masks the same ID in later directories. That is how a user's Hidden=true copy
            // removes a system entry.
            if (!seen.insert(id).second)
                continue;
            // A FIFO or device among the entries must not stall the lookup.
            const auto file = readRegularFile(path.toStdString(), 1024 * 1024);
            if (!file.ok())
                continue;
            auto app = parseEntry(file.bytes, localeName, language);
            if (!app)
                continue;
            // sizeof counts the terminating zero, hence the -1.
            id.chop(int(sizeof(".desktop") - 1));
            app->desktopId = id.toStdString();
            out.push_back(std::move(*app));
        }
    }
    return out;
}

} // namespace wf
