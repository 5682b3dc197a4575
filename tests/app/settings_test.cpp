// The settings file reader: keywords and their tables, the three files and
// their order, errors with file and line, and the typed lookups.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/brapp.h"
#include "tests/support/testutil.h"

namespace {

using StrVec = std::vector<std::string>;
using TypePair = std::pair<std::string, std::string>;

using brtest::ToCrLf;

// Returns the stored value of key, or the marker "<absent>" when GetSettingRaw finds nothing.
// TypedLookups shows that a failed lookup leaves the output string as it was, so the marker tells
// a missing key apart from one stored with an empty value.
std::string Setting(const std::string& key)
{
    std::string v = "<absent>";
    theApp.GetSettingRaw(key, v);
    return v;
}

// Looks in m_settings itself, for checks that a key was never stored at all, such as lines
// swallowed by a block or by an error.
bool HasSetting(const std::string& key)
{
    return theApp.m_settings.count(key) != 0;
}

// Every test runs with HOME and the current directory pointed at folders of
// its own, and an install directory holding the library "dudi".
class SettingsTest : public ::testing::Test {
protected:
    // Saves the working directory so TearDown can return to it, writes a placeholder under "dudi"
    // (the library that Reset names to ResetApp), then moves into Cwd and resets the tables. A
    // failing ASSERT here ends the test before the chdir.
    void SetUp() override
    {
        // getcwd returns null when the path does not fit in the buffer, and the ASSERT below
        // catches that.
        char buf[4096];
        ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
        m_oldCwd = buf;
        Install.Write("dudi/.keep", "");
        // From here on, the current-folder settings file that LoadSettings reads is the one inside
        // Cwd.
        ASSERT_EQ(::chdir(Cwd.Path().c_str()), 0);
        Reset();
    }

    // Several tests install hooks that capture their own locals by reference, so the hook is
    // dropped before anything else can call it after the test's locals are gone.
    void TearDown() override
    {
        theApp.m_readFormHook = nullptr;
        EXPECT_EQ(::chdir(m_oldCwd.c_str()), 0);
        brtest::ResetApp();
    }

    // Tables back to their state before the settings files are read.
    void Reset()
    {
        // ResetDataTypes then refills the built-in types, and ClearAlert empties the alert, so
        // every case starts with GetAlertText returning "".
        brtest::ResetApp(Install.Path(), "dudi");
        theApp.ResetDataTypes();
        theApp.ClearAlert();
    }

    // The library folder that LoadSettings reads first.
    std::string LibDir() const { return Install.File("dudi"); }
    // The library, home and current-folder brnd.def files are the three that LoadSettings reads;
    // each helper returns the path it wrote.
    std::string WriteLib(const std::string& text) { return Install.Write("dudi/brnd.def", text); }
    std::string WriteHome(const std::string& text) { return Home.Write("brnd.def", text); }
    std::string WriteCwd(const std::string& text) { return Cwd.Write("brnd.def", text); }

    // Reads one file holding the text; returns its path.
    std::string Parse(const std::string& text, const std::string& name = "one.def")
    {
        // Files is none of the three folders, so only ParseSettingsFile ever reads what is written
        // there.
        std::string path = Files.Write(name, text);
        theApp.ParseSettingsFile(path);
        return path;
    }

