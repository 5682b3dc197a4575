// The code generator: blocks of lines, merging, indentation and expansion.
#include "codegen/codegen.h"

#include <cstring>

#include "app/brapp.h"
#include "platform/strutil.h"

// Indexed by block number. BlockIndex finds a name by linear search and returns -1 for any name
// not listed, so every call that takes a block name then does nothing.
static constexpr const char* kBlockNames[CG_NUM_BLOCKS] = {
    "global-open", "global-header", "main-open",    "main-args",    "main-args-close",
    "main-header", "main-body",     "main-close",   "global-close", "hinttext",
};

// The blocks that ExpandAll expands, in its order.
static constexpr int kExpandedBlocks[] = {CG_GLOBAL_OPEN, CG_MAIN_HEADER, CG_MAIN_BODY, CG_GLOBAL_CLOSE,
                                          CG_HINTTEXT};

CCodeGen::CCodeGen()
{
    // Reset runs Clear and then restores the default indent and vararg separator. The comment
    // styles stay empty, so FormatComment fails until they are set.
    Reset();
}

CCodeGen::CCodeGen(const CCodeGen& other) = default;
CCodeGen& CCodeGen::operator=(const CCodeGen& other) = default;
CCodeGen::~CCodeGen() = default;

void CCodeGen::Reset()
{
    Clear();
    m_indent = "    ";
    m_varargSep = ", ";
}

void CCodeGen::Clear()
{
    for (int b = 0; b < CG_NUM_BLOCKS; ++b) {
        m_blocks[b].clear();
        m_texts[b].clear();
        m_textsValid[b] = false;
    }
    m_mex.Clear();
    m_varargSep.clear();
    m_lineComment.clear();
    m_openComment.clear();
    m_closeComment.clear();
    m_indent.clear();
}

void CCodeGen::ClearAllVariables()
{
    m_mex.ClearVariables();
}

void CCodeGen::SetVariable(const std::string& name, const std::string& value)
{
    m_mex.AddVariable(name, value);
}

int CCodeGen::AppendVariable(const std::string& name, const std::string& text, const std::string& separator)
{
    return m_mex.AppendVariable(name, text, separator);
}

int CCodeGen::ParseMode(const std::string& mode)
{
    if (mode == "append")
        return CG_APPEND;
    if (mode == "insert")
        return CG_INSERT;
    if (mode == "unique")
        return CG_UNIQUE;
    if (StartsWith(mode, "append@"))
        return CG_APPEND_FILE;
    if (StartsWith(mode, "insert@"))
        return CG_INSERT_FILE;
    if (StartsWith(mode, "unique@"))
        return CG_UNIQUE_FILE;
    return CG_BAD_MODE;
}

int CCodeGen::BlockIndex(const std::string& name)
{
    for (int b = 0; b < CG_NUM_BLOCKS; ++b)
        if (name == kBlockNames[b])
            return b;
    return -1;
}

const char* CCodeGen::BlockName(int index)
{
    return index >= 0 && index < CG_NUM_BLOCKS ? kBlockNames[index] : "";
}

const CCodeGen::Block* CCodeGen::GetBlock(const std::string& name) const
{
    int b = BlockIndex(name);
    return b < 0 ? nullptr : &m_blocks[b];
}

// m_texts[index] holds the block's line texts and is kept current only while m_textsValid[index]
// is set. Append and insert add to it only then, and unique rebuilds it when needed. Lines are
// stored with the plain mode, without the FILE variant. Append and insert keep duplicates, but a
// unique line whose text is already in the block, from any mode, is dropped.
void CCodeGen::AddToBlock(int index, int mode, const std::string& line)
{
    // The line is copied only where it is kept: a duplicate in unique mode
    // costs no copy, and every kept copy has the line's own size.
    Block& block = m_blocks[index];
    switch (mode) {
    case CG_APPEND:
    case CG_APPEND_FILE:
        if (m_textsValid[index])
            m_texts[index].insert(line);
        block.push_back({line, CG_APPEND});
        break;
    case CG_INSERT:
    case CG_INSERT_FILE:
        if (m_textsValid[index])
            m_texts[index].insert(line);
        // Each insert goes before every earlier line, so inserting "a" then "b" yields "b", "a".
        block.push_front({line, CG_INSERT});
        break;
    case CG_UNIQUE:
    case CG_UNIQUE_FILE:
        if (!m_textsValid[index])
            RebuildTexts(index);
        if (m_texts[index].insert(line).second)
            block.push_back({line, CG_UNIQUE});
        break;
    default:
        break;
    }
}

