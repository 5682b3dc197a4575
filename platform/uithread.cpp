#include "platform/uithread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// An installed hook, with the number of its calls under way.
struct InstalledHook {
    UiPostHook fn;
    int inCall = 0;
};

struct UiQueue {
    std::mutex lock;
    std::condition_variable arrived;
    // Signalled when a hook's last call under way leaves it.
    std::condition_variable hookLeft;
    std::deque<UiCall> calls;
    std::shared_ptr<InstalledHook> hook;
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
        // Called outside the lock, so that posts from many threads do not
        // wait for each other. Order holds all the same: a hook being
        // installed hands over the queued calls while it holds the lock,
        // before any post can reach it. The call is counted, so that taking
        // the hook away waits for it to leave.
        std::shared_ptr<InstalledHook> hook = q.hook;
        ++hook->inCall;
        g.unlock();
        struct Leave {
            UiQueue& q;
            InstalledHook& hook;
            ~Leave()
            {
                std::lock_guard<std::mutex> g(q.lock);
                if (--hook.inCall == 0)
                    q.hookLeft.notify_all();
            }
        } leave{q, *hook};
        hook->fn(std::move(call));
        return;
    }
    q.calls.push_back(std::move(call));
    g.unlock();
    q.arrived.notify_all();
}

UiPostHook SetUiPostHook(UiPostHook hook)
{
    UiQueue& q = Queue();
    std::unique_lock<std::mutex> g(q.lock);
    std::shared_ptr<InstalledHook> old = std::move(q.hook);
    if (hook) {
        q.hook = std::make_shared<InstalledHook>();
        q.hook->fn = std::move(hook);
        while (!q.calls.empty()) {
            q.hook->fn(std::move(q.calls.front()));
            q.calls.pop_front();
        }
    }
    if (!old)
        return nullptr;
    // Posts from here on go to the new hook or the queue; the calls of the
    // old one still under way are waited for, so that once this returns
    // nothing reaches what the old hook reached (the window layer's event
    // loop, destroyed right after).
    q.hookLeft.wait(g, [&] { return old->inCall == 0; });
    return std::move(old->fn);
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
