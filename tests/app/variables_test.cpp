// Render-option variables: the setter with and without an active document,
// the shader-type special case, the title, and the names documents do not
// store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/brapp.h"
#include "document/doc.h"
#include "tests/support/testutil.h"

namespace {

// Fixture that swaps the application's window hooks for recorders, so each test can count change
// notices, applied shader types, shown titles and export-path rebases without a real window.
class VariablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first keeps variables, hooks and the extension table from an earlier test out
        // of this one.
        brtest::ResetApp();
        // Only "surface" has an interface extension here; any other type, such as "light" below,
        // falls back to ".cus".
        theApp.m_shaderIfaceExts["surface"] = ".sif";
        theApp.m_variableChangedHook = [this](const std::string& n, const std::string& v) {
            changed.emplace_back(n, v);
        };
        theApp.m_selectShaderTypeHook = [this](const std::string& t) { selected.push_back(t); };
        theApp.m_rebaseExportPathsHook = [this] { ++rebases; };
    }
    // The hooks capture this or a test's local document, so each is cleared before the fixture
    // goes away and the app is not left holding pointers into destroyed objects.
    void TearDown() override
    {
        theApp.m_activeDocHook = nullptr;
        theApp.m_variableChangedHook = nullptr;
        theApp.m_selectShaderTypeHook = nullptr;
        theApp.m_setTitleHook = nullptr;
        theApp.m_rebaseExportPathsHook = nullptr;
        brtest::ResetApp();
    }
    // A set title hook stands for an open main window; with it null, UpdateTitle only rebases the
    // export paths.
    void WithMainWindow() { theApp.m_setTitleHook = [this](const std::string& t) { titles.push_back(t); }; }
    // The document is captured by pointer, so it must outlive every call made while it is active.
    void Activate(CBrDoc* doc) { theApp.m_activeDocHook = [doc] { return doc; }; }

    std::vector<std::pair<std::string, std::string>> changed;
    std::vector<std::string> selected;
    std::vector<std::string> titles;
    // Each title update adds one rebase, with or without a window.
    int rebases = 0;
};

// With no active document SetVariable writes only the application table: even with notify set
// nobody is told, and the shader type is stored but not applied, so the extension keeps its ".cus"
// default.
TEST_F(VariablesTest, WithoutDocumentOnlyTheApplicationTableChanges)
{
    WithMainWindow();
    theApp.SetVariable("BRND_SHADER_TYPE", "surface", true);
    theApp.SetVariable("quality", "high", true);
    EXPECT_EQ(theApp.GetAppVariable("BRND_SHADER_TYPE"), "surface");
    EXPECT_EQ(theApp.GetAppVariable("quality"), "high");
    // A name that was never set reads back as an empty string.
    EXPECT_EQ(theApp.GetAppVariable("never-set"), "");
    // No window is told, the shader type is not applied, no title.
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(selected.empty());
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(rebases, 0);
    EXPECT_EQ(theApp.GetShaderIfaceExt(), ".cus");

    // SetAppVariable writes the application table directly, without going through a document.
    theApp.SetAppVariable("quality", "low");
    EXPECT_EQ(theApp.GetAppVariables().at("quality"), "low");
}

// The document copies the application table when it is constructed; afterwards SetVariable edits
// only that copy, so the app still reads "high" once the document holds "low".
TEST_F(VariablesTest, NewDocumentStartsWithACopyOfTheApplicationTable)
{
    theApp.SetAppVariable("quality", "high");
    CBrDoc doc;
    Activate(&doc);
    EXPECT_EQ(doc.m_renderOptions.at("quality"), "high");
    theApp.SetVariable("quality", "low", false);
    EXPECT_EQ(doc.m_renderOptions.at("quality"), "low");
    EXPECT_EQ(theApp.GetAppVariable("quality"), "high");
}

