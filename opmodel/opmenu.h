#pragma once
// The operator catalogue: the library directories scanned into a tree of
// popup menus, each operator with its command id, plus look-ups by id and
// by name.
#include <map>
#include <string>
#include <vector>

enum { ID_OPERATOR_FIRST = 40960, ID_OPERATOR_LAST = 45056 };

// A popup menu as data: the window layer turns it into real menus.
class CMenu {
public:
    struct Item {
        enum Kind { command, separator, popup };
        Kind kind = command;
        std::string text;
        int id = 0;
        // The submenu of a popup item; not owned by the item.
        CMenu* subMenu = nullptr;
    };

    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    virtual ~CMenu() = default;

    void AppendItem(const std::string& text, int id);
    void AppendSeparator();
    void AppendPopup(CMenu* subMenu, const std::string& text);
    void RemoveAll();
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<Item>& GetItems() const { return m_items; }

private:
    std::vector<Item> m_items;
};

class COpMenuEntry {
public:
    COpMenuEntry(int id, const std::string& name, const std::string& path);
    std::string GetPath() const { return m_path; }
    std::string GetName() const { return m_name; }

    int m_id = 0;
    // Operator name: the file name from its sixth character, in its own case.
    std::string m_name;
    // The scanned directory, "/", the full file name.
    std::string m_path;
};

// The catalogue is itself the top popup.
class COpMenu : public CMenu {
public:
    COpMenu();
    ~COpMenu() override;

    void Clear();
    // Scans `dir` into the top popup.
    void AddDirectory(const std::string& dir);
    // Scans `dir` (and its subdirectories) into `parent`.
    void ScanDirectory(CMenu* parent, const std::string& dir);
    COpMenuEntry* FindById(int id) const;
    // Case-insensitive (ASCII) look-up of an operator name.
    COpMenuEntry* FindByName(const std::string& name) const;
    CMenu* GetTopPopup() { return this; }

    // ---- Members, in their order ----
    std::vector<COpMenuEntry*> m_entries;
    std::vector<std::string> m_names;
    std::vector<CMenu*> m_subMenus;
    std::map<int, COpMenuEntry*> m_byId;
    std::map<std::string, COpMenuEntry*> m_byName;
    int m_nextId = ID_OPERATOR_FIRST;
};

// The one catalogue of the program, made on first use.
COpMenu& GetOpMenu();
#define theOpMenu (GetOpMenu())
