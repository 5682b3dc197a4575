/*
 * Parses a "roe" form block into a FormBlock tree without creating any widget. ReadFormBlock
 * handles the top-level lines and hands each widget keyword to a Reader. ReadWidget dispatches by
 * kind: leaf kinds go through ReadLeaf against their keyword table, and frames go through
 * ReadFrame. ReadFrame recurses into ReadWidget for children and into ReadFrameOptions for a "{"
 * options block. Every loop pulls lines through ReadFormLine, which returns false at a "}" line,
 * so each nested loop ends at its own closing brace. The first error is reported once and travels
 * up as a false result, leaving partly read widgets in the tree.
 */
#include "forms/core/formreader.h"

#include "app/brapp.h"
#include "platform/archive.h"
#include "platform/strutil.h"

namespace formreader {

namespace {

// How a keyword's line is read: Text keeps the rest as the value, Contents opens a block of raw
// lines, and Help opens a block read as text.
enum Form { Text, Contents, Help };

struct Keyword {
    const char* name;
    Form form;
};

// The attribute keywords of each widget kind.
const Keyword kLabel[] = {{"label", Text},      {"justify", Text}, {"shadowtype", Text}, {"shadowsize", Text},
                          {"resize", Text},     {"width", Text},   {"height", Text},     {nullptr, Text}};
// Like every table here, ends in a null-name row where FindKeyword stops; a keyword absent from a
// kind's table, such as "help" for a button, is unexpected input.
const Keyword kXField[] = {{"envname", Text},  {"optionlabel", Text},        {"value", Text},
                           {"forcefloat", Text}, {"optioncontents", Contents}, {"help", Help},
                           {"nobrndsave", Text}, {nullptr, Text}};
const Keyword kXYField[] = {{"envname", Text},    {"optionlabel", Text},        {"value", Text},
                            {"forcefloat", Text}, {"optioncontents", Contents}, {"help", Help},
                            {"nobrndsave", Text}, {"separatorlabel", Text},     {"envseparator", Text},
                            {nullptr, Text}};
const Keyword kXYZField[] = {{"headinglabel", Text},        {"xenvname", Text},
                             {"yenvname", Text},            {"zenvname", Text},
                             {"xoptionlabel", Text},        {"yoptionlabel", Text},
                             {"zoptionlabel", Text},        {"xvalue", Text},
                             {"yvalue", Text},              {"zvalue", Text},
                             {"forcefloat", Text},          {"xoptioncontents", Contents},
                             {"yoptioncontents", Contents}, {"zoptioncontents", Contents},
                             {"help", Help},                {"nobrndsave", Text},
                             {nullptr, Text}};
const Keyword kButton[] = {{"buttonlabel", Text}, {"actionto", Text}, {"actionmsg", Text},
                           {"actionarg", Text},   {nullptr, Text}};
const Keyword kLedButton[] = {{"buttonlabel", Text}, {"state", Text},    {"envname", Text},
                              {"envon", Text},       {"envoff", Text},   {"actionto", Text},
                              {"actionmsg", Text},   {"nobrndsave", Text}, {nullptr, Text}};
const Keyword kChooser[] = {{"resize", Text},    {"envname", Text},
                            {"value", Text},     {"actionto", Text},
                            {"actionmsg", Text}, {"choosercontents", Contents},
                            {"nobrndsave", Text}, {nullptr, Text}};
const Keyword kOkField[] = {{"shadowsize", Text},         {"shadowtype", Text},         {"defaults_actionto", Text},
                            {"defaults_actionmsg", Text}, {"defaults_actionarg", Text}, {"ok_actionto", Text},
                            {"ok_actionmsg", Text},       {"ok_actionarg", Text},       {nullptr, Text}};
const Keyword kStringInput[] = {{"label", Text},   {"value", Text}, {"file", Text},       {"envname", Text},
                                {"help", Help},    {"nobrndsave", Text}, {nullptr, Text}};

// A null keyword table is what makes ReadWidget choose ReadFrame instead of ReadLeaf.
struct Kind {
    const char* name;
    const Keyword* keywords; // null: a frame
};
// In the order the dispatcher compares them.
const Kind kKinds[] = {{"frame", nullptr},     {"label", kLabel},         {"xfield", kXField},
                       {"xyfield", kXYField},  {"xyzfield", kXYZField},   {"button", kButton},
                       {"ledbutton", kLedButton}, {"chooser", kChooser},   {"okfield", kOkField},
                       {"stringinput", kStringInput}};

const Kind* FindKind(const std::string& keyword)
{
    for (const Kind& k : kKinds)
        if (keyword == k.name)
            return &k;
    return nullptr;
}

// The table must end in a null-name row; without it the scan runs past the array.
const Keyword* FindKeyword(const Keyword* table, const std::string& keyword)
{
    for (const Keyword* k = table; k->name; ++k)
        if (keyword == k->name)
            return k;
    return nullptr;
}

// The opening brace of a top-level widget, a help or a contents block: the
// rest is "{", or else the next token must be.
bool OpenBlock(CArchive& ar, const std::string& rest)
{
    // A rest other than "{" is dropped, and the next token must then be "{". So "optioncontents x"
    // followed by "{" on the next line opens the block, and "x" is lost.
    return rest == "{" || ExpectOpenBrace(ar);
}

// Raw lines of a contents block up to a line "}" or the end of the input.
std::vector<std::string> ReadContents(CArchive& ar, bool unquote)
{
    // Lines are trimmed and blank ones skipped, but unlike form lines they are not cut at '#'. A
    // line "}" ends the block and is consumed.
    std::vector<std::string> lines;
    std::string line;
    while (ar.ReadString(line)) {
        line = Trim(line);
        if (line.empty())
            continue;
        if (line == "}")
            break;
        if (unquote)
            CBrApp::Unquote(line);
        lines.push_back(line);
    }
    return lines;
}

class Reader {
public:
    explicit Reader(CArchive& ar) : m_ar(ar) {}

