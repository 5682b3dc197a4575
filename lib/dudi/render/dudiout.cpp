#include "dudiout.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "dudishade.h"

namespace dudi {

namespace {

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
    bool writing = false;
    bool started = false;
    bool closed = false;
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

// Queues a piece; the queue's mutex is held.
void Push(Queue& q, std::unique_lock<std::mutex>& lock, Piece p, bool force)
{
    if (!force)
        q.room.wait(lock, [&] { return q.closed || q.bytes < kOutputQueueBytes; });
    if (q.closed && !force) {
        if (p.printf)
            ++q.printfLeftOut;
        return;
    }
    if (!q.started) {
        try {
            std::thread(Writer).detach();
        } catch (const std::exception&) {
            // No thread to write it: written here, as it comes.
            WriteAll(p.fd, p.text);
            return;
        }
        q.started = true;
    }
    q.bytes += p.text.size();
    q.pieces.push_back(std::move(p));
    q.work.notify_one();
}

}  // namespace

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
    q.closed = true;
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
