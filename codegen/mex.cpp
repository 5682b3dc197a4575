// The macro expander.
#include "codegen/mex.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Built on first use as a function-local static. It uses the tag constructor because the ordinary
// constructor copies from DefaultMex, and calling that constructor here would re-enter this same
// initialization.
CMex& DefaultMex()
{
    static CMex s_default{CMex::DefaultTag{}};
    return s_default;
}

// Nothing is copied here, so the default keeps empty lexer lists and the member initializers,
// including kept comments.
CMex::CMex(DefaultTag)
{
}

// Only the lexer lists and the comment flag come from the default. Variables, input, index and
// state start empty or 0.
CMex::CMex()
{
    const CMex& def = DefaultMex();
    m_commentOpeners = def.m_commentOpeners;
    m_commentClosers = def.m_commentClosers;
    m_lineCommentStarters = def.m_lineCommentStarters;
    m_escapeChars = def.m_escapeChars;
    m_quoteChars = def.m_quoteChars;
    m_keepComments = def.m_keepComments;
}

// Member-wise copy. The slot table is copied together with the variables, so its indices stay
// valid in the copy, and Spare's own copy operations leave the spare list empty.
CMex::CMex(const CMex& other) = default;
CMex& CMex::operator=(const CMex& other) = default;
CMex::~CMex() = default;

// Unlike construction, comments end up dropped, and the slot table is freed, so the next variable
// rebuilds it at 64 slots.
void CMex::Clear()
{
    m_commentOpeners.clear();
    m_commentClosers.clear();
    m_lineCommentStarters.clear();
    m_escapeChars.clear();
    m_quoteChars.clear();
    m_input.clear();
    m_scratch = false;
    m_variables.clear();
    m_spare.list.clear();
    m_slots.clear();
    m_slotsUsed = 0;
    std::fill(std::begin(m_nameFilter), std::end(m_nameFilter), 0);
    m_state = 0;
    m_lineIndex = 0;
    m_keepComments = false;
}

// Linear probing with a mask, so the table size must be a power of two and hold at least one empty
// slot, or the loop never ends. The half-full rule in IndexVariable keeps one free. Callers must
// check that the table is not empty first. For example, with 64 slots a hash ending in 0x47 starts
// at slot 7 and then tries 8, 9 and so on.
std::size_t CMex::FindSlot(std::string_view name, std::uint32_t hash) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.index == kNoSlot || (slot.hash == hash && m_variables[slot.index].first == name))
            return i;
    }
}

void CMex::IndexVariable(std::size_t i)
{
    // Keeps the table at most half full. With 32 of 64 slots used, the next name gives 2*33 = 66 >
    // 64, and the table grows to 128 before that name is placed.
    if (2 * (m_slotsUsed + 1) > m_slots.size()) {
        // Grow and put back every variable, first ones first.
        const std::size_t size = m_slots.empty() ? 64 : 2 * m_slots.size();
        m_slots.assign(size, Slot{0, kNoSlot});
        m_slotsUsed = 0;
        // Reinserting in list order lets the earliest variable of a repeated name take the slot,
        // and later duplicates are skipped without being counted.
        for (std::size_t k = 0; k < i; ++k) {
            const std::string& name = m_variables[k].first;
            const std::uint32_t hash = NameHashOf(name);
            Slot& slot = m_slots[FindSlot(name, hash)];
            if (slot.index == kNoSlot) {
                slot = Slot{hash, static_cast<std::uint32_t>(k)};
                ++m_slotsUsed;
            }
        }
    }
    const std::string& name = m_variables[i].first;
    const std::uint32_t hash = NameHashOf(name);
    Slot& slot = m_slots[FindSlot(name, hash)];
    if (slot.index != kNoSlot)
        return; // the first variable of a name wins
    slot = Slot{hash, static_cast<std::uint32_t>(i)};
    ++m_slotsUsed;
}

