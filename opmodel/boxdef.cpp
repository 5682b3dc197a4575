// Box definition files: the preprocessing run through the library's stream
// wrapper and preprocessor, and the reader that fills a fresh box from the
// preprocessed text.
#include "opmodel/box.h"

#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "app/brapp.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "opmodel/opmenu.h"
#include "platform/archive.h"
#include "platform/strutil.h"

namespace {

const char kUnexpected[] = "unexpected input";
const char kNoType[] = "no type for button";
// Most instances one vinput may ask for.
constexpr int kMaxVinstances = 256;

// Reals are taken as atof takes them, in the C locale.
float ToFloat(const std::string& text)
{
    return static_cast<float>(AtofC(text));
}

bool NextToken(CArchive& ar, std::string& token)
{
    return CBrApp::ReadToken(ar, token);
}

// Raises "unexpected input" at the reading position; always false.
bool Unexpected(CArchive& ar)
{
    theApp.ParseError(ar, "%s", kUnexpected);
    return false;
}

// The next token, which must be there and equal `word`.
bool Expect(CArchive& ar, const char* word)
{
    std::string token;
    if (!NextToken(ar, token) || token != word)
        return Unexpected(ar);
    return true;
}

// The next token, which must be there.
bool Operand(CArchive& ar, std::string& token)
{
    if (!NextToken(ar, token))
        return Unexpected(ar);
    return true;
}

// An integer flag operand: exactly the token "0" or the token "1".
bool FlagOperand(CArchive& ar, int& flag)
{
    std::string token;
    if (!NextToken(ar, token) || (token != "0" && token != "1"))
        return Unexpected(ar);
    flag = token == "1" ? 1 : 0;
    return true;
}

// A printf format from the definition; one that does not fit the cast's
// values is refused.
bool FormatOperand(CArchive& ar, COpCast& cast)
{
    std::string format;
    if (!NextToken(ar, format) || !cast.SetFormat(format))
        return Unexpected(ar);
    return true;
}

// "{" then each token up to "}" (or the end of the file) into `options`.
bool ReadOptions(CArchive& ar, std::vector<std::string>& options)
{
    if (!Expect(ar, "{"))
        return false;
    std::string token;
    while (NextToken(ar, token) && token != "}")
        options.push_back(token);
    return true;
}

// Real operands, one for each of `values`, taken only when all are there.
bool RealOperands(CArchive& ar, std::initializer_list<float*> values)
{
    std::vector<std::string> texts(values.size());
    for (std::string& text : texts) {
        if (!Operand(ar, text))
            return false;
    }
    auto text = texts.begin();
    for (float* value : values)
        *value = ToFloat(*text++);
    return true;
}

// "{" V MIN MAX FLAG FORMAT "}"
bool ReadFloatCast(CArchive& ar, COpCastFloat& cast)
{
    return Expect(ar, "{") && RealOperands(ar, {&cast.m_value, &cast.m_min, &cast.m_max}) &&
           FlagOperand(ar, cast.m_isInt) && FormatOperand(ar, cast) && Expect(ar, "}");
}

// "{" X Y Z MIN MAX FLAG FORMAT "}"
bool ReadXyzCast(CArchive& ar, COpCastXyz& cast)
{
    return Expect(ar, "{") && RealOperands(ar, {&cast.m_x, &cast.m_y, &cast.m_z, &cast.m_min, &cast.m_max}) &&
           FlagOperand(ar, cast.m_isInt) && FormatOperand(ar, cast) && Expect(ar, "}");
}

// "{" R G B FORMAT "}"
bool ReadRgbCast(CArchive& ar, COpCastRgb& cast)
{
    return Expect(ar, "{") && RealOperands(ar, {&cast.m_r, &cast.m_g, &cast.m_b}) && FormatOperand(ar, cast) &&
           Expect(ar, "}");
}

// "{" R G B A FORMAT "}"
bool ReadRgbaCast(CArchive& ar, COpCastRgba& cast)
{
    return Expect(ar, "{") && RealOperands(ar, {&cast.m_r, &cast.m_g, &cast.m_b, &cast.m_a}) &&
           FormatOperand(ar, cast) && Expect(ar, "}");
}

// The items of a string or a generic cast up to "}" or the end of the
// file; words that are no item (the opening "{" among them) are passed
// over. Both take "noedit" and "options"; `ownItem` reads the cast's own
// items and returns FALSE when one lacks its operand (a word that is none
// of them is passed over).
template <class Cast, class OwnItem>
bool ReadListCastItems(CArchive& ar, Cast& cast, OwnItem ownItem)
{
    std::string word;
    while (NextToken(ar, word) && word != "}") {
        if (word == "noedit") {
            cast.m_noEdit = 1;
        } else if (word == "options") {
            if (!ReadOptions(ar, cast.m_options))
                return false;
        } else if (!ownItem(word)) {
            return false;
        }
    }
    return true;
}

bool ReadStringCast(CArchive& ar, COpCastString& cast)
{
    return ReadListCastItems(ar, cast, [&](const std::string& word) {
        if (word == "value")
            return Operand(ar, cast.m_value);
        if (word == "format")
            return FormatOperand(ar, cast);
        if (word == "fileflag")
            return FlagOperand(ar, cast.m_fileFlag);
        if (word == "quoteflag")
            return FlagOperand(ar, cast.m_quoteFlag);
        return true;
    });
}

// A generic cast takes no format.
bool ReadGenericCast(CArchive& ar, COpCastGeneric& cast)
{
    return ReadListCastItems(ar, cast, [&](const std::string& word) {
        if (word == "value") {
            if (!Operand(ar, cast.m_value))
                return false;
            cast.m_defaultValue = cast.m_value;
        }
        return true;
    });
}

bool IsGenericWord(const std::string& word)
{
    return StartsWith(word, "generic");
}

// The type words a button's cast is named by.
bool IsCastWord(const std::string& word)
{
    return word == "float" || word == "xyz" || word == "rgb" || word == "rgba" || word == "string" ||
           IsGenericWord(word);
}

// The items of an input's fresh cast, by the rules of its class.
bool ReadCast(CArchive& ar, COpCast& cast)
{
    if (COpCastFloat* c = cast.AsFloat())
        return ReadFloatCast(ar, *c);
    if (COpCastXyz* c = cast.AsXyz())
        return ReadXyzCast(ar, *c);
    if (COpCastRgb* c = cast.AsRgb())
        return ReadRgbCast(ar, *c);
    if (COpCastRgba* c = cast.AsRgba())
        return ReadRgbaCast(ar, *c);
    if (COpCastString* c = cast.AsString())
        return ReadStringCast(ar, *c);
    return ReadGenericCast(ar, *cast.AsGeneric());
}

// Words of the preprocessing command line must reach the programs whole:
// the command is split at blanks and double quotes group words.
bool BreaksCommandWord(const std::string& path)
{
    return path.find_first_of(" \t\r\n\"") != std::string::npos;
}

// The defs block after its keyword: words up to "}" or the end of the file.
bool ReadDefs(CArchive& ar, COpBox& box)
{
    std::string word;
    while (NextToken(ar, word) && word != "}") {
        if (word == "castlock.add") {
            std::string first, second;
            if (!Operand(ar, first) || !Operand(ar, second))
                return false;
            box.m_castLock.emplace(first, second);
        } else if (word == "castlock.clear") {
            box.m_castLock.clear();
        } else if (word == "maxinstances") {
            std::string n;
            if (!Operand(ar, n))
                return false;
            box.m_maxInstances = AtoiC(n);
        }
    }
    return true;
}

// The preprocessing run: the library's stream wrapper runs the preprocessor
// on the definition; its output is opened in ar. FALSE (with the alert
// pending) when the run or the reading fails.
bool RunPreprocessor(const std::string& defPath, const std::string& tmpPath, const std::string& errPath,
                     const std::string& dorn, const std::string& wrapper, CArchive& ar)
{
    // The preprocessor reads the definition: a FIFO would hold it, and the
    // program waiting for it, forever; a device would never end.
    const int fd = OpenRegularFile(defPath);
    if (fd < 0) {
        theApp.Alert("unable to open %s for reading", defPath.c_str());
        return false;
    }
    ::close(fd);

    const std::string cmd = "perl " + wrapper + " - " + tmpPath + " " + errPath + " " + dorn + " " + defPath;

    // Nothing stale from an earlier load may be read.
    ::unlink(tmpPath.c_str());
    ::unlink(errPath.c_str());

    ProcessInfo info;
    if (!theApp.RunCommand(cmd, true, SW_HIDE, &info))
        return false;

    std::string errText;
    if (CBrApp::ReadTextFile(errPath, errText))
        theApp.LogText(errText);

    int code = info.WaitExitCode();
    if (code != 0) {
        theApp.Alert("\"%s\" returned %d", cmd.c_str(), code);
        return false;
    }

    if (!ar.OpenRead(tmpPath)) {
        theApp.Alert("unable to open %s for reading", tmpPath.c_str());
        return false;
    }
    return true;
}

} // namespace

