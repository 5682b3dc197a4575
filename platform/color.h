#pragma once
// Colour helpers shared by the colour editors, the Color Picker and the
// status box: components (0..1 floats) to bytes and back, rounding to three
// decimals, and the RGB <-> HSL conversions.
#include <cstdint>

// A colour component as a byte: component x scale truncated toward zero,
// of which the low eight bits count. A non-finite product gives 0, a huge
// one is first kept inside the range of int (so 1e30 gives 255).
int ColorComponentByte(float component, double scale);
// A 24-bit colour value (red in the low byte, then green, then blue); each
// byte is the component x 255.99 (so 0.76 gives 194 and 1 gives 255).
std::uint32_t ColorRefFromRgb(float r, float g, float b);
// The bytes of a colour value divided by 255.
void ColorRefToRgb(std::uint32_t color, float& r, float& g, float& b);
// The number printed with "%.3f" and read back.
float Round3(float v);

// RGB to hue, saturation, lightness (all 0..1). Lightness is always
// written; for black (lightness <= 0) nothing else is, for a grey the hue is
// not: callers that need a value there put it into the outputs first. Pure
// red gives hue 1.
void RgbToHls(float r, float g, float b, float& hue, float& saturation, float& lightness);
// Hue, saturation, lightness to RGB. Hues outside 0..1 are taken modulo 1
// (1 stays 1, the same red as 0); NaN counts as 0.
void HlsToRgb(float hue, float saturation, float lightness, float& r, float& g, float& b);
