#pragma once
// The main window's command table: for every command id, the handler that
// carries it out, the rule that says when it is enabled or ticked, and the
// menu items and toolbar buttons that send it. A command without a rule is
// always enabled; a command without a handler goes on to the application.
#include <functional>
#include <map>
#include <vector>

class QAction;
struct CmdUiState;

class CCommandTable {
public:
    using Handler = std::function<void()>;
    using UpdateRule = std::function<void(CmdUiState& state)>;
    struct Entry {
        Handler handler;
        UpdateRule update;
        std::vector<QAction*> actions;
    };

    // Sets a command's handler and rule (replacing what the id had).
    void Add(int id, Handler handler, UpdateRule update = {});
    void SetHandler(int id, Handler handler);
    // A menu item or button that sends the command.
    void AddAction(int id, QAction* action);

    // Carries the command out; FALSE when the table has no handler for it.
    bool Execute(int id) const;
    // Applies the command's rule to state; FALSE when it has none.
    bool Update(int id, CmdUiState& state) const;

    const Entry* Find(int id) const;
    const std::map<int, Entry>& GetEntries() const { return m_entries; }

private:
    std::map<int, Entry> m_entries;
};

// Rules of the common shapes: enabled exactly when test holds; ticked
// exactly when test holds (and always enabled).
CCommandTable::UpdateRule EnabledWhen(std::function<bool()> test);
CCommandTable::UpdateRule TickedWhen(std::function<bool()> test);
