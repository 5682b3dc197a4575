// The document reader on any file, against the test library
// (tests/fixtures/document/lib) whose definitions need no preprocessing:
// they are read as they stand in place of the preprocessing run. A document
// that reads without an error is written again, and what is written must
// read back without an error too.
#include <unistd.h>

#include <filesystem>
#include <list>

#include "app/brapp.h"
#include "document/doc.h"
#include "fuzz/fuzz_common.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/opmenu.h"
#include "platform/archive.h"

namespace {

void UseLibrary()
{
    CBrApp::m_installDir = brfuzz::ScratchDir() + "/install";
    CBrApp::m_libName.clear();
    theApp.SetRendererLibrary("lib");
    theApp.m_menuDirs = {"menu"};
    theApp.ReloadOpMenu();
}

void Init()
{
    brfuzz::ResetApp();
    const std::string install = brfuzz::ScratchDir() + "/install";
    std::filesystem::create_directories(install);
    std::filesystem::create_directory_symlink(std::string(BRINDLE_FIXTURES) + "/document/lib", install + "/lib");
    theApp.m_version = "1.0.0.1";
    COpBox::s_preprocessHook = [](const std::string& defPath, std::string& text) {
        return ReadWholeFile(defPath, text);
    };
    UseLibrary();
}

void Load(CBrDoc& doc, const std::string& text, const std::string& path)
{
    CArchive ar;
    ar.OpenText(text, path);
    doc.Serialize(ar);
}

std::string Store(CBrDoc& doc)
{
    CArchive ar;
    ar.OpenWrite(std::string());
    doc.Serialize(ar);
    std::string out = ar.Stored();
    ar.Close();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        Init();
        return true;
    }();
    (void)once;
    if (CBrApp::m_libName != "lib" || theOpMenu.FindByName("noise") == nullptr)
        UseLibrary();
    theApp.ClearAlert();

    const std::string text = brfuzz::Text(data, size);
    CBrDoc doc;
    Load(doc, text, "fuzz.brd");
    const bool clean = theApp.GetAlertText().empty();

    std::vector<COpButton*> unconnected;
    doc.GetUnconnectedInputs(unconnected);
    std::list<COpBox*> order;
    doc.GetEvaluationOrder(order);

    {
        CBrDoc desk;
        CArchive ar;
        ar.OpenText(text, "fuzz.brd");
        desk.ReadOpDeskOnly(ar);
    }

    if (!clean)
        return 0;
    const std::string written = Store(doc);
    theApp.ClearAlert();
    CBrDoc again;
    Load(again, written, "written.brd");
    if (!theApp.GetAlertText().empty())
        brfuzz::Fail("a written document does not read back", theApp.GetAlertText() + "\n" + written);
    if (again.m_boxes.size() != doc.m_boxes.size())
        brfuzz::Fail("a written document reads back with other boxes", written);
    return 0;
}
