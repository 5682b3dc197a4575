#pragma once
// Counts the bytes this test program takes through operator new while a
// meter runs, and their peak: what one call allocates, measured exactly.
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

} // namespace allocmeter
