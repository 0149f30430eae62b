#include "app/window_host_protocol.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace wf {
namespace {

using namespace window_host;

// A message goes through its line as the other process reads it.
QJsonObject overTheWire(const QJsonObject& message)
{
    QByteArray line = encode(message);
    EXPECT_TRUE(line.endsWith('\n'));
    line.chop(1);
    EXPECT_EQ(line.indexOf('\n'), -1) << "one message, one line";
    return decode(line).value_or(QJsonObject {});
}

TEST(WindowHostProtocol, EveryGuideRequestArrivesAsSent)
{
    for (const GuideTab tab : { GuideTab::overview, GuideTab::operations }) {
        for (const OnboardingPage page :
            { OnboardingPage::philosophy, OnboardingPage::how, OnboardingPage::allow }) {
            for (const bool onboarding : { false, true }) {
                const GuideRequest sent { tab, onboarding, page };
                EXPECT_EQ(
                    guideRequest(overTheWire(withGuideRequest(request("guide"), sent))), sent);
            }
        }
    }
}

TEST(WindowHostProtocol, PermissionsTabsAndTimesArriveAsSent)
{
    using Missing = EventAccess::Missing;
    for (const auto& sent : std::vector<std::vector<Missing>> {
             {}, { Missing::inputMonitoring }, { Missing::inputMonitoring, Missing::postEvent } })
        EXPECT_EQ(missing(overTheWire(withMissing(request("missing"), sent))), sent);
    for (const SettingsTab sent : kSettingsTabs)
        EXPECT_EQ(tab(overTheWire(withTab(event("settingsTab"), sent))), sent);
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(sentAt(overTheWire(withSentAt(request("settings"), now))),
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()));
}

// What a newer or broken peer could send reads as nothing, or as the defaults, never as
// something else.
TEST(WindowHostProtocol, UnknownValuesAndBrokenLinesReadAsNothing)
{
    for (const char* line : { "", "not json", "[1,2]", "{\"request\":", "42" })
        EXPECT_FALSE(decode(QByteArray(line)).has_value()) << line;
    const QJsonObject strange { { "tab", "colours" }, { "page", "next" }, { "onboarding", 1 },
        { "missing", QJsonArray { "microphone", 3 } }, { "sentAt", "now" } };
    EXPECT_EQ(guideRequest(strange), GuideRequest {});
    EXPECT_TRUE(missing(strange).empty());
    EXPECT_FALSE(tab(strange).has_value());
    EXPECT_FALSE(sentAt(strange).has_value());
}

} // namespace
} // namespace wf
