#pragma once
// CCodeGen: the lines of a generated shader source, collected in ten named
// blocks with the add mode each line arrived with, and turned into the
// source: blocks in a fixed order, indentation by brace depth, macro
// expansion through its own CMex.
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "codegen/mex.h"

class CArchive;

// Add modes (CCodeGen::ParseMode). A stored line keeps the base mode.
enum CodeGenMode {
    CG_APPEND = 0,
    CG_INSERT = 1,
    CG_UNIQUE = 2,
    CG_APPEND_FILE = 3,
    CG_INSERT_FILE = 4,
    CG_UNIQUE_FILE = 5,
    CG_BAD_MODE = 6,
};

// Block indices, in the order Generate writes them.
enum CodeGenBlock {
    CG_GLOBAL_OPEN = 0,
    CG_GLOBAL_HEADER,
    CG_MAIN_OPEN,
    CG_MAIN_ARGS,
    CG_MAIN_ARGS_CLOSE,
    CG_MAIN_HEADER,
    CG_MAIN_BODY,
    CG_MAIN_CLOSE,
    CG_GLOBAL_CLOSE,
    CG_HINTTEXT,
    CG_NUM_BLOCKS
};

struct CCodeLine {
    std::string text;
    int mode = CG_APPEND;
};

// The lines of one block: lines added at the front (insert mode) and at the
// back, read front to back. Kept as two vectors (the front one newest
// last), so an empty block holds no memory and both ends take a line in
// constant time.
class CCodeBlock {
public:
    template <typename Block, typename Line>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CCodeLine;
        using difference_type = std::ptrdiff_t;
        using pointer = Line*;
        using reference = Line&;
        Iter(Block* block, std::size_t i) : m_block(block), m_i(i) {}
        reference operator*() const { return (*m_block)[m_i]; }
        pointer operator->() const { return &(*m_block)[m_i]; }
        Iter& operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator==(const Iter& o) const { return m_i == o.m_i; }
        bool operator!=(const Iter& o) const { return m_i != o.m_i; }

    private:
        Block* m_block;
        std::size_t m_i;
    };
    using iterator = Iter<CCodeBlock, CCodeLine>;
    using const_iterator = Iter<const CCodeBlock, const CCodeLine>;

    std::size_t size() const { return m_front.size() + m_back.size(); }
    bool empty() const { return m_front.empty() && m_back.empty(); }
    void clear()
    {
        m_front.clear();
        m_back.clear();
    }
    // Room for that many more lines at the front and at the back.
    void reserve(std::size_t front, std::size_t back)
    {
        if (front)
            m_front.reserve(m_front.size() + front);
        if (back)
            m_back.reserve(m_back.size() + back);
    }
    void push_back(CCodeLine line) { m_back.push_back(std::move(line)); }
    void push_front(CCodeLine line) { m_front.push_back(std::move(line)); }
    CCodeLine& operator[](std::size_t i)
    {
        return i < m_front.size() ? m_front[m_front.size() - 1 - i] : m_back[i - m_front.size()];
    }
    const CCodeLine& operator[](std::size_t i) const
    {
        return i < m_front.size() ? m_front[m_front.size() - 1 - i] : m_back[i - m_front.size()];
    }
    const CCodeLine& front() const { return (*this)[0]; }
    const CCodeLine& back() const { return (*this)[size() - 1]; }
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, size()); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    std::vector<CCodeLine> m_front;
    std::vector<CCodeLine> m_back;
};

class CCodeGen {
public:
    using Block = CCodeBlock;

    CCodeGen();
    CCodeGen(const CCodeGen& other);
    CCodeGen& operator=(const CCodeGen& other);
    virtual ~CCodeGen();

    // Clear, then the indent unit becomes four blanks and the vararg
    // separator ", ".
    void Reset();
    // Empties the blocks, the expander and the five style strings.
    void Clear();

    // ---- Variables ----
    void ClearAllVariables();
    // First definition of a name wins.
    void SetVariable(const std::string& name, const std::string& value);
    int AppendVariable(const std::string& name, const std::string& text, const std::string& separator);

