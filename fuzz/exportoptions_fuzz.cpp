// The export options block reader on any text. Whatever it keeps, the block
// writer writes and the reader reads back unchanged.
#include "app/brapp.h"
#include "document/exportoptions.h"
#include "fuzz/fuzz_common.h"
#include "platform/archive.h"

namespace {

// The six flags are written as numbers and the six paths in brackets, so comparing two strings
// compares all twelve fields; the brackets keep an empty path apart, e.g. paths "a","" give
// "[a][]" but "","a" give "[][a]".
std::string Describe(const CExportOptions& o)
{
    std::string s;
    for (int flag : {o.m_documentOn, o.m_shaderSourceOn, o.m_compiledShaderOn, o.m_shaderInterfaceOn,
                     o.m_renderInterfaceOn, o.m_postSaveScriptOn})
        s += std::to_string(flag) + " ";
    for (const std::string* p : {&o.m_documentPath, &o.m_shaderSourcePath, &o.m_compiledShaderPath,
                                 &o.m_shaderInterfacePath, &o.m_renderInterfacePath, &o.m_postSaveScript})
        s += "[" + *p + "]";
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    theApp.ClearAlert();
    CArchive ar;
    ar.OpenText(brfuzz::Text(data, size), "fuzz.def");
    CExportOptions opts;
    // The result is not checked: a malformed input may raise an alert, and only the options it
    // kept are tested.
    theApp.ReadExportOptions(ar, &opts);

    CArchive store;
    store.OpenWrite(std::string());
    WriteExportOptionsBlock(store, opts);
    const std::string written = store.Stored();

    CArchive again;
    again.OpenText(written, "written.def");
    std::string keyword;
    // ReadExportOptions starts after the keyword, so the keyword must come first in the written
    // text and is read off here.
    if (!CBrApp::ReadToken(again, keyword) || keyword != "exportoptions")
        brfuzz::Fail("written block lacks its keyword", written);
    CExportOptions back;
    // The first read may have alerted on the fuzz input, so the alert is cleared and only the
    // read-back counts.
    theApp.ClearAlert();
    theApp.ReadExportOptions(again, &back);
    if (!theApp.GetAlertText().empty())
        brfuzz::Fail("written block does not read back", theApp.GetAlertText());
    if (Describe(back) != Describe(opts))
        brfuzz::Fail("written block reads back different", Describe(opts) + "\n" + Describe(back));
    return 0;
}
