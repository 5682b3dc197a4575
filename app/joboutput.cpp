#include "app/joboutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "app/brapp.h"
#include "platform/uithread.h"

void WakeJobThread(int fd)
{
    if (fd < 0)
        return;
    std::uint64_t one = 1;
    ssize_t n;
    do
        n = ::write(fd, &one, sizeof one);
    while (n < 0 && errno == EINTR);
}

void JobOutputQueue::Add(const std::string& text, bool dropWhenFull)
{
    if (text.empty())
        return;
    bool post;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (dropWhenFull && m_text.size() >= kOutputInFlight)
            return;
        m_text += text;
        post = !m_posted;
        m_posted = true;
    }
    if (post)
        PostToUiThread([this] { Deliver(); });
}

bool JobOutputQueue::MustWait(int wakeFd)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_text.size() < kOutputInFlight)
        return false;
    m_waiting.insert(wakeFd);
    return true;
}

void JobOutputQueue::Forget(int wakeFd)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_waiting.erase(wakeFd);
}

void JobOutputQueue::Deliver()
{
    std::string text;
    {
        std::lock_guard<std::mutex> g(m_lock);
        text.swap(m_text);
        m_posted = false;
        for (int fd : m_waiting)
            WakeJobThread(fd);
        m_waiting.clear();
    }
    theApp.OnJobOutput(text);
}

JobOutputQueue& JobOutput()
{
    static auto* queue = new JobOutputQueue;
    return *queue;
}
