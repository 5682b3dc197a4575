#pragma once
// The hue ring of the colour wheel: 159 x 161 opaque RGBA pixels, rows
// bottom first as OpenGL draws them. Black outside a soft-edged ring of
// radii about 53 and 75 pixels around the image centre; on the ring the
// fully saturated hue of the pixel's angle, clockwise from red at the top.
#include <vector>

constexpr int kColorRingWidth = 159;
constexpr int kColorRingHeight = 161;

// Computed once, on first use.
const std::vector<unsigned char>& ColorRingImage();
