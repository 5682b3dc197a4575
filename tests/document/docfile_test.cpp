// The document file: a golden round trip of every section and cast, the
// render-options file, the desk-only read, and what the reader makes of
// vinput instances and unknown render options.
#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "platform/strutil.h"
#include "tests/document/doc_util.h"

namespace {

using doctest::DocTest;

// The file without its header time lines and its version line.
std::string Comparable(const std::string& text)
{
    // Comparable rebuilds the text one line at a time, so each line keeps its own ending. Only a
    // header-time line or a version line is swapped for a fixed placeholder that ends in CRLF.
    // This lets two stores made at different moments, or by another version, still compare equal.
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        // With no final newline the last piece runs to the end of the text. Otherwise the piece
        // includes its '\n', so an LF line and a CRLF line still differ unless they are replaced.
        std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        std::string line = text.substr(pos, end - pos);
        // The placeholder replaces the line's own ending as well, so an LF header line and a CRLF
        // header line both become the same CRLF text.
        if (StartsWith(line, "# Brnd file written at "))
            line = "# Brnd file written at <time>\r\n";
        else if (StartsWith(line, "brnd-version "))
            line = "brnd-version <version>\r\n";
        out += line;
        pos = end;
    }
    return out;
}

class DocFileTest : public DocTest {
protected:
    void SetUp() override
    {
        DocTest::SetUp();
        // The golden document's render options are known names; one more
        // is never saved.
        theApp.SetAppVariable("BRND_SHADER_TYPE", "none");
        theApp.SetAppVariable("QUOTED", "");
        theApp.SetAppVariable("PREVIEW", "on");
        // PREVIEW is set on but marked not-saved. Store never writes it, which
        // EmptyHelpAndEmptyDeskRoundTrip checks, yet a file that names it still sets it, as the
        // golden test expects "on" after loading.
        theApp.AddNoSaveVariable("PREVIEW");
    }
};

// Both the CRLF golden file and its LF copy must store back to the CRLF golden bytes, apart from
// the time and version lines. So the reader takes either line ending and the writer emits CRLF.
TEST_F(DocFileTest, GoldenDocumentRoundTripsByteForByte)
{
    const std::string golden = brtest::ReadFile(brtest::Fixture("document/golden.brd"));
    ASSERT_FALSE(golden.empty());
    for (const char* name : {"golden.brd", "golden-lf.brd"}) {
        SCOPED_TRACE(name);
        brtest::Capture cap;
        CBrDoc doc;
        std::string path = brtest::Fixture(std::string("document/") + name);
        ASSERT_TRUE(doc.OnOpenDocument(path));
        // A freshly opened file must leave the document clean: no alert, not marked incomplete and
        // not modified.
        EXPECT_EQ(theApp.GetAlertText(), "");
        EXPECT_FALSE(doc.IsLoadIncomplete());
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.m_boxes.size(), 4u);
        EXPECT_EQ(doc.m_renderOptions.at("PREVIEW"), "on");
        EXPECT_EQ(Comparable(Store(doc)), Comparable(golden));
    }
}

// Opening a device, a FIFO or a folder must fail with exactly one message box and leave the open
// document as it was: its path, its box count and its stored text.
TEST_F(DocFileTest, DevicesFifosAndFoldersAreNoDocumentsAndTheOpenOneStays)
{
    brtest::Capture cap;
    CBrDoc doc;
    const std::string golden = brtest::Fixture("document/golden.brd");
    ASSERT_TRUE(doc.OnOpenDocument(golden));
    const std::string before = Comparable(Store(doc));
    const std::string pathBefore = doc.GetPathName();
    const std::string fifo = brtest::MakeFifo(m_tmp, "pipe.brd");
    for (const std::string& path : {std::string("/dev/zero"), fifo, m_tmp.Path()}) {
        SCOPED_TRACE(path);
        // The boxes are cleared on each pass, so the one-box check counts only the message for
        // this path.
        cap.boxes.clear();
        // opened starts true, so if the open call never assigns it, the EXPECT_FALSE below still
        // fails.
        bool opened = true;
        // Never waits for a writer, never reads without end.
        EXPECT_TRUE(brtest::EndsWithoutWaitingOn(fifo, [&] { opened = doc.OnOpenDocument(path); }));
        EXPECT_FALSE(opened);
        ASSERT_EQ(cap.boxes.size(), 1u);
        // The message names the path exactly as it was passed, e.g. "Unable to open the document
        // /dev/zero.".
        EXPECT_EQ(cap.boxes[0].text, "Unable to open the document " + path + ".");
        EXPECT_EQ(doc.GetPathName(), pathBefore);
        EXPECT_EQ(doc.m_boxes.size(), 4u);
        EXPECT_EQ(Comparable(Store(doc)), before);
    }
}

