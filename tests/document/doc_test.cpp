// The document: defaults after clearing, the desk-option commands, the log
// line of a save, and the two graph queries of code generation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/document/doc_util.h"

namespace {

using doctest::DocTest;
using doctest::GraphBox;

// Joins each box's title-wid string with single spaces and no leading or trailing space, so an
// empty list gives "" and two boxes give, for example, "noise_12 noise_3".
std::string Names(const std::list<COpBox*>& boxes)
{
    std::string out;
    for (COpBox* b : boxes)
        out += (out.empty() ? "" : " ") + b->GetTitleWid();
    return out;
}

// The expected values after DeleteContents come from two places: the application (tool buttons,
// app variables, export options, the desk settings as text) and fixed defaults (lock, lines,
// offsets, zoom).
TEST_F(DocTest, DeleteContentsGivesTheDefaults)
{
    theApp.SetAppVariable("quality", "high");
    theApp.m_toolButtons = {"noise", "mix"};
    theApp.m_exportOptions.m_documentOn = 1;
    theApp.m_exportOptions.m_documentPath = "/exports/";
    theApp.m_settings["desk.showvarnames"] = "1";
    theApp.m_settings["desk.showiconimages"] = "2";

    // The document starts from the settings set above, then gets stale values so each expectation
    // proves DeleteContents overwrote them rather than kept them.
    CBrDoc doc;
    // Whatever the document held before is replaced.
    doc.m_boxes.push_back(NewBox("noise", 1));
    doc.m_toolbar = {"old"};
    doc.m_drawLinesOverBoxes = 1;
    doc.m_offsetXY[0] = 5;
    doc.m_zoomXYF[2] = 3;
    doc.m_customShaderHelp = "mine";
    doc.m_renderOptions["stale"] = "x";
    doc.DeleteContents();

    EXPECT_TRUE(doc.m_boxes.empty());
    EXPECT_EQ(doc.m_toolbar, (std::vector<std::string>{"noise", "mix"}));
    EXPECT_EQ(doc.m_showVarNames, 1);
    EXPECT_EQ(doc.m_showIconImages, 2);
    EXPECT_EQ(doc.m_lock, 0);
    EXPECT_EQ(doc.m_lineType, 0);
    EXPECT_EQ(doc.m_drawLinesOverBoxes, 0);
    EXPECT_EQ(doc.m_offsetXY[0], 0.0f);
    EXPECT_EQ(doc.m_offsetXY[1], 0.0f);
    EXPECT_EQ(doc.m_zoomXYF[0], 0.5f);
    EXPECT_EQ(doc.m_zoomXYF[1], 0.5f);
    EXPECT_EQ(doc.m_zoomXYF[2], 1.0f);
    EXPECT_EQ(doc.m_renderOptions, theApp.GetAppVariables());
    EXPECT_EQ(doc.m_exportOptions.m_documentOn, 1);
    EXPECT_EQ(doc.m_exportOptions.m_documentPath, "/exports/");

    // The help template: fourteen lines, each ending in CR LF.
    const std::string& help = doc.m_customShaderHelp;
    EXPECT_EQ(help.size(), 418u);
    std::size_t lines = 0;
    // Counts LF characters and checks that the character before each one is a CR.
    for (std::size_t i = 0; i < help.size(); ++i)
        if (help[i] == '\n') {
            ++lines;
            EXPECT_EQ(help[i - 1], '\r');
        }
    EXPECT_EQ(lines, 14u);
    // The title line is 33 characters (four spaces, the spaced title words, three-space gaps) plus
    // CR LF, giving 35.
    EXPECT_EQ(help.substr(0, 35), "    T I T L E   O F   S H A D E R\r\n");
    EXPECT_NE(help.find("\r\nVARIABLES\r\n    VARNAME1 - short description\r\n"), std::string::npos);
    EXPECT_NE(help.find("\r\nAUTHOR\r\n"), std::string::npos);
}

TEST_F(DocTest, LineTypeSettingTakesOnlyTrace)
{
    struct Case {
        const char* value;  // nullptr: absent
        int lineType;
    };
    // Only the exact lowercase word counts; "Trace" and an absent key both give 0, and text after
    // a '#' is ignored, so "trace # comment" still gives 1.
    const Case cases[] = {{"trace", 1}, {"Trace", 0}, {"direct", 0}, {nullptr, 0}, {"trace # comment", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        // Erased first so a value from the previous case cannot leak into a case that expects the
        // key absent.
        theApp.m_settings.erase("desk.linetype");
        if (c.value)
            theApp.m_settings["desk.linetype"] = c.value;
        CBrDoc doc;
        EXPECT_EQ(doc.m_lineType, c.lineType);
    }
}

// Records every update hint the document broadcasts and checks that the broadcast names no sender
// view and no object.
struct RecordingView : CDocView {
    void OnUpdate(CDocView* sender, long hint, void* obj) override
    {
        hints.push_back(hint);
        EXPECT_EQ(sender, nullptr);
        EXPECT_EQ(obj, nullptr);
    }
    std::vector<long> hints;
};

TEST_F(DocTest, DeskOptionCommandsToggleAndFollowTheLock)
{
    theApp.m_settings["desk.showvarnames"] = "2";
    CBrDoc doc;
    RecordingView view;
    doc.AddView(&view);

    struct Cmd {
        int id;
        int CBrDoc::*flag;
    };
    const Cmd cmds[] = {
        {ID_OPTIONS_DISPLAY_ICONS, &CBrDoc::m_showIconImages},
        {ID_OPTIONS_STRAIGHT_TRACE_LINES, &CBrDoc::m_lineType},
        {ID_OPTIONS_LINES_DRAW_OVER_BOXES, &CBrDoc::m_drawLinesOverBoxes},
        {ID_OPTIONS_SHOW_VARNAMES, &CBrDoc::m_showVarNames},
        {ID_OPTIONS_LOCK_DESK, &CBrDoc::m_lock},
    };
    // A setting of 2 counts as on: the command turns it off.
    CmdUiState st;
    ASSERT_TRUE(doc.OnUpdateCommand(ID_OPTIONS_SHOW_VARNAMES, st));
    EXPECT_TRUE(st.checked);
    doc.OnCommand(ID_OPTIONS_SHOW_VARNAMES);
    EXPECT_EQ(doc.m_showVarNames, 0);

    for (const Cmd& c : cmds) {
        SCOPED_TRACE(c.id);
        // Cleared before each command so that IsModified afterwards proves this command set it.
        doc.SetModifiedFlag(false);
        int before = doc.*c.flag;
        // The commands flip 0 and 1; m_showVarNames was turned to 0 above, so here it goes back to
        // 1, and Lock comes last so the other four run while the desk is still unlocked.
        ASSERT_TRUE(doc.OnCommand(c.id));
        EXPECT_EQ(doc.*c.flag, before ? 0 : 1);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(view.hints.back(), HINT_DESK_OPTIONS);
    }
    // Now locked: every flag is on; the four are greyed but checked, Lock
    // stays enabled.
    ASSERT_EQ(doc.m_lock, 1);
    for (const Cmd& c : cmds) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(doc.OnUpdateCommand(c.id, st));
        EXPECT_EQ(st.checked, doc.*c.flag != 0);
        EXPECT_EQ(st.enabled, c.id == ID_OPTIONS_LOCK_DESK);
    }
    // Unlocking re-enables the other commands, and an id the document does not handle returns
    // false.
    doc.OnCommand(ID_OPTIONS_LOCK_DESK);
    doc.OnUpdateCommand(ID_OPTIONS_DISPLAY_ICONS, st);
    EXPECT_TRUE(st.enabled);
    EXPECT_FALSE(doc.OnCommand(12345));
    doc.RemoveView(&view);
}

TEST_F(DocTest, SaveLogsThePathAndTheClockTime)
{
    brtest::Capture cap;
    CBrDoc doc;
    std::string path = m_tmp.File("logged.brd");
    ASSERT_TRUE(doc.DoSave(path));
    // The log line must be the path, then a 12-hour time with a leading zero and AM or PM, ended
    // by CR LF.
    EXPECT_TRUE(std::regex_match(cap.log, std::regex("saved " + path + " at (0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)\r\n")))
        << cap.log;
    EXPECT_EQ(doc.GetPathName(), path);
    EXPECT_TRUE(brtest::Exists(path));
}

// A save to the system's link of the open document (/proc/self/fd/N, as a
// script may name it) rewrites that document, however long its path.
TEST_F(DocTest, SaveThroughTheLinkOfAnOpenFileRewritesThatFile)
{
    brtest::Capture cap;
    CBrDoc doc;
    doc.m_boxes.push_back(NewBox("noise", 1));
    const std::string folder = "a-folder-with-a-rather-long-name-for-the-documents-of-this-user-and-more";
    const std::string path = m_tmp.Write(folder + "/doc.brd", "old");
    // A read-only descriptor keeps the file open so its /proc/self/fd link exists during the save;
    // it is closed straight after.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const bool saved = doc.DoSave("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    EXPECT_TRUE(saved) << cap.log;
    // The box added above must appear in what was written to the real path.
    EXPECT_NE(brtest::ReadFile(path).find("filename noise"), std::string::npos);
    // The folder must hold only the rewritten file afterwards, with no other file left beside it.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_tmp.File(folder)))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"doc.brd"});
}

// ---- Evaluation order ----

struct GraphCase {
    // Used in SCOPED_TRACE to name the failing case.
    const char* what;
    // Boxes: "name wid inputs outputs", one per entry.
    std::vector<const char*> boxes;
    // Connections: source box index, output index, target box index, input index.
    std::vector<std::array<int, 4>> links;
    // The expected Names() string of the order; "" for an empty document.
    const char* order;  // nullptr: refused as a loop
};

TEST_F(DocTest, EvaluationOrderTable)
{
    // Traced examples: "noise_12" sorts before "noise_3" because the text '1' sorts below '3'; in
    // the chain, sink's input leads to mid and mid's to src, giving src_1 mid_2 sink_3; sinka_3 is
    // visited before sinkb_2, so shared_1 and up_4 come out in sinka's visit.
    const GraphCase cases[] = {
        {"empty document", {}, {}, ""},
        {"one unconnected box", {"noise 3 1 1"}, {}, "noise_3"},
        {"names compare as text", {"noise 3 0 1", "noise 12 0 1"}, {}, "noise_12 noise_3"},
        {"underscore below letters, case folded", {"ab 1 0 0", "A 1 0 0", "Noise 5 0 0", "noise 40 0 0"}, {},
         "A_1 ab_1 noise_40 Noise_5"},
        {"chain", {"sink 3 1 0", "mid 2 1 1", "src 1 0 1"}, {{2, 0, 1, 0}, {1, 0, 0, 0}}, "src_1 mid_2 sink_3"},
        {"a shared box appears once, in the first sink's visit",
         {"up 4 0 1", "shared 1 1 1", "sinkb 2 1 0", "sinka 3 1 0"},
         {{0, 0, 1, 0}, {1, 0, 2, 0}, {1, 0, 3, 0}},
         "up_4 shared_1 sinka_3 sinkb_2"},
        {"one box feeding two inputs of another", {"feed 1 0 1", "sink 2 2 0"}, {{0, 0, 1, 0}, {0, 0, 1, 1}},
         "feed_1 sink_2"},
        {"inputs in list order", {"z 1 0 1", "a 2 0 1", "sink 9 2 0"}, {{0, 0, 2, 0}, {1, 0, 2, 1}}, "z_1 a_2 sink_9"},
        {"a loop feeding a sink", {"a 1 1 2", "b 2 1 1", "sink 3 1 0"}, {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 2, 0}},
         nullptr},
        {"a loop reaching no sink", {"a 1 1 1", "b 2 1 1", "c 3 0 0"}, {{0, 0, 1, 0}, {1, 0, 0, 0}}, nullptr},
        {"a box feeding itself", {"self 1 1 1"}, {{0, 0, 0, 0}}, nullptr},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per case so an alert from an earlier loop case cannot satisfy or spoil this one.
        theApp.ClearAlert();
        CBrDoc doc;
        std::vector<COpBox*> boxes;
        for (const char* spec : c.boxes) {
            std::istringstream in(spec);
            std::string name;
            int wid = 0, ins = 0, outs = 0;
            in >> name >> wid >> ins >> outs;
            boxes.push_back(GraphBox(name, wid, ins, outs));
            // The document receives the same pointers, so link indices refer to positions in
            // c.boxes.
            doc.m_boxes.push_back(boxes.back());
        }
        // Each link is [source box, output index, target box, input index], connecting that output
        // to that input.
        for (const auto& l : c.links)
            boxes[l[0]]->m_outputs[l[1]]->Connect(boxes[l[2]]->m_inputs[l[3]]);

        std::list<COpBox*> order;
        // A refused graph must leave the list empty and raise an alert mentioning "endless loop";
        // an accepted one must raise none.
        bool ok = doc.GetEvaluationOrder(order);
        if (c.order) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(Names(order), c.order);
            EXPECT_EQ(theApp.GetAlertText(), "");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(order.empty());
            EXPECT_NE(theApp.GetAlertText().find("endless loop"), std::string::npos) << theApp.GetAlertText();
        }
    }
}

// Inputs come out ordered by title-wid as text (a_10 before b_2 before mix_7), then in each box's
// input order, and b_2's in0 is left out because a_10 feeds it.
TEST_F(DocTest, UnconnectedInputsInInstanceNameAndListOrder)
{
    CBrDoc doc;
    COpBox* b2 = GraphBox("b", 2, 2, 0);
    COpBox* a10 = GraphBox("a", 10, 1, 1);
    COpBox* mix = NewBox("mix", 7);  // a vinput of two instances
    doc.m_boxes = {b2, mix, a10};
    a10->m_outputs[0]->Connect(b2->m_inputs[0]);

    // Prefilled with one button so the test proves GetUnconnectedInputs clears the vector before
    // filling it.
    std::vector<COpButton*> out{b2->m_inputs[0]};  // emptied first
    doc.GetUnconnectedInputs(out);
    std::vector<std::string> names;
    for (COpButton* b : out)
        names.push_back(b->m_box->GetTitleWid() + ":" + b->GetDisplayName());
    EXPECT_EQ(names, (std::vector<std::string>{"a_10:in0", "b_2:in1", "mix_7:in1", "mix_7:in2"}));
}

} // namespace
