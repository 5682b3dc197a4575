// The shipped renderer library "dudi" read and run by the program's own
// code: its settings file, every operator of its menus, and each sample
// document through Save Shader, the interface views, Export All and
// Render It with the library's real tools.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/brapp.h"
#include "codegen/pipeline.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/opmenu.h"
#include "platform/env.h"
#include "platform/uithread.h"
#include "tests/support/testutil.h"

namespace {

// Keeps names longer than `suffix` that end with it, so a bare ".brd" is left out; a folder that
// cannot be opened gives an empty list.
std::vector<std::string> ListDir(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(n);
        }
        ::closedir(d);
    }
    // readdir gives no fixed order, so the names are sorted to run the samples in the same order
    // every time.
    std::sort(names.begin(), names.end());
    return names;
}

class DudiLibrary : public brtest::LibraryTest {
protected:
    void SetUp() override
    {
        StartLibrary(brtest::InstallDir(), "dudi");
        // The defaults that the Render Options form of brnd.def gives.
        const char* defaults[][2] = {
            {"BRND_SHADER_TYPE", "surface"}, {"DUDI_OBJECT", "sphere"}, {"DUDI_RESOLUTION", "320,240"},
            {"DUDI_SAMPLES", "4"}, {"DUDI_SHADINGRATE", "1.0"}, {"DUDI_CAMX", "0"}, {"DUDI_CAMY", "0"},
            {"DUDI_CAMZ", "-5"}, {"DUDI_BACKGROUND", ""}, {"DUDI_PREVIEW", "no"}};
        // The defaults are set after the library is loaded by StartLibrary.
        for (auto& d : defaults)
            theApp.SetAppVariable(d[0], d[1]);
    }

    std::string Lib(const std::string& rel) const { return CBrApp::m_libPath + "/" + rel; }

    // A second scratch folder that Export All writes into, apart from the work directory.
    brtest::TempDir m_out;
};

