#pragma once
// Reading one pixel of the screen, for the pixel pickers: a 1 x 1 grab of
// the screen under a global point. Tests replace both the read and the
// check for support through hooks.
#include <QPoint>

#include <cstdint>
#include <functional>

// Whether screen pixels can be read here: not on Wayland, and only when a
// 1 x 1 trial grab gives an image.
bool ScreenReadsSupported();
// The colour value (red in the low byte, then green, blue) at the point;
// FALSE when it could not be read.
bool ReadScreenPixel(const QPoint& global, std::uint32_t& color);

using ScreenSupportFn = std::function<bool()>;
using ScreenPixelFn = std::function<bool(const QPoint& global, std::uint32_t& color)>;
ScreenSupportFn SetScreenSupportHook(ScreenSupportFn fn);
ScreenPixelFn SetScreenPixelHook(ScreenPixelFn fn);
