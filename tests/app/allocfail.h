#pragma once
// Allocations through operator new that fail on purpose, on one thread: the
// rest of this test program allocates as usual.
namespace allocfail {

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

} // namespace allocfail