    // Reads a widget's block (its brace consumed). Returns the description,
    // complete or (after an error) incomplete; null when the kind is unknown.
    std::unique_ptr<FormWidgetDesc> ReadWidget(const std::string& keyword, int line, int depth, bool& failed)
    {
        failed = false;
        // A depth past kMaxDepth is refused like an unknown kind. Top-level widgets are depth 1,
        // so a child at depth 65 is refused.
        const Kind* kind = depth > kMaxDepth ? nullptr : FindKind(keyword);
        if (!kind) {
            Error("unexpected input");
            failed = true;
            // Null only here; callers then push nothing. Past this point a widget is returned even
            // when reading it failed.
            return nullptr;
        }
        auto w = std::make_unique<FormWidgetDesc>();
        w->kind = kind->name;
        w->line = line;
        failed = kind->keywords ? !ReadLeaf(*w, kind->keywords) : !ReadFrame(*w, depth);
        w->complete = !failed;
        return w;
    }

    void Error(const char* text) { theApp.ParseError(m_ar, "%s", text); }

private:
    bool ReadLeaf(FormWidgetDesc& w, const Keyword* table)
    {
        std::string keyword, rest;
        int line = 0;
        // Ends successfully at the widget's own "}" or at the end of input. Repeated keywords each
        // add an op, in file order.
        while (ReadFormLine(m_ar, keyword, rest, &line)) {
            const Keyword* k = FindKeyword(table, keyword);
            if (!k) {
                Error("unexpected input");
                return false;
            }
            FormOp op;
            op.keyword = keyword;
            op.line = line;
            switch (k->form) {
            case Text:
                op.type = FormOp::Attr;
                op.value = rest;
                break;
            case Contents:
                if (!OpenBlock(m_ar, rest))
                    return false;
                op.type = FormOp::Contents;
                // Contents lines are unquoted, except those of "choosercontents", which are kept
                // as read.
                op.lines = ReadContents(m_ar, keyword != "choosercontents");
                break;
            case Help:
                if (!OpenBlock(m_ar, rest))
                    return false;
                op.type = FormOp::Help;
                CBrApp::ReadTextBlock(m_ar, op.value);
                break;
            }
            w.ops.push_back(std::move(op));
        }
        return true;
    }

