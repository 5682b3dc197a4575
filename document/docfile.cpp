// The document file (".brd"): the writer, the section readers, the
// desk-only read for merge and insert, and the render-options file.
#include <charconv>
#include <ctime>
#include <set>

#include "app/brapp.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "platform/archive.h"
#include "platform/paths.h"
#include "platform/strutil.h"

namespace {

// ---- Numbers in the C locale, whatever the user's locale ----

// "%g": six significant digits.
std::string FmtG(double v)
{
    // to_chars with the general format and precision 6 matches printf "%g" without looking at the
    // locale, so 0.5 gives "0.5" and 1234567 gives "1.23457e+06"; sixty-four characters hold any
    // such result.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

// "%f" and "%.6f": six decimals.
std::string FmtF(double v)
{
    // The fixed format with six decimals can need over three hundred integer digits for the
    // largest doubles, hence the 400-character buffer; 0.5 gives "0.500000".
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

float ToFloat(const std::string& s)
{
    // The double from AtofC is narrowed to float, the type of the desk, position and cast fields
    // this reader fills.
    return static_cast<float>(AtofC(s));
}

// Reads a decimal integer at s[pos] as "%d" does (blanks, sign, digits);
// FALSE when no digit follows.
bool ScanInt(const std::string& s, std::size_t& pos, int& out)
{
    // Leading blanks are skipped as IsTrimSpace decides, as "%d" skips white space.
    while (pos < s.size() && IsTrimSpace(s[pos]))
        ++pos;
    // start stays before the sign, so AtoiC sees the sign with the digits, e.g. "-12".
    std::size_t start = pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        ++pos;
    std::size_t digits = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
        ++pos;
    // A lone sign or a blank-only rest fails; pos is then left past the blanks and sign, which
    // callers do not reuse.
    if (pos == digits)
        return false;
    out = AtoiC(s.substr(start, pos - start));
    return true;
}

// A connection end "opbox:<name>,<wid>,<button>,<index>": the box's wid and
// the button's index (the names are not used). FALSE when the token has
// another shape.
bool ScanConnectionEnd(const std::string& token, int& wid, int& index)
{
    // Trace for "opbox:lamp,3,out,0": the name runs from index 6 to the comma at 10, the wid "3"
    // sits at 11, a comma at 12, the button name up to the comma at 16, and the index "0" at 17.
    static const std::string prefix = "opbox:";
    if (!StartsWith(token, prefix))
        return false;
    std::size_t pos = prefix.size();
    std::size_t comma = token.find(',', pos);
    // comma == pos means an empty box name, which is rejected as well as a missing comma.
    if (comma == std::string::npos || comma == pos)
        return false;
    pos = comma + 1;
    // The wid must be followed at once by a comma, so "3x,out,0" fails here.
    if (!ScanInt(token, pos, wid) || pos >= token.size() || token[pos] != ',')
        return false;
    ++pos;
    comma = token.find(',', pos);
    if (comma == std::string::npos || comma == pos)
        return false;
    pos = comma + 1;
    // Text after the index's digits is not checked, so the result rests only on ScanInt finding
    // digits.
    return ScanInt(token, pos, index);
}

// Undoes a quoted value: the opening quote dropped, a backslash taking the
// next character literally, an unescaped quote ending the value.
std::string UnquoteValue(const std::string& text)
{
    // Trace for the text "a\"b" tail: the opening quote is dropped, a is kept, the backslash makes
    // the next quote literal, b is kept and the closing quote stops the scan, giving a"b.
    std::string out;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '"')
        ++i;
    for (; i < text.size(); ++i) {
        char c = text[i];
        // A backslash as the last character has nothing to escape and falls through to be kept as
        // itself.
        if (c == '\\' && i + 1 < text.size()) {
            out += text[++i];
            continue;
        }
        if (c == '"')
            break;
        // Text without a closing quote is taken whole to its end.
        out += c;
    }
    return out;
}

// The header time "%a %b %d %H:%M:%S %Y" with English names.
std::string HeaderTime()
{
    // Fixed English names keep the header the same in any locale, which strftime's "%a" and "%b"
    // would not.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // localtime_r fills a local tm, so no static buffer of localtime is shared.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_wday counts from Sunday and tm_mon from January, matching the array order; the modulo
    // keeps the index inside the arrays, and tm_year counts from 1900.
    return StrFormat("%s %s %02d %02d:%02d:%02d %d", days[tm.tm_wday % 7], months[tm.tm_mon % 12], tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
}

// A renderer library named by a document: one name, no path, naming a
// library folder under the install directory.
bool IsLibraryName(const std::string& name)
{
    // Empty, "." and ".." would name the install directory itself or its parent instead of one
    // folder under it.
    if (name.empty() || name == "." || name == "..")
        return false;
    // A NUL would end the path the system sees before the name does.
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    // A library folder holds its settings file; any other folder of the
    // install directory (its "bin") is no library.
    const std::string dir = CBrApp::m_installDir + "/" + name;
    // Both the folder and its brnd.def must exist, so a folder such as "bin" without that file is
    // refused.
    return DirExists(dir) && FileExists(dir + "/brnd.def");
}

// The numbers of a number cast's line in a document, in their order: the
// reals, then (float and xyz) the integer flag. None for any other cast or
// for an object that is not of the class its name selects.
struct CastNumbers {
    // Pointers into the cast itself: writing through them changes the cast, and their order is the
    // column order of the cast's line.
    std::vector<float*> reals;
    // Null for rgb and rgba, whose lines carry no integer flag.
    int* isInt = nullptr;
};

// The name and the downcast must agree; float yields four numbers (value, min, max, flag), xyz
// six, rgb three and rgba four, the same counts ReadOpButtonBody expects.
CastNumbers NumbersOf(COpCast& cast)
{
    const std::string& name = cast.m_name;
    if (auto* c = cast.AsFloat(); c && name == "float")
        return {{&c->m_value, &c->m_min, &c->m_max}, &c->m_isInt};
    if (auto* c = cast.AsXyz(); c && name == "xyz")
        return {{&c->m_x, &c->m_y, &c->m_z, &c->m_min, &c->m_max}, &c->m_isInt};
    if (auto* c = cast.AsRgb(); c && name == "rgb")
        return {{&c->m_r, &c->m_g, &c->m_b}, nullptr};
    if (auto* c = cast.AsRgba(); c && name == "rgba")
        return {{&c->m_r, &c->m_g, &c->m_b, &c->m_a}, nullptr};
    return {};
}

} // namespace

// ---- Storing ----

void CBrDoc::Serialize(CArchive& ar)
{
    // Storing writes every section in a fixed order and returns; the rest of the method is the
    // reader.
    if (ar.IsStoring()) {
        // The boxes are sorted first, so WriteOpDesk and WriteOpConnects walk m_boxes in the order
        // SortBoxesByWid leaves.
        SortBoxesByWid();
        // The same header string, with one timestamp, opens and closes the file.
        std::string header = "# Brnd file written at " + HeaderTime() + "\r\n\r\n";
        ar.WriteString(header);
        WriteVersion(ar);
        // The renderer line comes before the desk, so the reader below, acting on sections in file
        // order, switches library and reloads the op menu before any box is built.
        WriteRenderer(ar);
        WriteToolbar(ar);
        WriteOpDesk(ar);
        WriteRenderOptions(ar);
        WriteExportOptions(ar);
        WriteCustomShaderHelp(ar);
        ar.WriteString(header);
        return;
    }

    // Reading: a loop over top-level words, each known word handing the rest of its section to a
    // reader.
    std::string token;
    // Whether the file held anything of a document: a version line or a
    // section. Unknown words are skipped, so a picture or a letter renamed
    // to ".brd" reads as an empty document; it is then treated like a file
    // read only in part, so Save never goes over it unasked.
    bool sawDocument = false;
    for (;;) {
        // Running out of tokens is the normal end of a load, not an error.
        if (!CBrApp::ReadToken(ar, token)) {
            SortBoxesByWid();
            // Loading counts as no change, so the freshly read document is not marked as modified.
            SetModifiedFlag(false);
            // An empty file is a plain empty document; only a file with data but no document word
            // is flagged.
            if (!sawDocument && !ar.Data().empty()) {
                theApp.LogLine("WARNING: %s holds no Brindle document", ar.GetFilePath().c_str());
                LoadFailed();
            }
            return;
        }
        // Known words are noted before dispatch, so a section that then fails still counts as
        // document content.
        if (token == "brnd-version" || token == "brnd-renderer" || token == "toolbar" || token == "opdesk" ||
            token == "renderoptions" || token == "exportoptions" || token == "customshaderhelp")
            sawDocument = true;
        // ok starts at 1, so an unknown word falls through and only that one token is consumed.
        int ok = 1;
        if (token == "brnd-version") {
            // The version value is read past and not used.
            if (!NextToken(ar, token))
                ok = 0;
        } else if (token == "brnd-renderer") {
            if (!NextToken(ar, token)) {
                ok = 0;
            } else if (!IsLibraryName(token)) {
                theApp.ParseError(ar, "unknown renderer library %s", token.c_str());
                ok = 0;
            } else {
                theApp.SetRendererLibrary(token);
                theApp.ReloadOpMenu();
            }
        } else if (token == "toolbar") {
            ok = ReadToolbar(ar);
        } else if (token == "opdesk") {
            ok = ReadOpDesk(ar);
        } else if (token == "renderoptions") {
            ok = ReadRenderOptions(ar);
        } else if (token == "exportoptions") {
            ok = ReadExportOptions(ar);
        } else if (token == "customshaderhelp") {
            ok = ReadCustomShaderHelp(ar);
        }
        // The first failed section stops the load; later sections are not read, and LoadFailed
        // keeps Save from writing over the file.
        if (!ok) {
            LoadFailed();
            return;
        }
    }
}

void CBrDoc::WriteVersion(CArchive& ar)
{
    // The short version recorded at start-up is preferred when it is set.
    std::string version = theApp.GetShortVersion();
    if (version.empty()) {
        // Before start-up has recorded the version: the program's own.
        version = theApp.GetProductVersion();
        // Only the part before the third dot is kept, so "a.b.c.d" becomes "a.b.c"; a version with
        // fewer dots stays whole.
        int dots = 0;
        for (std::size_t i = 0; i < version.size(); ++i)
            if (version[i] == '.' && ++dots == 3) {
                version.resize(i);
                break;
            }
    }
    ar.WriteString("brnd-version " + version + "\r\n\r\n");
}

void CBrDoc::WriteRenderer(CArchive& ar)
{
    // The library name is written bare; on reading it must pass IsLibraryName.
    ar.WriteString("brnd-renderer " + CBrApp::m_libName + "\r\n\r\n");
}

void CBrDoc::WriteToolbar(CArchive& ar)
{
    std::string out = "toolbar\r\n{\r\n";
    // Each entry carries its position, e.g. "0=sphere", ahead of the op name.
    for (std::size_t i = 0; i < m_toolbar.size(); ++i) {
        // An entry holding a character the token reader treats specially is
        // written quoted, so it reads back as it was.
        std::string entry = std::to_string(i) + "=" + m_toolbar[i];
        // A double quote, backslash or '#' anywhere in the entry makes the whole "i=name" text be
        // written quoted.
        if (entry.find_first_of("\"\\#") != std::string::npos)
            entry = CBrApp::QuoteString(entry);
        out += "    button " + entry + "\r\n";
    }
    out += "}\r\n\r\n";
    ar.WriteString(out);
}

void CBrDoc::WriteOpDesk(CArchive& ar)
{
    // Box blocks come before the connections block, so every box is in the list when
    // ReadOpConnects looks wids up.
    ar.WriteString("opdesk\r\n{\r\n    # BOXES\r\n");
    for (COpBox* box : m_boxes) {
        std::string out;
        out += "\r\n    # " + box->GetTitleWid() + "\r\n    opbox\r\n    {\r\n";
        out += "        filename " + box->m_name + "\r\n";
        out += "        wid " + std::to_string(box->m_wid) + "\r\n";
        out += "        xypos " + FmtF(box->m_xyPos.x) + " " + FmtF(box->m_xyPos.y) + "\r\n\r\n";
        out += "        opboxdefs\r\n        {\r\n";
        out += "            maxinstances " + std::to_string(box->m_maxInstances) + "\r\n";
        out += "        }\r\n";
        ar.WriteString(out);
        // Inputs before outputs, each in list order: the reader matches inputs by name moving
        // forward only and outputs strictly by position, so this order is what lets it find them.
        for (COpButton* b : box->m_inputs)
            WriteOpButton(ar, b);
        for (COpButton* b : box->m_outputs)
            WriteOpButton(ar, b);
        ar.WriteString("    }\r\n");
    }
    ar.WriteString("\r\n");
    WriteOpConnects(ar);

    // A flag counts as on when it is not 0 (a setting may give 2); the
    // reader takes only 0 and 1, so that is what is written.
    auto flag = [](int f) { return std::string(f != 0 ? "1" : "0"); };
    std::string out = "    # DESK STATE\r\n";
    out += "    drawlinesoverboxes " + flag(m_drawLinesOverBoxes) + "\r\n";
    out += "    showvarnames       " + flag(m_showVarNames) + "\r\n";
    out += "    lock               " + flag(m_lock) + "\r\n";
    out += "    showiconimages     " + flag(m_showIconImages) + "\r\n";
    // Only m_lineType 1 is written as trace; every other value is written as direct, which reads
    // back as 0.
    out += std::string("    linetype           ") + (m_lineType == 1 ? "trace" : "direct") + "\r\n";
    out += "    offsetxy           " + FmtF(m_offsetXY[0]) + " " + FmtF(m_offsetXY[1]) + "\r\n";
    out += "    zoomxyf            " + FmtF(m_zoomXYF[0]) + " " + FmtF(m_zoomXYF[1]) + " " + FmtF(m_zoomXYF[2]) +
           "\r\n";
    out += "}\r\n\r\n";
    ar.WriteString(out);
}

void CBrDoc::WriteOpButton(CArchive& ar, COpButton* b)
{
    // The indentation of lines inside the tazs block.
    const std::string v = "                    ";
    std::string out;
    // The header carries kind, name and display name; the reader tells a later vinput instance by
    // a display name that is neither the name nor the name followed by 1.
    out += "\r\n        opbutton." + b->GetKindName() + " " + b->m_name + " " + b->GetDisplayName() +
           "\r\n        {\r\n";
    out += "            opbuttondefs\r\n            {\r\n";
    out += "                currentcast " + b->GetCurrentCastName() + "\r\n";
    out += "                tazs\r\n                {\r\n";
    out += v + "pin " + std::to_string(b->m_pin) + "\r\n";
    out += v + "stow " + std::to_string(b->m_stow) + "\r\n";
    out += v + "lock " + std::to_string(b->m_lock) + "\r\n";
    out += v + "arg " + std::to_string(b->m_argFlag) + "\r\n";
    out += v + "argname " + CBrApp::QuoteString(b->m_argName) + "\r\n";
    out += v + "comments " + CBrApp::QuoteString(b->m_comments) + "\r\n";
    // Output buttons carry no cast values, only their defs.
    if (b->m_kind != COpButton::kindOutput) {
        for (COpCast* cast : b->m_casts) {
            const std::string& name = cast->m_name;
            if (name == "float" || name == "xyz" || name == "rgb" || name == "rgba") {
                const CastNumbers numbers = NumbersOf(*cast);
                // A cast whose object does not match its name has no numbers and gets no line.
                if (numbers.reals.empty())
                    continue;
                out += v + name;
                // Example: a float cast of value 0.5, range 0 to 1 and flag 0 is written as "float
                // 0.5 0 1 0".
                for (const float* real : numbers.reals)
                    out += " " + FmtG(*real);
                if (numbers.isInt)
                    out += " " + std::to_string(*numbers.isInt);
                out += "\r\n";
            } else if (name == "string") {
                if (auto* c = cast->AsString())
                    out += v + "string " + CBrApp::QuoteString(c->m_value) + "\r\n";
            } else if (auto* c = cast->AsGeneric()) {
                // "generic" is written alone; a name such as "generic:matrix" drops its first
                // eight characters ("generic:") and becomes "generic matrix", which the reader
                // turns back into "generic:" plus the subtype.
                std::string word = name == "generic" ? std::string("generic")
                                                     : "generic " + (name.size() > 8 ? name.substr(8) : std::string());
                out += v + word + " " + CBrApp::QuoteString(c->m_value) + "\r\n";
            }
        }
    }
    out += "                }\r\n            }\r\n        }\r\n";
    ar.WriteString(out);
}

void CBrDoc::WriteOpConnects(CArchive& ar)
{
    std::string out = "    opconnects\r\n    {\r\n";
    for (COpBox* box : m_boxes) {
        for (std::size_t i = 0; i < box->m_outputs.size(); ++i) {
            // The output's position i is what the reader uses; the box title and button name on
            // the line are only for people.
            COpButton* o = box->m_outputs[i];
            for (COpButton* in : o->m_connections) {
                // Connections whose input fails IsLive or has no box are left out, so no line
                // names a button the reader cannot place.
                if (!COpButton::IsLive(in) || !in->m_box)
                    continue;
                // ScanConnectionEnd reads only the wid and the last number of each end; title and
                // name may hold anything that keeps the comma layout.
                out += "        opbox:" + box->GetTitle() + "," + std::to_string(box->m_wid) + "," + o->m_name + "," +
                       std::to_string(i) + " -> opbox:" + in->m_box->GetTitle() + "," +
                       std::to_string(in->m_box->m_wid) + "," + in->m_name + "," +
                       std::to_string(in->m_box->GetButtonIndex(in)) + "\r\n";
            }
        }
    }
    out += "    }\r\n\r\n";
    ar.WriteString(out);
}

void CBrDoc::WriteRenderOptions(CArchive& ar)
{
    std::string out = "renderoptions\r\n{\r\n";
    for (const auto& [name, value] : m_renderOptions)
        if (!theApp.IsNoSaveVariable(name))
            out += "    setenv " + name + " " + CBrApp::QuoteString(value) + "\r\n";
    out += "}\r\n\r\n";
    ar.WriteString(out);
}

void CBrDoc::WriteExportOptions(CArchive& ar)
{
    // The export block's layout comes from WriteExportOptionsBlock, the same writer the export
    // options use elsewhere.
    WriteExportOptionsBlock(ar, m_exportOptions);
}

void CBrDoc::WriteCustomShaderHelp(CArchive& ar)
{
    std::string out = "customshaderhelp\r\n{\r\n";
    const std::string& help = m_customShaderHelp;
    // Each line of the help gets a leading '>', so "a\nb" is written as ">a\n>b"; a final newline
    // gets no '>' after it, and empty help writes no marker at all.
    if (!help.empty())
        out += '>';
    for (std::size_t i = 0; i < help.size(); ++i) {
        out += help[i];
        if (help[i] == '\n' && i + 1 < help.size())
            out += '>';
    }
    out += "\r\n}\r\n\r\n";
    ar.WriteString(out);
}

bool CBrDoc::WriteRenderOptionsFile(const std::string& path)
{
    CArchive ar;
    ar.OpenWrite(path, false);
    std::string out;
    for (const auto& [name, value] : m_renderOptions)
        out += "setenv " + name + " " + CBrApp::QuoteString(value) + "\r\n";
    ar.WriteString(out);
    // A failed write leaves the old file whole (none where there was none).
    return ar.Close();
}

// ---- Loading ----

bool CBrDoc::NextToken(CArchive& ar, std::string& token)
{
    // Used where a section needs one more value; ending the input there is a parse error.
    if (CBrApp::ReadToken(ar, token))
        return true;
    theApp.ParseError(ar, "unexpected input");
    return false;
}

// Reads the next token and checks it is `word`; "unexpected input" otherwise.
static bool Expect(CArchive& ar, const char* word)
{
    // Both a missing token and a different word fail with the same message.
    std::string token;
    if (CBrApp::ReadToken(ar, token) && token == word)
        return true;
    theApp.ParseError(ar, "unexpected input");
    return false;
}

int CBrDoc::ReadToolbar(CArchive& ar)
{
    if (!Expect(ar, "{"))
        return 0;
    // The old toolbar is cleared only once the opening brace is confirmed, so a missing brace
    // leaves it as it was.
    m_toolbar.clear();
    std::string token;
    for (;;) {
        if (!CBrApp::ReadToken(ar, token)) {
            theApp.ParseError(ar, "unexpected input");
            return 0;
        }
        if (token == "}")
            return 1;
        if (token != "button") {
            theApp.ParseError(ar, "unexpected input");
            return 0;
        }
        if (!NextToken(ar, token))
            return 0;
        // Entries that ToolButtonName maps to an empty name are dropped, so the toolbar can come
        // back shorter than the file's list.
        std::string op = CBrApp::ToolButtonName(token);
        if (!op.empty())
            m_toolbar.push_back(op);
    }
}

int CBrDoc::ReadOpDesk(CArchive& ar)
{
    if (!Expect(ar, "{"))
        return 0;
    std::string token;
    for (;;) {
        // End of input inside the desk ends it like a closing brace, with success.
        if (!CBrApp::ReadToken(ar, token) || token == "}")
            return 1;
        if (token == "opbox") {
            if (!ReadOpBox(ar))
                return 0;
        } else if (token == "opconnects") {
            if (!ReadOpConnects(ar))
                return 0;
        } else if (token == "drawlinesoverboxes" || token == "showvarnames" || token == "lock" ||
                   token == "showiconimages") {
            // A reference to the member the word names, so one branch serves all four flags.
            int& flag = token == "drawlinesoverboxes" ? m_drawLinesOverBoxes
                        : token == "showvarnames"     ? m_showVarNames
                        : token == "lock"             ? m_lock
                                                      : m_showIconImages;
            // Only "0" and "1" are taken, the two values WriteOpDesk writes.
            if (!CBrApp::ReadToken(ar, token) || (token != "0" && token != "1")) {
                theApp.ParseError(ar, "unexpected input");
                return 0;
            }
            flag = token == "1" ? 1 : 0;
        } else if (token == "linetype") {
            if (!CBrApp::ReadToken(ar, token) || (token != "trace" && token != "direct")) {
                theApp.ParseError(ar, "unexpected input");
                return 0;
            }
            m_lineType = token == "trace" ? 1 : 0;
        } else if (token == "offsetxy") {
            // Two floats for the offset and three for the zoom, each one a token of its own.
            for (float& f : m_offsetXY) {
                if (!NextToken(ar, token))
                    return 0;
                f = ToFloat(token);
            }
        } else if (token == "zoomxyf") {
            for (float& f : m_zoomXYF) {
                if (!NextToken(ar, token))
                    return 0;
                f = ToFloat(token);
            }
        } else {
            theApp.ParseError(ar, "unexpected input");
            return 0;
        }
    }
}

int CBrDoc::ReadOpBox(CArchive& ar)
{
    std::string opName;
    // A box block must open with "{", then "filename" and the op name, in that order.
    if (!Expect(ar, "{") || !Expect(ar, "filename") || !NextToken(ar, opName))
        return 0;

    COpBox* box = new COpBox;
    // A definition that fails to load frees the box before it ever joins the list.
    if (!box->LoadDefinition(opName)) {
        delete box;
        return 0;
    }
    // The box joins the list before its wid is read, so widIsTaken compares it with every other
    // box, including those already on the desk before this read.
    m_boxes.push_back(box);

    // Each vinput keeps its first instance; the file names the others.
    for (auto it = box->m_inputs.begin(); it != box->m_inputs.end();) {
        if ((*it)->m_instance != 1) {
            delete *it;
            it = box->m_inputs.erase(it);
        } else {
            ++it;
        }
    }

    std::size_t inputCursor = 0;
    std::size_t outputCursor = 0;
    // The names of the buttons the block mentions, used after the loop to drop vinputs it never
    // names.
    std::set<std::string> seen;
    std::string token;
    // Wids are unique, whether a block names its box's wid or leaves it at
    // the default.
    auto widIsTaken = [&] {
        for (COpBox* other : m_boxes) {
            if (other != box && other->m_wid == box->m_wid) {
                theApp.ParseError(ar, "duplicate wid %d", box->m_wid);
                return true;
            }
        }
        return false;
    };
    // Without a wid line the box keeps its default wid, which is checked for clashes after the
    // loop.
    bool widRead = false;
    for (;;) {
        if (!CBrApp::ReadToken(ar, token) || token == "}")
            break;
        if (token == "wid") {
            if (!NextToken(ar, token))
                return 0;
            box->m_wid = AtoiC(token);
            widRead = true;
            if (widIsTaken())
                return 0;
        } else if (token == "xypos") {
            if (!NextToken(ar, token))
                return 0;
            box->m_xyPos.x = ToFloat(token);
            if (!NextToken(ar, token))
                return 0;
            box->m_xyPos.y = ToFloat(token);
        } else if (token == "opboxdefs") {
            std::string value;
            // The opboxdefs block must hold exactly "{ maxinstances <n> }".
            if (!Expect(ar, "{") || !Expect(ar, "maxinstances") || !NextToken(ar, value) || !Expect(ar, "}"))
                return 0;
            box->m_maxInstances = AtoiC(value);
        } else if (StartsWith(token, "opbutton.")) {
            // substr(9) drops "opbutton.", leaving the kind, e.g. "input" or "vinput".
            COpButton* b = ReadOpButtonHeader(ar, token.substr(9), box, inputCursor, outputCursor);
            if (!b)
                return 0;
            seen.insert(b->m_name);
        } else {
            theApp.ParseError(ar, "unexpected input");
            return 0;
        }
    }

    if (!widRead && widIsTaken())
        return 0;

    // A vinput the block never names leaves the box with all its instances.
    for (auto it = box->m_inputs.begin(); it != box->m_inputs.end();) {
        // Only vinputs are dropped; a plain input the block never names stays with its
        // definition's values.
        if ((*it)->m_kind == COpButton::kindVinput && !seen.count((*it)->m_name)) {
            delete *it;
            it = box->m_inputs.erase(it);
        } else {
            ++it;
        }
    }
    box->RenumberInputs();
    return 1;
}

COpButton* CBrDoc::ReadOpButtonHeader(CArchive& ar, const std::string& kind, COpBox* box, std::size_t& inputCursor,
                                      std::size_t& outputCursor)
{
    std::string name, displayName;
    if (!CBrApp::ReadToken(ar, name)) {
        theApp.ParseError(ar, "expected button name");
        return nullptr;
    }
    if (!CBrApp::ReadToken(ar, displayName)) {
        theApp.ParseError(ar, "expected button id");
        return nullptr;
    }

    COpButton* button = nullptr;
    if (kind == "input" || kind == "vinput") {
        // The search starts at the cursor, so inputs must appear in the box's order; a name found
        // only before the cursor is reported as undefined.
        std::size_t i = inputCursor;
        while (i < box->m_inputs.size() && box->m_inputs[i]->m_name != name)
            ++i;
        if (i >= box->m_inputs.size()) {
            theApp.ParseError(ar, "undefined input %s specified", name.c_str());
            return nullptr;
        }
        inputCursor = i;
        button = box->m_inputs[i];
        // A kind mismatch on an input is reported, but reading goes on with the button found.
        if (button->GetKindName() != kind)
            theApp.ParseError(ar, "input %s not of type %s", name.c_str(), kind.c_str());
        // Trace for name "tex": display "tex" or "tex1" is the first instance; "tex2" copies it
        // into the next slot and moves the cursor there, so "tex3" then finds that copy and is
        // inserted after it.
        if (displayName != name && displayName != name + "1") {
            // A later instance of a vinput: a copy right after this one.
            COpButton* copy = new COpButton(*button);
            copy->m_box = box;
            box->m_inputs.insert(box->m_inputs.begin() + static_cast<std::ptrdiff_t>(i) + 1, copy);
            inputCursor = i + 1;
            button = copy;
        }
    } else {
        // Outputs are taken by position alone; the name read is used only in messages.
        if (outputCursor >= box->m_outputs.size()) {
            theApp.ParseError(ar, "undefined output %s specified", name.c_str());
            return nullptr;
        }
        button = box->m_outputs[outputCursor++];
        // For outputs a kind mismatch fails the block, unlike for inputs.
        if (button->GetKindName() != kind) {
            theApp.ParseError(ar, "button %s not of type %s", name.c_str(), kind.c_str());
            return nullptr;
        }
    }
    return ReadOpButtonBody(ar, button) ? button : nullptr;
}

int CBrDoc::ReadOpButtonBody(CArchive& ar, COpButton* button)
{
    // Tokens are skipped up to "currentcast" and then up to "{", so "{", "opbuttondefs", "{" and
    // "tazs" pass unchecked.
    std::string token;
    do {
        if (!NextToken(ar, token))
            return 0;
    } while (token != "currentcast");
    std::string castName;
    if (!NextToken(ar, castName))
        return 0;
    do {
        if (!NextToken(ar, token))
            return 0;
    } while (token != "{");

    for (;;) {
        if (!CBrApp::ReadToken(ar, token) || token == "}")
            break;
        if (token == "pin" || token == "stow" || token == "lock" || token == "arg") {
            int& field = token == "pin"    ? button->m_pin
                         : token == "stow" ? button->m_stow
                         : token == "lock" ? button->m_lock
                                           : button->m_argFlag;
            if (!NextToken(ar, token))
                return 0;
            field = AtoiC(token);
        } else if (token == "argname" || token == "comments") {
            std::string& field = token == "argname" ? button->m_argName : button->m_comments;
            if (!NextToken(ar, token))
                return 0;
            field = token;
        } else if (token == "float" || token == "xyz" || token == "rgb" || token == "rgba") {
            // Value counts per line: float 4 (value, min, max, flag), xyz 6, rgb 3, rgba 4.
            const std::size_t count = token == "float" ? 4 : token == "xyz" ? 6 : token == "rgb" ? 3 : 4;
            const std::string type = token;
            std::vector<std::string> values(count);
            // All values are read before the cast is looked up, so the line is consumed even when
            // the button lacks that cast.
            for (std::string& value : values)
                if (!NextToken(ar, value))
                    return 0;
            COpCast* cast = button->GetCast(type);
            if (!cast)
                continue;
            const CastNumbers numbers = NumbersOf(*cast);
            // A missing cast, or one whose numbers do not match the count, skips the line without
            // an error.
            if (numbers.reals.size() + (numbers.isInt ? 1 : 0) != count)
                continue;
            for (std::size_t i = 0; i < numbers.reals.size(); ++i)
                *numbers.reals[i] = ToFloat(values[i]);
            if (numbers.isInt)
                *numbers.isInt = AtoiC(values[count - 1]);
        } else if (token == "string") {
            if (!NextToken(ar, token))
                return 0;
            if (COpCast* cast = button->GetCast("string"))
                if (auto* c = cast->AsString())
                    c->m_value = token;
        } else if (StartsWith(token, "generic")) {
            std::string rest;
            // The generic value is read as the rest of its text, not as one token, then trimmed.
            ar.ReadString(rest);
            rest = Trim(rest);
            if (rest.empty()) {
                theApp.ParseError(ar, "unexpected input");
                return 0;
            }
            COpCast* cast = nullptr;
            std::string value;
            // A quoted value right after the word goes to the "generic" cast; "generic matrix
            // \"v\"" goes to "generic:matrix".
            if (rest[0] == '"') {
                value = UnquoteValue(rest);
                cast = button->GetCast("generic");
            } else {
                std::size_t end = 0;
                while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t')
                    ++end;
                std::string subtype = rest.substr(0, end);
                std::string quoted = Trim(rest.substr(end));
                // A subtype with no value after it sets an empty value.
                if (!quoted.empty())
                    value = UnquoteValue(quoted);
                cast = button->GetCast("generic:" + subtype);
            }
            if (cast)
                if (auto* c = cast->AsGeneric())
                    c->m_value = value;
        } else if (token == "disableargflag" || token == "disableconnectflag") {
            // The remaining text of these two words is read and thrown away.
            std::string rest;
            ar.ReadString(rest);
        } else {
            theApp.ParseError(ar, "unexpected input \"%s\"", token.c_str());
            return 0;
        }
    }
    // The loop has eaten the tazs block's "}"; these two close opbuttondefs and the opbutton
    // block.
    if (!Expect(ar, "}") || !Expect(ar, "}"))
        return 0;

    // An unknown cast name is reported with the button's casts listed, but the button keeps its
    // current cast and the read succeeds.
    int index = button->FindCastIndex(castName);
    if (index >= 0) {
        button->m_currentCast = index;
    } else {
        std::string msg = "illegal cast " + castName + " for button " +
                          (button->m_box ? button->m_box->GetTitleWid() : std::string()) + ":" +
                          button->GetDisplayName() + ".\n\nAvailable casts:\n";
        for (COpCast* cast : button->m_casts)
            msg += "\n        " + cast->m_name;
        theApp.ParseError(ar, "%s", msg.c_str());
    }
    return 1;
}

// The last box of the list with the wid (as the list is searched from the end).
static COpBox* FindBoxByWid(const std::list<COpBox*>& boxes, int wid)
{
    // Searching from the end makes a box added later win when two share a wid.
    for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
        if ((*it)->m_wid == wid)
            return *it;
    return nullptr;
}

int CBrDoc::ReadOpConnects(CArchive& ar)
{
    if (!Expect(ar, "{"))
        return 0;
    std::string from, arrow, to;
    for (;;) {
        // End of input ends the block like a closing brace.
        if (!CBrApp::ReadToken(ar, from) || from == "}")
            return 1;
        int srcWid = 0, outIndex = 0, dstWid = 0, inIndex = 0;
        // Each connection is exactly three tokens: source end, "->", destination end.
        if (!ScanConnectionEnd(from, srcWid, outIndex) || !CBrApp::ReadToken(ar, arrow) || arrow != "->" ||
            !CBrApp::ReadToken(ar, to) || !ScanConnectionEnd(to, dstWid, inIndex)) {
            theApp.ParseError(ar, "unexpected input");
            return 0;
        }
        COpBox* src = FindBoxByWid(m_boxes, srcWid);
        if (!src) {
            theApp.ParseError(ar, "box %d not found", srcWid);
            return 0;
        }
        COpBox* dst = FindBoxByWid(m_boxes, dstWid);
        if (!dst) {
            theApp.ParseError(ar, "box %d not found", dstWid);
            return 0;
        }
        // Indexes are positions in the output list and the input list as they stand after the box
        // blocks, with vinput copies in place.
        if (outIndex < 0 || static_cast<std::size_t>(outIndex) >= src->m_outputs.size()) {
            theApp.ParseError(ar, "box %d has no output %d", srcWid, outIndex);
            return 0;
        }
        if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= dst->m_inputs.size()) {
            theApp.ParseError(ar, "box %s_%d has no input %d", dst->m_name.c_str(), dstWid, inIndex);
            return 0;
        }
        COpButton* output = src->m_outputs[static_cast<std::size_t>(outIndex)];
        COpButton* input = dst->m_inputs[static_cast<std::size_t>(inIndex)];
        // A connection that would close a loop fails the whole block instead of being joined.
        if (WouldCloseLoop(output, input)) {
            theApp.ParseError(ar, "connection %s -> %s would close a loop", from.c_str(), to.c_str());
            return 0;
        }
        output->Connect(input);
    }
}

bool CBrDoc::WouldCloseLoop(COpButton* output, COpButton* input)
{
    // Joining closes a loop when the output's box can be reached from the
    // input's box along the data flow (the box itself included).
    COpBox* target = output->m_box;
    // Depth-first walk from the input's box along outputs; example: with A feeding B, joining B's
    // output to A's input starts at A, reaches B, the output's box, and refuses. Joining a box to
    // itself is refused at once.
    std::vector<COpBox*> todo{input->m_box};
    std::set<COpBox*> seen;
    while (!todo.empty()) {
        COpBox* box = todo.back();
        todo.pop_back();
        // Null boxes are skipped, and the seen set keeps a box reached twice from being walked
        // again.
        if (!box || !seen.insert(box).second)
            continue;
        if (box == target)
            return true;
        for (COpButton* o : box->m_outputs)
            for (COpButton* in : o->m_connections)
                if (COpButton::IsLive(in))
                    todo.push_back(in->m_box);
    }
    return false;
}

int CBrDoc::ReadRenderOptions(CArchive& ar)
{
    if (!Expect(ar, "{"))
        return 0;
    std::string token, name, value;
    for (;;) {
        // Inside render options, unlike the desk, ending the input before "}" is an error.
        if (!NextToken(ar, token))
            return 0;
        if (token == "}")
            return 1;
        if (token != "setenv") {
            theApp.ParseError(ar, "unexpected input");
            return 0;
        }
        if (!NextToken(ar, name) || !NextToken(ar, value))
            return 0;
        // Only names already in m_renderOptions are set; the set of options is fixed before the
        // load and unknown names are logged and dropped.
        auto it = m_renderOptions.find(name);
        if (it != m_renderOptions.end())
            it->second = value;
        else
            theApp.LogLine("discarding unknown render option %s", name.c_str());
    }
}

int CBrDoc::ReadExportOptions(CArchive& ar)
{
    // What the block names comes from this file, not from the user.
    ExportKeysNamed named;
    // named collects the keys the block sets, which MarkNamedByDocument then weighs against the
    // application's export options.
    theApp.ReadExportOptions(ar, &m_exportOptions, &named);
    MarkNamedByDocument(m_exportOptions, named, *theApp.GetExportOptions());
    // Returns success whatever ReadExportOptions found.
    return 1;
}

int CBrDoc::ReadCustomShaderHelp(CArchive& ar)
{
    if (!Expect(ar, "{"))
        return 0;
    std::string rest;
    // Whatever follows "{" on the text is read and dropped before the help block is read.
    ar.ReadString(rest);
    return CBrApp::ReadTextBlock(ar, m_customShaderHelp) ? 1 : 0;
}

int CBrDoc::ReadOpDeskOnly(CArchive& ar)
{
    std::string token;
    // Every token before "opdesk" is skipped, so the other sections never touch this document; a
    // file without a desk returns 0.
    do {
        if (!CBrApp::ReadToken(ar, token))
            return 0;
    } while (token != "opdesk");
    // The desk is read into this document, adding its boxes to m_boxes and setting the desk state
    // it names.
    return ReadOpDesk(ar);
}
