// Secret detection and masking on any text a program may copy.

#include "core/base/unicode_text.h"
#include "core/history/sensitive_text.h"
#include "fuzz/fuzz_check.h"

#include <cmath>

using namespace wf;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)SensitiveText::detect(text);
    (void)SensitiveText::isCreditCard(text);
    (void)SensitiveText::isHighEntropyToken(text);
    const double entropy = SensitiveText::entropy(text);
    WF_FUZZ_CHECK(std::isfinite(entropy) && entropy >= 0);

    // A mask shows at most 3 + 5 + 2 characters, never the text beyond them.
    const std::string masked = SensitiveText::mask(text);
    WF_FUZZ_CHECK(text::graphemeCount(masked) <= 10);
    if (text::isValidUtf8(text))
        WF_FUZZ_CHECK(text::isValidUtf8(masked));
    return 0;
}
