#include "app/instance_lock.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wf {
namespace {

TEST(InstanceLock, OneHolderAtATimeUntilItLetsGo)
{
    TemporaryDirectory dir;
    const auto path = dir / "runtime" / "app.wrenfold.Wrenfold.lock";
    std::unique_ptr<InstanceLock> first, second;
    ASSERT_EQ(InstanceLock::acquire(path, first).value(), InstanceLock::Outcome::acquired);
    ASSERT_TRUE(first);
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(InstanceLock::acquire(path, second).value(), InstanceLock::Outcome::heldElsewhere);
    EXPECT_FALSE(second);

    first->release();
    EXPECT_EQ(InstanceLock::acquire(path, second).value(), InstanceLock::Outcome::acquired);
    second.reset(); // the destructor lets go as well
    EXPECT_EQ(InstanceLock::acquire(path, first).value(), InstanceLock::Outcome::acquired);
}

TEST(InstanceLock, ASymbolicLinkInItsPlaceIsNotFollowed)
{
    TemporaryDirectory dir;
    std::filesystem::create_symlink(dir / "elsewhere", dir / "lock");
    std::unique_ptr<InstanceLock> lock;
    EXPECT_FALSE(InstanceLock::acquire(dir / "lock", lock));
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

} // namespace
} // namespace wf