TEST_F(DudiLibrary, SettingsFileReadsWithoutError)
{
    EXPECT_EQ(m_settingsAlert, "");
    EXPECT_EQ(theApp.m_menuDirs, (std::vector<std::string>{"menu", "extras"}));
    EXPECT_EQ(theApp.GetToolButtons(),
              (std::vector<std::string>{"constant", "colour", "noise", "mix", "diffuse", "surface"}));
    // The looked-up type text carries its trailing blank.
    EXPECT_EQ(theApp.LookupDataType("rgba").first, "color4 ");
    EXPECT_EQ(theApp.LookupDataType("generic:matrix").first, "matrix ");
    EXPECT_EQ(theApp.LookupDataType("generic:space").first, "string ");
    EXPECT_EQ(theApp.TranslateTypeName("xyz"), "point");
    std::string v;
    EXPECT_TRUE(theApp.GetSetting("ext.shadersource", v));
    EXPECT_EQ(v, ".dsl");
    EXPECT_TRUE(theApp.GetSetting("desk.setbgimage", v));
    EXPECT_EQ(v, "dudi/images/wallpaper.sgi");
    float c[3] = {0, 0, 0};
    EXPECT_TRUE(theApp.GetSettingFloat3("desk.backgroundcolor", c));
    int n = -1;
    EXPECT_TRUE(theApp.GetSettingInt("multiplerenders", n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(theApp.GetExportOptions()->m_shaderSourceOn, 1);
    // The icons and the wallpaper the settings and definitions name exist.
    struct stat st;
    // `v` still holds the wallpaper path read at the "desk.setbgimage" check.
    EXPECT_EQ(::stat((CBrApp::m_installDir + "/" + v).c_str(), &st), 0);
}

TEST_F(DudiLibrary, EveryOperatorLoads)
{
    ASSERT_GE(theOpMenu.m_names.size(), 14u);
    for (const std::string& name : theOpMenu.m_names) {
        // A fresh Capture and a cleared alert for each operator, so any log or alert is attributed
        // to the operator named in the message.
        brtest::Capture cap;
        theApp.ClearAlert();
        COpBox box;
        EXPECT_EQ(box.LoadDefinition(name), 1) << name << ": " << theApp.GetAlertText();
        EXPECT_EQ(theApp.GetAlertText(), "") << name;
        EXPECT_EQ(cap.log, "") << name;
        EXPECT_EQ(box.m_name, name);
        // Each operator needs at least one input or one output.
        EXPECT_FALSE(box.m_outputs.empty() && box.m_inputs.empty()) << name;
        struct stat st;
        EXPECT_EQ(::stat((CBrApp::m_installDir + "/" + box.m_iconImg).c_str(), &st), 0)
            << name << ": icon " << box.m_iconImg;
    }
}

// Each operator alone on the desk, in every cast of its first input (or
// output), once with literal values and once with every input that may be
// an argument made one: the generated code passes the library's filter.
TEST_F(DudiLibrary, EveryOperatorGeneratesCodeTheFilterAccepts)
{
    for (const std::string& name : theOpMenu.m_names) {
        // The number of casts is taken from a throwaway box, which goes at the end of the block.
        size_t casts = 1;
        {
            COpBox probe;
            ASSERT_EQ(probe.LoadDefinition(name), 1) << name;
            COpButton* first = !probe.m_inputs.empty() ? probe.m_inputs[0] : probe.m_outputs[0];
            casts = first->m_casts.size();
        }
        // Two passes for each cast: an operator with 3 casts gives 6 Save Shader runs.
        for (int args = 0; args < 2; ++args) {
            for (size_t c = 0; c < casts; ++c) {
                SCOPED_TRACE(name + " cast " + std::to_string(c) + (args ? " as arguments" : ""));
                brtest::Capture cap;
                theApp.ClearAlert();
                // A new document for each pass, holding only this one box.
                m_doc = std::make_unique<CBrDoc>();
                auto* box = new COpBox;
                ASSERT_EQ(box->LoadDefinition(name), 1);
                box->m_wid = 1;
                m_doc->m_boxes.push_back(box);
                COpButton* first = !box->m_inputs.empty() ? box->m_inputs[0] : box->m_outputs[0];
                first->SelectCast(static_cast<int>(c));
                if (args)
                    for (COpButton* in : box->m_inputs)
                        if (!in->m_disableArgFlag)
                            in->m_argFlag = 1;
                // On failure the log and the work directory's codegenfile are shown.
                EXPECT_TRUE(m_pipe.SaveShader()) << cap.log << brtest::ReadFile(m_work.File("codegenfile"));
                EXPECT_EQ(theApp.GetAlertText(), "");
                // The render tool runs once per operator, on the first cast with arguments.
                if (c == 0 && args == 1) {
                    // The render tool runs the shader without a fault.
                    brtest::WriteFile(m_work.File("tiny_options"), "setenv DUDI_RESOLUTION \"16,12\"\r\n");
                    // The variables are set on the shell command line for this one run,
                    // BRND_KILLFILE empty, and stderr goes into render.log with stdout.
                    const std::string cmd = "BRND_DIR=" + CBrApp::m_installDir + " BRND_LIB=" + CBrApp::m_libPath +
                        " BRND_WORKDIR=" + m_work.Path() + " BRND_RENOPTS=" + m_work.File("tiny_options") +
                        " BRND_KILLFILE= " + Lib("bin/shotcall") + " Untitled 1 > " + m_work.File("render.log") + " 2>&1";
                    // std::system returns the shell's status, which is 0 only when the tool exited
                    // with 0.
                    EXPECT_EQ(std::system(cmd.c_str()), 0) << brtest::ReadFile(m_work.File("render.log"));
                    const std::string log = brtest::ReadFile(m_work.File("render.log"));
                    // The tool reports its name and number, "Untitled" and 1 here, with the word
                    // "done".
                    EXPECT_NE(log.find("Untitled [1] done"), std::string::npos) << log;
                    // Any line containing "warning" fails the test.
                    EXPECT_EQ(log.find("warning"), std::string::npos) << log;
                }
                m_doc.reset();
            }
        }
    }
}

TEST_F(DudiLibrary, SampleDocumentsGenerateFilterExportAndRender)
{
    const std::vector<std::string> docs = ListDir(Lib("samples"), ".brd");
    ASSERT_FALSE(docs.empty());
    for (const std::string& file : docs) {
        SCOPED_TRACE(file);
        // Cuts the four characters ".brd": "marble.brd" gives "marble".
        const std::string name = file.substr(0, file.size() - 4);
        brtest::Capture cap;
        theApp.ClearAlert();
        m_doc = std::make_unique<CBrDoc>();
        ASSERT_TRUE(m_doc->OnOpenDocument(Lib("samples/" + file)));
        ASSERT_EQ(theApp.GetAlertText(), "");
        ASSERT_FALSE(m_doc->m_boxes.empty());

        // Save Shader: the code filter accepts the generated code.
        ASSERT_TRUE(m_pipe.SaveShader()) << cap.log;
        EXPECT_EQ(theApp.GetAlertText(), "");
        // Save Shader writes the source into the work directory under the bare name, without an
        // extension.
        const std::string source = brtest::ReadFile(m_work.File(name));
        EXPECT_NE(source.find("surface " + name + "("), std::string::npos) << source;

        // The views run the interface tools.
        m_edited.clear();
        m_pipe.OnViewRenderInterface();
        EXPECT_EQ(theApp.GetAlertText(), "");
        // Both views write the same name.tmp, so each is read right after its own view.
        EXPECT_NE(brtest::ReadFile(m_work.File(name + ".tmp")).find("WorldBegin"), std::string::npos);
        m_pipe.OnViewShaderInterface();
        EXPECT_EQ(theApp.GetAlertText(), "");
        EXPECT_NE(brtest::ReadFile(m_work.File(name + ".tmp")).find("shaderinterface " + name), std::string::npos);
        // m_edited was cleared before the views, so both views must have opened something in the
        // editor.
        EXPECT_EQ(m_edited.size(), 2u);

        // Export All into a scratch folder.
        CExportOptions opts;
        // All four outputs are turned on, each into the scratch folder; the paths end in "/".
        opts.m_shaderSourceOn = opts.m_compiledShaderOn = opts.m_shaderInterfaceOn = opts.m_renderInterfaceOn = 1;
        opts.m_shaderSourcePath = opts.m_compiledShaderPath = opts.m_shaderInterfacePath =
            opts.m_renderInterfacePath = m_out.Path() + "/";
        m_pipe.ExportShader(&opts);
        EXPECT_EQ(theApp.GetAlertText(), "");
        // The export runs as jobs, so the log and the files are checked only after they have
        // ended.
        ASSERT_TRUE(WaitForJobs());
        EXPECT_NE(cap.log.find("outfling: " + name + ": export done"), std::string::npos) << cap.log;
        EXPECT_EQ(brtest::ReadFile(m_out.File(name + ".dsl")), source);
        EXPECT_TRUE(brtest::Exists(m_out.File(name + ".dso")));
        EXPECT_TRUE(brtest::Exists(m_out.File(name + ".dsi")));
        EXPECT_TRUE(brtest::Exists(m_out.File(name + ".rnd")));

        // Render It with the render tool, at a small size.
        theApp.SetVariable("DUDI_RESOLUTION", "80,60", false);
        // The counter is read before OnRenderShader, giving the number the render's log line and
        // image name carry.
        const std::string number = std::to_string(m_pipe.m_renderCount);
        m_pipe.OnRenderShader();
        EXPECT_EQ(theApp.GetAlertText(), "");
        ASSERT_TRUE(WaitForJobs());
        EXPECT_NE(cap.log.find("shotcall: " + name + " [" + number + "] done"), std::string::npos) << cap.log;
        EXPECT_TRUE(brtest::Exists(m_work.File(name + "." + number + ".sgi")));
        m_doc.reset();
    }
}

// The code that the program generates for the sample marble.brd is the
// one the library's own filter tests use (lib/dudi/t/data).
TEST_F(DudiLibrary, MarbleCodeMatchesTheFilterTestData)
{
    m_doc = std::make_unique<CBrDoc>();
    ASSERT_TRUE(m_doc->OnOpenDocument(Lib("samples/marble.brd")));
    // Writes the shader files for "marble" directly, without Save Shader, then compares the
    // codegenfile and the hintfile byte for byte.
    ASSERT_TRUE(m_pipe.WriteShaderFiles("marble"));
    EXPECT_EQ(brtest::ReadFile(m_work.File("codegenfile")),
              brtest::ReadFile(std::string(BRINDLE_SOURCE_DIR) + "/lib/dudi/t/data/sample_marble.code"));
    EXPECT_EQ(brtest::ReadFile(m_work.File("hintfile")), "noise_1: frequency veinfreq with 3 layers gives a float\n");
}

} // namespace