void CCodeGen::AddLineWithMode(const std::string& block, int mode, const std::string& line)
{
    int b = BlockIndex(block);
    if (b >= 0)
        AddToBlock(b, mode, line);
}

void CCodeGen::AddLine(const std::string& block, const std::string& mode, const std::string& line)
{
    AddLineWithMode(block, ParseMode(mode), line);
}

void CCodeGen::MergeFrom(const CCodeGen& other)
{
    // Merging into itself works from a copy, because AddToBlock would grow the same lists that the
    // loop is walking.
    if (&other == this) {
        CCodeGen copy(other);
        MergeFrom(copy);
        return;
    }
    for (int b = 0; b < CG_NUM_BLOCKS; ++b)
        for (const CCodeLine& line : other.m_blocks[b])
            AddToBlock(b, line.mode, line.text);
}

// A line comment wins over an open/close pair. With a line comment "//" and text "Box 3", out is
// "// Box 3". When neither style is set, out stays empty and the result is -1.
int CCodeGen::FormatComment(const std::string& text, std::string& out) const
{
    out.clear();
    if (!m_lineComment.empty()) {
        out = m_lineComment + " " + text;
        return 0;
    }
    if (!m_openComment.empty()) {
        out = m_openComment + " " + text + " " + m_closeComment;
        return 0;
    }
    return -1;
}

void CCodeGen::Generate(std::vector<std::string>& output)
{
    std::size_t lines = 0;
    // Only the blocks before CG_HINTTEXT are counted and emitted; the hint text has its own
    // generator.
    for (int b = 0; b < CG_HINTTEXT; ++b)
        lines += m_blocks[b].size();
    output.reserve(output.size() + lines);
    GenerateEach([&output](const std::string& line) { output.push_back(line); });
}

void CCodeGen::GenerateEach(const LineSink& emit)
{
    // Each line is trimmed, indented into one reused buffer and expanded
    // into another: the same lines as expanding the indented lines one by
    // one (the expander's state starts at 0), with no string made per line.
    m_mex.ClearInput();
    m_mex.m_state = 0;
    m_mex.m_lineIndex = 0;
    // A line that is exactly "}" lowers the depth before it is indented, and "{" raises it after.
    // So "{", "x;", "}" come out as "{", "    x;", "}". Braces inside longer lines such as "if (a)
    // {" do not count, and a negative depth adds no indent.
    int depth = 0;
    std::string indented;
    std::string expanded;
    for (int b = 0; b < CG_HINTTEXT; ++b) {
        for (const CCodeLine& line : m_blocks[b]) {
            std::string_view trimmed(line.text);
            while (!trimmed.empty() && IsTrimSpace(trimmed.front()))
                trimmed.remove_prefix(1);
            while (!trimmed.empty() && IsTrimSpace(trimmed.back()))
                trimmed.remove_suffix(1);
            if (trimmed == "}")
                --depth;
            indented.clear();
            for (int k = 0; k < depth; ++k)
                indented += m_indent;
            indented += trimmed;
            m_mex.Expand(indented, expanded);
            emit(expanded);
            // The line index counts every emitted line across all blocks, and the expander can
            // read it while expanding.
            ++m_mex.m_lineIndex;
            if (trimmed == "{")
                ++depth;
        }
    }
}

void CCodeGen::GenerateHint(std::vector<std::string>& output)
{
    output.reserve(output.size() + m_blocks[CG_HINTTEXT].size());
    GenerateHintEach([&output](const std::string& line) { output.push_back(line); });
}

