#pragma once
// The process environment as the program hands it to its children.
// Variables the program sets live in this table, never in the C library's
// environment, so no thread calls setenv while others run. Every child gets
// the whole table (the inherited environment with our changes on top).
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CEnvTable {
public:
    // Starts as a copy of the environment the process was started with.
    CEnvTable();

    // Reads the value the program sees (its own setting, else inherited).
    std::optional<std::string> Get(const std::string& name) const;
    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);
    // "NAME=value" strings for a child process.
    std::vector<std::string> Block() const;
    // Forget our changes and read the process environment again (tests).
    void Reload();

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_vars;
};

CEnvTable& ProcessEnv();