    // Install holds the library, Home is HOME, Cwd is the working directory, and Files holds the
    // files that Parse reads one at a time.
    brtest::TempDir Install, Home, Cwd, Files;

private:
    // HOME for the test's life; the caller's value comes back afterwards.
    brtest::EnvScope m_home{{"HOME", Home.Path()}};
    // The directory before SetUp, which TearDown goes back to.
    std::string m_oldCwd;
};

// ---------------------------------------------------------------------------
// Keywords and their effect, each file read with LF and with CR LF line ends.

struct KeywordCase {
    // Shown by SCOPED_TRACE together with the line ending, so a failure names its case.
    const char* name;
    std::string text;
    std::function<void()> before; // may be empty
    // Runs after Parse. A before function runs after Reset and before Parse, to plant state the
    // file should change, such as an old toolbutton list.
    std::function<void()> check;
};

// Each case is read twice, once as written and once in its CR LF form, with a Reset before each
// read. Besides its own check, every case must leave no alert, so a keyword that wrongly raises an
// error fails here.
TEST_F(SettingsTest, EachKeywordFillsItsTable)
{
    // In the toolbutton case the list starts as {"Old"} and the first line clears it, even though
    // "x=Bad" adds nothing. "2 =Bad" and "4=" add nothing either. "5= Wood rest" adds only Wood,
    // the first word after the =, and "-1=Neg" adds Neg, so the number's sign is not checked.
    const std::vector<KeywordCase> cases = {
        {"plain key, value trimmed, inner blanks kept", "desk.font   Courier New  \t\n", nullptr,
         [] { EXPECT_EQ(Setting("desk.font"), "Courier New"); }},
        {"plain key alone on its line has an empty value", "editorcmd\nnext 1\n", nullptr,
         [] {
             // A key with nothing after it is stored with the empty value, which Setting tells
             // apart from "<absent>".
             EXPECT_EQ(Setting("editorcmd"), "");
             EXPECT_EQ(Setting("next"), "1");
         }},
        {"plain key at the end of the file", "a 1\nlast", nullptr, [] { EXPECT_EQ(Setting("last"), ""); }},
        {"value keeps a # of its line", "a 1 # two\n", nullptr, [] { EXPECT_EQ(Setting("a"), "1 # two"); }},
        {"comment right after a key takes the next line as value", "k#note\nv w\nz 1\n", nullptr,
         [] {
             // In "k#note" the # right after the key begins a comment, so k has no value on its
             // own line and takes the whole next line "v w" as its value. No key "v" is made.
             EXPECT_EQ(Setting("k"), "v w");
             EXPECT_FALSE(HasSetting("v"));
             EXPECT_EQ(Setting("z"), "1");
         }},
        {"comments, blank lines and indentation between entries", "# head\n\n   \t a 1\n  # c\n\tb 2\n", nullptr,
         [] {
             EXPECT_EQ(Setting("a"), "1");
             EXPECT_EQ(Setting("b"), "2");
             // Comment lines, blank lines and indentation add nothing, so exactly the two entries
             // are stored.
             EXPECT_EQ(theApp.m_settings.size(), 2u);
         }},
        {"quoted keyword", "\"my key\" some value\n", nullptr, [] { EXPECT_EQ(Setting("my key"), "some value"); }},
        {"empty quoted keyword is ignored", "\"\" k v\n", nullptr,
         [] {
             // The empty quoted keyword is dropped and the rest of its line, "k v", is read as an
             // entry. A size of 1 shows that nothing is stored under "".
             EXPECT_EQ(Setting("k"), "v");
             EXPECT_EQ(theApp.m_settings.size(), 1u);
         }},
        {"later value replaces earlier", "a 1\na 2\n", nullptr, [] { EXPECT_EQ(Setting("a"), "2"); }},
        {"keywords match case-sensitively", "Menudir.add x\n", nullptr,
         [] {
             // Only the lower-case "menudir.add" is a keyword, so this line becomes an ordinary
             // setting and m_menuDirs stays empty.
             EXPECT_EQ(Setting("Menudir.add"), "x");
             EXPECT_EQ(theApp.m_menuDirs, StrVec{});
         }},
        {"wordtranslate.add", "wordtranslate.add rgb Color extra\nwordtranslate.add one\n", nullptr,
         [] {
             // "rgb Color extra" maps rgb to Color and ignores the third word. "one" has no
             // translation and maps to "". An unknown word translates to itself. TranslateTypeName
             // uses the same table, but a "generic:" prefix gives back the bare name untranslated,
             // so "generic:" alone gives "".
             EXPECT_EQ(theApp.TranslateWord("rgb"), "Color");
             EXPECT_EQ(theApp.TranslateWord("one"), "");
             EXPECT_EQ(theApp.TranslateWord("xyz"), "xyz");
             EXPECT_EQ(theApp.TranslateTypeName("rgb"), "Color");
             EXPECT_EQ(theApp.TranslateTypeName("generic:rgb"), "rgb");
             EXPECT_EQ(theApp.TranslateTypeName("generic:"), "");
         }},
        {"wordtranslate.clear; the rest of its line is read as entries",
         "wordtranslate.add a b\nwordtranslate.clear k 5\n", nullptr,
         [] {
             // The clear empties the table, and the "k 5" after it on the same line still becomes
             // a setting.
             EXPECT_TRUE(theApp.m_wordTranslations.empty());
             EXPECT_EQ(Setting("k"), "5");
         }},
        {"menudir.add, trimmed, an empty one included", "menudir.add   extra/ops  \nmenudir.add\nmenudir.add a b\n",
         nullptr, [] { EXPECT_EQ(theApp.m_menuDirs, (StrVec{"extra/ops", "", "a b"})); }},
        {"toolbuttons in file order", "toolbutton 3=Noise\ntoolbutton 1=Marble\n", nullptr,
         [] { EXPECT_EQ(theApp.m_toolButtons, (StrVec{"Noise", "Marble"})); }},
        {"first toolbutton empties the list even without a name",
         "toolbutton x=Bad\ntoolbutton 2 =Bad\ntoolbutton 4=\ntoolbutton 5= Wood rest\ntoolbutton -1=Neg\n",
         [] { theApp.m_toolButtons = {"Old"}; },
         [] { EXPECT_EQ(theApp.m_toolButtons, (StrVec{"Wood", "Neg"})); }},
        {"codeformat. lines are dropped", "codeformat.indent 4 spaces\nk v\n", nullptr,
         [] {
             // codeformat. lines are neither stored nor reported as errors.
             EXPECT_FALSE(HasSetting("codeformat.indent"));
             EXPECT_EQ(Setting("k"), "v");
         }},
        {"ext.shaderiface", "ext.shaderiface surface .sfi extra\next.shaderiface light .lfi\n", nullptr,
         [] {
             // The map is keyed by the second word and holds the third; a fourth word such as
             // "extra" is ignored.
             EXPECT_EQ(theApp.m_shaderIfaceExts,
                       (std::map<std::string, std::string>{{"light", ".lfi"}, {"surface", ".sfi"}}));
         }},
        {"taz block ends only at } in column one",
         "taz {\n a 1\n  }\n\t}\n b 2\n} trailing\nc 3\n", nullptr,
         [] {
             // Indented "}" lines do not close a taz block. Only a "}" in column one does, and the
             // rest of that line ("trailing") is dropped with it. Reading resumes at "c 3".
             EXPECT_FALSE(HasSetting("a"));
             EXPECT_FALSE(HasSetting("b"));
             EXPECT_FALSE(HasSetting("}"));
             EXPECT_EQ(Setting("c"), "3");
             EXPECT_EQ(theApp.m_settings.size(), 1u);
         }},
        {"taz block alone on its line", "taz\n{\n x 1\n}x\nd 4\n", nullptr,
         [] {
             // A "{" on the line after "taz" opens the same block, and "}x" in column one closes
             // it despite the text after the brace.
             EXPECT_FALSE(HasSetting("x"));
             EXPECT_EQ(Setting("d"), "4");
         }},
        {"taz block to the end of the file", "a 1\ntaz {\nb 2\n", nullptr,
         [] {
             // An unclosed taz block swallows the rest of the file without raising an alert.
             EXPECT_EQ(Setting("a"), "1");
             EXPECT_FALSE(HasSetting("b"));
         }},
        {"exportoptions block, reading goes on after it",
         "exportoptions\n{\n    brnddir 1 /x/docs\n}\nafter 1\n", nullptr,
         [] {
             // "brnddir 1 /x/docs" switches the document export on and stores the path with a
             // trailing slash added.
             EXPECT_EQ(theApp.m_exportOptions.m_documentOn, 1);
             EXPECT_EQ(theApp.m_exportOptions.m_documentPath, "/x/docs/");
             EXPECT_EQ(Setting("after"), "1");
         }},
        {"codegen. directives fill the master, reading goes on after them",
         "codegen.linecomment \"//\"\ncodegen.main-body append\n  x = 1;\n<<EOT>>\nk v\n", nullptr,
         [] {
             // The quotes around linecomment's value are removed. "main-body append" takes the
             // lines up to "<<EOT>>" as the block's lines, and size 1 shows that none of the
             // codegen text became a setting.
             EXPECT_EQ(theApp.m_codeGen.m_lineComment, "//");
             // GetBlock gives null for a block it does not hold, hence the ASSERT before
             // dereferencing.
             const CCodeGen::Block* body = theApp.m_codeGen.GetBlock("main-body");
             ASSERT_NE(body, nullptr);
             ASSERT_EQ(body->size(), 1u);
             EXPECT_EQ(body->front().text, "  x = 1;");
             EXPECT_EQ(Setting("k"), "v");
             EXPECT_EQ(theApp.m_settings.size(), 1u);
         }},
        {"roe block is passed over whole",
         "roe {\n"
         "  winwidth 300\n"
         "  frame {\n"
         "    {\n"
         "      vertical 2\n"
         "    }\n"
         "    label {\n"
         "      label \"a # b\"\n"
         "    }\n"
         "    xfield x\n"
         "      envname X\n"
         "      help {\n"
         "        some text }\n"
         "        } still help\n"
         "      }\n"
         "      optioncontents {\n"
         "        1 # not a comment\n"
         "        }x\n"
         "      }\n"
         "    }\n"
         "  }\n"
         "  label\n"
         "  {\n"
         "    label top\n"
         "  }\n"
         "}\n"
         "after 1\n",
         nullptr,
         [] {
             // The help and optioncontents texts hold "}" and "#" that neither end the roe block
             // early nor leak entries, so only "after 1" is stored.
             EXPECT_EQ(Setting("after"), "1");
             EXPECT_EQ(theApp.m_settings.size(), 1u);
         }},
        {"roe with its brace on the next line", "roe\n{\n  winheight 20\n}\nafter 2\n", nullptr,
         [] {
             EXPECT_EQ(Setting("after"), "2");
             EXPECT_EQ(theApp.m_settings.size(), 1u);
         }},
        {"roe without a brace stops after the token it read", "roe\nwinwidth 5\nafter 3\n", nullptr,
         [] {
             // Without a brace, the form reader takes the token after "roe" and raises its alert.
             // "winwidth" is never stored, but "after 3" is.
             EXPECT_EQ(Setting("after"), "3");
             EXPECT_FALSE(HasSetting("winwidth"));
             // The form reader reports the missing brace; reading goes on.
             EXPECT_NE(theApp.GetAlertText().find("expected opening brace"), std::string::npos);
             // Cleared because the loop expects an empty alert after every case.
             theApp.ClearAlert();
         }},
        {"roe block to the end of the file", "roe {\n label {\n label x\n", nullptr,
         [] { EXPECT_TRUE(theApp.m_settings.empty()); }},
    };

    // Each case runs once for each line ending, after its own Reset.
    for (const char* ending : {"LF", "CR LF"}) {
        for (const KeywordCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " (" + ending + ")");
            Reset();
            if (c.before)
                c.before();
            // ToCrLf gives the CR LF form of the same text, so both reads must give the same
            // tables.
            Parse(std::string(ending) == "LF" ? c.text : ToCrLf(c.text));
            c.check();
            // Every keyword case must parse without raising any alert.
            EXPECT_EQ(theApp.GetAlertText(), "");
        }
    }
}

