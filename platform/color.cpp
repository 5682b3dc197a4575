/*
 * Converts colour components between 0..1 floats, bytes packed into a 24-bit value, and hue,
 * saturation and lightness, with no shared state. ColorRefFromRgb builds each byte through
 * ColorComponentByte, and ColorRefToRgb undoes it by dividing by 255. RgbToHls and HlsToRgb are
 * inverse conversions that work apart from the byte helpers.
 */
#include "platform/color.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/strutil.h"

int ColorComponentByte(float component, double scale)
{
    double v = static_cast<double>(component) * scale;
    // The range is clamped before the cast because converting a double outside int's range to int
    // is undefined.
    if (!std::isfinite(v))
        return 0;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    return static_cast<int>(v) & 0xFF;
}

std::uint32_t ColorRefFromRgb(float r, float g, float b)
{
    const double k = 255.99;
    return static_cast<std::uint32_t>(ColorComponentByte(r, k)) |
           static_cast<std::uint32_t>(ColorComponentByte(g, k)) << 8 |
           static_cast<std::uint32_t>(ColorComponentByte(b, k)) << 16;
}

void ColorRefToRgb(std::uint32_t color, float& r, float& g, float& b)
{
    // The constant is 1/255, so byte 255 gives 1.0.
    r = static_cast<float>((color & 0xFF) * 0.00392156862745098);
    g = static_cast<float>(((color >> 8) & 0xFF) * 0.00392156862745098);
    b = static_cast<float>(((color >> 16) & 0xFF) * 0.00392156862745098);
}

float Round3(float v)
{
    // Rounds through text, for example 0.12345 prints as "0.123" and reads back as the float
    // nearest 0.123.
    const std::string text = StrFormat("%.3f", static_cast<double>(v));
    return static_cast<float>(AtofC(text));
}

void RgbToHls(float r, float g, float b, float& hue, float& saturation, float& lightness)
{
    float v = r > g ? r : g;
    if (b > v)
        v = b;
    float m = r < g ? r : g;
    if (b < m)
        m = b;
    lightness = (m + v) / 2;
    if (lightness <= 0)
        return;
    float vm = v - m;
    saturation = vm;
    if (saturation <= 0)
        return;
    saturation = lightness <= 0.5f ? vm / (v + m) : vm / (2 - v - m);
    const float r2 = (v - r) / vm;
    const float g2 = (v - g) / vm;
    const float b2 = (v - b) / vm;
    float h;
    // For pure red, v=1 and m=0, so b2=1 and h=5+1=6, which gives hue 1.
    if (r == v)
        h = g == m ? 5 + b2 : 1 - g2;
    else if (g == v)
        h = b == m ? 1 + r2 : 3 - b2;
    else
        h = r == m ? 3 + g2 : 5 - r2;
    hue = h / 6;
}

void HlsToRgb(float hue, float saturation, float lightness, float& r, float& g, float& b)
{
    if (std::isnan(hue))
        hue = 0;
    else if (hue < 0 || hue > 1)
        hue -= std::floor(hue);
    // An infinite hue minus its floor is NaN, which this check resets to 0.
    if (!std::isfinite(hue))
        hue = 0;
    const float v = lightness <= 0.5f ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    // Written as !(v > 0) so that a NaN v also gives black.
    if (!(v > 0)) {
        r = g = b = 0;
        return;
    }
    const float m = 2 * lightness - v;
    const float sv = (v - m) / v;
    const float h6 = hue * 6;
    // For hue 0.5, saturation 1 and lightness 0.5: v=1, m=0, h6=3 and f=0, so case 3 gives cyan
    // (0,1,1).
    const int sextant = static_cast<int>(h6);
    const float f = h6 - static_cast<float>(sextant);
    const float vsf = v * sv * f;
    const float mid1 = m + vsf;
    const float mid2 = v - vsf;
    switch (sextant) {
    case 1: r = mid2; g = v; b = m; break;
    case 2: r = m; g = v; b = mid1; break;
    case 3: r = m; g = mid2; b = v; break;
    case 4: r = mid1; g = m; b = v; break;
    case 5: r = v; g = m; b = mid2; break;
    default: r = v; g = mid1; b = m; break;   // 0, and 6 (hue 1)
    }
}
