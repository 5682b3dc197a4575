/*
 * Builds the operator catalogue from library folders: each scanned folder becomes a popup, each
 * accepted file an operator command with its own id, and each non-empty subfolder a nested popup.
 * ScanDirectory starts a recursive walk (ScanInto) that shares one set of visited folders for the
 * whole scan. The walk fills the entry list, the name list and both look-up maps together, so
 * FindById and FindByName find exactly the operators the menus show. Clear deletes every entry and
 * submenu the catalogue owns and restarts ids, which ReloadOpMenu does before rescanning each menu
 * folder.
 */
#include "opmodel/opmenu.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "app/brapp.h"
#include "platform/strutil.h"

// ---------------------------------------------------------------------------
// CMenu

void CMenu::AppendItem(const std::string& text, int id)
{
    Item item;
    item.kind = Item::command;
    item.text = text;
    item.id = id;
    m_items.push_back(item);
}

void CMenu::AppendSeparator()
{
    Item item;
    item.kind = Item::separator;
    m_items.push_back(item);
}

void CMenu::AppendPopup(CMenu* subMenu, const std::string& text)
{
    Item item;
    item.kind = Item::popup;
    item.text = text;
    item.subMenu = subMenu;
    m_items.push_back(item);
}

void CMenu::RemoveAll() { m_items.clear(); }

// ---------------------------------------------------------------------------
// COpMenuEntry

COpMenuEntry::COpMenuEntry(int id, const std::string& name, const std::string& path)
    : m_id(id), m_name(name), m_path(path)
{
}

// ---------------------------------------------------------------------------
// COpMenu

COpMenu& GetOpMenu()
{
    // Built on first call; its destructor runs Clear when the program ends.
    static COpMenu menu;
    return menu;
}

COpMenu::COpMenu()
{
    m_entries.reserve(1024);
    m_names.reserve(1024);
    m_subMenus.reserve(128);
}

COpMenu::~COpMenu() { Clear(); }

void COpMenu::Clear()
{
    // Entries and submenus are owned here; RemoveAll empties the top popup, whose popup items
    // point at the submenus deleted next.
    for (COpMenuEntry* e : m_entries)
        delete e;
    m_entries.clear();
    RemoveAll();
    for (CMenu* m : m_subMenus)
        delete m;
    m_subMenus.clear();
    m_names.clear();
    m_byId.clear();
    m_byName.clear();
    // Ids of a reloaded catalogue start again from the first.
    m_nextId = ID_OPERATOR_FIRST;
}

void COpMenu::AddDirectory(const std::string& dir) { ScanDirectory(this, dir); }

