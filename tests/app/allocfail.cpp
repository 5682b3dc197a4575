/*
 * Replaces the global operator new and delete so that every allocation goes through Take. Take
 * checks two thread-local switches: a countdown that fails the one allocation on which it reaches
 * zero, and a flag that fails everything. Every delete frees with free, matching Take's malloc.
 */
#include "tests/app/allocfail.h"

#include <cstdlib>
#include <new>

namespace {

thread_local int t_countdown = 0;
thread_local bool t_failAll = false;

void* Take(std::size_t n)
{
    if (t_failAll)
        return nullptr;
    // With n = 2, the first call drops the countdown to 1 and allocates. The second drops it to 0
    // and fails. A countdown of 0 means off.
    if (t_countdown > 0 && --t_countdown == 0)
        return nullptr;
    // A zero-byte request still gets its own non-null block, as operator new must return one.
    return std::malloc(n ? n : 1);
}

} // namespace

namespace allocfail {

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

} // namespace allocfail

void* operator new(std::size_t n)
{
    if (void* p = Take(n))
        return p;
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
