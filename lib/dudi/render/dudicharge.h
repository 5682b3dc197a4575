// Accounts of the render tool's memory: what a part of the render may take
// is charged to its account before the memory is taken and credited when
// it is given back, so that going past the bound is a message, not a
// process the system ends.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace dudi {

// More memory than a render may take: reported with the line that asked.
struct OutOfMemory : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What one allocation takes besides the bytes asked for: the allocator's
// header and its rounding.
constexpr size_t kAllocationBytes = 16;

// What a text takes beyond its own object: nothing while it fits in place.
inline size_t TextBytes(const std::string& s)
{
    static const size_t inPlace = std::string().capacity();
    return s.capacity() > inPlace ? s.capacity() + 1 + kAllocationBytes : 0;
}

// The bytes taken of a bound. what names the holder in the message, with
// its verb: "the values of a shading thread take".
class Account {
public:
    Account(size_t limit, const char* what) : m_limit(limit), m_what(what) {}
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    // Throws OutOfMemory ("WHAT more than N MB") when the bytes do not fit.
    void Debit(size_t bytes)
    {
        if (bytes > m_limit - m_bytes) [[unlikely]]
            throw OutOfMemory(std::string(m_what) + " more than " + std::to_string(m_limit >> 20) + " MB");
        m_bytes += bytes;
    }
    void Credit(size_t bytes) { m_bytes -= bytes; }
    size_t Bytes() const { return m_bytes; }

    // The account of the values of the shading thread that runs (set while
    // its machine lives; null elsewhere, where values are not charged).
    static Account* Current();
    static void SetCurrent(Account* a);

private:
    size_t m_limit;
    size_t m_bytes = 0;
    const char* m_what;
};

// Bytes charged to an account while the charge lives. Without an account
// it charges nothing.
class Charge {
public:
    Charge() = default;
    // Throws OutOfMemory, charging nothing, when the bytes do not fit.
    Charge(Account* account, size_t bytes) : m_account(account), m_bytes(bytes)
    {
        if (m_account)
            m_account->Debit(bytes);
    }
    Charge(Charge&& o) noexcept
        : m_account(std::exchange(o.m_account, nullptr)), m_bytes(std::exchange(o.m_bytes, 0))
    {
    }
    Charge& operator=(Charge&& o) noexcept
    {
        if (this != &o) {
            Release();
            m_account = std::exchange(o.m_account, nullptr);
            m_bytes = std::exchange(o.m_bytes, 0);
        }
        return *this;
    }
    ~Charge() { Release(); }

private:
    void Release()
    {
        if (m_account)
            m_account->Credit(m_bytes);
        m_account = nullptr;
    }

    Account* m_account = nullptr;
    size_t m_bytes = 0;
};

}  // namespace dudi
