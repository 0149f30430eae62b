/*
 * Checks that LaunchAtLogin calls the login item service only when the wanted state differs from
 * the current one, and that it answers with the state that really holds. A recording service
 * counts the changes and can refuse them, while a log sink collects the messages.
 */
#include "core/config/log.h"
#include "core/install/login_item.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace wf {
namespace {

// A login item whose registration can be made to fail, counting the calls.
class RecordingLoginItem : public LoginItemService {
public:
    bool enabled = false;
    bool refuse = false;
    int calls = 0;

    bool isEnabled() const override { return enabled; }
    Result<void> registerItem() override { return change(true); }
    Result<void> unregisterItem() override { return change(false); }

private:
    // Counts the attempt before it can refuse, so calls includes failures; a refusal leaves
    // enabled as it was.
    Result<void> change(bool on)
    {
        ++calls;
        if (refuse)
            return Error { "the autostart folder is read-only" };
        enabled = on;
        return {};
    }
};

class LaunchAtLoginTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Copies the message into a string, since a string_view need not stay valid after the
        // call.
        log::setSink([this](log::Level level, std::string_view message) {
            logged.push_back({ level, std::string(message) });
        });
    }
    void TearDown() override { log::setSink({}); }

    RecordingLoginItem item;
    std::vector<std::pair<log::Level, std::string>> logged;
};

TEST_F(LaunchAtLoginTest, ChangesOnlyWhatDiffers)
{
    // Each call uses a fresh LaunchAtLogin, so the current state can only come from the item.
    EXPECT_TRUE(LaunchAtLogin { item }.set(true));
    EXPECT_EQ(item.calls, 1);
    // Already on: no registration call, and the answer is still the real state.
    EXPECT_TRUE(LaunchAtLogin { item }.set(true));
    EXPECT_EQ(item.calls, 1);
    EXPECT_FALSE(LaunchAtLogin { item }.set(false));
    EXPECT_FALSE(LaunchAtLogin { item }.set(false));
    EXPECT_EQ(item.calls, 2);
    EXPECT_TRUE(logged.empty());
}

TEST_F(LaunchAtLoginTest, AFailedChangeLeavesTheSwitchAndLogsOneError)
{
    item.refuse = true;
    // Asked for true, it answers false, because the refused registration left the item off.
    EXPECT_FALSE(LaunchAtLogin { item }.set(true));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].first, log::Level::error);
    EXPECT_EQ(logged[0].second, "launch-at-login change failed: the autostart folder is read-only");
}

} // namespace
} // namespace wf