    // A line "{" opens the frame's options block; any other keyword is taken as a child widget and
    // checked against the kinds by ReadWidget.
    bool ReadFrame(FormWidgetDesc& w, int depth)
    {
        std::string keyword, rest;
        int line = 0;
        while (ReadFormLine(m_ar, keyword, rest, &line)) {
            if (keyword == "{") {
                if (!ReadFrameOptions(w))
                    return false;
                continue;
            }
            // A child line: any rest opens its block, else the next token.
            if (rest.empty() && !ExpectOpenBrace(m_ar))
                return false;
            bool failed = false;
            FormOp op;
            op.type = FormOp::Child;
            op.keyword = keyword;
            op.line = line;
            // Children are one level deeper than their frame; this is what kMaxDepth counts.
            op.child = ReadWidget(keyword, line, depth + 1, failed);
            // A failed child is still kept, marked incomplete, before the failure propagates to
            // every enclosing frame.
            if (op.child)
                w.ops.push_back(std::move(op));
            if (failed)
                return false;
        }
        return true;
    }

    bool ReadFrameOptions(FormWidgetDesc& w)
    {
        std::string keyword, rest;
        int line = 0;
        while (ReadFormLine(m_ar, keyword, rest, &line)) {
            // Only these four keywords are accepted; the options block ends at its own "}" line.
            if (keyword != "vertical" && keyword != "horizontal" && keyword != "shadowtype" &&
                keyword != "shadowsize") {
                Error("unexpected input");
                return false;
            }
            FormOp op;
            op.type = FormOp::Option;
            op.keyword = keyword;
            op.value = rest;
            op.line = line;
            w.ops.push_back(std::move(op));
        }
        return true;
    }

    CArchive& m_ar;
};

} // namespace

bool ReadFormLine(CArchive& ar, std::string& keyword, std::string& rest, int* lineNumber)
{
    std::string line;
    for (;;) {
        // Taken before the read, so the number is that of the line actually returned, after any
        // blank or comment lines are skipped.
        int number = ar.GetLineNumber();
        if (!ar.ReadString(line))
            break;
        if (lineNumber)
            *lineNumber = number;
        line = Trim(line);
        // Everything from the first '#' on is dropped before the split and before unquoting.
        std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        if (line.empty())
            continue;
        // Checked after trimming and cutting, so "}   # end" also ends the block.
        if (line == "}")
            return false;
        // Keyword is the first run of non-blanks; rest is what follows the blanks after it,
        // right-trimmed. Example: "  width   120  " gives "width" and "120".
        std::size_t end = 0;
        while (end < line.size() && !IsTrimSpace(line[end]))
            ++end;
        keyword = line.substr(0, end);
        while (end < line.size() && IsTrimSpace(line[end]))
            ++end;
        rest = TrimRight(line.substr(end));
        CBrApp::Unquote(rest);
        return true;
    }
    return false;
}

bool ExpectOpenBrace(CArchive& ar)
{
    // The token is consumed even when it is not "{".
    std::string token;
    if (CBrApp::ReadToken(ar, token) && token == "{")
        return true;
    theApp.ParseError(ar, "%s", "expected opening brace");
    return false;
}

// Without an opening brace the result has no ops and ok stays false. ok becomes true when the loop
// ends, at a "}" line or at the end of input.
FormBlock ReadFormBlock(CArchive& ar)
{
    FormBlock block;
    if (!ExpectOpenBrace(ar))
        return block;
    Reader reader(ar);
    std::string keyword, rest;
    int line = 0;
    while (ReadFormLine(ar, keyword, rest, &line)) {
        FormTopOp op;
        op.line = line;
        if (keyword == "winwidth" || keyword == "winheight") {
            op.type = keyword == "winwidth" ? FormTopOp::WinWidth : FormTopOp::WinHeight;
            // Window sizes are converted with AtoiC; other top-level lines carry no number.
            op.number = AtoiC(rest);
        } else if (keyword == "clearall") {
            op.type = FormTopOp::ClearAll;
        } else if (keyword == "loaddefaults") {
            op.type = FormTopOp::LoadDefaults;
        } else {
            // An unknown top-level keyword must still be followed by its brace before ReadWidget
            // reports it as unexpected input.
            if (!OpenBlock(ar, rest))
                return block;
            bool failed = false;
            op.type = FormTopOp::Widget;
            op.widget = reader.ReadWidget(keyword, op.line, 1, failed);
            // A widget that failed part way is kept in the block, which is then returned with ok
            // false.
            if (op.widget)
                block.ops.push_back(std::move(op));
            if (failed)
                return block;
            continue;
        }
        block.ops.push_back(std::move(op));
    }
    block.ok = true;
    return block;
}

} // namespace formreader
