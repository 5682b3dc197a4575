// The scene of the render tool: one object (sphere of radius 1, a 3 x 3
// plane or a cube) at the origin, a camera looking at it, one point light,
// shaded row by row on several threads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "dudilang.h"
#include "dudishade.h"
#include "dudisgi.h"

namespace dudi {

// The largest samples per pixel (a grid of 64 x 64) and shading rate (one
// point per 64 x 64 pixels); more acts as these.
constexpr double kMaxSamples = 4096;
constexpr double kMaxShadingRate = 4096;

// What a test may watch of a render: `held` runs on the render's own
// thread before it first looks at the rows, `sleeping` each time that
// thread goes to sleep until a row or a fault wakes it, `rowDone` on a
// shading thread once it has finished a row; the last two run under the
// render's lock, so each sees the rows as the other does.
struct SceneWatch {
    std::function<void()> held;
    std::function<void()> sleeping;
    std::function<void(int)> rowDone;
};

struct SceneOptions {
    int width = 320, height = 240;
    double samples = 4;       // 1 to kMaxSamples
    double shadingRate = 1;   // pixels per shaded point; 1 shades every pixel
    double cam[3] = {0, 0, -5};
    std::string object = "sphere";
    const Image* background = nullptr;
    std::string textureBase = ".";
    int threads = 1;          // at most kShadingThreads shade
    const SceneWatch* watch = nullptr;
};

// What the render tool may take besides its program, options, background,
// textures, values and stacks: the tool itself, the picture, output waiting
// to be written, a text being joined on each thread and what the textures
// keep besides their images ("the rest" of the memory list).
constexpr size_t kRestBytes = 64u << 20;

// A fault while shading, with the line of the source it happened on.
struct SceneFault {
    int line = 0;
    std::string message;
};

// Renders the picture. progress(percent) is called on the calling thread,
// in order, as the rows are finished from the top: once for each row that
// passes a tenth of them (10 up to 100; a picture of fewer than ten rows
// passes over some). The call returns as soon as the last row is finished.
// Returns false with the fault filled when the shader failed.
bool RenderScene(const Program& prog, const SceneOptions& opt, Image& out,
                 const std::function<void(int)>& progress, SceneFault& fault);

// The least stack a thread of the render gets: the render's own thread,
// which reads the program (its nesting takes at most a few hundred KB), and
// the first shading thread when the system has no room for more.
constexpr size_t kLeastThreadStack = kStackScale * (1u << 20);

// A thread that runs fn on a stack large enough for deep shading or, when
// the system has no room for that, a smaller one of at least
// kLeastThreadStack (shading bounds its calls by the stack it runs on).
// Without any thread, Running() is false and fn does not run. The
// destructor waits for the thread's end.
class StackThread {
public:
    explicit StackThread(std::function<void()> fn);
    ~StackThread();
    StackThread(const StackThread&) = delete;
    StackThread& operator=(const StackThread&) = delete;
    bool Running() const { return m_started != nullptr; }
    void Join();

private:
    struct Started;
    std::unique_ptr<Started> m_started;
};

}  // namespace dudi
