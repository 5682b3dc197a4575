#pragma once
// A fixture for window tests on the sample document: the program started
// on a scratch install with the sample open, its main window exposed and
// active (focus moves, and leaving a box, need the active window), and the
// boxes and inputs of the sample found by name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/brapp.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "tests/gui/guitest.h"

class CSliderDesk;

class SampleWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prog = std::make_unique<guitest::Program>(inst.root, "lib", std::vector<std::string>{inst.sample}, inst.tmp,
                                                  inst.home);
        ASSERT_TRUE(prog->started);
        frame = prog->Frame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame, 30000));
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame, 30000));
        desk = frame->GetSliderDesk();
        doc = GetActiveDoc();
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override { prog.reset(); }

    COpBox* Box(const std::string& title) const
    {
        for (COpBox* b : doc->m_boxes)
            if (b->GetTitleWid() == title)
                return b;
        ADD_FAILURE() << "no box " << title;
        return nullptr;
    }
    COpButton* Input(const std::string& title, const std::string& name) const
    {
        if (COpBox* box = Box(title))
            for (COpButton* b : box->m_inputs)
                if (b->GetDisplayName() == name)
                    return b;
        ADD_FAILURE() << "no input " << title << "." << name;
        return nullptr;
    }

    guitest::Install inst;
    std::unique_ptr<guitest::Program> prog;
    CMainFrame* frame = nullptr;
    CSliderDesk* desk = nullptr;
    CBrDoc* doc = nullptr;
};
