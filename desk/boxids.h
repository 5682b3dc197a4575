#pragma once
// The ids of the boxes on a desk, kept sorted. A new box takes the lowest
// free id above zero; ids below one (hand-edited documents) and repeated ids
// are kept but never handed out. The lowest id that may still be free is
// remembered, so admitting many boxes in a row (paste, merge) costs
// O(log n) each instead of a walk over every id.
#include <algorithm>
#include <initializer_list>
#include <list>
#include <set>

class CBoxIds {
public:
    using const_iterator = std::multiset<int>::const_iterator;
    using iterator = const_iterator;
    using value_type = int;

    CBoxIds() = default;
    CBoxIds(std::initializer_list<int> ids) : m_ids(ids) {}
    CBoxIds& operator=(std::initializer_list<int> ids) { return Assign(ids.begin(), ids.end()); }
    CBoxIds& operator=(const std::list<int>& ids) { return Assign(ids.begin(), ids.end()); }

    template <class It>
    CBoxIds& Assign(It first, It last)
    {
        m_ids = std::multiset<int>(first, last);
        m_lowestFree = 1;
        return *this;
    }
    void clear() { Assign<const int*>(nullptr, nullptr); }

    // Takes the lowest free id above zero and records it as used.
    int TakeLowestFree()
    {
        int candidate = m_lowestFree;
        while (m_ids.count(candidate))
            ++candidate;
        m_ids.insert(candidate);
        m_lowestFree = candidate + 1;
        return candidate;
    }
    // Gives one use of `id` back.
    void EraseOne(int id)
    {
        auto it = m_ids.find(id);
        if (it == m_ids.end())
            return;
        m_ids.erase(it);
        if (id >= 1 && id < m_lowestFree && !m_ids.count(id))
            m_lowestFree = id;
    }

    const_iterator begin() const { return m_ids.begin(); }
    const_iterator end() const { return m_ids.end(); }
    std::size_t size() const { return m_ids.size(); }
    bool empty() const { return m_ids.empty(); }
    bool operator==(const std::list<int>& other) const
    {
        return m_ids.size() == other.size() && std::equal(m_ids.begin(), m_ids.end(), other.begin());
    }

private:
    std::multiset<int> m_ids;
    // Every id from 1 up to this one (exclusive) is in use.
    int m_lowestFree = 1;
};
