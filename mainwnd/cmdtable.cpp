/*
 * Stores each command id's handler, update rule and sending actions in one map entry. Add,
 * SetHandler and AddAction each create the entry on first use, so they may be called in any order.
 * Execute and Update return false when the id or the needed function is missing.
 */
#include "mainwnd/cmdtable.h"

#include "document/doc.h"

void CCommandTable::Add(int id, Handler handler, UpdateRule update)
{
    // Replaces the handler and the rule but keeps the actions already registered for the id.
    Entry& e = m_entries[id];
    e.handler = std::move(handler);
    e.update = std::move(update);
}

void CCommandTable::SetHandler(int id, Handler handler)
{
    m_entries[id].handler = std::move(handler);
}

void CCommandTable::AddAction(int id, QAction* action)
{
    m_entries[id].actions.push_back(action);
}

bool CCommandTable::Execute(int id) const
{
    const Entry* e = Find(id);
    if (!e || !e->handler)
        return false;
    // A copy: the handler may change the table while it runs.
    Handler handler = e->handler;
    handler();
    return true;
}

bool CCommandTable::Update(int id, CmdUiState& state) const
{
    const Entry* e = Find(id);
    if (!e || !e->update)
        return false;
    e->update(state);
    return true;
}

const CCommandTable::Entry* CCommandTable::Find(int id) const
{
    auto it = m_entries.find(id);
    return it == m_entries.end() ? nullptr : &it->second;
}

CCommandTable::UpdateRule EnabledWhen(std::function<bool()> test)
{
    // The test is moved into the rule and called again on every update.
    return [test = std::move(test)](CmdUiState& s) { s.enabled = test(); };
}

CCommandTable::UpdateRule TickedWhen(std::function<bool()> test)
{
    return [test = std::move(test)](CmdUiState& s) { s.checked = test(); };
}
