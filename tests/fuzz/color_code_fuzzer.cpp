// Colour literals in copied text.

#include "core/history/color_code.h"
#include "fuzz/fuzz_check.h"

using namespace wf;

namespace {

bool unit(double component)
{
    // Both bounds are inclusive, so exactly 0 and exactly 1 pass.
    return component >= 0 && component <= 1; // also false for NaN
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    // The view covers `size` bytes with no terminator added; input that does not parse ends
    // without a check.
    const auto color = ColorCode::parse({ reinterpret_cast<const char*>(data), size });
    if (color)
        WF_FUZZ_CHECK(
            unit(color->red) && unit(color->green) && unit(color->blue) && unit(color->alpha));
    return 0;
}
