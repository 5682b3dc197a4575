#pragma once
// The reader of the form language of a "roe" block in the settings files.
// It needs no window: it reads the block into a description of what the
// block does, in file order (window size lines, "clearall", "loaddefaults"
// and widgets with their attribute lines, contents, help texts and child
// widgets, each with its line), reports the first error through the
// application's parse error, and stops there. The Render Options window
// builds its widgets from the description; without a window the block is
// read and dropped.
#include <memory>
#include <string>
#include <vector>

class CArchive;

struct FormWidgetDesc;

// One line or block inside a widget's block.
struct FormOp {
    enum Type {
        Attr,     // keyword and its rest (text as read: trimmed, cut, unquoted)
        Contents, // a contents block: keyword and its lines
        Help,     // a help block: its text (lines joined with CR LF)
        Option,   // a frame options line ("vertical", "horizontal", ...)
        Child,    // a child widget of a frame
    };
    Type type = Attr;
    std::string keyword;
    std::string value;
    std::vector<std::string> lines;
    std::unique_ptr<FormWidgetDesc> child;
    int line = 0;
};

struct FormWidgetDesc {
    std::string kind; // "frame", "label", "xfield", ...
    int line = 0;     // line of the widget's keyword
    std::vector<FormOp> ops;
    // The block ended ("}" or the end of the file). A widget whose block
    // failed is incomplete: it is made, given what was read and destroyed
    // again, with every enclosing widget.
    bool complete = false;
};

struct FormTopOp {
    enum Type { WinWidth, WinHeight, ClearAll, LoadDefaults, Widget };
    Type type = Widget;
    int number = 0;
    std::unique_ptr<FormWidgetDesc> widget;
    int line = 0;
};

struct FormBlock {
    std::vector<FormTopOp> ops;
    bool ok = false; // read to its end
};

namespace formreader {

// Widgets nested deeper than this are refused as unexpected input.
constexpr int kMaxDepth = 64;

// Reads one "roe" block (the keyword has been read): the opening brace, then
// form lines to the block's end. Errors go to theApp.ParseError at the line
// where reading stopped.
FormBlock ReadFormBlock(CArchive& ar);

// The next form line as keyword and rest; FALSE at a line "}" or at the end
// of the input. The line's number goes to lineNumber when given.
bool ReadFormLine(CArchive& ar, std::string& keyword, std::string& rest, int* lineNumber = nullptr);
// The next token must be "{"; reports "expected opening brace" otherwise.
bool ExpectOpenBrace(CArchive& ar);

} // namespace formreader
