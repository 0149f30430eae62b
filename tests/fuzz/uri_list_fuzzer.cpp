// File lists offered on the clipboard (text/uri-list, x-special/gnome-copied-files) and the text
// of other programs' offers, which may be any bytes.

#include "core/base/unicode_text.h"
#include "core/history/uri_list.h"
#include "fuzz/fuzz_check.h"

using namespace wf;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto paths = UriList::filePaths(body);
    for (const auto& path : paths)
        WF_FUZZ_CHECK(path.starts_with('/') && path.find('\0') == std::string::npos);

    // Every absolute path, whatever its bytes, survives the list this program writes.
    if (body.starts_with('/') && body.find('\0') == std::string_view::npos) {
        const std::string list = UriList::fileURI(body) + "\r\n";
        WF_FUZZ_CHECK(UriList::filePaths(list) == std::vector<std::string> { std::string(body) });
    }

    // Offered text becomes valid UTF-8, and valid text stays as it is.
    const std::string clean = text::sanitizeUtf8(body);
    WF_FUZZ_CHECK(text::isValidUtf8(clean));
    if (text::isValidUtf8(body))
        WF_FUZZ_CHECK(clean == body);
    return 0;
}
