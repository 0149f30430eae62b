#include "core/install/install_location.h"
#include "support/temporary_directory.h"

#include <fstream>
#include <gtest/gtest.h>

namespace wf {
namespace {

using InstallLocation::Source;

struct Case {
    const char* bundle;
    std::optional<Source> verdict;
};

class InstallLocationRules : public testing::TestWithParam<Case> { };

const InstallLocation::Places kPlaces { "/home/ana", "/home/ana/Téléchargements",
    "/home/ana/Bureau", "ana" };

TEST_P(InstallLocationRules, Verdict)
{
    EXPECT_EQ(InstallLocation::evaluate(GetParam().bundle, kPlaces), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallLocationRules,
    testing::Values(
        // Localized user folders count by their user-dirs names.
        Case { "/home/ana/Téléchargements/wrenfold-1.0-linux-x86_64", Source::downloads },
        Case { "/home/ana/Téléchargements/x/y/wrenfold", Source::downloads },
        Case { "/home/ana/Bureau/wrenfold", Source::desktop },
        Case { "/home/ana/Bureau/../Téléchargements/wrenfold", Source::downloads },
        // The English names are nothing special when the user's folders have other names.
        Case { "/home/ana/Downloads/wrenfold", std::nullopt },
        Case { "/home/ana/Téléchargements2/wrenfold", std::nullopt },
        Case { "/media/ana/STICK/wrenfold", Source::removableMedia },
        Case { "/run/media/ana/STICK/wrenfold", Source::removableMedia },
        Case { "/media/bob/STICK/wrenfold", std::nullopt },
        Case { "/media/ana", Source::removableMedia },
        // Installed by the package, already moved, or anywhere else: no offer.
        Case { "/usr", std::nullopt }, Case { "/usr/local/wrenfold", std::nullopt },
        Case { "/home/ana/Applications/Wrenfold", std::nullopt },
        Case { "/home/ana/Applications/Téléchargements/x", std::nullopt },
        Case { "/home/ana/Applications/../Bureau/wrenfold", Source::desktop },
        Case { "/opt/wrenfold", std::nullopt }, Case { "/home/ana/src/wrenfold", std::nullopt },
        Case { "/home/ana", std::nullopt }, Case { "relative/Téléchargements", std::nullopt }));

TEST(InstallLocation, SwitchedOffUserFoldersCountAsNone)
{
    // user-dirs writes the home folder for a folder the user does not want.
    InstallLocation::Places places { "/home/ana", "/home/ana/", "/home/ana", "ana" };
    EXPECT_EQ(InstallLocation::evaluate("/home/ana/wrenfold", places), std::nullopt);
    places.downloads = "/";
    EXPECT_EQ(InstallLocation::evaluate("/home/ana/wrenfold", places), std::nullopt);
    places.downloads = "";
    places.desktop = "";
    places.user = "";
    EXPECT_EQ(InstallLocation::evaluate("/media/wrenfold", places), std::nullopt);
    // A user name that is not one folder never matches.
    places.user = "..";
    EXPECT_EQ(InstallLocation::evaluate("/media/x/wrenfold", places), std::nullopt);
}

TEST(InstallLocation, BundleRootNeedsBinAndItsResources)
{
    TemporaryDirectory dir;
    const auto root = dir / "wrenfold-1.0";
    std::filesystem::create_directories(root / "bin");
    std::ofstream(root / "bin" / "wrenfold") << "x";
    EXPECT_EQ(InstallLocation::bundleRoot(root / "bin" / "wrenfold"), std::nullopt);
    std::filesystem::create_directories(root / "share" / "wrenfold" / "resources");
    EXPECT_EQ(InstallLocation::bundleRoot(root / "bin" / "wrenfold"), root);
    // A build folder: the program is not in a "bin" folder.
    EXPECT_EQ(InstallLocation::bundleRoot(root / "share" / "wrenfold" / "wrenfold"), std::nullopt);
}

TEST(InstallLocation, PackagedAndDestination)
{
    EXPECT_TRUE(InstallLocation::isPackaged("/usr/bin/wrenfold"));
    EXPECT_FALSE(InstallLocation::isPackaged("/usr2/bin/wrenfold"));
    EXPECT_FALSE(InstallLocation::isPackaged("/home/ana/Applications/Wrenfold/bin/wrenfold"));
    EXPECT_EQ(InstallLocation::destination("/home/ana/"), "/home/ana/Applications/Wrenfold");
}

} // namespace
} // namespace wf
