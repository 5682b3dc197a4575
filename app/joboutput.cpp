/*
 * Job threads append output text and notice lines under one mutex. The m_posted flag marks that a
 * Deliver call is queued for the user-interface thread, so one posted call covers everything added
 * before it runs. Deliver takes everything at once, clears the flag and wakes the readers that
 * MustWait parked on their eventfds. When a post fails, the flag is cleared again, so the next Add
 * or Flush posts anew.
 */
#include "app/joboutput.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <new>

#include "app/brapp.h"
#include "platform/uithread.h"

void WakeJobThread(int fd)
{
    if (fd < 0)
        return;
    // Writing to an eventfd adds 1 to its counter, which makes it readable to the waiting thread's
    // poll; an interrupted write is retried.
    std::uint64_t one = 1;
    ssize_t n;
    do
        n = ::write(fd, &one, sizeof one);
    while (n < 0 && errno == EINTR);
}

JobOutputAdded JobOutputQueue::Add(std::string_view text, bool dropWhenFull)
{
    if (text.empty())
        return JobOutputAdded::Sent;
    bool post;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // The size is checked only before appending, so one call can take the text past
        // kOutputInFlight; dropped text still reports Sent.
        if (dropWhenFull && m_text.size() >= kOutputInFlight)
            return JobOutputAdded::Sent;
        try {
            m_text.append(text);
        } catch (const std::exception&) {
            return JobOutputAdded::NotKept;
        }
        // Only the call that finds no delivery queued posts one; later calls are carried by that
        // pending delivery.
        post = !m_posted;
        m_posted = true;
    }
    return !post || PostDelivery() ? JobOutputAdded::Sent : JobOutputAdded::Waiting;
}

void JobOutputQueue::AddNotice(std::list<std::string>& notice)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_notices.splice(m_notices.end(), notice);
}

bool JobOutputQueue::Flush()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_posted || (m_text.empty() && m_notices.empty()))
            return true;
        m_posted = true;
    }
    return PostDelivery();
}

bool JobOutputQueue::PostDelivery()
{
    try {
        PostToUiThread([this] { Deliver(); });
        return true;
    } catch (const std::exception&) {
    }
    // Whatever waits goes with the next call that can be posted.
    std::lock_guard<std::mutex> g(m_lock);
    m_posted = false;
    return false;
}

void JobOutputQueue::AddReader()
{
    std::lock_guard<std::mutex> g(m_lock);
    // Reserving before counting means MustWait's push_back never reallocates, so it cannot throw;
    // if reserve throws, the count stays unchanged.
    m_waiting.reserve(m_readers + 1);
    ++m_readers;
}

bool JobOutputQueue::MustWait(int wakeFd)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_text.size() < kOutputInFlight)
        return false;
    // Within the room made for the readers: no memory is needed.
    if (std::find(m_waiting.begin(), m_waiting.end(), wakeFd) == m_waiting.end())
        m_waiting.push_back(wakeFd);
    return true;
}

void JobOutputQueue::Forget(int wakeFd)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Erase-remove drops every copy of wakeFd; the reader count stops at zero rather than
    // wrapping.
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), wakeFd), m_waiting.end());
    if (m_readers > 0)
        --m_readers;
}

void JobOutputQueue::Deliver()
{
    std::string text;
    std::list<std::string> notices;
    {
        std::lock_guard<std::mutex> g(m_lock);
        text.swap(m_text);
        notices.swap(m_notices);
        m_posted = false;
        for (int fd : m_waiting)
            WakeJobThread(fd);
        m_waiting.clear();
    }
    // Output the Log has no memory for is lost, and the Log says so when it
    // can; the program goes on.
    bool lost = false;
    try {
        // Text reaches the Log before the notices, so each notice follows the output that was
        // waiting when it was added.
        theApp.OnJobOutput(text);
    } catch (const std::bad_alloc&) {
        lost = true;
    }
    try {
        for (const std::string& line : notices) {
            theApp.StartLogLine();
            theApp.LogText(line);
        }
        if (lost)
            theApp.LogLine("job output could not be kept");
    } catch (const std::bad_alloc&) {
    }
}

JobOutputQueue& JobOutput()
{
    static auto* queue = new JobOutputQueue;
    return *queue;
}