std::function<bool(const std::string&, std::string&)> COpBox::s_preprocessHook;

int COpBox::ReadHelp(CArchive& ar, std::string& text)
{
    if (!Expect(ar, "{"))
        return 0;
    // A block that the end of the file cuts off before its "}" line is an
    // error of its own, so the user learns why the box is missing.
    if (!CBrApp::ReadTextBlock(ar, text)) {
        Unexpected(ar);
        return 0;
    }
    return 1;
}

int COpBox::ReadInputDef(CArchive& ar, int vinput)
{
    COpButton* button = new COpButton(this);
    m_inputs.push_back(button);
    button->m_kind = vinput ? COpButton::kindVinput : COpButton::kindInput;

    if (!Operand(ar, button->m_name) || !Expect(ar, "{"))
        return 0;

    std::string word;
    while (NextToken(ar, word) && word != "}") {
        if (word == "help") {
            if (!ReadHelp(ar, button->m_help))
                return 0;
        } else if (word == "tazs.argname") {
            if (!Operand(ar, button->m_argName))
                return 0;
        } else if (word == "tazs.argflag" || word == "tazs.disableargflag" || word == "tazs.disableconnectflag") {
            std::string n;
            if (!Operand(ar, n))
                return 0;
            int value = AtoiC(n);
            if (word == "tazs.argflag")
                button->m_argFlag = value;
            else if (word == "tazs.disableargflag")
                button->m_disableArgFlag = value;
            else
                button->m_disableConnectFlag = value;
        } else if (word == "macro.fixedtext") {
            // The rest of the keyword's line, taken whole (not split into
            // tokens) and trimmed.
            std::string rest;
            if (!ar.ReadString(rest)) {
                Unexpected(ar);
                return 0;
            }
            button->m_fixedText = Trim(rest);
        } else if (vinput && word == "vargseparator") {
            if (!Operand(ar, button->m_vargSeparator))
                return 0;
        } else if (vinput && word == "vinstances") {
            std::string n;
            if (!Operand(ar, n))
                return 0;
            button->m_vinstances = AtoiC(n);
            // Each instance is a whole button: a count no box could show
            // would only exhaust memory.
            if (button->m_vinstances > kMaxVinstances) {
                theApp.ParseError(ar, "vinstances %d is more than %d", button->m_vinstances, kMaxVinstances);
                return 0;
            }
        } else if (IsCastWord(word)) {
            COpCast* cast = COpCast::Create(word);
            button->m_casts.push_back(cast);
            if (!ReadCast(ar, *cast))
                return 0;
        } else {
            Unexpected(ar);
            return 0;
        }
    }

    if (button->m_casts.empty()) {
        theApp.ParseError(ar, "%s", kNoType);
        return 0;
    }
    if (vinput) {
        // Further instances follow the first one (the last input so far)
        // as copies of it.
        for (int i = 2; i <= button->m_vinstances; ++i) {
            COpButton* copy = new COpButton(*button);
            copy->m_box = this;
            copy->m_instance = i;
            m_inputs.push_back(copy);
        }
    }
    return 1;
}

