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

class PipelineFixture : public brtest::LibraryTest {
protected:
    void SetUp() override
    {
        StartLibrary(brtest::Fixture("pipeline"), "plib");
        // The render options a form would define.
        theApp.SetAppVariable("BRND_SHADER_TYPE", "surface");
        theApp.SetAppVariable("DUDI_RESOLUTION", "32");
        ProcessEnv().Set("PIPE_RECORD", m_record.Path());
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

    // What a fixture tool recorded, one line per run.
    std::string Recorded(const std::string& tool) const { return brtest::ReadFile(m_record.File(tool + ".args")); }
    std::string Work(const std::string& name) const { return m_work.File(name); }

    brtest::TempDir m_record;
};

} // namespace pipetest
