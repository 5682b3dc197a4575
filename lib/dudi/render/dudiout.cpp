#include "dudiout.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>

#include "dudishade.h"

namespace dudi {

namespace {

// How long the lines of a stop may wait for the output when there is no
// writer thread.
constexpr auto kStopWait = std::chrono::milliseconds(200);

struct Piece {
    int fd;
    std::string text;
    bool printf;
};

struct Queue {
    std::mutex mutex;
    std::condition_variable work;   // the writer waits for pieces
    std::condition_variable room;   // writers wait for room, flushes for the end
    std::deque<Piece> pieces;
    size_t bytes = 0;               // queued, the piece being written included
    size_t accepted = 0;            // all that was taken to be written
    bool writing = false;
    bool started = false;
    bool noThread = false;          // the writer could not be started
    std::atomic<bool> closed{false};
    std::chrono::steady_clock::time_point closedAt;
    // Without a writer: one text at a time, written by its caller.
    std::timed_mutex direct;
    // printf of the current render
    size_t printfLines = 0, printfBytes = 0, printfLeftOut = 0;
    bool printfFull = false;
};

// Never destroyed: the writer thread may wait on it while the process ends.
Queue& TheQueue()
{
    static Queue* q = new Queue;
    return *q;
}

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // nobody to read it
        done += static_cast<size_t>(n);
    }
}

void Writer()
{
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    for (;;) {
        q.work.wait(lock, [&] { return !q.pieces.empty(); });
        Piece p = std::move(q.pieces.front());
        q.pieces.pop_front();
        q.writing = true;
        lock.unlock();
        WriteAll(p.fd, p.text);
        lock.lock();
        q.writing = false;
        q.bytes -= p.text.size();
        q.room.notify_all();
    }
}

// The writer's stack: it only writes, so a small one, the same whatever
// stack the process was started with.
constexpr size_t kWriterStack = kStackScale * (64u << 10);

void* WriterMain(void*)
{
    Writer();
    return nullptr;
}

// Starts the writer thread; false when none can be had. The tests ask for
// that case with DUDI_TEST_NO_OUTPUT_THREAD set (to anything).
bool StartWriter()
{
    if (std::getenv("DUDI_TEST_NO_OUTPUT_THREAD"))
        return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_t id;
    const bool started = pthread_attr_setstacksize(&attr, kWriterStack) == 0 &&
                         pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                         pthread_create(&id, &attr, WriterMain, nullptr) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

// Writes a text without a writer thread, by its caller and never under the
// queue's lock. The output is waited for in short steps, so that a stop
// ends the wait: a text that is not forced is left out once the output is
// closed, a forced one once the stop's time for it has passed. A step
// writes at most PIPE_BUF bytes, which a pipe that polls writable takes
// without blocking.
void WriteDirect(Queue& q, int fd, const std::string& text, bool force)
{
    const auto until = q.closed ? q.closedAt + kStopWait : std::chrono::steady_clock::now() + kStopWait;
    std::unique_lock<std::timed_mutex> turn(q.direct, std::defer_lock);
    if (!force)
        turn.lock();
    else if (!turn.try_lock_until(until))
        return;
    size_t done = 0;
    while (done < text.size()) {
        if (force ? std::chrono::steady_clock::now() >= until : q.closed.load())
            return;
        struct pollfd p = {fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        if (p.revents & (POLLERR | POLLNVAL))
            return;
        const size_t step = text.size() - done < PIPE_BUF ? text.size() - done : PIPE_BUF;
        const ssize_t n = ::write(fd, text.data() + done, step);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return;  // nobody to read it
        done += static_cast<size_t>(n);
    }
}

// Queues a piece; the queue's mutex is held (and given up when the piece
// is written here).
void Push(Queue& q, std::unique_lock<std::mutex>& lock, Piece p, bool force)
{
    if (!force)
        q.room.wait(lock, [&] { return q.closed || q.bytes < kOutputQueueBytes; });
    const size_t most = force ? kOutputBytes : kOutputBytes - kOutputReserve;
    if ((q.closed && !force) || q.accepted > most || p.text.size() > most - q.accepted) {
        if (p.printf)
            ++q.printfLeftOut;
        return;
    }
    q.accepted += p.text.size();
    if (!q.started && !q.noThread) {
        q.started = StartWriter();
        q.noThread = !q.started;
    }
    if (q.noThread) {
        lock.unlock();
        WriteDirect(q, p.fd, p.text, force);
        return;
    }
    try {
        q.pieces.push_back(std::move(p));  // left as it was when it throws
    } catch (const std::bad_alloc&) {
        // No memory to queue it: written here.
        lock.unlock();
        WriteDirect(q, p.fd, p.text, force);
        return;
    }
    q.bytes += q.pieces.back().text.size();
    q.work.notify_one();
}

}  // namespace

namespace {

// A byte as a message shows it: a control character escaped, any other
// as it stands. Returns the bytes written to out (at most four).
size_t ShownByte(unsigned char c, char* out)
{
    if (c >= 0x20 && c != 0x7f) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    out[0] = '\\';
    switch (c) {
    case '\n': out[1] = 'n'; return 2;
    case '\r': out[1] = 'r'; return 2;
    case '\t': out[1] = 't'; return 2;
    default:
        static const char kHex[] = "0123456789abcdef";
        out[1] = 'x';
        out[2] = kHex[c >> 4];
        out[3] = kHex[c & 15];
        return 4;
    }
}

// The bytes of the character that starts at i: a byte below 0x80 alone;
// a lead byte with the continuation bytes it asks for, as far as they
// follow it; a continuation byte that no lead byte asks for alone.
size_t CharacterBytes(const std::string& text, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t wants = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
    size_t n = 1;
    while (n <= wants && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xc0) == 0x80)
        ++n;
    return n;
}

}  // namespace

