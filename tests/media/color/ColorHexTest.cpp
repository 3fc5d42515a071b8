/*
 * Checks the conversion between hex colour text and QColor in both directions. One table feeds
 * colorFromHex and compares the result as a packed ARGB number, or as none where the text must be
 * refused; a second table feeds hexString and compares the written text. The round trip joins the
 * two: alpha is read from eight digits but not written back, so it is lost on the way.
 */
#include "media/color/ColorHex.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quorvane;

namespace {

struct HexCase {
    const char* text;
    std::optional<QRgb> argb; // none: no colour
};

class ColorFromHex : public ::testing::TestWithParam<HexCase> {};

TEST_P(ColorFromHex, ReadsTheText)
{
    const HexCase& c = GetParam();
    const std::optional<QColor> color = colorFromHex(QString::fromUtf8(c.text));
    // A mismatch ends the test here, so the colour is dereferenced below only when it holds a
    // value.
    ASSERT_EQ(color.has_value(), c.argb.has_value()) << c.text;
    if (c.argb) {
        // rgba() packs the channels as 0xAARRGGBB, so a six-digit text such as "#12ab34" must come
        // back as 0xFF12AB34, with full alpha filled in.
        EXPECT_EQ(color->rgba(), *c.argb) << c.text;
        EXPECT_EQ(color->spec(), QColor::Rgb);
    }
}

// Non-alphanumeric characters are dropped from both ends, however many there are, and exactly six
// or eight hex digits must be left: "##00000000##" leaves eight, "#F00" leaves three and gives
// none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorFromHex,
    ::testing::Values(HexCase{"#FF0000", 0xFFFF0000u}, HexCase{"FF0000", 0xFFFF0000u}, HexCase{"ff0000\n", 0xFFFF0000u},
                      HexCase{"  #ff0000  ", 0xFFFF0000u},
                      // Alpha comes first in the eight-digit form.
                      HexCase{"#80FF0000", 0x80FF0000u}, HexCase{"FF000080", 0xFF000080u},
                      HexCase{"#12ab34", 0xFF12AB34u}, HexCase{"##00000000##", 0x00000000u},
                      HexCase{"#F00", std::nullopt}, HexCase{"#FF00000", std::nullopt},
                      HexCase{"#FF00000000", std::nullopt}, HexCase{"", std::nullopt}, HexCase{"#", std::nullopt},
                      // Zero and x are alphanumeric: they stay, and the text is not hex.
                      HexCase{"0xFF0000", std::nullopt}, HexCase{"#GG0000", std::nullopt},
                      // Inner non-alphanumerics stay and spoil the number.
                      HexCase{"FF 0000", std::nullopt}, HexCase{"+FF0000", 0xFFFF0000u},
                      // Digits of other scripts are alphanumeric but not hex.
                      HexCase{"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6", std::nullopt},
                      // A combining mark makes a different character, not a hex digit.
                      HexCase{"FF000\xCC\x81" "0", std::nullopt}));

struct WriteCase {
    QColor color;
    const char* expected;
};

class HexString : public ::testing::TestWithParam<WriteCase> {};

TEST_P(HexString, WritesUpperCaseRgb)
{
    const std::optional<QString> text = hexString(GetParam().color);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->toStdString(), GetParam().expected);
}

// Channels are rounded to the nearest of 255 steps: 0.5 × 255 = 127.5 is written as 80 (128), and
// 0.2 × 255 = 51 as 33.
INSTANTIATE_TEST_SUITE_P(Cases, HexString,
                         ::testing::Values(WriteCase{QColor::fromRgbF(0.5f, 0.2f, 1.0f), "#8033FF"},
                                           WriteCase{QColor(0x12, 0xAB, 0x34), "#12AB34"},
                                           WriteCase{QColor(0x12, 0xAB, 0x34, 0x80), "#12AB34"},
                                           WriteCase{QColor::fromHsvF(0.0f, 1.0f, 1.0f), "#FF0000"},
                                           WriteCase{QColor::fromRgbF(0, 0, 0), "#000000"},
                                           // Extended values are clamped to the written range.
                                           WriteCase{QColor::fromRgbF(1.5f, -0.5f, 0.0f), "#FF0000"}));

TEST(HexStringRoundTrip, DropsAlpha)
{
    EXPECT_EQ(hexString(*colorFromHex(QStringLiteral("#12AB34"))), QStringLiteral("#12AB34"));
    EXPECT_EQ(hexString(*colorFromHex(QStringLiteral("#8012AB34"))), QStringLiteral("#12AB34"));
}

TEST(HexStringInvalid, IsNone)
{
    // A default-constructed QColor is invalid, which is not the same as black: black is written as
    // "#000000".
    EXPECT_FALSE(hexString(QColor()).has_value());
}

} // namespace