// Unlike GenerateEach, the hint lines are neither trimmed nor indented.
void CCodeGen::GenerateHintEach(const LineSink& emit)
{
    // As expanding the block's lines as the expander's input: state 0 at
    // the start, the line index counting the lines, the input left empty.
    m_mex.ClearInput();
    m_mex.m_state = 0;
    m_mex.m_lineIndex = 0;
    std::string expanded;
    for (const CCodeLine& line : m_blocks[CG_HINTTEXT]) {
        m_mex.Expand(line.text, expanded);
        emit(expanded);
        ++m_mex.m_lineIndex;
    }
}

void CCodeGen::Expand(const std::string& text, std::string& out)
{
    m_mex.Expand(text, out);
}

// This rebuilds the set from the block's current lines, so later unique adds see lines added while
// the set was invalid.
void CCodeGen::RebuildTexts(int index)
{
    m_texts[index].clear();
    for (const CCodeLine& line : m_blocks[index])
        m_texts[index].insert(line.text);
    m_textsValid[index] = true;
}

// Lines of the expanded blocks are expanded with the given expander rather than the source's own.
// Other blocks are copied as they are. The extra main-header lines are expanded too and appended
// after the source's main-header lines.
void CCodeGen::MergeExpanded(const CCodeGen& source, CMex& mex, const std::vector<std::string>& extraMainHeader)
{
    // ExpandAll's blocks come in ascending block order, so expanding while
    // merging block by block keeps the expander's state sequence the same.
    mex.m_state = 0;
    // Each expanded line is made in one reused buffer and copied to its
    // own size where it is kept.
    std::string out;
    auto expanded = [](int b) {
        for (int e : kExpandedBlocks)
            if (e == b)
                return true;
        return false;
    };
    for (int b = 0; b < CG_NUM_BLOCKS; ++b) {
        const bool expand = expanded(b);
        for (const CCodeLine& line : source.m_blocks[b]) {
            if (expand) {
                mex.Expand(line.text, out);
                AddToBlock(b, line.mode, out);
            } else {
                AddToBlock(b, line.mode, line.text);
            }
        }
        if (b == CG_MAIN_HEADER) {
            for (const std::string& text : extraMainHeader) {
                mex.Expand(text, out);
                AddToBlock(b, CG_APPEND, out);
            }
        }
    }
}

// The counts are added to the caller's arrays, which are not zeroed here. Unique lines are counted
// in neither array.
void CCodeGen::CountMergeLines(std::size_t front[CG_NUM_BLOCKS], std::size_t back[CG_NUM_BLOCKS]) const
{
    for (int b = 0; b < CG_NUM_BLOCKS; ++b) {
        for (const CCodeLine& line : m_blocks[b]) {
            if (line.mode == CG_INSERT)
                ++front[b];
            else if (line.mode == CG_APPEND)
                ++back[b];
        }
    }
}

void CCodeGen::ExpandAll(const std::string& block)
{
    m_mex.m_state = 0;
    // Only "all" or the name of an expanded block is accepted. Any other name raises an alert and
    // changes nothing except the expander's state, which was already reset to 0.
    const bool all = block == "all";
    bool any = false;
    for (int b : kExpandedBlocks)
        if (all || block == kBlockNames[b])
            any = true;
    if (!any) {
        std::string msg = "CCodeGen::ExpandAll(): blockname '" + block + "' not yet supported!";
        theApp.Alert("%s", msg.c_str());
        return;
    }
    std::string out;
    for (int b : kExpandedBlocks) {
        if (!all && block != kBlockNames[b])
            continue;
        for (CCodeLine& line : m_blocks[b]) {
            m_mex.Expand(line.text, out);
            // Swapping avoids a copy. The old text becomes the buffer for the next expansion.
            line.text.swap(out);
        }
        // The texts have changed, so the set is dropped and rebuilt on the next unique add.
        m_texts[b].clear();
        m_textsValid[b] = false;
    }
}
