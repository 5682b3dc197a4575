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
        m_finished.clear();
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
    int serial = ++m_serial;
    try {
        m_threads.emplace(serial, std::thread([this, serial, body = std::move(body)] {
            body();
            Finished(serial);
        }));
    } catch (...) {
        return false;
    }
    return true;
}

void JobThreads::Finished(int serial)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_quitting)
        m_finished.push_back(serial);
}

void JobThreads::JoinFinished()
{
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (int serial : m_finished) {
            auto it = m_threads.find(serial);
            if (it != m_threads.end()) {
                done.push_back(std::move(it->second));
                m_threads.erase(it);
            }
        }
        m_finished.clear();
    }
    for (std::thread& t : done) {
        if (t.joinable())
            t.join();
    }
}

JobThreads& JobThreadRegistry()
{
    static JobThreads threads;
    return threads;
}
