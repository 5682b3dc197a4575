/*
 * Implements the connection points of a box. Each button adds its address to a process-wide set of
 * live buttons when constructed and removes it when destroyed, so a raw partner pointer can be
 * checked with IsLive before use. Names for generated code come from ResolveName, which steps from
 * button to button along tiebacks and connections until it reaches a fixed value, fixed text,
 * argument name or cast literal. A button owns its casts: the destructor deletes them and the copy
 * constructor deep-copies them. Connections are kept symmetric: Connect inserts into both sets,
 * and DisconnectAll removes this button from every live partner's set.
 */
#include "opmodel/button.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "app/brapp.h"
#include "opmodel/box.h"

// The set is a function-local static, so it is built on the first call; a button constructed
// during static initialization still finds it.
std::set<COpButton*>& COpButton::s_liveButtons()
{
    // Never destroyed: buttons held by other static objects may still
    // unregister while the program exits.
    static std::set<COpButton*>* live = new std::set<COpButton*>;
    return *live;
}

COpButton::COpButton(COpBox* box) : m_box(box)
{
    // From here until the destructor runs, IsLive answers 1 for this address.
    s_liveButtons().insert(this);
}

COpButton::COpButton(const COpButton& o)
    : m_box(o.m_box),
      m_name(o.m_name),
      m_kind(o.m_kind),
      m_currentCast(o.m_currentCast),
      m_fixedValue(o.m_fixedValue),
      m_tieback(o.m_tieback),
      m_vargSeparator(o.m_vargSeparator),
      m_vinstances(o.m_vinstances),
      m_instance(o.m_instance),
      m_fixedText(o.m_fixedText),
      m_help(o.m_help),
      m_disableArgFlag(o.m_disableArgFlag),
      m_disableConnectFlag(o.m_disableConnectFlag),
      m_argFlag(o.m_argFlag),
      m_argName(o.m_argName),
      m_comments(o.m_comments),
      m_pin(o.m_pin),
      m_lock(o.m_lock),
      m_stow(o.m_stow)
{
    s_liveButtons().insert(this);
    // A null cast slot is copied as null, so every index, and with it m_currentCast, names the
    // same cast as in the source.
    m_casts.reserve(o.m_casts.size());
    for (const COpCast* c : o.m_casts)
        m_casts.push_back(c ? COpCast::CopyOf(*c) : nullptr);
}

COpButton::~COpButton()
{
    s_liveButtons().erase(this);
    for (COpCast* c : m_casts)
        delete c;
    m_casts.clear();
    // Removing this button from each partner's set means no connection set keeps a pointer to a
    // destroyed button; IsDownstream relies on this.
    DisconnectAll();
}

