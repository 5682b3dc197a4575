/*
 * Keeps the toolbar's name list as a vector whose last entry is the empty one. Last() is that
 * entry's index, so every edit checks the selection against it, and no edit moves, sorts or
 * deletes the empty entry.
 */
#include "mainwnd/toolbarlist.h"

#include <algorithm>

#include "platform/strutil.h"

void CToolbarNameList::Fill(const std::vector<std::string>& names, const std::function<bool(const std::string&)>& known)
{
    m_entries.clear();
    for (const std::string& n : names) {
        if (!known || known(n))
            m_entries.push_back(n);
    }
    m_entries.emplace_back();
}

std::vector<std::string> CToolbarNameList::Names() const
{
    // The end()-1 relies on the empty entry, which the member initializer and Fill both put in
    // place.
    return std::vector<std::string>(m_entries.begin(), m_entries.end() - 1);
}

bool CToolbarNameList::Add(const std::string& name, int& selection)
{
    if (std::find(m_entries.begin(), m_entries.end(), name) != m_entries.end())
        return false;
    // With {a, b, ""} and selection 1, x goes in at 1 giving {a, x, b, ""} and the selection
    // becomes 2, still on b. With selection -1, x goes in at 2, before the empty entry.
    int at = selection >= 0 && selection <= Last() ? selection : Last();
    m_entries.insert(m_entries.begin() + at, name);
    if (selection >= 0 && selection <= Last())
        ++selection;
    return true;
}

bool CToolbarNameList::Delete(int& selection)
{
    // A selection equal to Last() is the empty entry, which cannot be deleted.
    if (selection < 0 || selection >= Last())
        return false;
    m_entries.erase(m_entries.begin() + selection);
    selection = -1;
    return true;
}

bool CToolbarNameList::Raise(int& selection)
{
    if (selection <= 0 || selection >= Last())
        return false;
    std::swap(m_entries[selection], m_entries[selection - 1]);
    --selection;
    return true;
}

bool CToolbarNameList::Lower(int& selection)
{
    // Last() - 1 is the last name, which would otherwise swap with the empty entry.
    if (selection < 0 || selection >= Last() - 1)
        return false;
    std::swap(m_entries[selection], m_entries[selection + 1]);
    ++selection;
    return true;
}

void CToolbarNameList::Sort(int& selection)
{
    // The stable sort keeps names that differ only in case in their current order.
    std::stable_sort(m_entries.begin(), m_entries.end() - 1, [](const std::string& a, const std::string& b) {
        return CompareNoCase(a, b) < 0;
    });
    selection = -1;
}