// Callers remove variables newest first, as EndScratch does. A duplicate never owned a slot, so it
// leaves the table untouched.
void CMex::UnindexVariable(std::size_t i)
{
    if (m_slots.empty())
        return;
    const std::string& name = m_variables[i].first;
    const std::size_t mask = m_slots.size() - 1;
    std::size_t hole = FindSlot(name, NameHashOf(name));
    if (m_slots[hole].index != i)
        return; // an earlier variable of that name holds the entry
    // Backward-shift deletion: later entries of the probe run move up into
    // the hole unless their home lies cyclically after it.
    for (std::size_t j = (hole + 1) & mask; m_slots[j].index != kNoSlot; j = (j + 1) & mask) {
        const std::size_t home = m_slots[j].hash & mask;
        // An entry stays when its home lies cyclically in (hole, j]. For example, with hole 5 and
        // j 7, home 6 stays, while home 4 moves up into slot 5. When hole > j the interval wraps
        // past the end of the table.
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays)
            continue;
        m_slots[hole] = m_slots[j];
        hole = j;
    }
    m_slots[hole] = Slot{0, kNoSlot};
    --m_slotsUsed;
}

// Only clears the entries, keeping the array, so refilling with the same names reallocates
// nothing.
void CMex::ClearIndex()
{
    if (m_slotsUsed != 0)
        std::fill(m_slots.begin(), m_slots.end(), Slot{0, kNoSlot});
    m_slotsUsed = 0;
}

void CMex::AddVariable(const std::string& name, const std::string& value)
{
    // The entry is filled before it joins the list: name and value may be
    // texts of the list itself.
    std::pair<std::string, std::string> entry;
    if (!m_spare.list.empty()) {
        // Assigning into a recycled pair reuses the capacity its strings already have.
        entry = std::move(m_spare.list.back());
        m_spare.list.pop_back();
        entry.first.assign(name);
        entry.second.assign(value);
    } else {
        entry.first = name;
        entry.second = value;
    }
    m_variables.push_back(std::move(entry));
    // The filter bit is set before indexing, so FindVariable's filter check never rejects a name
    // the table holds.
    FilterAdd(m_variables.back().first);
    IndexVariable(m_variables.size() - 1);
}

int CMex::AppendVariable(const std::string& name, const std::string& text, const std::string& separator)
{
    // An empty table means no variable exists yet, so the name is simply added.
    if (!m_slots.empty()) {
        const Slot& slot = m_slots[FindSlot(name, NameHashOf(name))];
        if (slot.index != kNoSlot) {
            std::string& value = m_variables[slot.index].second;
            // Only variables older than the scratch run need their length recorded. Newer ones are
            // removed whole at its end. For example, a value "a" extended with "," and "b" becomes
            // "a,b" and records (index, 1).
            if (m_scratch && slot.index < m_scratchCount)
                m_scratchGrown.emplace_back(slot.index, value.size());
            value += separator;
            value += text;
            return 1;
        }
    }
    AddVariable(name, text);
    return 0;
}

// Snapshots the variable count, the lexer state and the line index. A second call replaces the
// snapshot.
void CMex::BeginScratch()
{
    m_scratch = true;
    m_scratchCount = m_variables.size();
    m_scratchGrown.clear();
    m_scratchState = m_state;
    m_scratchLineIndex = m_lineIndex;
}

void CMex::EndScratch()
{
    if (!m_scratch)
        return;
    m_scratch = false;
    // Extensions first, newest last so the oldest length is what remains.
    for (auto it = m_scratchGrown.rbegin(); it != m_scratchGrown.rend(); ++it)
        m_variables[it->first].second.resize(it->second);
    m_scratchGrown.clear();
    // Removing newest first keeps each unindex step valid, and the removed pairs go to the spare
    // list for reuse. Their filter bits stay set.
    while (m_variables.size() > m_scratchCount) {
        UnindexVariable(m_variables.size() - 1);
        m_spare.list.push_back(std::move(m_variables.back()));
        m_variables.pop_back();
    }
    m_state = m_scratchState;
    m_lineIndex = m_scratchLineIndex;
}

void CMex::ClearVariables()
{
    // Any scratch run simply ends, and nothing it changed is restored.
    m_scratch = false;
    // Newest first, so that the next fill takes each place's own strings
    // back (a table filled with the same names allocates nothing).
    for (auto it = m_variables.rbegin(); it != m_variables.rend(); ++it)
        m_spare.list.push_back(std::move(*it));
    m_variables.clear();
    ClearIndex();
    std::fill(std::begin(m_nameFilter), std::end(m_nameFilter), 0);
}

