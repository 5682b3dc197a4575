// The buttons of the shipped Render Options form, clicked in the running
// program: Render It renders (and the Log shows the job), Stop Render stops
// it, Export All exports, Default brings back the form's own values (as
// "roe use-defaults" from a script does) and OK hides the window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "app/brapp.h"
#include "document/doc.h"
#include "forms/formwidgets.h"
#include "forms/roeditor.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/framework.h"
#include "tests/gui/guitest.h"

namespace fs = std::filesystem;
using guitest::WaitFor;

namespace {

class FormButtons : public guitest::ShippedProgramTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShippedProgramTest::SetUp());
        ASSERT_NE(g_renderOptionsEditor, nullptr);
        ExportToScratch();
        // The user opens the window (F2).
        g_renderOptionsEditor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g_renderOptionsEditor, 30000));
    }

    // The form's push button with this text (exactly one).
    QPushButton* Button(const char* text)
    {
        QPushButton* found = nullptr;
        for (QPushButton* b : g_renderOptionsEditor->findChildren<QPushButton*>()) {
            if (b->text() == QString::fromLatin1(text)) {
                EXPECT_EQ(found, nullptr) << "two buttons " << text;
                found = b;
            }
        }
        EXPECT_NE(found, nullptr) << "no button " << text;
        if (found)
            EXPECT_TRUE(found->isVisible() && found->isEnabled()) << text;
        return found;
    }

    void Click(const char* text)
    {
        if (QPushButton* b = Button(text))
            QTest::mouseClick(b, Qt::LeftButton);
    }

    template <class W> W* Only()
    {
        auto all = g_renderOptionsEditor->findChildren<W*>();
        EXPECT_EQ(all.size(), 1) << W::staticMetaObject.className();
        return all.empty() ? nullptr : all.front();
    }
};

TEST_F(FormButtons, RenderItRendersAndWaitsForTheJob)
{
    const int job = CBrApp::s_jobCounter + 1;
    Click("Render It");
    // The button's row waits while the render runs: the job has ended when
    // the click returns, and the Log shows it.
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_EQ(CBrApp::s_jobCounter, job);
    std::string log = Log();
    EXPECT_NE(log.find("shotcall: marble [1] done"), std::string::npos) << log;
    EXPECT_EQ(log.find("unknown action"), std::string::npos) << log;
    EXPECT_GE(fs::file_size(theApp.GetWorkDir() + "/marble.1.sgi"), 10u);
    EXPECT_TRUE(m_prog->capture.boxes.empty());
}

TEST_F(FormButtons, StopRenderStopsTheRenderOfRenderIt)
{
    BigRender();
    bool killFile = false;
    // The user clicks Stop Render while the render of Render It runs.
    When([&] { return theApp.IsJobRunning() && Log().find("shotcall: rendering") != std::string::npos; },
         [&] {
             const std::set<int> jobs = brtest::RunningJobs();
             Click("Stop Render");
             killFile = !jobs.empty();
             for (int id : jobs)
                 killFile = killFile && fs::exists(theApp.GetKillFileName(id));
         });
    Click("Render It");
    EXPECT_TRUE(killFile);
    EXPECT_FALSE(theApp.IsJobRunning());
    EXPECT_TRUE(WaitFor([&] { return Log().find("shotcall: marble [1] stopped") != std::string::npos; }, 30000))
        << Log();
    EXPECT_EQ(Log().find("shotcall: marble [1] done"), std::string::npos) << Log();
}

TEST_F(FormButtons, ExportAllExportsTheShaderFiles)
{
    Click("Export All");
    ASSERT_TRUE(WaitFor([&] { return Log().find("outfling: marble: export done") != std::string::npos; }, 30000))
        << Log();
    EXPECT_TRUE(fs::exists(m_out + "/marble" + theApp.GetShaderSourceExt())) << Log();
    EXPECT_TRUE(m_prog->capture.boxes.empty());
}

TEST_F(FormButtons, DefaultAndUseDefaultsBringBackTheFormsValues)
{
    auto* pair = Only<CFormXYField>();
    auto* xyz = Only<CFormXYZField>();
    CFormChooser* type = nullptr;
    for (CFormChooser* c : g_renderOptionsEditor->findChildren<CFormChooser*>())
        if (c->m_envName == "BRND_SHADER_TYPE")
            type = c;
    ASSERT_TRUE(pair && xyz && type);
    struct Way {
        const char* name;
        std::function<void()> run;
    };
    std::string script = m_scratch.root + "/d.brx";
    std::ofstream(script) << "roe use-defaults all\n";
    const Way ways[] = {
        {"Default button", [&] { Click("Default"); }},
        {"script", [&] { theApp.RunScript(script); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The user types other values.
        for (auto [edit, text] : {std::pair{pair->m_xEdit, "64"}, std::pair{pair->m_yEdit, "48"},
                                  std::pair{xyz->m_zEdit, "-9"}}) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        type->m_combo->setCurrentIndex(2);
        emit type->m_combo->activated(2);
        ASSERT_EQ(m_doc->m_renderOptions["DUDI_RESOLUTION"], "64,48");
        ASSERT_EQ(m_doc->m_renderOptions["DUDI_CAMZ"], "-9");
        ASSERT_EQ(m_doc->m_renderOptions["BRND_SHADER_TYPE"], "light");

        way.run();
        // The form's own values, shown and stored in the document.
        EXPECT_EQ(pair->m_xEdit->text(), "320");
        EXPECT_EQ(pair->m_yEdit->text(), "240");
        EXPECT_EQ(xyz->m_zEdit->text(), "-5");
        EXPECT_EQ(type->m_combo->currentText(), "surface");
        EXPECT_EQ(m_doc->m_renderOptions["DUDI_RESOLUTION"], "320,240");
        EXPECT_EQ(m_doc->m_renderOptions["DUDI_CAMZ"], "-5");
        EXPECT_EQ(m_doc->m_renderOptions["BRND_SHADER_TYPE"], "surface");
        EXPECT_EQ(m_doc->m_renderOptions["DUDI_SAMPLES"], "4");
        EXPECT_TRUE(g_renderOptionsEditor->isVisible());
    }
    EXPECT_EQ(Log().find("unknown action"), std::string::npos) << Log();
}

TEST_F(FormButtons, OkHidesTheWindowAndF2ShowsItAgain)
{
    Click("OK");
    EXPECT_FALSE(g_renderOptionsEditor->isVisible());
    m_frame->OnCommand(ID_RENDER_OPTIONS);
    EXPECT_TRUE(g_renderOptionsEditor->isVisible());
    EXPECT_EQ(Log().find("unknown action"), std::string::npos) << Log();
}

} // namespace
