#include "core/base/base64.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

std::string asText(const std::vector<std::uint8_t>& bytes)
{
    return { bytes.begin(), bytes.end() };
}

TEST(Base64, EncodesWithPaddingAndDecodesBack)
{
    // RFC 4648 test vectors.
    const std::pair<std::string, std::string> vectors[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64::encode(plain), encoded);
        const auto decoded = base64::decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(asText(*decoded), plain);
    }
    // Every byte value and both alphabet extras survive the round trip.
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<std::uint8_t>(i));
    const std::string encoded = base64::encode(all);
    EXPECT_NE(encoded.find('+'), std::string::npos);
    EXPECT_NE(encoded.find('/'), std::string::npos);
    EXPECT_EQ(base64::decode(encoded), all);
}

TEST(Base64, DecoderRejectsAnythingButPaddedStandardBase64)
{
    for (const char* bad : {
             "Zg", // missing padding
             "Zg=",
             "Zm9vYg",
             "Z",
             "Zm9vY",
             "Zm9v\n",
             "Zm 9v",
             " Zm9v",
             "Zm9v\r\n", // white space anywhere
             "Zg==Zg==", // padding in the middle
             "Z===",
             "====",
             "=Zm9",
             "Zm9-",
             "Zm9_", // URL-safe alphabet
             "Zm9v!A==",
             "Zm9\xC3\xA9",
         })
        EXPECT_FALSE(base64::decode(bad)) << '"' << bad << '"';
    EXPECT_FALSE(base64::decode(std::string_view("Zm9\0", 4)));
    // Unused bits before the padding are ignored, as common decoders do.
    EXPECT_EQ(base64::decode("QR=="), std::vector<std::uint8_t> { 'A' });
}

} // namespace
} // namespace wf
