// Damaged documents: one small fixture per error of the reader, each checked
// against the exact alert, whether the load went on, and that a document
// read only in part is never saved over its file without asking.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "tests/document/doc_util.h"

namespace {

using doctest::DocTest;

struct BrokenCase {
    const char* file;
    int line;             // 0: an alert that names no file
    const char* message;  // "": the load fails without a message
    bool stops;           // the load ends there
};

const BrokenCase kBroken[] = {
    {"desk-flag.brd", 3, "unexpected input", true},
    {"unknown-value-word.brd", 14, "unexpected input \"colour\"", true},
    {"no-button-name.brd", 7, "expected button name", true},
    {"no-button-id.brd", 7, "expected button id", true},
    {"input-order.brd", 7, "undefined input freq specified", true},
    {"input-kind.brd", 6, "input freq not of type vinput", false},
    {"extra-output.brd", 7, "undefined output extra specified", true},
    {"output-kind.brd", 6, "button out not of type outlet", true},
    {"illegal-cast.brd", 7,
     "illegal cast rgba for button noise_1:freq.\n\nAvailable casts:\n\n        float\n        xyz", false},
    {"box-not-found.brd", 7, "box 9 not found", true},
    {"no-output.brd", 7, "box 1 has no output 1", true},
    {"no-input.brd", 7, "box mix_2 has no input 5", true},
    {"bad-arrow.brd", 7, "unexpected input", true},
    {"export-key.brd", 4, "unknown export option: bogus", false},
    {"duplicate-wid.brd", 4, "duplicate wid 1", true},
    // Neither block names a wid: both boxes would keep the default 0.
    {"duplicate-default-wid.brd", 5, "duplicate wid 0", true},
    {"loop.brd", 8, "connection opbox:mix,2,result,0 -> opbox:mix,1,in,1 would close a loop", true},
    {"self-loop.brd", 6, "connection opbox:mix,1,result,0 -> opbox:mix,1,in,0 would close a loop", true},
    {"unknown-renderer.brd", 3, "unknown renderer library nosuchlib", true},
    // The name holds a NUL after "lib": no library folder has that name.
    {"nul-renderer.brd", 3, "unknown renderer library lib", true},
    {"no-version.brd", 3, "unexpected input", true},
    {"renderoptions-eof.brd", 4, "unexpected input", true},
    {"toolbar-word.brd", 4, "unexpected input", true},
    {"unknown-operator.brd", 0, "nosuch: unknown operator name", true},
    {"help-eof.brd", 0, "", true},
};

TEST_F(DocTest, EachBrokenFixtureGivesItsAlert)
{
    for (const BrokenCase& c : kBroken) {
        SCOPED_TRACE(c.file);
        theApp.ClearAlert();
        // A copy: saving must not touch the source tree.
        std::string before = brtest::ReadFile(brtest::Fixture(std::string("document/broken/") + c.file));
        ASSERT_FALSE(before.empty());
        std::string path = m_tmp.Write(c.file, before);

        CBrDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path));
        std::string expected = c.line ? NearLine(path, c.line, c.message) : std::string(c.message);
        EXPECT_EQ(theApp.GetAlertText(), expected);
        // Every fixture ends with (or holds before its error) a toolbar
        // naming "marker": it is read exactly when the load went on.
        bool wentOn = doc.m_toolbar == std::vector<std::string>{"marker"};
        if (c.stops) {
            EXPECT_TRUE(doc.IsLoadIncomplete());
        } else {
            EXPECT_TRUE(wentOn);
            EXPECT_FALSE(doc.IsLoadIncomplete());
        }
        // Opened anyway, unmodified, under its path.
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.GetPathName(), path);
        EXPECT_EQ(CBrApp::m_libName, "lib");

        // Save goes to Save As for a partly read document; cancelled here.
        int asked = 0;
        brtest::ScopedHook<SaveAsDialogFn> hook(SetSaveAsDialogHook, [&](CDocument&, std::string&) {
            ++asked;
            return false;
        });
        bool saved = doc.DoFileSave();
        SetSaveAsDialogHook(hook.Old());
        EXPECT_EQ(asked, c.stops ? 1 : 0);
        EXPECT_EQ(saved, !c.stops);
        if (c.stops)
            EXPECT_EQ(brtest::ReadFile(path), before);
    }
}

TEST_F(DocTest, WhatAFailedLoadKeeps)
{
    // The box whose block failed stays; nothing after the error is read.
    CBrDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(brtest::Fixture("document/broken/unknown-value-word.brd")));
    ASSERT_EQ(doc.m_boxes.size(), 1u);
    EXPECT_EQ(doc.m_boxes.front()->m_wid, 1);
    EXPECT_TRUE(doc.m_toolbar.empty());

    // The keys of an export block before an unknown one apply, the later ones do not.
    CBrDoc exp;
    ASSERT_TRUE(exp.OnOpenDocument(brtest::Fixture("document/broken/export-key.brd")));
    EXPECT_EQ(exp.m_exportOptions.m_documentOn, 1);
    EXPECT_EQ(exp.m_exportOptions.m_documentPath, "/applied/");
    EXPECT_EQ(exp.m_exportOptions.m_shaderSourceOn, 0);
    EXPECT_EQ(exp.m_exportOptions.m_shaderSourcePath, "./");

    // A refused connection leaves the graph without a loop.
    CBrDoc loop;
    ASSERT_TRUE(loop.OnOpenDocument(brtest::Fixture("document/broken/loop.brd")));
    std::list<COpBox*> order;
    theApp.ClearAlert();
    EXPECT_TRUE(loop.GetEvaluationOrder(order));
    EXPECT_EQ(order.size(), 2u);
}

TEST_F(DocTest, ATruncatedFileComesBackAsAnEmptySection)
{
    // End of input inside the desk section ends it with success.
    CBrDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(m_tmp.Write("cut.brd", "opdesk\n{\n    opbox { filename noise wid 2 }\n    lock 1\n")));
    EXPECT_EQ(theApp.GetAlertText(), "");
    EXPECT_FALSE(doc.IsLoadIncomplete());
    EXPECT_EQ(doc.m_boxes.size(), 1u);
    EXPECT_EQ(doc.m_lock, 1);
}

} // namespace