int COpButton::IsLive(const COpButton* button)
{
    // The const_cast is needed because the set's key type is non-const; the pointer is only
    // compared, never dereferenced, so a dangling pointer simply gives 0.
    return s_liveButtons().count(const_cast<COpButton*>(button)) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Names and texts

std::string COpButton::GetDisplayName() const
{
    // Only a vinput shows its instance: name "in" with instance 2 gives "in2".
    if (m_kind == kindVinput)
        return m_name + std::to_string(m_instance);
    return m_name;
}

std::string COpButton::KindName(int kind)
{
    switch (kind) {
    case kindInput:
        return "input";
    case kindVinput:
        return "vinput";
    case kindOutput:
        return "output";
    default:
        return "unknown";
    }
}

std::string COpButton::GetKindName() const { return KindName(m_kind); }

COpCast* COpButton::GetCurrentCast() const
{
    // A button with no casts returns null here even though m_currentCast defaults to 0, and the
    // name and literal getters then give empty strings.
    if (m_currentCast < 0 || m_currentCast >= static_cast<int>(m_casts.size()))
        return nullptr;
    return m_casts[m_currentCast];
}

std::string COpButton::GetCurrentCastName() const
{
    COpCast* c = GetCurrentCast();
    return c ? c->m_name : std::string();
}

std::string COpButton::GetCastText() const { return theApp.TranslateTypeName(GetCurrentCastName()); }

std::string COpButton::GetDeclareHead() const { return theApp.LookupDataType(GetCurrentCastName()).first; }

std::string COpButton::GetDeclareTail() const { return theApp.LookupDataType(GetCurrentCastName()).second; }

// The first part of the looked-up pair goes before the variable name and the second part after it,
// so a type that wraps the name can be written out.
std::string COpButton::GetDeclaration() const
{
    std::pair<std::string, std::string> type = theApp.LookupDataType(GetCurrentCastName());
    return type.first + GetVarName() + type.second;
}

std::string COpButton::GetLiteral() const
{
    COpCast* c = GetCurrentCast();
    return c ? c->GetLiteral() : std::string();
}

std::string COpButton::GetFixedValue() const
{
    // Without an owner box the fixed value is returned as written, unexpanded.
    if (!m_box)
        return m_fixedValue;
    std::string out;
    m_box->m_codeGen.Expand(m_fixedValue, out);
    return out;
}

namespace {

std::string OwnerTitleWid(const COpButton* b) { return b->m_box ? b->m_box->GetTitleWid() : std::string(); }

// The variable name (wantVarName) or the value expression of a button. Both
// pass on to another button in places (a tieback to its input, a connected
// input to its output), so the walk runs as a loop over those steps, with a
// visited set that stops a chain that comes back on itself.
// The steps a name walk has taken. Most walks take one to three steps, so
// the first steps are kept in place and a set is made only for a long walk.
class WalkSteps {
public:
    // False when the step was taken before.
    bool Insert(const COpButton* b, bool wantVarName)
    {
        // A step is the pair (button, wantVarName), so the same button may be entered once for its
        // name and once for its value without counting as a loop.
        const std::pair<const COpButton*, bool> step{b, wantVarName};
        for (std::size_t i = 0; i < m_count; ++i)
            if (m_first[i] == step)
                return false;
        // The first eight steps live in the array and are found by a linear scan; later steps go
        // to the set, and the array is always scanned first.
        if (m_count < kInPlace) {
            m_first[m_count++] = step;
            return true;
        }
        return m_more.insert(step).second;
    }

private:
    static constexpr std::size_t kInPlace = 8;
    std::pair<const COpButton*, bool> m_first[kInPlace];
    std::size_t m_count = 0;
    std::set<std::pair<const COpButton*, bool>> m_more;
};

std::string ResolveName(const COpButton* b, bool wantVarName)
{
    WalkSteps seen;
    for (;;) {
        // A repeated step means the chain came back on itself; the walk alerts and yields an empty
        // string instead of looping forever.
        if (!seen.Insert(b, wantVarName)) {
            theApp.Alert("%s %s: the connections form a loop", OwnerTitleWid(b).c_str(), b->GetDisplayName().c_str());
            return std::string();
        }
        if (wantVarName) {
            // A tieback makes this button's variable name the value expression of a button of the
            // same box, found by name.
            if (!b->m_tieback.empty()) {
                COpButton* tied = b->m_box ? b->m_box->FindButton(b->m_tieback) : nullptr;
                if (!tied) {
                    theApp.Alert("%s %s: can't find tieback button %s (did you delete it?)", OwnerTitleWid(b).c_str(),
                                 b->GetDisplayName().c_str(), b->m_tieback.c_str());
                    return std::string();
                }
                b = tied;
                wantVarName = false;
                continue;
            }
            if (!b->m_fixedValue.empty())
                return b->GetFixedValue();
            // The default name is the owner's title-wid, "_", then the display name; with no owner
            // box the result starts with "_".
            return OwnerTitleWid(b) + "_" + b->GetDisplayName();
        }
        // Value expression.
        if (!b->m_connections.empty()) {
            // Only the first partner in pointer order is followed; Connect leaves an input with a
            // single partner.
            COpButton* from = *b->m_connections.begin();
            // A partner that is no longer live is ignored, and the button falls back to its fixed
            // text, argument or literal.
            if (COpButton::IsLive(from)) {
                b = from;
                wantVarName = true;
                continue;
            }
        }
        if (!b->m_fixedText.empty())
            return b->m_fixedText;
        if (b->m_argFlag) {
            if (!b->m_argName.empty())
                return b->m_argName;
            // The next step is (this button, name), which then checks the tieback and fixed value
            // before the default name.
            wantVarName = true;  // the argument name is the variable name
            continue;
        }
        return b->GetLiteral();
    }
}

} // namespace

std::string COpButton::GetVarName() const { return ResolveName(this, true); }

std::string COpButton::GetValueExpr() const { return ResolveName(this, false); }

std::string COpButton::GetArgName() const
{
    if (!m_argFlag)
        return std::string();
    if (!m_argName.empty())
        return m_argName;
    return GetVarName();
}

// ---------------------------------------------------------------------------
// Casts

int COpButton::FindCastIndex(const std::string& name) const
{
    // "generic" matches an exact "generic" or any name whose first seven characters are "generic".
    // With casts "float" and "generic2", FindCastIndex("generic") returns 1.
    const bool anyGeneric = name == "generic";
    for (std::size_t i = 0; i < m_casts.size(); ++i) {
        if (!m_casts[i])
            continue;
        const std::string& castName = m_casts[i]->m_name;
        if (castName == name || (anyGeneric && castName.compare(0, 7, "generic") == 0))
            return static_cast<int>(i);
    }
    return -1;
}

COpCast* COpButton::GetCast(const std::string& name) const
{
    int i = FindCastIndex(name);
    return i < 0 ? nullptr : m_casts[i];
}

void COpButton::SelectCast(int index)
{
    // An out-of-range index is ignored and the current cast stays as it was.
    if (index < 0 || index >= static_cast<int>(m_casts.size()))
        return;
    m_currentCast = index;
    if (!m_box || m_box->m_castLock.empty())
        return;
    const std::string castName = GetCurrentCastName();
    auto carry = [&](COpButton* other) {
        if (!other || other == this)
            return;
        // Each castlock pair counts in both directions. Partners have m_currentCast set directly,
        // not through SelectCast, so the choice never spreads past one step.
        for (const auto& pair : m_box->m_castLock) {
            if ((pair.first == m_name && pair.second == other->m_name) ||
                (pair.second == m_name && pair.first == other->m_name)) {
                // A partner with no cast of that name keeps its current cast.
                int j = other->FindCastIndex(castName);
                if (j >= 0)
                    other->m_currentCast = j;
            }
        }
    };
    // Both lists are scanned, so a lock may pair an input with an output; carry skips this button
    // itself.
    for (COpButton* b : m_box->m_inputs)
        carry(b);
    for (COpButton* b : m_box->m_outputs)
        carry(b);
}

int COpButton::IsCurrentCastFloat() const { return GetCurrentCastName() == "float" ? 1 : 0; }
int COpButton::IsCurrentCastXyz() const { return GetCurrentCastName() == "xyz" ? 1 : 0; }
int COpButton::IsRgb() const { return GetCurrentCastName() == "rgb" ? 1 : 0; }
int COpButton::IsRgba() const { return GetCurrentCastName() == "rgba" ? 1 : 0; }
int COpButton::IsString() const { return GetCurrentCastName() == "string" ? 1 : 0; }

int COpButton::GetIndex() const { return m_box ? m_box->GetButtonIndex(this) : 0; }

// ---------------------------------------------------------------------------
// Connections

int COpButton::CanConnect(const COpButton* other) const
{
    if (!other || m_disableConnectFlag || other->m_disableConnectFlag)
        return 0;
    // Example: an input and an output give 1, while two inputs, or an input and a vinput, give 0.
    return (m_kind == kindOutput) != (other->m_kind == kindOutput) ? 1 : 0;
}

int COpButton::WouldLoop(const COpButton* other) const
{
    if (!other)
        return 0;
    // When neither button is an output, `other` is taken as the output side.
    const COpButton* out = m_kind == kindOutput ? this : other;
    const COpButton* in = out == this ? other : this;
    // The new link would carry data from out's box into in's box, so a cycle closes when out's box
    // is already reachable from in's box; two buttons on the same box always give 1.
    return IsDownstream(out->m_box, in->m_box);
}

int COpButton::IsDownstream(const COpBox* target, const COpBox* start)
{
    if (!start)
        return 0;
    // Depth first along the data flow; every box is entered once. Connection
    // sets name live buttons only (a button leaves its partners' sets when
    // it is destroyed), so the walk does not ask the registry.
    std::unordered_set<const COpBox*> visited{start};
    std::vector<const COpBox*> stack{start};
    while (!stack.empty()) {
        const COpBox* box = stack.back();
        stack.pop_back();
        if (box == target)
            return 1;
        for (const COpButton* out : box->m_outputs) {
            for (COpButton* next : out->m_connections) {
                // Buttons without an owner box are skipped.
                if (!next->m_box)
                    continue;
                if (visited.insert(next->m_box).second)
                    stack.push_back(next->m_box);
            }
        }
    }
    return 0;
}

void COpButton::Connect(COpButton* other)
{
    if (!other || other == this)
        return;
    // Connect itself checks neither CanConnect nor WouldLoop. Dropping the input's old connections
    // first keeps each input fed by at most one output.
    COpButton* input = m_kind == kindOutput ? other : this;
    input->DisconnectAll();
    m_connections.insert(other);
    other->m_connections.insert(this);
}

void COpButton::DisconnectAll()
{
    // Taking the first element on each pass avoids iterating a set that the loop body erases from.
    while (!m_connections.empty()) {
        COpButton* p = *m_connections.begin();
        // A destroyed partner's set is not touched; its address is only removed from this set.
        if (IsLive(p))
            p->m_connections.erase(this);
        m_connections.erase(p);
    }
}
