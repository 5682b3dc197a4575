#pragma once
// The list that the Customize Operator Toolbar dialog edits, without the
// window: the operator names in toolbar order followed by one empty entry,
// the place where additions go when nothing is selected. The empty entry
// always stays last. Selections are entry indexes, -1 for none.
#include <functional>
#include <string>
#include <vector>

class CToolbarNameList {
public:
    // The names that `known` accepts, in order, then the empty entry.
    void Fill(const std::vector<std::string>& names, const std::function<bool(const std::string&)>& known);
    const std::vector<std::string>& Entries() const { return m_entries; }
    // Every entry but the empty last one.
    std::vector<std::string> Names() const;

    // Inserts `name` before the selected entry (before the empty entry when
    // nothing is selected). FALSE, and nothing added, when an entry with
    // exactly this name exists. The selection stays on the entry it was on.
    bool Add(const std::string& name, int& selection);
    // Deletes the selected entry unless it is the empty one; afterwards
    // nothing is selected.
    bool Delete(int& selection);
    // Moves the selected entry one place up or down, keeping it selected; an
    // entry never moves below the empty entry.
    bool Raise(int& selection);
    bool Lower(int& selection);
    // Sorts every entry but the empty one without regard to case; afterwards
    // nothing is selected.
    void Sort(int& selection);

private:
    int Last() const { return static_cast<int>(m_entries.size()) - 1; }
    std::vector<std::string> m_entries{std::string()};
};
