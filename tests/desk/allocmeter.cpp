/*
 * Replaces the program's global operator new and delete so that every allocation passes through
 * Take and every release through Give. Take checks the failure switches in a fixed order: the
 * thread's fail-all flag or countdown, then the thread's one-shot size limit, then the size limit
 * shared by all threads. Only then does it call malloc and, while a Meter is on, add the block's
 * usable size to the running total and raise the peak. Give subtracts that size while metering is
 * on. The RAII classes only set and reset these atomics and thread-locals.
 */
#include "tests/desk/allocmeter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<bool> g_on{false};
std::atomic<std::int64_t> g_now{0};
std::atomic<std::int64_t> g_peak{0};
std::atomic<std::size_t> g_failAbove{0}; // 0: none
thread_local int t_countdown = 0;
thread_local bool t_failAll = false;
thread_local std::size_t t_failFirstAbove = 0; // 0: none
thread_local bool t_failedFirst = false;

void* Take(std::size_t n)
{
    // With a countdown of n, the n-th call brings it to 0 and fails. The countdown then stays at
    // 0, so later calls succeed. For example, with n = 2 the first call goes 2→1 and succeeds, and
    // the second goes 1→0 and fails.
    if (t_failAll || (t_countdown > 0 && --t_countdown == 0))
        return nullptr;
    if (t_failFirstAbove && n > t_failFirstAbove) {
        // Clears itself so that only the first oversized request fails. It records the failure for
        // FailFirstLargerThan::Failed.
        t_failFirstAbove = 0;
        t_failedFirst = true;
        return nullptr;
    }
    const std::size_t above = g_failAbove.load(std::memory_order_relaxed);
    if (above && n > above)
        return nullptr;
    // Asks for at least one byte so that new of size 0 still gets a block of its own.
    void* p = std::malloc(n ? n : 1);
    if (p && g_on.load(std::memory_order_relaxed)) {
        // Counts the usable size rather than n, because Give can only learn the usable size and
        // subtracts exactly that.
        const std::int64_t now = g_now += static_cast<std::int64_t>(malloc_usable_size(p));
        std::int64_t peak = g_peak.load();
        // If another thread changed the peak, compare_exchange_weak reloads it and the loop stops
        // once the stored peak is already at least now.
        while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}

void Give(void* p)
{
    if (p && g_on.load(std::memory_order_relaxed))
        g_now -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}

} // namespace

namespace allocmeter {

Meter::Meter()
{
    // Zeroes the totals before switching metering on, so Peak covers only what happens from here
    // on.
    g_now = 0;
    g_peak = 0;
    g_on = true;
}

Meter::~Meter()
{
    g_on = false;
}

std::size_t Meter::Peak() const
{
    return static_cast<std::size_t>(g_peak.load());
}

FailNth::FailNth(int n)
{
    t_countdown = n;
}

FailNth::~FailNth()
{
    t_countdown = 0;
}

void FailEveryAllocationOnThisThread()
{
    t_failAll = true;
}

FailFirstLargerThan::FailFirstLargerThan(std::size_t bytes)
{
    t_failedFirst = false;
    t_failFirstAbove = bytes;
}

FailFirstLargerThan::~FailFirstLargerThan()
{
    t_failFirstAbove = 0;
}

bool FailFirstLargerThan::Failed()
{
    return t_failedFirst;
}

FailLargerThan::FailLargerThan(std::size_t bytes)
{
    g_failAbove = bytes;
}

FailLargerThan::~FailLargerThan()
{
    g_failAbove = 0;
}

} // namespace allocmeter

void* operator new(std::size_t n)
{
    if (void* p = Take(n))
        return p;
    // The throwing forms turn Take's null into bad_alloc. The nothrow forms below pass the null
    // through.
    throw std::bad_alloc();
}

void* operator new[](std::size_t n)
{
    if (void* p = Take(n))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Take(n); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