int COpBox::ReadOutputDef(CArchive& ar)
{
    std::string name, fixedValue, tieback;
    if (!Operand(ar, name))
        return 0;
    if (StartsWith(name, "fixedvalue=")) {
        fixedValue = name.substr(11);
        if (!Operand(ar, name))
            return 0;
    } else if (StartsWith(name, "tieback=")) {
        tieback = name.substr(8);
        bool known = false;
        for (const COpButton* in : m_inputs) {
            if (in->GetDisplayName() == tieback) {
                known = true;
                break;
            }
        }
        if (!known) {
            theApp.ParseError(ar, "tieback names unknown button %s", tieback.c_str());
            return 0;
        }
        if (!Operand(ar, name))
            return 0;
    }

    COpButton* button = new COpButton(this);
    m_outputs.push_back(button);
    button->m_kind = COpButton::kindOutput;
    button->m_name = name;
    button->m_fixedValue = fixedValue;
    button->m_tieback = tieback;

    if (!Expect(ar, "{"))
        return 0;
    std::string word;
    while (NextToken(ar, word) && word != "}") {
        if (word == "help") {
            if (!ReadHelp(ar, button->m_help))
                return 0;
        } else if (IsCastWord(word) && word != "string") {
            if (!Expect(ar, "out"))
                return 0;
            button->m_casts.push_back(COpCast::Create(word));
        }
        // Any other word, "string" and its "out" among them, is passed
        // over: an output has no string cast.
    }
    if (button->m_casts.empty()) {
        theApp.ParseError(ar, "%s", kNoType);
        return 0;
    }
    return 1;
}

