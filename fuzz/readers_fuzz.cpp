// The token and text-block readers and the path helpers on any text.
// The first byte chooses how the rest is read.
#include <algorithm>

#include "app/brapp.h"
#include "fuzz/fuzz_common.h"
#include "platform/archive.h"

namespace {

// The line number of the reading position, counted the slow way.
int CountLine(const CArchive& ar)
{
    const std::string& d = ar.Data();
    return 1 + static_cast<int>(std::count(d.begin(), d.begin() + ar.GetPosition(), '\n'));
}

void CheckLine(CArchive& ar)
{
    if (CBrApp::GetLineNumber(ar) != CountLine(ar))
        brfuzz::Fail("line number differs from the count of line ends");
}

// A token written by QuoteString reads back as itself.
void CheckQuoteRoundTrip(const std::string& token)
{
    CArchive ar;
    ar.OpenText(CBrApp::QuoteString(token));
    std::string back;
    if (!CBrApp::ReadToken(ar, back) || back != token)
        brfuzz::Fail("quoted token does not read back", token);
}

void Tokens(CArchive& ar)
{
    std::string token;
    for (;;) {
        const std::size_t before = ar.GetPosition();
        if (!CBrApp::ReadToken(ar, token))
            break;
        if (ar.GetPosition() == before)
            brfuzz::Fail("token read without moving on");
        CheckQuoteRoundTrip(token);
        CheckLine(ar);
    }
    if (!ar.AtEnd())
        brfuzz::Fail("token reader stopped before the end");
}

void TextBlocks(CArchive& ar)
{
    std::string text;
    while (CBrApp::ReadTextBlock(ar, text))
        CheckLine(ar);
    if (!ar.AtEnd())
        brfuzz::Fail("text block reader stopped before the end");
}

// Keyword, rest of its line; a "{" opens a text block.
void Statements(CArchive& ar)
{
    std::string token, rest, text;
    while (CBrApp::ReadToken(ar, token)) {
        if (token == "{") {
            CBrApp::ReadTextBlock(ar, text);
        } else {
            ar.ReadString(rest);
            CBrApp::Unquote(rest);
        }
        CheckLine(ar);
    }
}

void Paths(CArchive& ar)
{
    std::string line, base;
    while (ar.ReadString(line)) {
        CBrApp::GetPathDir(line);
        CBrApp::GetPathFileName(line);
        CBrApp::GetPathBaseName(line);
        const std::string resolved = CBrApp::ResolvePath(line, base);
        if (resolved.find('\\') != std::string::npos)
            brfuzz::Fail("resolved path keeps a backslash", resolved);
        std::string unquoted = line;
        CBrApp::Unquote(unquoted);
        base = line;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CArchive ar;
    ar.OpenText(brfuzz::Text(data + 1, size - 1), "fuzz.txt");
    switch (data[0] & 3) {
    case 0:
        Tokens(ar);
        break;
    case 1:
        TextBlocks(ar);
        break;
    case 2:
        Statements(ar);
        break;
    default:
        Paths(ar);
        break;
    }
    return 0;
}
