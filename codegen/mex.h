#pragma once
// CMex: the macro expander. It holds a list of named variables and rewrites
// text by replacing whole identifiers (name) and braced references (${name})
// with the variables' values. Substituted values are never scanned again.
//
// The expander also carries a small lexer (escape characters, quote
// characters, block and line comments). Its lists start as copies of the
// process-wide default expander's, which are empty, so expansion normally
// is plain substitution.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CMex {
public:
    CMex();
    CMex(const CMex& other);
    CMex& operator=(const CMex& other);
    virtual ~CMex();

    // Empties every list and the variables; state and line index back to 0;
    // comments are no longer kept.
    void Clear();

    // Appends a variable. An earlier variable of the same name keeps
    // winning every lookup.
    void AddVariable(const std::string& name, const std::string& value);
    // Extends the first variable of that name with separator + text and
    // returns 1; without one adds (name, text) and returns 0.
    int AppendVariable(const std::string& name, const std::string& text, const std::string& separator);
    void ClearVariables();
    // The value of the first variable of that name, or null.
    const std::string* FindVariable(std::string_view name) const;
    const std::vector<std::pair<std::string, std::string>>& GetVariables() const { return m_variables; }

    // A scratch run: from BeginScratch on, variables added or extended and
    // the lexer state are recorded, and EndScratch puts back the variables
    // and the lexer state as they were. It serves work that needs a few
    // variables on top of an existing expander without copying it.
    void BeginScratch();
    void EndScratch();

    // The lines ExpandLines works on.
    std::vector<std::string>& GetInput() { return m_input; }
    void ClearInput() { m_input.clear(); }

    // out = expansion of text. The lexer state carries over from the
    // previous expansion.
    void Expand(const std::string& text, std::string& out);
    // Appends the expansion of line to output.
    void ExpandLine(const std::string& line, std::vector<std::string>& output);
    // State back to 0, then one expanded output line per input line.
    void ExpandLines(std::vector<std::string>& output);

    // Lexer helpers: each tests the text at position i; on a match i moves to
    // the last character consumed.
    bool MatchBlockCommentOpen(const std::string& text, std::size_t& i, std::string& token) const;
    bool MatchBlockCommentClose(const std::string& text, std::size_t& i, std::string& token) const;
    bool MatchLineComment(const std::string& text, std::size_t& i, std::string& token) const;
    bool IsEscapeChar(char c) const;
    bool IsQuoteChar(char c) const;
    // A variable reference at i: its value, or null. closeHint is the
    // position of a '}' at or after i + 2 known from earlier calls (npos:
    // none known); it keeps the search for closing braces linear.
    const std::string* MatchVariable(const std::string& text, std::size_t& i, std::size_t& closeHint) const;
    // An identifier run at i is appended to out unchanged.
    bool MatchIdentifier(const std::string& text, std::size_t& i, std::string& out) const;
    static bool IsIdentChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    // ---- Members ----
    std::vector<std::string> m_commentOpeners;
    std::vector<std::string> m_commentClosers;
    std::vector<std::string> m_lineCommentStarters;
    std::vector<char> m_escapeChars;
    std::vector<char> m_quoteChars;
    std::vector<std::string> m_input;
    // Lexer state: 0 text, 1 escape, 2 quote, 3 block comment, 4 dropped
    // text, 5 line comment.
    int m_state = 0;
    int m_lineIndex = 0;
    bool m_keepComments = true;

private:
    // The variables in insertion order; one name may occur more than once.
    std::vector<std::pair<std::string, std::string>> m_variables;

    struct DefaultTag {};
    explicit CMex(DefaultTag);
    friend CMex& DefaultMex();

    void ExpandInto(const std::string& text, std::string& out);
    // Plain substitution (no lexer lists): runs of other characters are
    // copied whole and identifiers looked up only when the name filter
    // lets them through.
    void ExpandPlain(const std::string& text, std::string& out) const;

    // A filter over the names of the variables: one bit per hash of a
    // name's length and first and last characters. A name whose bit is
    // clear is certainly no variable, so most identifiers of a text are
    // passed on without a table look-up. Bits are set as names come and
    // cleared only when the list is emptied (a stale bit costs only a
    // look-up).
    std::uint64_t m_nameFilter[4] = {};
    static unsigned FilterBit(std::string_view name)
    {
        const unsigned len = static_cast<unsigned>(name.size() < 63 ? name.size() : 63);
        const unsigned first = static_cast<unsigned char>(name.front());
        const unsigned last = static_cast<unsigned char>(name.back());
        return ((len * 0x9E3779B1u) ^ (first * 0x85EBCA77u) ^ (last * 0xC2B2AE3Du)) >> 24;
    }
    void FilterAdd(std::string_view name)
    {
        if (name.empty())
            return;
        const unsigned bit = FilterBit(name);
        m_nameFilter[bit >> 6] |= std::uint64_t(1) << (bit & 63);
    }
    bool FilterMayHold(std::string_view name) const
    {
        if (name.empty())
            return true;
        const unsigned bit = FilterBit(name);
        return (m_nameFilter[bit >> 6] >> (bit & 63)) & 1;
    }

    // Name -> index of the first variable of that name: an open-addressing
    // table of (hash, index) pairs in one array, kept exact (emptied with
    // the list, entries of variables a scratch run added taken out at its
    // end). A table filled again with the same names allocates nothing.
    struct Slot {
        std::uint32_t hash;
        std::uint32_t index; // kNoSlot: empty
    };
    static constexpr std::uint32_t kNoSlot = 0xffffffffu;
    std::vector<Slot> m_slots;
    std::size_t m_slotsUsed = 0;
    static std::uint32_t NameHashOf(std::string_view name)
    {
        std::uint32_t h = 2166136261u;
        for (char c : name)
            h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
        return h;
    }
    // The slot that holds name, or the empty slot where it would go.
    std::size_t FindSlot(std::string_view name, std::uint32_t hash) const;
    void IndexVariable(std::size_t i);
    void UnindexVariable(std::size_t i);
    void ClearIndex();

    // Variables taken out of the list, kept for their string buffers, which
    // the next variables reuse. Never copied with the expander.
    struct Spare {
        Spare() = default;
        Spare(const Spare&) {}
        Spare& operator=(const Spare&) { return *this; }
        std::vector<std::pair<std::string, std::string>> list;
    } m_spare;

    // The scratch run's record: the number of variables at its start, the
    // earlier variables it extended (index, former length), the lexer state.
    bool m_scratch = false;
    std::size_t m_scratchCount = 0;
    std::vector<std::pair<std::size_t, std::size_t>> m_scratchGrown;
    int m_scratchState = 0;
    int m_scratchLineIndex = 0;
};

// The process-wide default expander whose lexer lists every new expander
// copies. Built on first use, so it is ready whatever order globals are
// constructed in.
CMex& DefaultMex();