// Each row clears the modified flag first, so modified reflects only that row's call, while
// notices is a running count that grows only on rows with notify set.
TEST_F(VariablesTest, DocumentIsMarkedOnlyWhenTheValueChanges)
{
    CBrDoc doc;
    Activate(&doc);
    struct Case {
        const char* name;
        const char* value;
        bool notify;
        bool modified;
        std::size_t notices;
    };
    // Trace of row two: "high" is already stored, so the document stays unmodified, but notify is
    // true and the notice count goes from 0 to 1.
    const Case cases[] = {
        {"quality", "high", false, true, 0},  // new name
        {"quality", "high", true, false, 1},  // same value: notified, not marked
        {"quality", "High", false, true, 1},  // case matters
        {"Quality", "High", true, true, 2},   // names are case-sensitive too
        {"empty", "", false, true, 2},        // an empty value is a value
        {"empty", "", true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        doc.SetModifiedFlag(false);
        theApp.SetVariable(c.name, c.value, c.notify);
        EXPECT_EQ(doc.IsModified(), c.modified);
        EXPECT_EQ(doc.m_renderOptions.at(c.name), c.value);
        EXPECT_EQ(changed.size(), c.notices);
    }
    EXPECT_EQ(changed.back(), (std::pair<std::string, std::string>("empty", "")));
    // With a document active, none of these calls reach the application table.
    EXPECT_TRUE(theApp.GetAppVariables().empty());
}

// Setting the shader type picks the type's interface extension, selects the type, shows the file
// name without its directory followed by the type in brackets, and rebases the export paths once.
TEST_F(VariablesTest, ShaderTypeSelectsExtensionToolbarAndTitle)
{
    WithMainWindow();
    CBrDoc doc;
    doc.SetPathName("/shaders/wood.brd", false);
    Activate(&doc);

    theApp.SetVariable("BRND_SHADER_TYPE", "surface", true);
    EXPECT_EQ(theApp.GetShaderIfaceExt(), ".sif");
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], "surface");
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "wood.brd [surface]");
    EXPECT_EQ(rebases, 1);

    // The same value again: not modified, but still applied.
    doc.SetModifiedFlag(false);
    // The type is applied on every set, not only on a change: selections and rebases both reach 2
    // although the document stays unmodified.
    theApp.SetVariable("BRND_SHADER_TYPE", "surface", false);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_EQ(rebases, 2);

    // A type without an interface extension falls back to ".cus".
    theApp.SetVariable("BRND_SHADER_TYPE", "light", false);
    EXPECT_EQ(theApp.GetShaderIfaceExt(), ".cus");
    EXPECT_EQ(titles.back(), "wood.brd [light]");
}

// With no active document the title is "Untitled.brd" and the export paths are still rebased.
TEST_F(VariablesTest, TitleWithoutShaderTypeOrDocument)
{
    WithMainWindow();
    theApp.UpdateTitle();
    EXPECT_EQ(titles.back(), "Untitled.brd");
    EXPECT_EQ(rebases, 1);

    CBrDoc doc;
    doc.SetPathName("/shaders/plain.brd", false);
    // Without a shader type entry, UpdateShaderType drops the hand-set ".sif" back to ".cus",
    // selects nothing and leaves the brackets off the title.
    doc.m_renderOptions.erase("BRND_SHADER_TYPE");
    Activate(&doc);
    theApp.m_shaderIfaceExt = ".sif";
    theApp.UpdateShaderType();
    EXPECT_EQ(theApp.GetShaderIfaceExt(), ".cus");
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(titles.back(), "plain.brd");

    // Without a main window only the export paths are re-based.
    theApp.m_setTitleHook = nullptr;
    std::size_t shown = titles.size();
    theApp.UpdateTitle();
    EXPECT_EQ(titles.size(), shown);
    // Worked count: one rebase from the first UpdateTitle, one from UpdateShaderType, which also
    // set the "plain.brd" title, and one from this call make 3.
    EXPECT_EQ(rebases, 3);
}

// No-save names match case-sensitively, and adding a name twice stores it twice.
TEST_F(VariablesTest, NoSaveNames)
{
    EXPECT_FALSE(theApp.IsNoSaveVariable("preview"));
    theApp.AddNoSaveVariable("preview");
    theApp.AddNoSaveVariable("preview");
    EXPECT_TRUE(theApp.IsNoSaveVariable("preview"));
    EXPECT_FALSE(theApp.IsNoSaveVariable("Preview"));
    EXPECT_EQ(std::count(theApp.m_noSaveVariables.begin(), theApp.m_noSaveVariables.end(), "preview"), 2);
}

} // namespace
