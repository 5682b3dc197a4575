// The macro expander on any template text. The input's first lines set the
// lexer up:
//   line 1: escape characters          line 2: quote characters
//   line 3: block comment openers      line 4: block comment closers
//   line 5: line comment starters      (words separated by blanks)
//   line 6: "keep" keeps comments
//   then "name=value" lines up to an empty line: the variables;
//   the rest is the text, expanded line by line and as one text.
#include <sstream>

#include "codegen/mex.h"
#include "fuzz/fuzz_common.h"

namespace {

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> lines;
    {
        std::string text = brfuzz::Text(data, size);
        std::size_t pos = 0;
        while (pos <= text.size()) {
            std::size_t lf = text.find('\n', pos);
            if (lf == std::string::npos) {
                lines.push_back(text.substr(pos));
                break;
            }
            lines.push_back(text.substr(pos, lf - pos));
            pos = lf + 1;
        }
    }
    auto line = [&](std::size_t i) { return i < lines.size() ? lines[i] : std::string(); };

    CMex mex;
    for (char c : line(0))
        mex.m_escapeChars.push_back(c);
    for (char c : line(1))
        mex.m_quoteChars.push_back(c);
    mex.m_commentOpeners = Words(line(2));
    mex.m_commentClosers = Words(line(3));
    mex.m_lineCommentStarters = Words(line(4));
    mex.m_keepComments = line(5) == "keep";

    std::size_t i = 6;
    bool plain = true;  // no variables and no lexer: expansion changes nothing
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        const std::size_t eq = lines[i].find('=');
        if (eq == std::string::npos) {
            mex.AppendVariable(lines[i], "+", ", ");
        } else {
            mex.AddVariable(lines[i].substr(0, eq), lines[i].substr(eq + 1));
        }
        plain = false;
    }
    plain = plain && mex.m_escapeChars.empty() && mex.m_quoteChars.empty() && mex.m_commentOpeners.empty() &&
            mex.m_commentClosers.empty() && mex.m_lineCommentStarters.empty();

    std::string whole;
    std::vector<std::string>& input = mex.GetInput();
    for (++i; i < lines.size(); ++i) {
        input.push_back(lines[i]);
        whole += lines[i];
        whole += '\n';
    }

    std::vector<std::string> out;
    mex.ExpandLines(out);
    if (out.size() != input.size())
        brfuzz::Fail("one output line per input line");
    mex.m_state = 0;
    std::string expanded;
    mex.Expand(whole, expanded);
    if (plain && expanded != whole)
        brfuzz::Fail("expansion without variables changed the text", whole);
    mex.Expand(expanded, expanded);  // in place
    for (const std::string& l : input) {
        std::string o;
        mex.Expand(l, o);
    }
    CMex copy(mex);
    copy.ClearVariables();
    copy.Expand(whole, expanded);
    copy.Clear();
    copy.Expand(whole, expanded);
    if (expanded != whole)
        brfuzz::Fail("a cleared expander changed the text", whole);
    return 0;
}