// One file holding every kind of entry gives the same tables with either
// line end.
TEST_F(SettingsTest, LfAndCrLfFilesReadAlike)
{
    // Holds one entry of every kind, including a datatype clause, an empty taz block, a codeformat
    // line and a quoted keyword alone on its line.
    const std::string text =
        "# settings\n"
        "editorcmd\n"
        "desk.font Arial\n"
        "toolbutton 1=Noise\n"
        "menudir.add extra\n"
        "menudir.add\n"
        "wordtranslate.add rgb Color\n"
        "ext.shaderiface surface .sfi\n"
        "datatype.add\n"
        "{\n"
        "  name vec\n"
        "  declarehead \"vector \"\n"
        "}\n"
        "taz {\n"
        "}\n"
        "codeformat.x\n"
        "\"quoted\"\n"
        "last\n";
    // Copies of the six tables, taken before Reset clears them for the second read.
    struct Tables {
        std::map<std::string, std::string> settings, words, ifaces;
        StrVec tools, menus;
        std::map<std::string, TypePair> types;
    };
    // Takes copies of the six tables as they stand now.
    auto snapshot = [] {
        return Tables{theApp.m_settings,    theApp.m_wordTranslations, theApp.m_shaderIfaceExts,
                      theApp.m_toolButtons, theApp.m_menuDirs,         theApp.m_dataTypes};
    };
    Parse(text, "lf.def");
    Tables lf = snapshot();
    // Empties the tables again, so the CR LF read starts from the same state as the LF read.
    Reset();
    Parse(ToCrLf(text), "crlf.def");
    Tables crlf = snapshot();

    EXPECT_EQ(lf.settings, crlf.settings);
    EXPECT_EQ(lf.words, crlf.words);
    EXPECT_EQ(lf.ifaces, crlf.ifaces);
    EXPECT_EQ(lf.tools, crlf.tools);
    EXPECT_EQ(lf.menus, crlf.menus);
    EXPECT_EQ(lf.types, crlf.types);
    // codeformat.x is dropped, the taz block stores nothing, and "\"quoted\"" and "last" are keys
    // with empty values.
    EXPECT_EQ(lf.settings,
              (std::map<std::string, std::string>{
                  {"desk.font", "Arial"}, {"editorcmd", ""}, {"last", ""}, {"quoted", ""}}));
    // The bare "menudir.add" adds an empty entry after "extra".
    EXPECT_EQ(lf.menus, (StrVec{"extra", ""}));
    // Quotes are removed from declarehead while the blank inside them is kept; the tail is empty
    // because none was given.
    EXPECT_EQ(lf.types.at("vec"), TypePair("vector ", ""));
}

