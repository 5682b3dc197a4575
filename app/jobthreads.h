#pragma once
// Every background job's thread, so that the end of the program can stop
// and join them: the registry is made on first use (after theApp) and so
// destroyed before it; its destruction wakes every job thread still
// waiting and joins it. Threads that have ended are joined as new ones
// start.
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class JobThreads {
public:
    JobThreads();
    ~JobThreads();
    JobThreads(const JobThreads&) = delete;
    JobThreads& operator=(const JobThreads&) = delete;

    // Starts `body` on a new thread; false when no thread could be made (or
    // the program is ending).
    bool Start(std::function<void()> body);

    // Readable once the program is ending.
    int WakeFd() const { return m_wake[0]; }

private:
    void Finished(int serial);
    // Joins the threads that have ended (each is past its last use of us).
    void JoinFinished();

    // A thread's entry is made before the thread and moves from the running
    // to the finished ones as a whole node, so neither the start nor the
    // end of a thread needs memory once the thread runs: no thread is ever
    // dropped unjoined for want of it.
    std::mutex m_lock;
    std::map<int, std::thread> m_threads;
    std::map<int, std::thread> m_finished;
    int m_serial = 0;
    bool m_quitting = false;
    int m_wake[2] = {-1, -1};
};

// The one registry.
JobThreads& JobThreadRegistry();