TEST_F(DocFileTest, GoldenDocumentValuesInMemory)
{
    CBrDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(brtest::Fixture("document/golden-lf.brd")));
    std::vector<std::string> titles;
    for (COpBox* b : doc.m_boxes)
        titles.push_back(b->GetTitleWid());
    // The list also pins the order: the boxes come back in file order, and two noise boxes stay
    // distinct.
    EXPECT_EQ(titles, (std::vector<std::string>{"noise_3", "mix_5", "surface_7", "noise_12"}));

    COpBox* noise = doc.m_boxes.front();
    EXPECT_EQ(noise->m_xyPos.x, 120.5f);
    COpButton* freq = noise->m_inputs[0];
    // The current cast is xyz, yet the float cast still holds its own value (2.5). A button keeps
    // the values of all its casts, not only the current one.
    EXPECT_EQ(freq->GetCurrentCastName(), "xyz");
    EXPECT_EQ(freq->m_argName, "frequency");
    // Inside a quoted token, \" gives a quote and "#" starts no comment.
    EXPECT_EQ(freq->m_comments, "a \"quoted\" comment # not a comment");
    EXPECT_EQ(freq->GetCast("float")->AsFloat()->m_value, 2.5f);
    EXPECT_EQ(freq->GetCast("xyz")->AsXyz()->m_x, 1e-05f);

    COpBox* mix = *std::next(doc.m_boxes.begin());
    ASSERT_EQ(mix->m_inputs.size(), 3u);
    // Three instances are read although the definition's count is 2. The number of vinput
    // instances follows the file, as VinputInstancesFollowTheFile also checks for fewer.
    EXPECT_EQ(mix->m_maxInstances, 2);
    const char* comments[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
        // Display names are numbered from 1: in1, in2, in3.
        EXPECT_EQ(mix->m_inputs[i]->GetDisplayName(), "in" + std::to_string(i + 1));
        EXPECT_EQ(mix->m_inputs[i]->m_comments, comments[i]);
        EXPECT_EQ(mix->m_inputs[i]->m_box, mix);
    }
    EXPECT_EQ(mix->m_inputs[1]->GetCast("float")->AsFloat()->m_value, 0.75f);
    // A connection leads to a button of another box. The first instance connects to the first
    // noise box, and the second to the box with wid 12.
    ASSERT_EQ(mix->m_inputs[0]->m_connections.size(), 1u);
    EXPECT_EQ((*mix->m_inputs[0]->m_connections.begin())->m_box, noise);
    EXPECT_EQ((*mix->m_inputs[1]->m_connections.begin())->m_box->m_wid, 12);
    EXPECT_TRUE(mix->m_inputs[2]->m_connections.empty());

    COpBox* surface = *std::next(doc.m_boxes.begin(), 2);
    // A "#" inside a quoted string value is kept as text.
    EXPECT_EQ(surface->m_inputs[1]->GetCast("string")->AsString()->m_value, "maps/wood#2.tx");
    // The cast name can carry a type after a colon. The value comes back with its quotes and
    // backslash unescaped.
    EXPECT_EQ(surface->m_inputs[2]->GetCast("generic:matrix")->AsGeneric()->m_value, "scale(\"a\\b\", 2)");
    EXPECT_EQ(surface->m_inputs[3]->GetCast("generic")->AsGeneric()->m_value, "x \"y\" \\z");

    EXPECT_EQ(doc.m_toolbar, (std::vector<std::string>{"noise", "mix"}));
    EXPECT_EQ(doc.m_lineType, 1);
    EXPECT_EQ(doc.m_showIconImages, 1);
    EXPECT_EQ(doc.m_offsetXY[1], -20.5f);
    EXPECT_EQ(doc.m_zoomXYF[2], 1.5f);
    EXPECT_EQ(doc.m_renderOptions.at("QUOTED"), "say \"hi\" \\ back");
    // A path with a space is read whole.
    EXPECT_EQ(doc.m_exportOptions.m_postSaveScript, "scripts/after save.brx");
    // The LF copy keeps the first help line too.
    EXPECT_EQ(doc.m_customShaderHelp, "    T I T L E\r\n\r\n   indented by three\r\nVARIABLES\r\n\tTabbed");
}

