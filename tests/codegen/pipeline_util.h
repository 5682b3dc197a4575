#pragma once
// The pipeline tests' set-up: the fixture library "plib" under
// tests/fixtures/pipeline as renderer library, a scratch work directory, a
// folder where the fixture tools record their arguments, and the active
// document.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/brapp.h"
#include "codegen/pipeline.h"
#include "document/doc.h"
#include "opmodel/opmenu.h"
#include "platform/env.h"
#include "platform/uithread.h"
#include "tests/support/testutil.h"

namespace pipetest {

class PipelineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        PumpUiQueue();
        brtest::ResetApp(brtest::Fixture("pipeline"), "plib");
        theApp.m_menuDirs = {"menu"};
        theApp.ResetDataTypes();
        theApp.ParseSettingsFile(CBrApp::m_libPath + "/brnd.def");
        theApp.ReloadOpMenu();
        // The render options a form would define.
        theApp.SetAppVariable("BRND_SHADER_TYPE", "surface");
        theApp.SetAppVariable("DUDI_RESOLUTION", "32");
        CBrApp::m_workDir = m_work.Path();
        CBrApp::s_jobCounter = 0;
        theApp.m_jobs.clear();
        CEnvTable& env = ProcessEnv();
        env.Set("HOME", m_home.Path());
        env.Set("BRND_WORKDIR", m_work.Path());
        env.Set("BRND_RENOPTS", m_work.File("render_options"));
        env.Set("PIPE_RECORD", m_record.Path());
        theApp.m_activeDocHook = [this] { return m_doc.get(); };
        m_pipe.m_editFile = [this](const std::string& p) { m_edited.push_back(p); };
        m_pipe.m_addHistoryEntry = [this](const std::string& e) { m_history.push_back(e); };
    }

    void TearDown() override
    {
        theApp.KillJobs();
        WaitForJobs();
        theApp.m_activeDocHook = nullptr;
        m_doc.reset();
        theOpMenu.Clear();
        theApp.ClearAlert();
        ProcessEnv().Reload();
    }

    // Opens a fixture document (relative to tests/fixtures/pipeline) as the
    // active document; the load must leave no alert behind.
    void Open(const std::string& rel)
    {
        m_doc = std::make_unique<CBrDoc>();
        ASSERT_TRUE(m_doc->OnOpenDocument(brtest::Fixture("pipeline/" + rel)));
        ASSERT_EQ(theApp.GetAlertText(), "");
        ASSERT_FALSE(m_doc->m_boxes.empty());
    }

    // Waits until no job runs, then delivers what the jobs posted.
    static bool WaitForJobs()
    {
        bool ok = PumpUiQueueUntil([] { return !theApp.IsJobRunning(); }, 60000);
        PumpUiQueue();
        return ok;
    }

    // What a fixture tool recorded, one line per run.
    std::string Recorded(const std::string& tool) const { return brtest::ReadFile(m_record.File(tool + ".args")); }
    std::string Work(const std::string& name) const { return m_work.File(name); }

    brtest::TempDir m_work;
    brtest::TempDir m_record;
    brtest::TempDir m_home;
    std::unique_ptr<CBrDoc> m_doc;
    CShaderPipeline m_pipe;
    std::vector<std::string> m_edited;
    std::vector<std::string> m_history;
};

} // namespace pipetest
