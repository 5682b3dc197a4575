// The export options record and its "exportoptions" block.
#include <gtest/gtest.h>

#include "app/brapp.h"
#include "document/exportoptions.h"
#include "tests/support/testutil.h"

namespace {

// Reads a block whose keyword the caller has already taken.
std::string ReadBlock(CExportOptions& opts, const std::string& text)
{
    // ReadBlock hands the reader the archive just after the keyword. It returns the token that
    // follows the block, so a test can see where the reader stopped.
    CArchive ar;
    ar.OpenText(text, "test.brd");
    std::string keyword;
    EXPECT_TRUE(CBrApp::ReadToken(ar, keyword));
    EXPECT_EQ(keyword, "exportoptions");
    theApp.ReadExportOptions(ar, &opts);
    std::string next;
    // If nothing follows, ReadToken's result is ignored and next stays empty.
    CBrApp::ReadToken(ar, next);
    return next;
}

std::string WriteBlock(const CExportOptions& opts)
{
    CArchive ar;
    // OpenWrite with an empty path keeps the output in memory, where Stored returns it.
    ar.OpenWrite(std::string());
    WriteExportOptionsBlock(ar, opts);
    return ar.Stored();
}

class ExportOptions : public ::testing::Test {
protected:
    // The reset runs before and after each test, so defaults changed by ParseSettingsFile do not
    // carry into the next test.
    void SetUp() override { brtest::ResetApp(); }
    void TearDown() override
    {
        theApp.ClearAlert();
        brtest::ResetApp();
    }
};

TEST_F(ExportOptions, DefaultsAndExactBlockBytes)
{
    CExportOptions opts;
    EXPECT_EQ(opts.m_documentOn + opts.m_shaderSourceOn + opts.m_compiledShaderOn + opts.m_shaderInterfaceOn +
                  opts.m_renderInterfaceOn + opts.m_postSaveScriptOn,
              0);
    EXPECT_EQ(opts.m_documentPath, "./");
    EXPECT_EQ(opts.m_shaderSourcePath, "./");
    EXPECT_EQ(opts.m_compiledShaderPath, "./");
    EXPECT_EQ(opts.m_shaderInterfacePath, "./");
    EXPECT_EQ(opts.m_renderInterfacePath, "./");
    EXPECT_EQ(opts.m_postSaveScript, "");
    // The keyword and braces end in CRLF, but each entry line ends in a bare LF. An empty script
    // still keeps the space after its flag.
    EXPECT_EQ(WriteBlock(opts),
              "exportoptions\r\n{\r\n"
              "    brnddir 0 ./\n"
              "    shadersourcedir 0 ./\n"
              "    compiledshaderdir 0 ./\n"
              "    shaderinterfacedir 0 ./\n"
              "    renderinterfacedir 0 ./\n"
              "    postsavescript 0 \n"
              "}\r\n\r\n");
    // The application's defaults start out equal to a new record.
    EXPECT_EQ(theApp.GetExportOptions()->m_documentPath, "./");
}

TEST_F(ExportOptions, EveryKeyIsRead)
{
    CExportOptions opts;
    // A flag may be any int, including -1. The path is the rest of the line with outer spaces
    // trimmed and inner spaces kept. Backslashes become "/", and each directory gains a trailing
    // slash; the script does not.
    std::string next = ReadBlock(opts,
                                 "exportoptions\r\n{\r\n"
                                 "    brnddir 1 /docs\r\n"
                                 "    shadersourcedir 2   /my shaders  \r\n"
                                 "    compiledshaderdir 3 bin\\compiled\\\r\n"
                                 "    shaderinterfacedir 4 iface/\r\n"
                                 "    renderinterfacedir -1 ri\r\n"
                                 "    postsavescript 6 scripts/after save.brx\r\n"
                                 "}\r\nnext");
    // The reader stops just after the closing brace, leaving "next".
    EXPECT_EQ(next, "next");
    EXPECT_EQ(opts.m_documentOn, 1);
    EXPECT_EQ(opts.m_documentPath, "/docs/");
    EXPECT_EQ(opts.m_shaderSourceOn, 2);
    EXPECT_EQ(opts.m_shaderSourcePath, "/my shaders/");
    EXPECT_EQ(opts.m_compiledShaderOn, 3);
    EXPECT_EQ(opts.m_compiledShaderPath, "bin/compiled/");
    EXPECT_EQ(opts.m_shaderInterfaceOn, 4);
    EXPECT_EQ(opts.m_shaderInterfacePath, "iface/");
    EXPECT_EQ(opts.m_renderInterfaceOn, -1);
    EXPECT_EQ(opts.m_renderInterfacePath, "ri/");
    EXPECT_EQ(opts.m_postSaveScriptOn, 6);
    EXPECT_EQ(opts.m_postSaveScript, "scripts/after save.brx");
    EXPECT_EQ(theApp.GetAlertText(), "");

    // Written back and read again, the block gives the same record.
    CExportOptions again;
    // Reading a written block and writing it again gives the same bytes.
    ReadBlock(again, WriteBlock(opts));
    EXPECT_EQ(WriteBlock(again), WriteBlock(opts));
    EXPECT_EQ(again.m_shaderSourcePath, "/my shaders/");
    EXPECT_EQ(again.m_postSaveScript, "scripts/after save.brx");
}

TEST_F(ExportOptions, PartialValues)
{
    struct Case {
        const char* line;
        int flag;
        const char* path;
    };
    // Starting from flag 7 and path "old" (no trailing slash yet).
    const Case cases[] = {
        {"compiledshaderdir 1", 1, "old/"},
        {"compiledshaderdir 1   ", 1, "old/"},
        {"compiledshaderdir x /new", 7, "old/"},
        {"compiledshaderdir", 7, "old/"},
        {"compiledshaderdir 0 new", 0, "new/"},
        {"compiledshaderdir 5new", 5, "new/"},
        {"compiledshaderdir 1 a\\b c\\", 1, "a/b c/"},
    };
    for (const auto& c : cases) {
        CExportOptions opts;
        opts.m_compiledShaderOn = 7;
        opts.m_compiledShaderPath = "old";
        ReadBlock(opts, std::string("exportoptions {\n") + c.line + "\n}\n");
        EXPECT_EQ(opts.m_compiledShaderOn, c.flag) << c.line;
        EXPECT_EQ(opts.m_compiledShaderPath, c.path) << c.line;
    }

    // The script keeps its path when only a flag comes, and gets no slash.
    CExportOptions opts;
    opts.m_postSaveScript = "default.brx";
    opts.m_postSaveScriptOn = 1;
    ReadBlock(opts, "exportoptions\n{\n  postsavescript 0\n}\n");
    EXPECT_EQ(opts.m_postSaveScriptOn, 0);
    EXPECT_EQ(opts.m_postSaveScript, "default.brx");

    // The last of a repeated key wins; a long path is kept whole.
    const std::string longPath = "/" + std::string(400, 'p');
    ReadBlock(opts, "exportoptions\n{\n  brnddir 1 first\n  brnddir 0 " + longPath + "\n}\n");
    EXPECT_EQ(opts.m_documentOn, 0);
    EXPECT_EQ(opts.m_documentPath, longPath + "/");
}

// The writer keeps only the part up to the last "/": "/out/src/marble.sl" becomes "/out/src/" and
// "/out/docs" becomes "/out/". The script is written whole and the flag as it is.
TEST_F(ExportOptions, WriterKeepsDirectoryPart)
{
    CExportOptions opts;
    opts.m_shaderSourceOn = 1;
    opts.m_shaderSourcePath = "/out/src/marble.sl";
    opts.m_documentPath = "/out/docs";  // the last part counts as a file name
    opts.m_postSaveScript = "/bin/post.brx";
    std::string block = WriteBlock(opts);
    EXPECT_NE(block.find("    shadersourcedir 1 /out/src/\n"), std::string::npos) << block;
    EXPECT_NE(block.find("    brnddir 0 /out/\n"), std::string::npos) << block;
    EXPECT_NE(block.find("    postsavescript 0 /bin/post.brx\n"), std::string::npos) << block;

    CExportOptions back;
    ReadBlock(back, block);
    EXPECT_EQ(back.m_shaderSourceOn, 1);
    EXPECT_EQ(back.m_shaderSourcePath, "/out/src/");
}

// When the file ends inside a block there is no alert. A line already read still counts, even
// without a newline or a closing brace.
TEST_F(ExportOptions, BlockCutOffByEndOfFile)
{
    const std::pair<const char*, int> cases[] = {
        {"exportoptions", 0},
        {"exportoptions {", 0},
        {"exportoptions {\n brnddir 1 /a", 1},
        {"exportoptions {\n brnddir 1 /a\n", 1},
    };
    for (const auto& [text, flag] : cases) {
        CExportOptions opts;
        ReadBlock(opts, text);
        EXPECT_EQ(opts.m_documentOn, flag) << text;
        EXPECT_EQ(theApp.GetAlertText(), "") << text;
    }
}

TEST_F(ExportOptions, UnknownKeyStopsAndHandsRestBack)
{
    CExportOptions opts;
    CArchive ar;
    // Reading stops at the unknown key. The key's line is used up, so the next token is
    // shadersourcedir, and the brnddir line before it counts while the line after it does not.
    ar.OpenText("exportoptions\n{\n  brnddir 1 /a\n  bogus%s%n 1 x\n  shadersourcedir 1 /b\n}\n", "in.brd");
    std::string token;
    ASSERT_TRUE(CBrApp::ReadToken(ar, token));
    theApp.ReadExportOptions(ar, &opts);
    EXPECT_EQ(opts.m_documentOn, 1);
    EXPECT_EQ(opts.m_shaderSourceOn, 0);
    EXPECT_EQ(opts.m_shaderSourcePath, "./");
    // The alert names the file and line and shows the key as it was written, format characters
    // included.
    EXPECT_EQ(theApp.GetAlertText(), "in.brd near line 4: unknown export option: bogus%s%n");
    EXPECT_EQ(theApp.GetAlertFile(), "in.brd");
    ASSERT_TRUE(CBrApp::ReadToken(ar, token));
    EXPECT_EQ(token, "shadersourcedir");
}

TEST_F(ExportOptions, SettingsFilesFillApplicationDefaults)
{
    brtest::TempDir tmp;
    std::string first = tmp.Write("first.def",
                                  "exportoptions\n{\n"
                                  "  brnddir 1 /first\n"
                                  "  postsavescript 1 post.brx\n"
                                  "}\n");
    std::string second = tmp.Write("second.def",
                                   "exportoptions\r\n{\r\n"
                                   "  brnddir 0 /second\r\n"
                                   "  oops 1 x\r\n"
                                   "  compiledshaderdir 1 /c\r\n"
                                   "}\r\n"
                                   "plain.key value\r\n");
    // Each settings file's block sets the application defaults. The second file overrides only the
    // keys it names, so the first file's script stays.
    theApp.ParseSettingsFile(first);
    theApp.ParseSettingsFile(second);
    const CExportOptions* opts = theApp.GetExportOptions();
    EXPECT_EQ(opts->m_documentOn, 0);
    EXPECT_EQ(opts->m_documentPath, "/second/");
    EXPECT_EQ(opts->m_postSaveScriptOn, 1);
    EXPECT_EQ(opts->m_postSaveScript, "post.brx");
    // The line after "oops" is not applied. Even so, the rest of the file is still read, and
    // plain.key after the block is stored.
    EXPECT_EQ(opts->m_compiledShaderOn, 0);
    EXPECT_NE(theApp.GetAlertText().find("unknown export option: oops"), std::string::npos);
    std::string v;
    EXPECT_TRUE(theApp.GetSettingRaw("plain.key", v));
    EXPECT_EQ(v, "value");

    // A copy is independent of the defaults.
    CExportOptions copy = *opts;
    copy.m_documentPath = "/elsewhere/";
    EXPECT_EQ(theApp.GetExportOptions()->m_documentPath, "/second/");
}

} // namespace
