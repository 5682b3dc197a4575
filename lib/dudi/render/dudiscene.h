// The scene of the render tool: one object (sphere of radius 1, a 3 x 3
// plane or a cube) at the origin, a camera looking at it, one point light,
// shaded row by row on several threads.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "dudilang.h"
#include "dudisgi.h"

namespace dudi {

// The largest samples per pixel (a grid of 64 x 64) and shading rate (one
// point per 64 x 64 pixels); more acts as these.
constexpr double kMaxSamples = 4096;
constexpr double kMaxShadingRate = 4096;

struct SceneOptions {
    int width = 320, height = 240;
    double samples = 4;       // 1 to kMaxSamples
    double shadingRate = 1;   // pixels per shaded point; 1 shades every pixel
    double cam[3] = {0, 0, -5};
    std::string object = "sphere";
    const Image* background = nullptr;
    std::string textureBase = ".";
    int threads = 1;          // at most kShadingThreads shade
};

// A fault while shading, with the line of the source it happened on.
struct SceneFault {
    int line = 0;
    std::string message;
};

// Renders the picture. progress(percent) is called in order, on the
// calling thread, as rows are finished; stop is looked at while shading.
// Returns false with the fault filled when the shader failed.
bool RenderScene(const Program& prog, const SceneOptions& opt, Image& out,
                 const std::function<void(int)>& progress, SceneFault& fault);

// Runs fn on a thread with a stack large enough for deep shading (when
// that cannot be had, a smaller one, or else this thread; shading bounds
// its calls by the stack it runs on).
void RunWithStack(const std::function<void()>& fn);

}  // namespace dudi