namespace {

// Folders already entered by one scan, by device and inode, so that a link
// back to an ancestor (or to a folder scanned before) is not followed.
using VisitedDirs = std::set<std::pair<dev_t, ino_t>>;

// The listing's wildcard "????.*": at most four characters before the first
// dot (a name without a dot counts as all before it).
bool MatchesOrderPattern(const std::string& name)
{
    // For example, "0010.Blur" has its dot at 4 and passes, "00010.Blur" has it at 5 and is left
    // out, and "abc" passes with no dot.
    std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return name.size() <= 4;
    return dot <= 4;
}

// Characters that a document cannot carry in an operator name (it writes
// the name as one bare token): blanks, tabs and other control characters,
// "#", double quote, backslash and comma.
bool IsReadableOperatorName(const std::string& name)
{
    for (unsigned char c : name) {
        if (c <= 0x20 || c == 0x7f || c == '#' || c == '"' || c == '\\' || c == ',')
            return false;
    }
    return true;
}

struct Listed {
    std::string sortName;  // a subdirectory's name with "\" appended
    std::string name;
    bool isDir;
};

void ScanInto(COpMenu& menu, CMenu* parent, const std::string& dir, VisitedDirs& visited)
{
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;  // missing or unreadable: adds nothing
    // The insert fails when this device and inode pair was seen before in this scan, which ends a
    // link loop.
    if (!visited.insert({st.st_dev, st.st_ino}).second) {
        theApp.LogLine("WARNING: %s: folder already scanned (a link loop?), skipped", dir.c_str());
        return;
    }

    std::vector<Listed> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec), end;
    // increment(ec) ends the listing on an error instead of throwing, and the names read so far
    // are kept.
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !MatchesOrderPattern(name))
            continue;
        std::error_code typeEc;
        // When the type cannot be read, is_directory gives false and the name is taken as a file.
        bool isDir = it->is_directory(typeEc);  // follows links
        // The appended backslash sorts a folder right after a file of the same name.
        names.push_back({isDir ? name + "\\" : name, name, isDir});
    }
    // Byte order, so the order prefix decides the menu order: "0002.X" comes before "0010.Y".
    std::sort(names.begin(), names.end(), [](const Listed& a, const Listed& b) { return a.sortName < b.sortName; });

    const std::string prefix = (!dir.empty() && dir.back() == '/') ? dir : dir + "/";
    for (const Listed& l : names) {
        const std::string path = prefix + l.name;
        // The first five characters are dropped as the order prefix: "0010.Blur" gives the text
        // "Blur".
        if (l.name.size() <= 5) {
            theApp.LogLine("WARNING: %s: no name after the order prefix, skipped", path.c_str());
            continue;
        }
        const std::string text = l.name.substr(5);
        if (l.isDir) {
            CMenu* popup = new CMenu;
            // Kept before recursing, so Clear deletes it even when it stays empty and is never
            // appended.
            menu.m_subMenus.push_back(popup);
            ScanInto(menu, popup, path, visited);
            if (popup->GetMenuItemCount() > 0)
                parent->AppendPopup(popup, text);
            continue;
        }
        // Matched in any case; a separator takes no id and needs no name check.
        if (EqualNoCase(text, "_SEPARATOR_")) {
            parent->AppendSeparator();
            continue;
        }
        if (!IsReadableOperatorName(text)) {
            theApp.LogLine("WARNING: %s: operator name holds a blank, control character, \"#\", "
                           "double quote, backslash or comma, skipped",
                           path.c_str());
            continue;
        }
        // The lower-cased key makes names unique regardless of ASCII case: "Blur" and "BLUR"
        // clash, and the later one in scan order is skipped.
        const std::string key = ToLowerAscii(text);
        if (menu.m_byName.count(key)) {
            theApp.LogLine("WARNING: operator %s is not unique", text.c_str());
            continue;
        }
        const int id = menu.m_nextId;
        parent->AppendItem(text, id);
        COpMenuEntry* entry = new COpMenuEntry(id, text, path);
        menu.m_entries.push_back(entry);
        menu.m_byName[key] = entry;
        menu.m_byId[id] = entry;
        menu.m_names.push_back(text);
        // Ids step by two, so the first operator gets 40960 and the next 40962.
        menu.m_nextId += 2;
    }
}

} // namespace

void COpMenu::ScanDirectory(CMenu* parent, const std::string& dir)
{
    if (!parent)
        return;
    // One visited set per call, so a folder already scanned by an earlier call is walked again;
    // its operators are then skipped as not unique.
    VisitedDirs visited;
    ScanInto(*this, parent, ToSlashes(dir), visited);
}

COpMenuEntry* COpMenu::FindById(int id) const
{
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

COpMenuEntry* COpMenu::FindByName(const std::string& name) const
{
    // Lowered as the keys were, so a name in any ASCII case finds its entry.
    auto it = m_byName.find(ToLowerAscii(name));
    return it == m_byName.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------
// Reloading the catalogue for the current renderer library.

void CBrApp::ReloadOpMenu()
{
    // Cleared first so ids restart and the old catalogue's names are not taken as duplicates.
    theOpMenu.Clear();
    for (const std::string& dir : m_menuDirs)
        theOpMenu.AddDirectory(ResolvePath(dir, m_libPath));
}
