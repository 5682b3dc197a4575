#include "platform/uithread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

struct UiQueue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<UiCall> calls;
    UiPostHook hook;
};

// Made once and never destroyed, so threads that still post while the
// program ends find it intact.
UiQueue& Queue()
{
    static UiQueue* q = new UiQueue;
    return *q;
}

} // namespace

void PostToUiThread(UiCall call)
{
    if (!call)
        return;
    UiQueue& q = Queue();
    std::unique_lock<std::mutex> g(q.lock);
    if (q.hook) {
        // Called outside the lock, so a hook may do what it likes. Order
        // holds all the same: a hook being installed hands over the queued
        // calls while it holds the lock, before any post can reach it.
        UiPostHook hook = q.hook;
        g.unlock();
        hook(std::move(call));
        return;
    }
    q.calls.push_back(std::move(call));
    g.unlock();
    q.arrived.notify_all();
}

UiPostHook SetUiPostHook(UiPostHook hook)
{
    UiQueue& q = Queue();
    std::lock_guard<std::mutex> g(q.lock);
    UiPostHook old = std::move(q.hook);
    q.hook = std::move(hook);
    if (q.hook) {
        while (!q.calls.empty()) {
            q.hook(std::move(q.calls.front()));
            q.calls.pop_front();
        }
    }
    return old;
}

int PumpUiQueue(int maxWaitMs)
{
    UiQueue& q = Queue();
    std::deque<UiCall> batch;
    {
        std::unique_lock<std::mutex> g(q.lock);
        if (q.calls.empty() && maxWaitMs > 0)
            q.arrived.wait_for(g, std::chrono::milliseconds(maxWaitMs), [&] { return !q.calls.empty(); });
        batch.swap(q.calls);
    }
    int ran = 0;
    for (UiCall& c : batch) {
        c();
        ++ran;
    }
    return ran;
}

bool PumpUiQueueUntil(const std::function<bool()>& done, int limitMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        PumpUiQueue();
        if (done())
            return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        // Wake on the next post, or now and then to look at `done` again.
        PumpUiQueue(static_cast<int>(left < 20 ? left + 1 : 20));
    }
}
