/*
 * Turns requests and events into single lines of JSON and back. A message starts from request() or
 * event(), passes through the with… functions, which take it by value and return it with fields
 * added, and ends in encode(). The receiver calls decode() and then the matching readers, which
 * turn absent or unknown fields into defaults, empty results or nullopt instead of failing. Two
 * name tables serve both directions for pages and permissions.
 */
#include "app/window_host_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <array>
#include <utility>

namespace wf::window_host {

namespace {

// Writer and reader share these names, so a value added to the enum needs an entry here; without
// one it is left out when written and not recognised when read.
constexpr std::array kPages { std::pair { OnboardingPage::philosophy, "philosophy" },
    std::pair { OnboardingPage::how, "how" }, std::pair { OnboardingPage::allow, "allow" } };
constexpr std::array kPermissions { std::pair {
                                        EventAccess::Missing::inputMonitoring, "inputMonitoring" },
    std::pair { EventAccess::Missing::postEvent, "postEvent" } };

QString text(std::string_view raw)
{
    return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
}

} // namespace

QByteArray encode(const QJsonObject& message)
{
    // Compact output has no line breaks, and a line feed inside a string is escaped as \n, so the
    // one appended here is the only raw one and can mark the message's end.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QJsonObject> decode(QByteArrayView line)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    // Valid JSON that is not an object, such as [1], is refused as well as text that does not
    // parse; an empty line is a parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QJsonObject request(const char* name)
{
    return { { QStringLiteral("request"), QString::fromLatin1(name) } };
}

QJsonObject event(const char* name)
{
    return { { QStringLiteral("event"), QString::fromLatin1(name) } };
}

QJsonObject withGuideRequest(QJsonObject message, const GuideRequest& request)
{
    message.insert(QStringLiteral("tab"), text(rawValue(request.tab)));
    message.insert(QStringLiteral("onboarding"), request.onboarding);
    for (const auto& [page, name] : kPages) {
        if (page == request.page)
            message.insert(QStringLiteral("page"), QString::fromLatin1(name));
    }
    return message;
}

GuideRequest guideRequest(const QJsonObject& message)
{
    GuideRequest request;
    const QByteArray tab = message.value(QStringLiteral("tab")).toString().toUtf8();
    // An absent tab reads as an empty string, which guideTab() does not know, so it falls back to
    // the overview.
    request.tab = guideTab(tab.toStdString()).value_or(GuideTab::overview);
    request.onboarding = message.value(QStringLiteral("onboarding")).toBool();
    const QString page = message.value(QStringLiteral("page")).toString();
    for (const auto& [value, name] : kPages) {
        // Without a match the page keeps the value GuideRequest starts with, philosophy.
        if (page == QLatin1String(name))
            request.page = value;
    }
    return request;
}

QJsonObject withMissing(QJsonObject message, const std::vector<EventAccess::Missing>& missing)
{
    QJsonArray names;
    for (const EventAccess::Missing permission : missing) {
        for (const auto& [value, name] : kPermissions) {
            if (value == permission)
                names.append(QString::fromLatin1(name));
        }
    }
    // Written even when empty: an empty array says that nothing is missing. The reader gets the
    // same empty list when the field is absent.
    message.insert(QStringLiteral("missing"), names);
    return message;
}

std::vector<EventAccess::Missing> missing(const QJsonObject& message)
{
    std::vector<EventAccess::Missing> result;
    for (const QJsonValue& entry : message.value(QStringLiteral("missing")).toArray()) {
        for (const auto& [value, name] : kPermissions) {
            if (entry.toString() == QLatin1String(name))
                result.push_back(value);
        }
    }
    return result;
}

QJsonObject withSentAt(QJsonObject message, std::chrono::steady_clock::time_point now)
{
    const auto ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // JSON numbers are doubles, which hold whole milliseconds exactly up to 2^53. The cast above
    // cuts fractions: 12.3456 s is sent as 12345.
    message.insert(QStringLiteral("sentAt"), static_cast<double>(ms));
    return message;
}

std::optional<std::chrono::milliseconds> sentAt(const QJsonObject& message)
{
    const QJsonValue value = message.value(QStringLiteral("sentAt"));
    if (!value.isDouble())
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<std::int64_t>(value.toDouble()));
}

QJsonObject withTab(QJsonObject message, SettingsTab tab)
{
    message.insert(QStringLiteral("tab"), text(rawValue(tab)));
    return message;
}

std::optional<SettingsTab> tab(const QJsonObject& message)
{
    return settingsTabFromRaw(message.value(QStringLiteral("tab")).toString().toStdString());
}

} // namespace wf::window_host
