// The output of the render tool. What the tool and the shaders write to
// standard output and standard error goes, in order, through one queue
// that a thread of its own writes out, so that neither a shading thread nor
// the stop ever waits on a reader that is slow or does not read at all.
// A shader's printf is bounded per render.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace dudi {

// printf output kept of one render: the first lines up to either bound.
constexpr size_t kPrintfLines = 10000;
constexpr size_t kPrintfBytes = 1u << 20;

// Text queued above this waits for the writer before more is queued.
constexpr size_t kOutputQueueBytes = 1u << 20;

// Queues text for standard output (fd 1) or standard error (fd 2). Waits
// while the queue is full, unless forced.
void WriteOutput(int fd, std::string text, bool force = false);

// Waits until everything queued has been written; false when the deadline
// came first.
bool FlushOutput(std::chrono::steady_clock::time_point deadline);
void FlushOutput();

// For a stop: drops the text that is queued and not yet being written, and
// from now on every write that is not forced. Returns the printf lines of
// the render left out, the dropped ones included.
size_t CloseOutput();

// Starts a render's printf count.
void StartShaderOutput();

// The printf lines of the render that were left out so far.
size_t ShaderOutputLeftOut();

}  // namespace dudi
