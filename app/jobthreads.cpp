/*
 * Keeps every background job's thread in a map keyed by a rising serial, so that each one can
 * still be joined when the program ends. Start makes the map entry first and only then the thread;
 * the thread's last step moves its own node into the finished map under the lock, and the next
 * Start joins those. The destructor sets the quitting flag, takes both maps, writes one byte to
 * the wake pipe so that jobs waiting on WakeFd see it readable, and then joins every thread it
 * took.
 */
#include "app/jobthreads.h"

#include <unistd.h>

#include <cerrno>

#include "platform/process.h"

JobThreads::JobThreads()
{
    if (!MakePipe(m_wake))
        m_wake[0] = m_wake[1] = -1;
}

JobThreads::~JobThreads()
{
    std::map<int, std::thread> threads;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_quitting = true;
        threads.swap(m_threads);
        threads.merge(m_finished);
    }
    if (m_wake[1] >= 0) {
        char c = 'q';
        ssize_t n;
        do
            n = ::write(m_wake[1], &c, 1);
        while (n < 0 && errno == EINTR);
    }
    for (auto& [serial, t] : threads) {
        if (t.joinable())
            t.join();
    }
    // The wake pipe is left open: nothing reads it any more and the
    // process is ending.
}

bool JobThreads::Start(std::function<void()> body)
{
    JoinFinished();
    std::lock_guard<std::mutex> g(m_lock);
    if (m_quitting)
        return false;
    const int serial = ++m_serial;
    std::map<int, std::thread>::iterator entry;
    try {
        entry = m_threads.try_emplace(serial).first;
    } catch (...) {
        return false;
    }
    try {
        entry->second = std::thread([this, serial, body = std::move(body)] {
            body();
            Finished(serial);
        });
    } catch (...) {
        m_threads.erase(entry);
        return false;
    }
    return true;
}

void JobThreads::Finished(int serial)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Once quitting, the destructor has already taken this node and will join the thread, so
    // nothing is moved here.
    if (!m_quitting)
        m_finished.insert(m_threads.extract(serial));
}

void JobThreads::JoinFinished()
{
    std::map<int, std::thread> done;
    {
        std::lock_guard<std::mutex> g(m_lock);
        done.swap(m_finished);
    }
    for (auto& [serial, t] : done) {
        if (t.joinable())
            t.join();
    }
}

JobThreads& JobThreadRegistry()
{
    static JobThreads threads;
    return threads;
}
