/*
 * Keeps a name-to-value map seeded from the C library's environ array, with every read and change
 * under one mutex. Set and Unset change only the map, and Block turns it into NAME=value strings
 * ordered by name. ProcessEnv gives one shared table, made on its first call.
 */
#include "platform/env.h"

#include <cstring>

extern char** environ;

CEnvTable::CEnvTable()
{
    Reload();
}

void CEnvTable::Reload()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_vars.clear();
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq)
            continue;
        // The name ends at the first '=', so "A=b=c" gives A with value "b=c"; a later entry with
        // the same name overwrites an earlier one.
        m_vars[std::string(*e, static_cast<std::size_t>(eq - *e))] = eq + 1;
    }
}

std::optional<std::string> CEnvTable::Get(const std::string& name) const
{
    std::lock_guard<std::mutex> g(m_lock);
    auto it = m_vars.find(name);
    if (it == m_vars.end())
        return std::nullopt;
    return it->second;
}

void CEnvTable::Set(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_vars[name] = value;
}

void CEnvTable::Unset(const std::string& name)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_vars.erase(name);
}

std::vector<std::string> CEnvTable::Block() const
{
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> out;
    out.reserve(m_vars.size());
    for (const auto& [k, v] : m_vars)
        out.push_back(k + "=" + v);
    return out;
}

CEnvTable& ProcessEnv()
{
    static CEnvTable table;
    return table;
}