int COpBox::LoadDefinition(const std::string& opName)
{
    COpMenuEntry* entry = theOpMenu.FindByName(opName);
    if (!entry) {
        theApp.Alert("%s: unknown operator name", opName.c_str());
        return 0;
    }

    // The preprocessed definition and its errors pass through the work
    // directory.
    if (!theApp.CheckWorkDir())
        return 0;
    const std::string defPath = ToSlashes(entry->GetPath());
    const std::string tmpPath = CBrApp::m_workDir + "/boxdef.tmp";
    const std::string errPath = CBrApp::m_workDir + "/errors.txt";
    const std::string dorn = CBrApp::ResolvePath("bin/dorn", CBrApp::m_libPath);
    const std::string wrapper = CBrApp::ResolvePath("bin/tether.pl", CBrApp::m_libPath);

    // The command line is split into words without a shell; a path that
    // would be cut in two (or lose its quotes) cannot be handed over.
    for (const std::string* path : {&defPath, &wrapper, &tmpPath, &errPath, &dorn}) {
        if (BreaksCommandWord(*path)) {
            theApp.Alert("cannot preprocess the definition of %s: the path %s holds a blank or a double quote",
                         opName.c_str(), path->c_str());
            return 0;
        }
    }
    CArchive ar;
    if (s_preprocessHook) {
        std::string text;
        if (!s_preprocessHook(defPath, text)) {
            theApp.Alert("cannot preprocess the definition of %s", opName.c_str());
            return 0;
        }
        ar.OpenText(text, tmpPath);
    } else if (!RunPreprocessor(defPath, tmpPath, errPath, dorn, wrapper, ar)) {
        return 0;
    }

    // The operator name is the file name without its order prefix ("0100."),
    // in the file's own letter case. A name too short to have one keeps the
    // name the catalogue gave it.
    const std::string fileName = CBrApp::GetPathFileName(defPath);
    m_name = fileName.size() > 5 ? fileName.substr(5) : entry->GetName();
    if (m_name.empty())
        m_name = fileName;

    return ReadDefinition(ar);
}

int COpBox::ReadDefinition(CArchive& ar)
{
    std::string word;
    while (NextToken(ar, word)) {
        if (word == "iconimg") {
            if (!Operand(ar, m_iconImg))
                return 0;
        } else if (word == "size") {
            std::string w, h;
            if (!Operand(ar, w) || !Operand(ar, h))
                return 0;
            m_size.w = AtoiC(w);
            m_size.h = AtoiC(h);
        } else if (word == "color") {
            if (!RealOperands(ar, {&m_color.r, &m_color.g, &m_color.b}))
                return 0;
        } else if (word == "icontext") {
            if (!Operand(ar, m_iconText))
                return 0;
        } else if (word == "boxhelp") {
            if (!ReadHelp(ar, m_boxHelp))
                return 0;
        } else if (word == "input") {
            if (!ReadInputDef(ar, 0))
                return 0;
        } else if (word == "vinput") {
            if (!ReadInputDef(ar, 1))
                return 0;
        } else if (word == "output") {
            if (!ReadOutputDef(ar))
                return 0;
        } else if (word == "defs") {
            if (!ReadDefs(ar, *this))
                return 0;
        } else if (StartsWith(word, "codegen.")) {
            std::string error;
            if (m_codeGen.ParseDirective(ar, word.substr(8), error) != 0) {
                theApp.ParseError(ar, "%s", error.c_str());
                return 0;
            }
        } else {
            Unexpected(ar);
            return 0;
        }
    }
    return 1;
}
