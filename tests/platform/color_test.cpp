// Colour helpers: bytes of components, colour values, rounding to three
// decimals and the RGB <-> HSL conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/color.h"

namespace {

// Non-finite inputs check that each conversion gives a defined result rather than passing NaN or
// infinity through.
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(Color, ComponentBytes)
{
    // A component is v times scale truncated, not rounded: 0.5 * 255.999 = 127.9995 gives 127, and
    // 0.76 * 255.99 = 194.55 gives 194. Results outside 0..255 keep only their low byte.
    struct Case {
        float v;
        double scale;
        int expect;
    } cases[] = {
        {1, 255.999, 255}, {0.5f, 255.999, 127}, {0, 255.999, 0}, {0.76f, 255.99, 194},
        {1, 255.99, 255},  {kNan, 255.999, 0},   {kInf, 255.999, 0}, {1e30f, 255.999, 255},
        {-1e30f, 255.999, 0},  // INT_MIN's low byte
        {2, 255.999, 255},     // 511: low eight bits
        {1.5f, 255.999, 127},  // 383 & 255
        {-0.5f, 255.999, 129}, // -127 & 255
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorComponentByte(c.v, c.scale), c.expect) << c.v;
    // The colour value holds red in its low byte: for (1, 0, 0.5), red 0xFF is lowest, green 0x00
    // next and blue 0x7F highest, giving 0x7F00FF.
    EXPECT_EQ(ColorRefFromRgb(0.76f, 0.76f, 0.76f), 0xC2C2C2u);
    EXPECT_EQ(ColorRefFromRgb(1, 0, 0.5f), 0x7F00FFu);
}

TEST(Color, ColorValueToComponentsRoundedToThreeDecimals)
{
    float r, g, b;
    // Each byte is divided by 255: 128/255 = 0.50196 rounds to 0.502 and 64/255 = 0.25098 to
    // 0.251, and 255 gives exactly 1.0.
    ColorRefToRgb(0x004080u, r, g, b);   // bytes 128, 64, 0
    EXPECT_FLOAT_EQ(Round3(r), 0.502f);
    EXPECT_FLOAT_EQ(Round3(g), 0.251f);
    EXPECT_FLOAT_EQ(Round3(b), 0.0f);
    ColorRefToRgb(0xFFFFFFu, r, g, b);
    EXPECT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(Round3(1.0f / 3.0f), 0.333f);
    // Round3 keeps three decimals to the nearest value; a negative rounds by its magnitude, so
    // -0.1234 becomes -0.123.
    EXPECT_FLOAT_EQ(Round3(0.0005f), 0.001f);
    EXPECT_FLOAT_EQ(Round3(-0.1234f), -0.123f);
}

TEST(Color, RgbToHlsWritesOnlyWhatItKnows)
{
    // -7 is no value the conversion can produce, so an output still at -7 afterwards shows it was
    // not written.
    const float unset = -7;
    struct Case {
        float r, g, b;
        float h, s, l;
    } cases[] = {
        {1, 0, 0, 1, 1, 0.5f},            // red is a full turn
        {1, 0.5f, 0, 1.0f / 12, 1, 0.5f},
        {0, 1, 0, 1.0f / 3, 1, 0.5f},
        {0, 0, 1, 2.0f / 3, 1, 0.5f},
        {0.5f, 0, 0, 1, 1, 0.25f},
        {1, 1, 0.5f, 1.0f / 6, 1, 0.75f},
        {0, 0, 0, unset, unset, 0},       // black: lightness only
        {0.4f, 0.4f, 0.4f, unset, 0, 0.4f}, // grey: no hue
    };
    for (const Case& c : cases) {
        float h = unset, s = unset, l = unset;
        RgbToHls(c.r, c.g, c.b, h, s, l);
        EXPECT_NEAR(h, c.h, 1e-6) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(s, c.s, 1e-6) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(l, c.l, 1e-6) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(Color, HlsToRgbAndRoundTrips)
{
    // Hue wraps modulo 1 into [0, 1): 1.5 and -0.5 both land on 0.5, cyan. Saturation 0 gives grey
    // at the lightness, and lightness 0 gives black whatever the hue.
    struct Case {
        float h, s, l;
        float r, g, b;
    } cases[] = {
        {1, 1, 0.5f, 1, 0, 0},  {0, 1, 0.5f, 1, 0, 0},       {1.0f / 3, 1, 0.5f, 0, 1, 0},
        {0.5f, 1, 0.5f, 0, 1, 1}, {0.3f, 0, 0.6f, 0.6f, 0.6f, 0.6f}, {0.7f, 1, 0, 0, 0, 0},
        {1.5f, 1, 0.5f, 0, 1, 1}, // modulo 1
        {-0.5f, 1, 0.5f, 0, 1, 1},
        {kNan, 1, 0.5f, 1, 0, 0}, // NaN counts as 0
        {kInf, 1, 0.5f, 1, 0, 0},
    };
    for (const Case& c : cases) {
        float r = -1, g = -1, b = -1;
        HlsToRgb(c.h, c.s, c.l, r, g, b);
        EXPECT_NEAR(r, c.r, 1e-6) << c.h;
        EXPECT_NEAR(g, c.g, 1e-6) << c.h;
        EXPECT_NEAR(b, c.b, 1e-6) << c.h;
    }
    // A grid of colours goes there and back within 1e-5.
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j)
            for (int k = 0; k <= 10; ++k) {
                const float r = i / 10.0f, g = j / 10.0f, b = k / 10.0f;
                // h and s start at 0 because RgbToHls leaves hue (and for black, saturation)
                // unwritten on greys. The return trip then sees hue 0, which a grey ignores.
                float h = 0, s = 0, l = 0, r2, g2, b2;
                RgbToHls(r, g, b, h, s, l);
                HlsToRgb(h, s, l, r2, g2, b2);
                // ASSERT stops at the first colour that fails instead of reporting many of the
                // 1331 grid points.
                ASSERT_NEAR(r2, r, 1e-5) << r << "," << g << "," << b;
                ASSERT_NEAR(g2, g, 1e-5) << r << "," << g << "," << b;
                ASSERT_NEAR(b2, b, 1e-5) << r << "," << g << "," << b;
            }
}

} // namespace