// ---------------------------------------------------------------------------
// The "datatype.add" clause.

struct DataTypeCase {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, TypePair>> expect; // looked up by name
    // Names that must not be in m_dataTypes at all.
    std::vector<std::string> absent;
};

// Each case is read after a Reset and must raise no alert. Names in expect are checked through
// LookupDataType, names in absent through the table itself, and "k v" is checked only when the
// text holds it.
TEST_F(SettingsTest, DataTypeClauses)
{
    const TypePair none{"", ""};
    // "generic:vec" looks up the same pair as "vec". Without quotes a value is trimmed but keeps
    // its inner blanks. A # is cut even inside quotes, so "a#b" keeps only its opening quote and
    // the a. A one-word line is skipped. A clause with no name is stored under "". A name of rgb
    // replaces the built-in while xyz stays. datatype.clearall drops added types and restores the
    // built-ins.
    const std::vector<DataTypeCase> cases = {
        {"brace on the keyword line, comments, quoted head and tail",
         "datatype.add {\n name vec # the name\n declarehead \"vector \"\n declaretail \" ;\"\n}\n",
         {{"vec", {"vector ", " ;"}}, {"generic:vec", {"vector ", " ;"}}},
         {}},
        {"brace on a line of its own", "datatype.add\n{\nname v2\ndeclarehead h\n}\n", {{"v2", {"h", ""}}}, {}},
        {"inner blanks of a value kept", "datatype.add {\nname m\ndeclarehead  uniform   matrix \n}\n",
         {{"m", {"uniform   matrix", ""}}},
         {}},
        {"indented } does not end the clause", "datatype.add {\nname a\n  }\ndeclarehead h\n}\nk v\n",
         {{"a", {"h", ""}}},
         {}},
        {"# is cut even inside quotes", "datatype.add {\nname q\ndeclarehead \"a#b\"\n}\n", {{"q", {"\"a", ""}}},
         {}},
        {"one-word lines are ignored", "datatype.add {\nname\nname w\ndeclaretail\n}\n", {{"w", none}}, {}},
        {"a later line replaces an earlier one", "datatype.add {\nname x1\nname x2\ndeclarehead a\ndeclarehead b\n}\n",
         {{"x2", {"b", ""}}},
         {"x1"}},
        {"without a name the type is the empty name", "datatype.add {\ndeclarehead h\n}\n", {{"", {"h", ""}}}, {}},
        {"clause runs to the end of the file", "datatype.add {\nname e\ndeclarehead h", {{"e", {"h", ""}}}, {}},
        {"name rgb replaces the built-in", "datatype.add {\nname rgb\ndeclarehead vec3 \n}\n",
         {{"rgb", {"vec3", ""}}, {"xyz", {"point ", ";"}}},
         {}},
        {"datatype.clearall brings the built-ins back",
         "datatype.add {\nname rgb\ndeclarehead v\n}\ndatatype.add {\nname extra\n}\ndatatype.clearall\n",
         {{"rgb", {"color ", ";"}}},
         {"extra"}},
        {"the clause's next line after } is an entry again", "datatype.add {\nname z\n}\nk v\n", {{"z", none}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Parse(c.text);
        EXPECT_EQ(theApp.GetAlertText(), "");
        for (const auto& [name, pair] : c.expect) {
            // An unknown name also gives the empty pair, so an expected none (w, z) does not by
            // itself prove the type was stored.
            EXPECT_EQ(theApp.LookupDataType(name), pair) << name;
        }
        for (const auto& name : c.absent)
            EXPECT_EQ(theApp.m_dataTypes.count(name), 0u) << name;
        // Checks that reading goes on as ordinary entries after the clause's closing brace.
        if (c.text.find("k v") != std::string::npos)
            EXPECT_EQ(Setting("k"), "v");
    }
}

TEST_F(SettingsTest, BuiltInDataTypes)
{
    // The table is emptied and given an entry no built-in has, so the comparison below proves
    // ResetDataTypes replaces the whole table and does not merge into it.
    theApp.m_dataTypes.clear();
    theApp.m_dataTypes["junk"] = {"j", "j"};
    theApp.ResetDataTypes();
    EXPECT_EQ(theApp.m_dataTypes, (std::map<std::string, TypePair>{{"rgb", {"color ", ";"}},
                                                                   {"xyz", {"point ", ";"}},
                                                                   {"float", {"float ", ";"}},
                                                                   {"string", {"string ", ";"}}}));
    // The "generic:" prefix is stripped before the lookup.
    EXPECT_EQ(theApp.LookupDataType("generic:xyz"), TypePair("point ", ";"));
    // Lookups are case-sensitive: "Float" is not "float" and gives the empty pair.
    EXPECT_EQ(theApp.LookupDataType("Float"), TypePair("", ""));
    // An unknown name after the prefix still gives the empty pair.
    EXPECT_EQ(theApp.LookupDataType("generic:rgba"), TypePair("", ""));
}

// ---------------------------------------------------------------------------
// Errors: the text ParseError makes, the file named, and what is read after.

struct ErrorCase {
    const char* name;
    std::string text;
    int line;
    std::string message;
    // May be null, in which case only the alert is checked.
    std::function<void()> check;
};

// The alert must be exactly the path, " near line ", the number, ": " and the message.
// GetAlertFile must name the same path.
TEST_F(SettingsTest, ErrorsNameFileAndLine)
{
    // A message holding % sequences comes out unchanged in the alert.
    const std::vector<ErrorCase> cases = {
        {"shaderiface with one word stops the file", "a 1\next.shaderiface osl\nb 2\n", 3,
         "invalid shaderiface extension spec: osl",
         [] {
             // The error ends the file: "a" is kept, "b" is never read, and the faulty spec is not
             // stored.
             EXPECT_EQ(Setting("a"), "1");
             EXPECT_FALSE(HasSetting("b"));
             EXPECT_TRUE(theApp.m_shaderIfaceExts.empty());
         }},
        {"shaderiface alone on its line", "ext.shaderiface\nb 2\n", 2, "invalid shaderiface extension spec: ",
         [] { EXPECT_TRUE(theApp.m_settings.empty()); }},
        {"shaderiface at the end of a file without line end", "a 1\next.shaderiface  x ", 2,
         "invalid shaderiface extension spec:  x ", [] { EXPECT_EQ(Setting("a"), "1"); }},
        {"a % in the message is shown as written", "ext.shaderiface %s%n%d\n", 2,
         "invalid shaderiface extension spec: %s%n%d", nullptr},
        {"invalid datatype clause keyword; the lines after it are entries",
         "datatype.add {\n name vec\n bogus x\n declarehead \"vector \"\n}\nk v\n", 4,
         "invalid keyword in datatype.add clause: bogus",
         [] {
             // The bad keyword ends the clause, leaving vec stored with an empty pair. The
             // remaining clause lines are read as entries: declarehead keeps its quotes, and "}"
             // becomes a key with an empty value.
             EXPECT_EQ(theApp.LookupDataType("vec"), TypePair("", ""));
             EXPECT_EQ(theApp.m_dataTypes.count("vec"), 1u);
             EXPECT_EQ(Setting("declarehead"), "\"vector \"");
             EXPECT_EQ(Setting("}"), "");
             EXPECT_EQ(Setting("k"), "v");
         }},
        {"failing codegen. directive stops the file", "a 1\ncodegen.main-body bogus\nb 2\n", 3,
         "ERROR: unknown codegen type 'main-body'",
         [] {
             // The codegen message is passed on as written, with the path and line in front, and
             // the rest of the file is not read.
             EXPECT_EQ(Setting("a"), "1");
             EXPECT_FALSE(HasSetting("b"));
         }},
        {"unknown export option; the lines after it are entries",
         "exportoptions {\n brnddir 1 /d\n bogus 1\n after 2\n}\nk v\n", 3, "unknown export option: bogus",
         [] {
             // Options read before the unknown one stay in effect, and the lines after it become
             // settings.
             EXPECT_EQ(theApp.m_exportOptions.m_documentPath, "/d/");
             EXPECT_EQ(Setting("after"), "2");
             EXPECT_EQ(Setting("}"), "");
             EXPECT_EQ(Setting("k"), "v");
         }},
        {"invalid clause keyword on the keyword's line", "datatype.add Name x\nk v\n", 2,
         "invalid keyword in datatype.add clause: Name",
         [] {
             // Clause keywords are case-sensitive, so "Name" fails, yet a type is still stored
             // under the empty name.
             EXPECT_EQ(theApp.m_dataTypes.count(""), 1u);
             EXPECT_EQ(Setting("k"), "v");
         }},
    };
    // Every error case is read with both line endings and a fresh Reset each time.
    for (const char* ending : {"LF", "CR LF"}) {
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " (" + ending + ")");
            Reset();
            // The file name differs from the keyword tests' so the expected alert is built from
            // this path.
            std::string path = Parse(std::string(ending) == "LF" ? c.text : ToCrLf(c.text), "bad.def");
            EXPECT_EQ(theApp.GetAlertText(), path + " near line " + std::to_string(c.line) + ": " + c.message);
            EXPECT_EQ(theApp.GetAlertFile(), path);
            if (c.check)
                c.check();
        }
    }
}