const std::string* CMex::FindVariable(std::string_view name) const
{
    // The cheap filter runs first. An empty name passes it and goes to the table.
    if (!FilterMayHold(name))
        return nullptr;
    if (m_slots.empty())
        return nullptr;
    const Slot& slot = m_slots[FindSlot(name, NameHashOf(name))];
    return slot.index == kNoSlot ? nullptr : &m_variables[slot.index].second;
}

// Entries are tried in list order and the first match wins, so a short entry listed before a
// longer one with the same start hides it. i ends on the last matched character because the
// caller's loop steps past it. Empty entries never match.
static bool MatchList(const std::vector<std::string>& list, const std::string& text, std::size_t& i,
                      std::string& token)
{
    for (const std::string& entry : list) {
        if (!entry.empty() && text.compare(i, entry.size(), entry) == 0) {
            i += entry.size() - 1;
            token = entry;
            return true;
        }
    }
    return false;
}

bool CMex::MatchBlockCommentOpen(const std::string& text, std::size_t& i, std::string& token) const
{
    return MatchList(m_commentOpeners, text, i, token);
}

bool CMex::MatchBlockCommentClose(const std::string& text, std::size_t& i, std::string& token) const
{
    return MatchList(m_commentClosers, text, i, token);
}

bool CMex::MatchLineComment(const std::string& text, std::size_t& i, std::string& token) const
{
    return MatchList(m_lineCommentStarters, text, i, token);
}

static bool Holds(const std::vector<char>& chars, char c)
{
    return std::find(chars.begin(), chars.end(), c) != chars.end();
}

bool CMex::IsEscapeChar(char c) const { return Holds(m_escapeChars, c); }

bool CMex::IsQuoteChar(char c) const { return Holds(m_quoteChars, c); }

// The end of the run of identifier characters that starts at text[i].
static std::size_t IdentEnd(const std::string& text, std::size_t i)
{
    std::size_t end = i + 1;
    while (end < text.size() && CMex::IsIdentChar(text[end]))
        ++end;
    return end;
}

const std::string* CMex::MatchVariable(const std::string& text, std::size_t& i, std::size_t& closeHint) const
{
    const std::size_t n = text.size();
    // The name is everything between "${" and the first '}', with no check for identifier
    // characters, so "${a b}" looks up "a b". For "${x}y${z}", the first call finds the brace at
    // 3. At i = 5 that hint is below 7, so the search runs again and finds 8.
    if (text[i] == '$' && i + 1 < n && text[i + 1] == '{') {
        // The first '}' after "${". Positions only grow during one scan, so
        // an earlier answer still holds while it lies after the brace.
        if (closeHint == std::string::npos || closeHint < i + 2)
            closeHint = text.find('}', i + 2);
        if (closeHint == std::string::npos) {
            // No closing brace anywhere after here: remember that.
            closeHint = n;
        }
        if (closeHint >= n)
            return nullptr;
        std::string_view name(text.data() + i + 2, closeHint - (i + 2));
        if (const std::string* value = FindVariable(name)) {
            i = closeHint;
            return value;
        }
        // Undefined: the identifier form cannot match at a '$'.
        return nullptr;
    }
    // Digits count as identifier characters, so "2x" is one run and is looked up whole.
    if (!IsIdentChar(text[i]))
        return nullptr;
    const std::size_t end = IdentEnd(text, i);
    if (const std::string* value = FindVariable(std::string_view(text.data() + i, end - i))) {
        i = end - 1;
        return value;
    }
    return nullptr;
}

bool CMex::MatchIdentifier(const std::string& text, std::size_t& i, std::string& out) const
{
    // Copying the whole run means a variable "b" never replaces the tail of "ab".
    if (!IsIdentChar(text[i]))
        return false;
    const std::size_t end = IdentEnd(text, i);
    out.append(text, i, end - i);
    i = end - 1;
    return true;
}

// Ends the process with exit status -1 after printing the bad state.
[[noreturn]] static void BadState(int state)
{
    std::printf("CMex::Expand: unknown m_state %d\n", state);
    std::fflush(stdout);
    std::exit(-1);
}

