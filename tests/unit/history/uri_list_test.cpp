#include "core/history/uri_list.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace wf {
namespace {

using namespace std::string_literals;

TEST(UriListTest, ReadsLocalFilePathsOnly)
{
    struct Case {
        std::string body;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        { "file:///home/u/a%20b.txt\r\nfile:///tmp/x\r\n", { "/home/u/a b.txt", "/tmp/x" } },
        // Host forms: none, localhost in any case; other hosts and other schemes are skipped.
        { "FILE://LocalHost/a\nfile:/b\nfile://server/c\nhttps://example.org/d\n", { "/a", "/b" } },
        // Comments, blank lines, spaces around a line and the NULs C programs count.
        { "# comment\n\n  file:///a  \nfile:///b\0\0"s, { "/a", "/b" } },
        // gnome-copied-files: the action line is no URI.
        { "copy\nfile:///a", { "/a" } },
        // A query or fragment ends the path; escaped "?" and "#" belong to the name.
        { "file:///a?q=1\nfile:///b#f\nfile:///c%3F%23", { "/a", "/b", "/c?#" } },
        // Bytes that are not UTF-8 come through as they are; a "%" without two hex digits stays.
        { "file:///%FF%fe\nfile:///50%\nfile:///%zz%4", { "/\xff\xfe", "/50%", "/%zz%4" } },
        // A path that decodes to a NUL byte, or a relative one, is no file.
        { "file:///a%00b\nfile:relative\nfile://\n", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UriList::filePaths(c.body), c.paths) << c.body;
}

TEST(UriListTest, EveryPathComesBackFromItsURI)
{
    for (const std::string path : { "/plain/name-1.txt", "/with space/and%percent",
             "/ünï/\xff\xfe not UTF-8", "/line\nbreak/?#", "/tilde~_dot." }) {
        const std::string uri = UriList::fileURI(path);
        EXPECT_TRUE(uri.starts_with("file:///")) << uri;
        EXPECT_EQ(uri.find_first_of(" \n\xff?#"), std::string::npos) << uri;
        EXPECT_EQ(UriList::filePaths(uri + "\r\n"), std::vector<std::string> { path });
    }
}

} // namespace
} // namespace wf