std::string Shown(const std::string& text)
{
    // Counting stops once the bound is passed: a long text costs no more
    // than its first few hundred bytes.
    char b[4];
    size_t shown = 0;
    for (size_t i = 0; i < text.size() && shown <= kShownBytes; ++i)
        shown += ShownByte(static_cast<unsigned char>(text[i]), b);
    // A text that passes the bound is cut before the first character, or
    // escape, of the shown text that passes it.
    const bool cut = shown > kShownBytes;
    std::string out;
    out.reserve(std::min(shown, kShownBytes) + (cut ? 3 : 0));
    for (size_t i = 0; i < text.size();) {
        // Only bytes below 0x80 are escaped, and they stand alone: a
        // character shows as at most four bytes.
        const size_t n = CharacterBytes(text, i);
        char piece[4];
        const size_t width = n == 1 ? ShownByte(static_cast<unsigned char>(text[i]), piece) : n;
        if (n > 1)
            text.copy(piece, n, i);
        if (cut && out.size() + width > kShownBytes)
            break;
        out.append(piece, width);
        i += n;
    }
    if (cut)
        out += "...";
    return out;
}

std::string Quoted(const std::string& text) { return "'" + Shown(text) + "'"; }

void WriteOutput(int fd, std::string text, bool force)
{
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    Push(q, lock, Piece{fd, std::move(text), false}, force);
}

bool FlushOutput(std::chrono::steady_clock::time_point deadline)
{
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    return q.room.wait_until(lock, deadline, [&] { return q.pieces.empty() && !q.writing; });
}

void FlushOutput()
{
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.room.wait(lock, [&] { return q.pieces.empty() && !q.writing; });
}

size_t CloseOutput()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    for (const Piece& p : q.pieces) {
        q.bytes -= p.text.size();
        if (p.printf)
            ++q.printfLeftOut;
    }
    q.pieces.clear();
    if (!q.closed) {
        q.closedAt = std::chrono::steady_clock::now();
        q.closed = true;
    }
    q.room.notify_all();
    return q.printfLeftOut;
}

void StartShaderOutput()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.printfLines = q.printfBytes = q.printfLeftOut = 0;
    q.printfFull = false;
}

size_t ShaderOutputLeftOut()
{
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.printfLeftOut;
}

void ShaderOutput(const std::string& line)
{
    Queue& q = TheQueue();
    std::unique_lock<std::mutex> lock(q.mutex);
    if (q.printfFull || q.printfLines >= kPrintfLines || q.printfBytes + line.size() > kPrintfBytes) {
        // The output is the first lines: after one left out, all are.
        q.printfFull = true;
        ++q.printfLeftOut;
        return;
    }
    ++q.printfLines;
    q.printfBytes += line.size();
    Push(q, lock, Piece{1, line, true}, false);
}

}  // namespace dudi
