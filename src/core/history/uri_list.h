#pragma once

// The text/uri-list form of file lists on the clipboard (RFC 2483), as other programs offer it
// and as this one writes it; also the body of x-special/gnome-copied-files, whose URI lines
// follow an action line that never reads as a file URI.

#include <string>
#include <string_view>
#include <vector>

namespace wf::UriList {

// The local file paths of a uri-list body, in order. Lines end in LF or CR LF; blank lines,
// "#" comments and URIs that are not local files are skipped. A local file URI is "file:///p",
// "file://localhost/p" (scheme and host in any case) or "file:/p"; any "?" or "#" ends the path;
// "%XX" escapes are decoded to their byte (a "%" without two hexadecimal digits stays as it is),
// and a path that decodes to a NUL byte is skipped. Trailing NULs of a line, which C programs
// often count, are dropped. Pure; any thread.
std::vector<std::string> filePaths(std::string_view body);

// The file URI of an absolute path: "file://" and the path's bytes percent-encoded one by one,
// except letters, digits, "-", ".", "_", "~" and "/", so that every file name, UTF-8 or not,
// comes back the same through `filePaths`. Pure.
std::string fileURI(std::string_view path);

} // namespace wf::UriList