// ---------------------------------------------------------------------------
// The three files.

TEST_F(SettingsTest, LaterFilesOverrideEarlierOnes)
{
    // The library sets a, b, t and other entries; home overrides some of them; the current folder
    // adds c and overrides the surface extension.
    WriteLib("a 1\nb 1\ntoolbutton 1=X\nmenudir.add m1\nwordtranslate.add w lib\n"
             "ext.shaderiface surface .lib\ndatatype.add {\nname t\ndeclarehead lib\n}\n");
    WriteHome("b 2\ntoolbutton 3=Noise\ntoolbutton 1=Marble\nmenudir.add m2\nwordtranslate.add w home\n"
              "datatype.add {\nname t\ndeclarehead home\n}\n");
    WriteCwd("c 3\nmenudir.add m3\next.shaderiface surface .cwd\n");
    // Reads the library file, then home's, then the current folder's, each later file overriding
    // the earlier ones.
    theApp.LoadSettings();

    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(Setting("a"), "1");
    EXPECT_EQ(Setting("b"), "2");
    EXPECT_EQ(Setting("c"), "3");
    // Home's first toolbutton line empties the list, so the library's X is gone and home's buttons
    // keep their file order.
    EXPECT_EQ(theApp.GetToolButtons(), (StrVec{"Noise", "Marble"}));
    // Menu directories add up across the files instead of replacing one another.
    EXPECT_EQ(theApp.m_menuDirs, (StrVec{"m1", "m2", "m3"}));
    EXPECT_EQ(theApp.TranslateWord("w"), "home");
    // The current folder is read last, so its ".cwd" replaces the library's ".lib".
    EXPECT_EQ(theApp.m_shaderIfaceExts.at("surface"), ".cwd");
    // Home's clause for t replaces the library's, while the built-in rgb stays.
    EXPECT_EQ(theApp.LookupDataType("t"), TypePair("home", ""));
    EXPECT_EQ(theApp.LookupDataType("rgb"), TypePair("color ", ";"));
}

TEST_F(SettingsTest, MissingFilesAreSkippedSilently)
{
    // With only the home file present, the library and current-folder files are absent and raise
    // no alert.
    WriteHome("h 1\n");
    theApp.LoadSettings();
    EXPECT_EQ(Setting("h"), "1");
    EXPECT_EQ(theApp.GetAlertText(), "");

    Reset();
    ::unsetenv("HOME");
    // HOME is now unset before ResetApp runs again; m_home puts the caller's value back when the
    // test ends.
    brtest::ResetApp(Install.Path(), "dudi");
    WriteLib("l 1\n");
    WriteCwd("c 1\n");
    theApp.LoadSettings();
    EXPECT_EQ(Setting("l"), "1");
    EXPECT_EQ(Setting("c"), "1");
    // With HOME unset, the home file is not read, though it is still on disk.
    EXPECT_FALSE(HasSetting("h"));
    EXPECT_EQ(theApp.GetAlertText(), "");
}

