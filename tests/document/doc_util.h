#pragma once
// Shared set-up of the document tests: the application pointed at the test
// library (tests/fixtures/document/lib, whose tools copy definitions
// unchanged), a private work directory, the catalogue loaded, and helpers to
// read and write documents in memory.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "app/brapp.h"
#include "document/doc.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "opmodel/opmenu.h"
#include "platform/archive.h"
#include "tests/support/testutil.h"

namespace doctest {

using brtest::ToLf;

class DocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_work = brtest::UseDocumentLibrary(m_tmp);
        theApp.ClearAlert();
    }

    void TearDown() override
    {
        theOpMenu.Clear();
        theApp.m_activeDocHook = nullptr;
        theApp.ClearAlert();
        brtest::ResetApp();
    }

    // Reads `text` into `doc` as a file at `path` would be read.
    static void Load(CBrDoc& doc, const std::string& text, const std::string& path = "mem.brd")
    {
        CArchive ar;
        ar.OpenText(text, path);
        doc.Serialize(ar);
    }

    // What the writer stores for `doc`.
    static std::string Store(CBrDoc& doc)
    {
        CArchive ar;
        ar.OpenWrite(std::string());
        doc.Serialize(ar);
        std::string out = ar.Stored();
        ar.Close();
        return out;
    }

    // A box of a test operator loaded from its definition, given a wid.
    static COpBox* NewBox(const std::string& op, int wid)
    {
        auto* box = new COpBox;
        EXPECT_EQ(box->LoadDefinition(op), 1) << theApp.GetAlertText();
        box->m_wid = wid;
        return box;
    }

    std::string NearLine(const std::string& path, int line, const std::string& msg) const
    {
        return path + " near line " + std::to_string(line) + ": " + msg;
    }

    brtest::TempDir m_tmp;
    std::string m_work;
};

// ---- Hand-built boxes for the graph queries ----

// A box of operator `name` with id `wid`, `inputs` inputs named in0, in1...
// and `outputs` outputs named out0...
inline COpBox* GraphBox(const std::string& name, int wid, int inputs = 1, int outputs = 1)
{
    auto* box = new COpBox;
    box->m_name = name;
    box->m_wid = wid;
    for (int i = 0; i < inputs; ++i) {
        auto* b = new COpButton(box);
        b->m_name = "in" + std::to_string(i);
        b->m_kind = COpButton::kindInput;
        b->m_casts.push_back(new COpCastFloat);
        box->m_inputs.push_back(b);
    }
    for (int i = 0; i < outputs; ++i) {
        auto* b = new COpButton(box);
        b->m_name = "out" + std::to_string(i);
        b->m_kind = COpButton::kindOutput;
        b->m_casts.push_back(new COpCastFloat);
        box->m_outputs.push_back(b);
    }
    return box;
}

} // namespace doctest