// Empty help and an empty toolbar are written as empty blocks and read back to the same bytes.
TEST_F(DocFileTest, EmptyHelpAndEmptyDeskRoundTrip)
{
    CBrDoc doc;
    doc.m_customShaderHelp.clear();
    doc.m_toolbar.clear();
    std::string stored = Store(doc);
    // The empty help block is a brace, a blank line and a brace. The closing header follows it, so
    // help is the last block.
    EXPECT_NE(stored.find("customshaderhelp\r\n{\r\n\r\n}\r\n\r\n# Brnd"), std::string::npos);
    // With no boxes, the desk still writes the BOXES comment and an empty opconnects block before
    // the desk state.
    EXPECT_NE(stored.find("opdesk\r\n{\r\n    # BOXES\r\n\r\n    opconnects\r\n    {\r\n    }\r\n\r\n"
                          "    # DESK STATE\r\n    drawlinesoverboxes 0\r\n"),
              std::string::npos);
    EXPECT_NE(stored.find("    offsetxy           0.000000 0.000000\r\n"
                          "    zoomxyf            0.500000 0.500000 1.000000\r\n}\r\n\r\n"),
              std::string::npos);
    // The file opens with the version, then the renderer, then the toolbar, each followed by a
    // blank line.
    EXPECT_NE(stored.find("brnd-version 1.0.0\r\n\r\nbrnd-renderer lib\r\n\r\ntoolbar\r\n{\r\n}\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(stored.find("PREVIEW"), std::string::npos);

    // The header's time, in English, twice and alike.
    std::size_t second = stored.rfind("# Brnd file written at ");
    // rfind finds the last header; it must not be at 0, so the header occurs at least twice. The
    // last one runs to the end of the file, and the file must begin with the same text.
    ASSERT_NE(second, 0u);
    std::string header = stored.substr(second);
    EXPECT_EQ(stored.substr(0, header.size()), header);
    // The pattern requires English weekday and month names, a two-digit day, hh:mm:ss and a
    // four-digit year, followed by a blank line.
    EXPECT_TRUE(std::regex_match(header, std::regex("# Brnd file written at (Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                                    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                    "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\r\n\r\n")))
        << header;

    CBrDoc back;
    Load(back, stored);
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(back.m_customShaderHelp, "");
    EXPECT_TRUE(back.m_toolbar.empty());
    // The two stores may carry different times, so Comparable is used here.
    EXPECT_EQ(Comparable(Store(back)), Comparable(stored));
}

TEST_F(DocFileTest, ValuesReadBackRoundedToSixDigits)
{
    CBrDoc doc;
    COpBox* box = NewBox("noise", 1);
    doc.m_boxes.push_back(box);
    box->m_inputs[0]->GetCast("float")->AsFloat()->m_value = 3.14159274f;
    box->m_xyPos = {1.0f / 3.0f, -2.0f};
    std::string stored = Store(doc);
    // A cast value is written with six significant digits, while a position is written with six
    // decimals, so 1/3 becomes 0.333333 and -2 becomes -2.000000.
    EXPECT_NE(stored.find("float 3.14159 0 10 0\r\n"), std::string::npos);
    EXPECT_NE(stored.find("xypos 0.333333 -2.000000\r\n"), std::string::npos);
    CBrDoc back;
    Load(back, stored);
    ASSERT_EQ(back.m_boxes.size(), 1u);
    // The round trip is not exact: 3.14159274f comes back as 3.14159f.
    EXPECT_EQ(back.m_boxes.front()->m_inputs[0]->GetCast("float")->AsFloat()->m_value, 3.14159f);
}

TEST_F(DocFileTest, ValueWordsConvertAsTheCLibraryDoes)
{
    // A hand-edited value converts as atof in the C locale would convert it.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* word;
        float value;
    } cases[] = {
        {"2.5", 2.5f},      {"+.5e1", 5.0f}, {" -3", -3.0f}, {"1e999", inf}, {"-1e999", -inf},
        {"1e-999", 0.0f},   {"0x10", 16.0f}, {"7abc", 7.0f}, {"abc", 0.0f},  {"--1", 0.0f},
        {"INF", inf},       {"1e39", inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        CBrDoc doc;
        // The word is quoted so that spaces and signs reach the converter as one token. The reader
        // needs no line structure, so a whole desk fits on three lines.
        Load(doc, std::string("opdesk { opbox { filename noise wid 1\n"
                              "opbutton.input freq freq { opbuttondefs { currentcast float tazs {\n"
                              "float \"") +
                      c.word + "\" 0 10 0\n} } } } }\n");
        // A word that is not a number raises no alert; it simply converts to 0.
        EXPECT_EQ(theApp.GetAlertText(), "");
        ASSERT_EQ(doc.m_boxes.size(), 1u);
        EXPECT_EQ(doc.m_boxes.front()->m_inputs[0]->GetCast("float")->AsFloat()->m_value, c.value);
    }
}

// A setting of 2 reaches the document unchanged but is written as 1, and it reads back as 1 with
// no alert and a complete load.
TEST_F(DocFileTest, DeskFlagFromASettingOfTwoIsSavedReadably)
{
    theApp.m_settings["desk.showvarnames"] = "2";
    CBrDoc doc;
    ASSERT_EQ(doc.m_showVarNames, 2);
    std::string stored = Store(doc);
    EXPECT_NE(stored.find("    showvarnames       1\r\n"), std::string::npos);
    CBrDoc back;
    // The text goes through a real file and OnOpenDocument, so the full open path, with its
    // incomplete-load check, sees it.
    std::string path = m_tmp.Write("flag.brd", stored);
    ASSERT_TRUE(back.OnOpenDocument(path));
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_FALSE(back.IsLoadIncomplete());
    EXPECT_EQ(back.m_showVarNames, 1);
}

TEST_F(DocFileTest, VinputInstancesFollowTheFile)
{
    // The definition makes two instances; the file names one, then none.
    const std::string one =
        "opdesk { opbox { filename mix wid 1\n"
        "opbutton.vinput in in1 { opbuttondefs { currentcast float tazs { comments \"only\" } } }\n"
        "opbutton.output result result { opbuttondefs { currentcast float tazs { } } }\n"
        "} }\n";
    CBrDoc doc;
    // The file names one instance, so only one is made, and it takes the file's comment and cast.
    Load(doc, one);
    ASSERT_EQ(doc.m_boxes.size(), 1u);
    COpBox* box = doc.m_boxes.front();
    ASSERT_EQ(box->m_inputs.size(), 1u);
    EXPECT_EQ(box->m_inputs[0]->m_comments, "only");
    EXPECT_EQ(box->m_inputs[0]->GetCurrentCastName(), "float");
    EXPECT_EQ(box->m_outputs[0]->GetCurrentCastName(), "float");

    CBrDoc none;
    // A box that names no buttons ends with no vinput instances, and this raises no alert.
    Load(none, "opdesk { opbox { filename mix wid 1 } }");
    ASSERT_EQ(none.m_boxes.size(), 1u);
    EXPECT_TRUE(none.m_boxes.front()->m_inputs.empty());
    EXPECT_EQ(theApp.GetAlertText(), "");
}

// Words outside blocks, an unknown render option, bad toolbar entries, casts the button lacks and
// the rest of a disableargflag line are all passed over without an alert.
TEST_F(DocFileTest, LinesTheReaderPassesOver)
{
    brtest::Capture cap;
    const std::string text =
        "stray words before\n"
        "renderoptions { setenv QUOTED \"kept\" setenv UNKNOWN_OPT \"dropped\" }\n"
        "toolbar { button 0=noise button 1= button x=mix button 2=mix }\n"
        "opdesk { opbox { filename noise wid 4\n"
        "opbutton.input freq freq { opbuttondefs { currentcast float tazs {\n"
        "    rgb 1 2 3\n"                 // a cast the button does not have
        "    disableargflag 1 2 3\n"      // skipped to the line end
        "    string \"no string cast\"\n"
        "} } }\n"
        "} }\n"
        "more stray words\n";
    CBrDoc doc;
    Load(doc, text);
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(doc.m_renderOptions.at("QUOTED"), "kept");
    EXPECT_EQ(doc.m_renderOptions.count("UNKNOWN_OPT"), 0u);
    // Only the unknown render option is logged. None of the other skipped lines adds a log line.
    EXPECT_EQ(cap.log, "discarding unknown render option UNKNOWN_OPT\r\n");
    // Four button lines give two entries. The entry with an empty name is not kept.
    EXPECT_EQ(doc.m_toolbar, (std::vector<std::string>{"noise", "mix"}));
    ASSERT_EQ(doc.m_boxes.size(), 1u);
    // The box is still read, with wid 4, despite the skipped lines inside its button.
    EXPECT_EQ(doc.m_boxes.front()->m_wid, 4);

    // A toolbar entry is read whole, however long.
    const std::string longName(600, 'n');
    CBrDoc tb;
    Load(tb, "toolbar\r\n{\r\n    button 0=" + longName + "\r\n}\r\n");
    EXPECT_EQ(tb.m_toolbar, (std::vector<std::string>{longName}));
    EXPECT_NE(Store(tb).find("    button 0=" + longName + "\r\n"), std::string::npos);
}

TEST_F(DocFileTest, ToolbarEntriesWithQuotesOrCommentsReadBack)
{
    // Entries that only a quoted token can give: a quote, a backslash, "#".
    CBrDoc doc;
    // The quoted whole "1=a#b" keeps its "#", and the file's "c\\d" unescapes to c\d. A help line
    // starting with ">" loses that mark, but its quotes stay as written.
    Load(doc, "toolbar { button 0=\x89hi\"\\\"x\" button \"1=a#b\" button \"2=c\\\\d\" button 3=plain }\n"
              "customshaderhelp {\n>say \"hi\"\n}\n");
    ASSERT_EQ(theApp.GetAlertText(), "");
    const std::vector<std::string> expected{"\x89hi\"x", "a#b", "c\\d", "plain"};
    ASSERT_EQ(doc.m_toolbar, expected);
    const std::string stored = Store(doc);
    // A plain entry is written bare, and reading the store back gives the same four entries, so
    // the writer escapes what needs it.
    EXPECT_NE(stored.find("    button 3=plain\r\n"), std::string::npos);
    CBrDoc back;
    Load(back, stored);
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_EQ(back.m_toolbar, expected);
    EXPECT_EQ(back.m_customShaderHelp, "say \"hi\"");
}

TEST_F(DocFileTest, RenderOptionsFileListsEveryNameInByteOrder)
{
    CBrDoc doc;
    // PREVIEW is no-save for the document, yet it is still written to this file.
    doc.m_renderOptions = {{"b", "two words"}, {"PREVIEW", "on"}, {"a", "q\"uo\\te"}, {"B", ""}};
    std::string path = m_tmp.File("render_options");
    brtest::WriteFile(path, "old contents that are longer than the new ones, surely, really quite long\n");
    ASSERT_TRUE(doc.WriteRenderOptionsFile(path));
    EXPECT_EQ(brtest::ReadFile(path),
              "setenv B \"\"\r\n"
              "setenv PREVIEW \"on\"\r\n"
              "setenv a \"q\\\"uo\\\\te\"\r\n"
              "setenv b \"two words\"\r\n");
    // A folder that does not exist makes the write return false.
    EXPECT_FALSE(doc.WriteRenderOptionsFile(m_tmp.File("no/such/dir/render_options")));
}

TEST_F(DocFileTest, DeskOnlyReadTakesJustTheDesk)
{
    const std::string golden = brtest::ReadFile(brtest::Fixture("document/golden.brd"));
    CBrDoc scratch;
    CArchive ar;
    ar.OpenText(golden, "golden.brd");
    // ReadOpDeskOnly returns 1 when it finds an opdesk block.
    ASSERT_EQ(scratch.ReadOpDeskOnly(ar), 1);
    EXPECT_EQ(scratch.m_boxes.size(), 4u);
    EXPECT_EQ(scratch.m_lineType, 1);
    // Everything else keeps the defaults.
    EXPECT_EQ(scratch.m_renderOptions.at("QUOTED"), "");
    EXPECT_EQ(scratch.m_customShaderHelp, CBrDoc::kDefaultHelp);
    EXPECT_EQ(scratch.m_exportOptions.m_documentOn, 0);

    CBrDoc empty;
    CArchive ar2;
    // A toolbar before the desk and words after it are passed over. An empty desk still counts and
    // returns 1.
    ar2.OpenText("toolbar { button 0=noise }\nopdesk\n{\n}\ntrailing words\n", "x.brd");
    EXPECT_EQ(empty.ReadOpDeskOnly(ar2), 1);
    EXPECT_TRUE(empty.m_boxes.empty());

    CBrDoc none;
    CArchive ar3;
    ar3.OpenText("toolbar { }\n", "x.brd");
    // With no desk the result is 0, and this raises no alert.
    EXPECT_EQ(none.ReadOpDeskOnly(ar3), 0);
    EXPECT_EQ(theApp.GetAlertText(), "");
}

} // namespace
