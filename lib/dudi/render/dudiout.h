// The output of the render tool. What the tool and the shaders write to
// standard output and standard error goes, in order, through one queue
// that a thread of its own writes out, so that neither a shading thread nor
// the stop ever waits on a reader that is slow or does not read at all.
// Everything a run writes is bounded: a shader's printf per render, every
// name or text that a message quotes, and the whole output.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace dudi {

// printf output kept of one render: the first lines up to either bound.
constexpr size_t kPrintfLines = 10000;
constexpr size_t kPrintfBytes = 1u << 20;

// A name, path or text that a message quotes is cut after this many bytes
// (at the start of a character), and "..." marks the cut.
constexpr size_t kShownBytes = 200;

// All that one run writes, standard output and standard error together.
// The bounds above keep a run well below it; text that would pass it is
// left out all the same, and the last kOutputReserve bytes of it are kept
// for the lines of a stop.
constexpr size_t kOutputBytes = 2u << 20;
constexpr size_t kOutputReserve = 64u << 10;

// Text queued above this waits for the writer before more is queued.
constexpr size_t kOutputQueueBytes = 1u << 20;

// The text as a message shows it: cut after kShownBytes bytes.
std::string Shown(const std::string& text);
// The text in single quotes as a message shows it.
std::string Quoted(const std::string& text);

// Queues text for standard output (fd 1) or standard error (fd 2). Waits
// while the queue is full, unless forced (the lines of a stop). When the
// writer thread cannot be started, the text is written at once instead,
// by the caller; a forced text then waits for the output at most as long
// as a stop gives it (a fifth of a second) and is otherwise left out.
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
