// The fifteen text transforms on any text, and the choice of those to offer.

#include "core/base/unicode_text.h"
#include "core/snippets/text_transform.h"
#include "fuzz/fuzz_check.h"

using namespace wf;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = text::isValidUtf8(text);
    std::vector<TransformOption> expected;
    for (const TextTransform transform : TextTransform::allCases) {
        const auto result = transform.transform(text);
        if (!result)
            continue;
        // Valid text in, valid text out: the result goes to the clipboard as UTF-8.
        WF_FUZZ_CHECK(!valid || text::isValidUtf8(*result));
        if (!text.empty() && *result != text)
            expected.push_back({ transform, *result });
    }
    // What is offered is exactly what the transforms give, computed the faster way.
    WF_FUZZ_CHECK(TextTransform::options(text) == expected);
    if (!valid)
        return 0;

    // Encodings come back to the text they encode.
    const auto encoded = TextTransform(TextTransform::urlEncode).transform(text);
    if (encoded && encoded->find('%') != std::string::npos)
        WF_FUZZ_CHECK(TextTransform(TextTransform::urlDecode).transform(*encoded) == text);
    if (const auto base64 = TextTransform(TextTransform::base64Encode).transform(text)) {
        if (const auto back = TextTransform::decodeBase64(*base64))
            WF_FUZZ_CHECK(*back == text);
    }
    // A laid-out JSON text is JSON and minifies to what the original minifies to.
    if (const auto pretty = TextTransform(TextTransform::jsonPretty).transform(text)) {
        WF_FUZZ_CHECK(TextTransform::isJSONContainer(*pretty));
        WF_FUZZ_CHECK(TextTransform(TextTransform::jsonMinify).transform(*pretty)
            == TextTransform(TextTransform::jsonMinify).transform(text));
    }
    return 0;
}
