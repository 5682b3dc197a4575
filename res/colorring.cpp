/*
 * Builds the ring's pixels once into a static buffer. Each pixel's distance from the centre gives
 * a brightness factor, which is zero inside radius 50 and outside radius 78. Its angle picks a
 * fully saturated hue at mid lightness, and the factor scales that hue.
 */
#include "res/colorring.h"

#include <algorithm>
#include <cmath>

#include "platform/color.h"

const std::vector<unsigned char>& ColorRingImage()
{
    static const std::vector<unsigned char> image = [] {
        std::vector<unsigned char> px(static_cast<std::size_t>(kColorRingWidth) * kColorRingHeight * 4);
        const double cx = (kColorRingWidth - 1) / 2.0, cy = (kColorRingHeight - 1) / 2.0;
        const double twoPi = 6.283185307179586;
        for (int row = 0; row < kColorRingHeight; ++row) {
            const int y = kColorRingHeight - 1 - row;   // screen row: bottom row stored first
            for (int x = 0; x < kColorRingWidth; ++x) {
                const double dx = x - cx, dy = y - cy;
                const double d = std::sqrt(dx * dx + dy * dy);
                // Half intensity at 53 and 75, each edge fading over 6 pixels.
                const double inner = std::clamp((d - 50.0) / 6.0, 0.0, 1.0);
                const double outer = std::clamp((78.0 - d) / 6.0, 0.0, 1.0);
                // The two ramps multiply. At d = 53, inner is 0.5 and outer is 1, so f = 0.5.
                // Between d = 56 and d = 72 both are 1, so the hue shows at full strength.
                const double f = inner * outer;
                // atan2(dx, -dy) is 0 straight above the centre and grows toward the right, so hue
                // runs clockwise from the top. Negative angles are moved into the range 0 to 2π.
                double angle = std::atan2(dx, -dy);
                if (angle < 0)
                    angle += twoPi;
                float r = 0, g = 0, b = 0;
                HlsToRgb(static_cast<float>(angle / twoPi), 1, 0.5f, r, g, b);
                unsigned char* p = &px[(static_cast<std::size_t>(row) * kColorRingWidth + x) * 4];
                p[0] = static_cast<unsigned char>(std::lround(std::clamp(r * f, 0.0, 1.0) * 255));
                p[1] = static_cast<unsigned char>(std::lround(std::clamp(g * f, 0.0, 1.0) * 255));
                p[2] = static_cast<unsigned char>(std::lround(std::clamp(b * f, 0.0, 1.0) * 255));
                p[3] = 255;
            }
        }
        return px;
    }();
    return image;
}
