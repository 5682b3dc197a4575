#pragma once
// Counts the bytes this test program takes through operator new while a
// meter runs, and their peak: what one call allocates, measured exactly.
// Also makes allocations fail on purpose, on one thread (the rest of the
// program allocates as usual), or above a size on every thread or once on
// one thread.
#include <cstddef>

namespace allocmeter {

class Meter {
public:
    Meter();
    ~Meter();
    Meter(const Meter&) = delete;
    Meter& operator=(const Meter&) = delete;
    // The most bytes held at once since the meter started (counting only
    // what was allocated while it ran).
    std::size_t Peak() const;
};

// While it lives, the n-th allocation from now on the calling thread fails
// (1: the next one); the ones after it succeed again.
class FailNth {
public:
    explicit FailNth(int n);
    ~FailNth();
    FailNth(const FailNth&) = delete;
    FailNth& operator=(const FailNth&) = delete;
};

// Every allocation the calling thread makes from now on fails, until the
// thread ends.
void FailEveryAllocationOnThisThread();

// While it lives, every allocation of more than `bytes`, on any thread,
// fails: a buffer that grows stops growing there.
class FailLargerThan {
public:
    explicit FailLargerThan(std::size_t bytes);
    ~FailLargerThan();
    FailLargerThan(const FailLargerThan&) = delete;
    FailLargerThan& operator=(const FailLargerThan&) = delete;
};

// While it lives, the first allocation of more than `bytes` on the calling
// thread fails; Failed says whether one has.
class FailFirstLargerThan {
public:
    explicit FailFirstLargerThan(std::size_t bytes);
    ~FailFirstLargerThan();
    FailFirstLargerThan(const FailFirstLargerThan&) = delete;
    FailFirstLargerThan& operator=(const FailFirstLargerThan&) = delete;
    static bool Failed();
};

} // namespace allocmeter