// An error stops its own file only: the following files are still read.
TEST_F(SettingsTest, ErrorStopsOnlyItsFile)
{
    // The library file fails on its second line, so its third line is never read.
    std::string lib = WriteLib("a 1\next.shaderiface bad\nb 1\n");
    WriteHome("c 2\n");
    theApp.LoadSettings();
    EXPECT_EQ(Setting("a"), "1");
    EXPECT_FALSE(HasSetting("b"));
    // Home is still read after the library's error.
    EXPECT_EQ(Setting("c"), "2");
    EXPECT_EQ(theApp.GetAlertText(), lib + " near line 3: invalid shaderiface extension spec: bad");
}

// Settings in the folder the program was started in (a downloaded project,
// a shared folder) and at home are read only when they are the user's own:
// another user's file, or one everyone can write, is skipped with a Log
// WARNING naming it and why, and nothing of it takes effect.
TEST_F(SettingsTest, SettingsOutsideTheLibraryAreReadOnlyWhenTheUsersOwn)
{
    // Only the world-write bit and the owner decide skipping: a group-writable home file owned by
    // the user is still read.
    const struct {
        const char* what;
        bool atHome;
        mode_t mode;
        bool anotherUser; // needs root
        const char* why;  // "" read
    } cases[] = {
        {"current folder, writable by everyone", false, 0666, false, "writable by everyone"},
        {"home, writable by everyone", true, 0602, false, "writable by everyone"},
        {"current folder, another user's", false, 0644, true, "owned by another user"},
        {"home, another user's", true, 0600, true, "owned by another user"},
        {"current folder, the user's own", false, 0644, false, ""},
        {"home, the user's own, group-writable", true, 0664, false, ""},
    };
    // Cases needing another owner are skipped unless running as root, since only root can chown
    // the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.anotherUser && ::geteuid() != 0)
            continue;
        // Files from the previous case are removed below, so each case has only one settings file
        // outside the library.
        Reset();
        ::unlink(Home.File("brnd.def").c_str());
        ::unlink(Cwd.File("brnd.def").c_str());
        // Plants an ordinary setting, a roe block and a post-save script, so the test can show
        // that none of the three takes effect when the file is skipped.
        const std::string text = "planted 1\nroe\n{\n}\nexportoptions\n{\n    postsavescript 1 /x/run.sh\n}\n";
        const std::string path = c.atHome ? WriteHome(text) : WriteCwd(text);
        // chmod sets the mode exactly, unaffected by the umask that applied when the file was
        // written.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        if (c.anotherUser)
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        // Counts the calls to the form hook and consumes tokens up to "}" so the rest of the file
        // still parses.
        int forms = 0;
        theApp.m_readFormHook = [&forms](CArchive& ar) {
            ++forms;
            std::string t;
            while (CBrApp::ReadToken(ar, t) && t != "}") {
            }
            return true;
        };
        // Collects the log so the warning text can be searched for.
        brtest::Capture cap;
        theApp.LoadSettings();
        // The warning names the resolved path, so the expected text uses realpath's result, which
        // is then freed.
        char* real = ::realpath(path.c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        // Log lines end in CR LF.
        const std::string warning = "WARNING: settings file " + std::string(real) + " skipped: " + c.why + "\r\n";
        std::free(real);
        // A non-empty reason means the file must be skipped.
        if (*c.why) {
            EXPECT_NE(cap.log.find(warning), std::string::npos) << cap.log;
            EXPECT_FALSE(HasSetting("planted"));
            EXPECT_EQ(forms, 0);
            EXPECT_EQ(theApp.GetExportOptions()->m_postSaveScript, "");
        } else {
            EXPECT_EQ(cap.log.find("WARNING"), std::string::npos) << cap.log;
            EXPECT_EQ(Setting("planted"), "1");
            EXPECT_EQ(forms, 1);
            EXPECT_EQ(theApp.GetExportOptions()->m_postSaveScript, "/x/run.sh");
        }
        // Skipping a file writes a log warning but raises no alert.
        EXPECT_EQ(theApp.GetAlertText(), "");
    }
}

