/*
 * Checks ColorCode::parse against one table of texts, each paired with the colour it must give, or
 * with nullopt when it must be refused. Expected colours go through the local rgba helper, so rows
 * can be written in 0…255 components while the comparison runs on fractions. The loop first
 * compares whether there is a result at all and then the four channels, so a new parsing rule
 * needs just a new row.
 */
#include "core/history/color_code.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace wf {
namespace {

// Scales the three colour components but takes alpha as it is, since the rgba() texts already give
// alpha as a fraction. Hexadecimal rows divide alpha themselves: in "#f008" the digit 8 is doubled
// to 0x88, which is 136, so the row expects 136 / 255.0.
constexpr Color rgba(int r, int g, int b, double a = 1.0)
{
    return { r / 255.0, g / 255.0, b / 255.0, a };
}

TEST(ColorCodeTest, ParsesLiteralsAndRejectsEverythingElse)
{
    struct Case {
        std::string text;
        std::optional<Color> expected;
    };
    // The two long rows near the end pin the length limit: "rgba(" is 5 characters, then come 19
    // zeros, 5 for ",0,0,", 10 for the alpha and 1 for the bracket, 40 in all. One more zero makes
    // 41 and is refused.
    const Case cases[] = {
        // Hexadecimal: 3, 4, 6 or 8 digits, any case, trimmed.
        { "#FFF", rgba(255, 255, 255) },
        { "#fff", rgba(255, 255, 255) },
        { " \t#ffffff\n ", rgba(255, 255, 255) },
        { "#f0a", rgba(255, 0, 170) },
        { "#ff000080", rgba(255, 0, 0, 128 / 255.0) },
        { "#f008", rgba(255, 0, 0, 136 / 255.0) },
        { "#ff00", rgba(255, 255, 0, 0) },
        { "#12AbEf", rgba(0x12, 0xab, 0xef) },
        { "#ff000", std::nullopt },
        { "#ff0000f", std::nullopt },
        { "#ff0000ff0", std::nullopt },
        { "#ggg", std::nullopt },
        { "#", std::nullopt },
        { "##fff", std::nullopt },
        { "#ｆｆｆ", std::nullopt }, // full-width digits are not hexadecimal here
        { "#fff word", std::nullopt }, // the whole text must be the literal
        { "fff", std::nullopt },
        // rgb(): three whole numbers 0…255.
        { "rgb(255, 0, 0)", rgba(255, 0, 0) },
        { "RGB( 255 , 0 , 0 )", rgba(255, 0, 0) },
        { "rgb(\t255,\u00A00,0)", rgba(255, 0, 0) }, // tabs and space separators are trimmed
        { "rgb(255,,0,0)", rgba(255, 0, 0) }, // empty pieces are dropped
        { "rgb(+255,-0,007)", rgba(255, 0, 7) },
        { "rgb (255,0,0)", std::nullopt },
        { "rgb(255,\n0,0)", std::nullopt }, // line breaks are not trimmed inside
        { "rgb(256,0,0)", std::nullopt },
        { "rgb(-1,0,0)", std::nullopt },
        { "rgb(1.5,0,0)", std::nullopt },
        { "rgb(50%,0,0)", std::nullopt },
        { "rgb(255,0)", std::nullopt },
        { "rgb(99999999999999999999999,0,0)", std::nullopt },
        { "rgb(+,0,0)", std::nullopt },
        { "rgb(255, ,0,0)", std::nullopt }, // a blank piece is not dropped
        { "rgb(0,0,255,0.5)", std::nullopt }, // four pieces where three are expected
        { "rgb(255,0,0", std::nullopt },
        { "rgb(255,0,0))", std::nullopt },
        { "rgb()", std::nullopt },
        // rgba(): plus an alpha 0…1.
        { "rgba(0,0,255,0.5)", rgba(0, 0, 255, 0.5) },
        { "rgba(0,0,255,1)", rgba(0, 0, 255, 1.0) },
        { "rgba(0,0,255,0)", rgba(0, 0, 255, 0.0) },
        { "rgba(0,0,255,.25)", rgba(0, 0, 255, 0.25) },
        { "rgba(0,0,255,+1e-1)", rgba(0, 0, 255, 0.1) },
        { "rgba(0,0,255,1.2)", std::nullopt },
        { "rgba(0,0,255,-0.1)", std::nullopt },
        { "rgba(0,0,255,nan)", std::nullopt },
        { "rgba(0,0,255,0.5x)", std::nullopt },
        { "rgba(0,0,255,50%)", std::nullopt },
        { "rgba(0,0,255)", std::nullopt },
        // At most 40 characters after trimming.
        { "  rgba(0000000000000000000,0,0,0.50000000)  ", rgba(0, 0, 0, 0.5) },
        { "rgba(00000000000000000000,0,0,0.50000000)", std::nullopt },
        { "", std::nullopt },
        { " \n", std::nullopt },
    };
    for (const Case& c : cases) {
        const auto color = ColorCode::parse(c.text);
        // Ends the test at the first row whose outcome differs, which also makes it valid to read
        // c.expected below: past this point both optionals are filled or both are empty.
        ASSERT_EQ(color.has_value(), c.expected.has_value()) << "\"" << c.text << "\"";
        if (color) {
            EXPECT_DOUBLE_EQ(color->red, c.expected->red) << c.text;
            EXPECT_DOUBLE_EQ(color->green, c.expected->green) << c.text;
            EXPECT_DOUBLE_EQ(color->blue, c.expected->blue) << c.text;
            EXPECT_DOUBLE_EQ(color->alpha, c.expected->alpha) << c.text;
        }
    }
}

} // namespace
} // namespace wf
