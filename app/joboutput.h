#pragma once
// The background jobs' output on its way to the user-interface thread.
//
// Job threads add what their tools write; one call at a time is posted to
// the user-interface thread and takes all that waits, so the Log takes
// output in batches as fast as it can show them. At most kOutputInFlight
// bytes wait at any time: a job's reader that finds the queue full waits,
// so a tool that writes without end is held back by its pipe, not by our
// memory.
//
// Nothing here throws but AddReader (made when a job starts). Output that
// finds no memory to wait in is refused (Add says so) and its job is
// stopped by its thread; the line that says so was made when the job
// started (AddNotice), so telling it needs no memory.
// Output that was kept but whose delivery could not be posted waits, and
// goes with the first delivery that can be posted (Flush); it is never
// counted as lost.
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The most output of the jobs that waits for the Log at any time.
constexpr std::size_t kOutputInFlight = 1024 * 1024;

// Wakes the thread that waits on the eventfd `fd` (nothing when fd < 0).
void WakeJobThread(int fd);

// What became of output handed to the queue.
enum class JobOutputAdded {
    Sent,     // kept, and a delivery is on its way
    Waiting,  // kept, but no delivery could be posted: Flush again later
    NotKept,  // no memory to keep it
};

class JobOutputQueue {
public:
    // Adds `text`. With `dropWhenFull` (nobody shows it any more) text that
    // finds the queue full is dropped instead, which counts as sent.
    JobOutputAdded Add(std::string_view text, bool dropWhenFull = false);

    // Adds the lines of `notice` (moved, not copied) after the output that
    // waits now.
    void AddNotice(std::list<std::string>& notice);

    // Makes sure that what waits is on its way to the user-interface
    // thread; false when the call could not be posted (try again later).
    bool Flush();

    // Makes room for one more reader, so that MustWait never needs memory;
    // throws std::bad_alloc when there is none. Forget gives the room back.
    void AddReader();

    // Whether a reader must wait before it adds more; when so, its `wakeFd`
    // is woken as soon as the waiting output is taken.
    bool MustWait(int wakeFd);

    // The reader (its wake descriptor about to close) is gone.
    void Forget(int wakeFd);

private:
    bool PostDelivery();
    void Deliver();

    std::mutex m_lock;
    std::string m_text;
    std::list<std::string> m_notices;
    bool m_posted = false;
    // The readers waiting for the output to be taken; its capacity is kept
    // at the number of readers.
    std::vector<int> m_waiting;
    std::size_t m_readers = 0;
};

// The one queue, made once and never destroyed: job threads may post while
// the program ends.
JobOutputQueue& JobOutput();