    // ---- Blocks ----
    // "append" 0, "insert" 1, "unique" 2, "append@..." 3, "insert@..." 4,
    // "unique@..." 5, anything else 6.
    static int ParseMode(const std::string& mode);
    // Block name -> index; -1 for a name that is none of the ten.
    static int BlockIndex(const std::string& name);
    // Index -> name ("" out of range).
    static const char* BlockName(int index);
    // Adds a line to a block by name; an unknown block, mode 6 or a
    // duplicate in unique mode does nothing.
    void AddLineWithMode(const std::string& block, int mode, const std::string& line);
    void AddLine(const std::string& block, const std::string& mode, const std::string& line);
    // Adds every line of other's blocks with its stored mode (not its
    // variables).
    void MergeFrom(const CCodeGen& other);
    // The same as MergeFrom with a copy of source that received the lines
    // extraMainHeader at the end of its "main-header" block and was then
    // expanded by ExpandAll("all") with the expander mex: lines of the five
    // expanded blocks are expanded by mex (its state reset to 0 first) as
    // they are added. No copy of source is made.
    void MergeExpanded(const CCodeGen& source, CMex& mex, const std::vector<std::string>& extraMainHeader);
    // Adds to front[b] and back[b] the lines that merging this generator
    // would add to each block at the front and at the back (unique lines not
    // counted: most of them are duplicates).
    void CountMergeLines(std::size_t front[CG_NUM_BLOCKS], std::size_t back[CG_NUM_BLOCKS]) const;
    // Makes room in a block for that many more lines, so that a long
    // generation does not regrow its blocks again and again.
    void ReserveLines(int block, std::size_t front, std::size_t back) { m_blocks[block].reserve(front, back); }
    // The stored lines of a block (null for an unknown name).
    const Block* GetBlock(const std::string& name) const;
    const Block& GetBlock(int index) const { return m_blocks[index]; }

    // ---- Comments ----
    // out = the text as a comment in this generator's style; -1 (out empty)
    // when no style is set.
    int FormatComment(const std::string& text, std::string& out) const;

    // ---- Output ----
    // Appends the finished source lines (blocks 0..8 trimmed, indented by
    // brace depth and expanded).
    void Generate(std::vector<std::string>& output);
    // Appends the expanded "hinttext" lines as stored.
    void GenerateHint(std::vector<std::string>& output);
    // The same lines as Generate and GenerateHint, each handed to emit in
    // turn instead of stored: the text is made in one reused buffer and is
    // valid only during the call.
    using LineSink = std::function<void(const std::string& line)>;
    void GenerateEach(const LineSink& emit);
    void GenerateHintEach(const LineSink& emit);
    // out = text expanded with this generator's variables.
    void Expand(const std::string& text, std::string& out);
    // Expands in place the lines of "global-open", "main-header",
    // "main-body", "global-close" and "hinttext" (one of them by name, or
    // all for "all"); any other name raises an alert.
    void ExpandAll(const std::string& block);

    // ---- Directives ----
    // Applies one "codegen." directive (key without the prefix) read from ar;
    // 0 when applied, -1 with the message in error.
    int ParseDirective(CArchive& ar, const std::string& key, std::string& error);

    // ---- Members ----
    CMex m_mex;
    std::string m_varargSep;
    std::string m_lineComment;
    std::string m_openComment;
    std::string m_closeComment;
    std::string m_indent;

private:
    void AddToBlock(int index, int mode, const std::string& line);
    void RebuildTexts(int index);

    Block m_blocks[CG_NUM_BLOCKS];
    // The texts each block holds, for the unique mode. A block's set is
    // made when the first unique line comes and kept from then on, so that
    // blocks without unique lines (most of a generation) pay nothing.
    std::unordered_set<std::string> m_texts[CG_NUM_BLOCKS];
    bool m_textsValid[CG_NUM_BLOCKS] = {};
};