// Does not read or change m_state. For example, with N = "4", "v[N]" copies "v" (not a variable),
// then "[", substitutes "4" for N and copies "]". Values go straight to out and are never
// rescanned.
void CMex::ExpandPlain(const std::string& text, std::string& out) const
{
    const std::size_t n = text.size();
    const char* const s = text.data();
    std::size_t closeHint = std::string::npos;
    std::size_t i = 0;
    while (i < n) {
        // A run of characters that can start neither an identifier nor a
        // braced reference goes over as it is.
        std::size_t j = i;
        while (j < n && !IsIdentChar(s[j]) && s[j] != '$')
            ++j;
        if (j > i) {
            out.append(s + i, j - i);
            i = j;
            if (i >= n)
                break;
        }
        if (s[i] == '$') {
            std::size_t k = i;
            if (const std::string* value = MatchVariable(text, k, closeHint)) {
                out += *value;
                i = k + 1;
            } else {
                out += '$';
                ++i;
            }
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && IsIdentChar(s[end]))
            ++end;
        const std::string_view id(s + i, end - i);
        if (const std::string* value = FindVariable(id))
            out += *value;
        else
            out.append(id);
        i = end;
    }
}

// Appends to out and does not clear it.
void CMex::ExpandInto(const std::string& text, std::string& out)
{
    const std::size_t n = text.size();
    out.reserve(out.size() + n);
    const bool lexer = !m_escapeChars.empty() || !m_quoteChars.empty() || !m_commentOpeners.empty() ||
                       !m_commentClosers.empty() || !m_lineCommentStarters.empty();
    // A state other than 0 left by an earlier expansion must still be finished by the state
    // machine, so the fast path also needs state 0.
    if (!lexer && m_state == 0) {
        // Without lexer lists the state stays 0: plain substitution.
        ExpandPlain(text, out);
        return;
    }
    std::size_t closeHint = std::string::npos;
    std::string token;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        switch (m_state) {
        case 0:
            if (lexer) {
                // In state 0, escape and quote characters are checked before comments and
                // variables. The escape character itself is dropped, and the next character is
                // then copied as is, so an escaped identifier start is never looked up.
                if (IsEscapeChar(c)) {
                    m_state = 1;
                    break;
                }
                if (IsQuoteChar(c)) {
                    out += c;
                    m_state = 2;
                    break;
                }
                if (MatchBlockCommentOpen(text, i, token)) {
                    if (m_keepComments)
                        out += token;
                    m_state = 3;
                    break;
                }
                if (MatchBlockCommentClose(text, i, token)) {
                    m_state = 4;
                    break;
                }
                if (MatchLineComment(text, i, token)) {
                    if (m_keepComments)
                        out += token;
                    m_state = 5;
                    break;
                }
            }
            if (const std::string* value = MatchVariable(text, i, closeHint)) {
                out += *value;
                break;
            }
            if (MatchIdentifier(text, i, out))
                break;
            out += c;
            break;
        case 1:
            out += c;
            m_state = 0;
            break;
        // Quoted text is copied without substitution until any quote character, not necessarily
        // the one that opened it.
        case 2:
            out += c;
            if (IsQuoteChar(c))
                m_state = 0;
            break;
        // The block comment carries on across calls until a closer matches.
        case 3:
            if (MatchBlockCommentClose(text, i, token)) {
                if (m_keepComments)
                    out += token;
                m_state = 0;
            } else if (m_keepComments) {
                out += c;
            }
            break;
        case 4:
            break;
        case 5:
            if (m_keepComments)
                out += c;
            break;
        default:
            BadState(m_state);
        }
    }
    // A line comment ends with the text, so the next line starts in state 0.
    if (m_state == 5)
        m_state = 0;
    else if (m_state < 0 || m_state > 5)
        BadState(m_state);
}

void CMex::Expand(const std::string& text, std::string& out)
{
    // When text and out are the same string, it is copied first, because out is cleared before
    // expansion.
    if (&text == &out) {
        const std::string copy = text;
        Expand(copy, out);
        return;
    }
    out.clear();
    ExpandInto(text, out);
}

void CMex::ExpandLine(const std::string& line, std::vector<std::string>& output)
{
    std::string out;
    ExpandInto(line, out);
    output.push_back(std::move(out));
}

// m_lineIndex is a member used as the loop counter, so it shows the current line during expansion
// and equals the input size afterwards. The state is reset only at the start.
void CMex::ExpandLines(std::vector<std::string>& output)
{
    m_state = 0;
    output.reserve(output.size() + m_input.size());
    for (m_lineIndex = 0; m_lineIndex < static_cast<int>(m_input.size()); ++m_lineIndex)
        ExpandLine(m_input[m_lineIndex], output);
}