// A post-save script named by a settings file other than the library's is
// not the user's own choice: an export asks before it runs, as it asks
// about a document's.
TEST_F(SettingsTest, APostSaveScriptFromSettingsOutsideTheLibraryAsks)
{
    // Each field holds the post-save value written to one file, or "" for an empty file; script
    // and asks hold the expected outcome.
    const struct {
        const char* what;
        const char* lib;
        const char* home;
        const char* cwd;
        const char* script;
        bool asks;
    } cases[] = {
        {"the library's", "1 /lib/run.sh", "", "", "/lib/run.sh", false},
        {"home's", "1 /lib/run.sh", "1 /home/run.sh", "", "/home/run.sh", true},
        {"the current folder's", "", "", "1 /cwd/run.sh", "/cwd/run.sh", true},
        {"home switches the library's on", "0 /lib/run.sh", "1", "", "/lib/run.sh", false},
        {"the current folder switches home's off", "", "1 /home/run.sh", "0", "/home/run.sh", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // Wraps the value in an exportoptions block, or gives an empty file for "".
        auto block = [](const char* value) {
            return *value ? "exportoptions\n{\n    postsavescript " + std::string(value) + "\n}\n" : std::string();
        };
        WriteLib(block(c.lib));
        WriteHome(block(c.home));
        WriteCwd(block(c.cwd));
        theApp.LoadSettings();
        // In the case where home switches the library's script on, home's "1" carries no path, so
        // the library's path stays. In the case where the current folder switches it off, home's
        // path stays as well.
        EXPECT_EQ(theApp.GetExportOptions()->m_postSaveScript, c.script);
        // The ask flag follows the file the path came from: a library path does not ask even when
        // home switched it on, and home's path still asks after the current folder's "0".
        EXPECT_EQ(theApp.GetExportOptions()->m_postSaveScriptFromDocument, c.asks);
    }
}

// A file reached twice in one LoadSettings (the current directory is the
// library directory or home, or home leads to the library) is read once.
TEST_F(SettingsTest, SameFileIsReadOnce)
{
    // Reading the file twice would give {"m", "m"}. The toolbutton list would still be A, B,
    // because the first toolbutton line empties it, so the menu list is what proves a single read.
    const std::string text = "menudir.add m\ntoolbutton 1=A\ntoolbutton 2=B\n";
    struct Where {
        const char* name;
        bool fileAtHome; // else in the library directory
        std::function<void()> arrange;
    };
    const std::vector<Where> cases = {
        {"current directory is the library directory", false,
         [&] { ASSERT_EQ(::chdir(LibDir().c_str()), 0); }},
        {"current directory is home", true, [&] { ASSERT_EQ(::chdir(Home.Path().c_str()), 0); }},
        {"home leads to the library directory through a link", false,
         [&] {
             // A link in Files pointing at the library folder becomes HOME. The app is then reset
             // again so that it runs with this HOME, and the built-in types are restored as Reset
             // does.
             std::string link = Files.File("homelink");
             ::unlink(link.c_str());
             ASSERT_EQ(::symlink(LibDir().c_str(), link.c_str()), 0);
             ::setenv("HOME", link.c_str(), 1);
             brtest::ResetApp(Install.Path(), "dudi");
             theApp.ResetDataTypes();
         }},
    };
    // HOME and the working directory are put back first, since the previous case's arrange may
    // have changed them.
    for (const Where& w : cases) {
        SCOPED_TRACE(w.name);
        ::setenv("HOME", Home.Path().c_str(), 1);
        ASSERT_EQ(::chdir(Cwd.Path().c_str()), 0);
        Reset();
        ::unlink(Install.File("dudi/brnd.def").c_str());
        ::unlink(Home.File("brnd.def").c_str());
        if (w.fileAtHome)
            WriteHome(text);
        else
            WriteLib(text);
        // Runs after the file is written, so the chdir or the link sees the final layout.
        w.arrange();
        theApp.LoadSettings();
        // Exactly one "m" shows the file was read once.
        EXPECT_EQ(theApp.m_menuDirs, StrVec{"m"});
        EXPECT_EQ(theApp.GetToolButtons(), (StrVec{"A", "B"}));
    }
}

// ---------------------------------------------------------------------------
// The "roe" block goes to the form reader when one is installed.

TEST_F(SettingsTest, RoeBlockGoesToTheFormReader)
{
    // Reads the first token, which is the "{" on roe's line, then whole lines up to a lone "}".
    // This leaves the reader at "b 2".
    std::string seen;
    int calls = 0;
    theApp.m_readFormHook = [&](CArchive& ar) {
        ++calls;
        std::string token;
        CBrApp::ReadToken(ar, token);
        seen = token;
        std::string line;
        while (ar.ReadString(line) && line != "}") {
        }
        return false; // the result is not looked at
    };
    // "a" comes before the block and "b" after it; the inner "label" lines belong to the form.
    Parse("a 1\nroe {\n label {\n }\n}\nb 2\n");
    // The hook is called once, and the parse carries on although the hook returns false.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "{");
    EXPECT_EQ(Setting("a"), "1");
    EXPECT_EQ(Setting("b"), "2");
    EXPECT_FALSE(HasSetting("label"));
}

// ---------------------------------------------------------------------------
// Typed lookups.

TEST_F(SettingsTest, TypedLookups)
{
    // Raw values for every lookup below, including quoted and escaped words, numbers in several
    // forms, and values out of int range.
    theApp.m_settings = {
        {"path", "\"/my dir/a b\" rest"}, {"word", "first second"},   {"esc", "a\\\"b c"},
        {"escblank", "a\\ b"},           {"empty", ""},              {"hash", "#x"},
        {"three", "0.5 -1e-1 +2"},        {"four", "1 2 3 4"},        {"two", "1 2"},
        {"commas", "0.5,0.5,0.5"},        {"num", "2.5"},             {"text", "abc"},
        {"int", " -7 x"},                 {"intfrac", "4.9"},         {"huge", "99999999999"},
        {"signonly", "- 3"},
    };

    // A missing key returns false and leaves s as it was; a found one gives the whole value,
    // quotes included.
    std::string s = "default";
    EXPECT_FALSE(theApp.GetSettingRaw("nokey", s));
    EXPECT_EQ(s, "default");
    EXPECT_TRUE(theApp.GetSettingRaw("path", s));
    EXPECT_EQ(s, "\"/my dir/a b\" rest");

    struct WordCase {
        const char* key;
        bool found;
        const char* out;
    };
    for (const WordCase& c : std::vector<WordCase>{{"path", true, "/my dir/a b"},
                                                   {"word", true, "first"},
                                                   {"esc", true, "a\"b"},
                                                   {"escblank", true, "a"},
                                                   {"empty", true, ""},
                                                   {"hash", true, ""},
                                                   {"nokey", false, "default"}}) {
        SCOPED_TRACE(c.key);
        std::string out = "default";
        EXPECT_EQ(theApp.GetSetting(c.key, out), c.found);
        EXPECT_EQ(out, c.out);
    }

    struct Float3Case {
        const char* key;
        bool found;
        float a, b, c;
    };
    // Three blank-separated numbers are needed, and a fourth is ignored. With fewer numbers,
    // commas or text, the call returns false and writes nothing, so out stays 9, 9, 9.
    for (const Float3Case& c : std::vector<Float3Case>{{"three", true, 0.5f, -0.1f, 2.0f},
                                                       {"four", true, 1, 2, 3},
                                                       {"two", false, 9, 9, 9},
                                                       {"commas", false, 9, 9, 9},
                                                       {"text", false, 9, 9, 9},
                                                       {"empty", false, 9, 9, 9},
                                                       {"nokey", false, 9, 9, 9}}) {
        SCOPED_TRACE(c.key);
        float out[3] = {9, 9, 9};
        EXPECT_EQ(theApp.GetSettingFloat3(c.key, out), c.found);
        EXPECT_FLOAT_EQ(out[0], c.a);
        EXPECT_FLOAT_EQ(out[1], c.b);
        EXPECT_FLOAT_EQ(out[2], c.c);
    }

    struct NumCase {
        const char* key;
        bool floatFound;
        float f;
        bool intFound;
        int i;
    };
    // Both read the leading number after any blanks. The int form truncates, so 4.9 gives 4, and
    // "- 3" fails. 99999999999 is read as a float but fails as an int, leaving i at 9.
    for (const NumCase& c : std::vector<NumCase>{{"num", true, 2.5f, true, 2},
                                                 {"four", true, 1, true, 1},
                                                 {"int", true, -7, true, -7},
                                                 {"intfrac", true, 4.9f, true, 4},
                                                 {"text", false, 9, false, 9},
                                                 {"empty", false, 9, false, 9},
                                                 {"signonly", false, 9, false, 9},
                                                 {"huge", true, 99999999999.0f, false, 9},
                                                 {"nokey", false, 9, false, 9}}) {
        SCOPED_TRACE(c.key);
        float f = 9;
        int i = 9;
        EXPECT_EQ(theApp.GetSettingFloat(c.key, f), c.floatFound);
        EXPECT_FLOAT_EQ(f, c.f);
        EXPECT_EQ(theApp.GetSettingInt(c.key, i), c.intFound);
        EXPECT_EQ(i, c.i);
    }
}

// Numbers are read the C way whatever the user's locale says.
TEST_F(SettingsTest, NumbersIgnoreTheUserLocale)
{
    // Copied into a string because the next setlocale call may overwrite the text the pointer
    // refers to.
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    // A locale with a decimal comma, where the machine has one.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            break;
    // If none of the three locales exists, the lookups below run in the saved locale instead.
    theApp.m_settings = {{"f", "2.5"}, {"c3", "0.25 0.5 0.75"}};
    float f = 0;
    float c3[3] = {0, 0, 0};
    bool okF = theApp.GetSettingFloat("f", f);
    bool ok3 = theApp.GetSettingFloat3("c3", c3);
    // The locale is put back before any EXPECT, so nothing after the lookups runs under it.
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_TRUE(okF);
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_TRUE(ok3);
    EXPECT_FLOAT_EQ(c3[2], 0.75f);
}

// No value is cut to a line buffer's size.
TEST_F(SettingsTest, LongValuesAreKeptWhole)
{
    // The values run far past 400 characters, through every kind of entry.
    const std::string big(1000, 'v');
    const std::string name(400, 'n');
    Parse("long " + big + " end\n"
          "toolbutton 1=" + name + "\n"
          "wordtranslate.add " + name + " " + big + "\n"
          "ext.shaderiface " + name + " ." + big + "\n"
          "menudir.add " + big + "\n"
          "datatype.add {\nname " + name + "\ndeclarehead \"" + big + " \"\n}\n"
          "after 1\n");
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(Setting("long"), big + " end");
    EXPECT_EQ(theApp.GetToolButtons(), StrVec{name});
    EXPECT_EQ(theApp.TranslateWord(name), big);
    EXPECT_EQ(theApp.m_shaderIfaceExts.at(name), "." + big);
    EXPECT_EQ(theApp.m_menuDirs, StrVec{big});
    // The blank inside the quotes is kept at the end of the head.
    EXPECT_EQ(theApp.LookupDataType(name), TypePair(big + " ", ""));
    EXPECT_EQ(Setting("after"), "1");

    std::string out;
    EXPECT_TRUE(theApp.GetSetting("long", out));
    // GetSetting gives the first word only, the run of v's without " end".
    EXPECT_EQ(out, big);
}

// An error in the current directory's file names that file by its full path.
TEST_F(SettingsTest, ErrorInCurrentDirectoryFileNamesItsFullPath)
{
    WriteCwd("a 1\next.shaderiface bad\n");
    theApp.LoadSettings();
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    // The alert uses the absolute path of the current folder's file.
    const std::string full = std::string(here) + "/brnd.def";
    EXPECT_EQ(theApp.GetAlertText(), full + " near line 3: invalid shaderiface extension spec: bad");
    EXPECT_EQ(theApp.GetAlertFile(), full);
}

// Start-up reads the settings files and takes its values from them.
TEST_F(SettingsTest, InitEnvironmentUsesTheSettings)
{
    // BRND_TMPDIR points at a folder of the test's own, and ResetApp runs after it is set.
    brtest::TempDir tmp;
    brtest::EnvScope env{{"BRND_TMPDIR", tmp.Path()}};
    brtest::ResetApp(Install.Path(), "dudi");
    WriteLib("editorcmd \"my editor\" -w\nbrndbrowser_dir docs\nmenudir.add extra\n"
             "ext.shadersource .src\next.compiledshader .bin\next.facetgen .fct\n");
    theApp.InitEnvironment();

    // The editor command is the first word of editorcmd, taken from its quotes.
    EXPECT_EQ(CBrApp::m_editorCmd, "my editor");
    // A relative brndbrowser_dir is joined to the library folder.
    EXPECT_EQ(CBrApp::m_docBrowserDir, LibDir() + "/docs");
    // "menu" comes first, then the directories the settings add.
    EXPECT_EQ(theApp.m_menuDirs, (StrVec{"menu", "extra"}));
    EXPECT_EQ(theApp.GetShaderSourceExt(), ".src");
    EXPECT_EQ(theApp.GetCompiledShaderExt(), ".bin");
    EXPECT_EQ(theApp.GetRenderInterfaceExt(), ".fct");
    // The built-in types are in place after start-up.
    EXPECT_EQ(theApp.LookupDataType("rgb"), TypePair("color ", ";"));
}

} // namespace
