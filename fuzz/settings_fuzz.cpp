// The settings file reader on any file, then every typed lookup of what it
// stored.
#include "app/brapp.h"
#include "fuzz/fuzz_common.h"
#include "platform/archive.h"
#include "platform/writers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = brfuzz::Text(data, size);
    if (brfuzz::NamesSpecialFiles(text))
        return 0;
    brfuzz::ResetApp();
    const std::string path = brfuzz::ScratchDir() + "/brnd.def";
    // The settings reader takes a path, so the input goes to a file first; a failed write is a
    // set-up fault, not the reader's.
    if (!WriteFileAtomic(path, text))
        brfuzz::Fail("cannot write the settings file");

    theApp.ParseSettingsFile(path);

    // Each stored key goes through every typed getter whatever its text, so number parsing meets
    // any value; the results are dropped.
    for (const auto& [key, value] : theApp.m_settings) {
        std::string s;
        float f3[3];
        float f;
        int i;
        theApp.GetSettingRaw(key, s);
        theApp.GetSetting(key, s);
        theApp.GetSettingFloat3(key, f3);
        theApp.GetSettingFloat(key, f);
        theApp.GetSettingInt(key, i);
    }
    for (const auto& [word, translation] : theApp.m_wordTranslations) {
        theApp.TranslateWord(word);
        theApp.TranslateTypeName("generic:" + word);
    }
    for (const auto& [type, decl] : theApp.m_dataTypes)
        theApp.LookupDataType(type);

    CCodeGen gen = theApp.GetCodeGen();
    std::vector<std::string> out;
    gen.Generate(out);
    gen.GenerateHint(out);

    CArchive store;
    store.OpenWrite(std::string());
    // The options are written to an archive opened with an empty path and then dropped; only the
    // writing itself is exercised.
    WriteExportOptionsBlock(store, *theApp.GetExportOptions());
    return 0;
}
