#pragma once
// The background jobs' output on its way to the user-interface thread.
//
// Job threads add what their tools write; one call at a time is posted to
// the user-interface thread and takes all that waits, so the Log takes
// output in batches as fast as it can show them. At most kOutputInFlight
// bytes wait at any time: a job's reader that finds the queue full waits,
// so a tool that writes without end is held back by its pipe, not by our
// memory.
#include <cstddef>
#include <mutex>
#include <set>
#include <string>

// The most output of the jobs that waits for the Log at any time.
constexpr std::size_t kOutputInFlight = 1024 * 1024;

// Wakes the thread that waits on the eventfd `fd` (nothing when fd < 0).
void WakeJobThread(int fd);

class JobOutputQueue {
public:
    // Adds `text`. With `dropWhenFull` (nobody shows it any more) text that
    // finds the queue full is dropped instead.
    void Add(const std::string& text, bool dropWhenFull = false);

    // Whether a reader must wait before it adds more; when so, its `wakeFd`
    // is woken as soon as the waiting output is taken.
    bool MustWait(int wakeFd);

    // The reader's wake descriptor is about to close.
    void Forget(int wakeFd);

private:
    void Deliver();

    std::mutex m_lock;
    std::string m_text;
    bool m_posted = false;
    std::set<int> m_waiting;
};

// The one queue, made once and never destroyed: job threads may post while
// the program ends.
JobOutputQueue& JobOutput();
