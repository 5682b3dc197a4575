// The script statement reader and the action matcher on any bytes. Nothing
// is carried out: the matcher only names the row a statement would take.
#include <string>
#include <vector>

#include "app/actions.h"
#include "app/script.h"
#include "fuzz/fuzz_common.h"
#include "platform/strutil.h"

namespace {

void CheckWords(const ScriptWords& w)
{
    if (w.count < 0 || w.count > 3)
        brfuzz::Fail("word count out of range");
    const std::string* words[3] = {&w.target, &w.message, &w.argument};
    for (int i = 0; i < 3; ++i) {
        const std::string& word = *words[i];
        if ((i < w.count) == word.empty())
            brfuzz::Fail("word count does not match the words", word);
        for (char c : word) {
            // A word never holds a NUL, a blank, a statement end or a comment.
            if (c == '\0' || IsTrimSpace(c) || c == ';' || c == '#')
                brfuzz::Fail("word holds a separator", word);
        }
    }
}

// The row a statement takes names the words of that row.
void CheckMatch(const ScriptWords& w)
{
    const ActionKind kind = MatchAction(w.target, w.message, w.argument);
    struct Row {
        ActionKind kind;
        const char* target;
        const char* message;
        const char* argument;   // null: any
    } rows[] = {
        {ActionKind::RenderIt, "form", "render", "render"},
        {ActionKind::StopRender, "form", "render", "kill"},
        {ActionKind::Exit, "form", "exit", nullptr},
        {ActionKind::System, "form", "system", nullptr},
        {ActionKind::HideRenderOptions, "form", "roe", "hide"},
        {ActionKind::LoadDocument, "form", "loadbrnd", nullptr},
        {ActionKind::ExportAll, "form", "export", "all"},
        {ActionKind::ExportCompiledShader, "form", "export", "compiledShader"},
        {ActionKind::ExportShaderIFace, "form", "export", "shaderIFace"},
        {ActionKind::UseDefaults, "roe", "use-defaults", nullptr},
    };
    ActionKind expected = ActionKind::Unknown;
    for (const Row& r : rows) {
        if (w.target == r.target && w.message == r.message && (!r.argument || w.argument == r.argument)) {
            expected = r.kind;
            break;
        }
    }
    if (kind != expected)
        brfuzz::Fail("action matched the wrong row", w.target + " " + w.message + " " + w.argument);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes = brfuzz::Text(data, size);
    const std::vector<ScriptWords> statements = ReadScriptText(bytes);
    if (statements.empty())
        brfuzz::Fail("no statement read (the last one ends the input)");
    std::string again;
    for (const ScriptWords& w : statements) {
        CheckWords(w);
        CheckMatch(w);
        if (w.count > 0)
            again += w.target + " " + w.message + " " + w.argument + "\n";
    }
    // Written back one statement a line, the words read the same.
    std::vector<ScriptWords> back = ReadScriptText(again);
    std::size_t k = 0;
    for (const ScriptWords& w : statements) {
        if (w.count == 0)
            continue;
        while (k < back.size() && back[k].count == 0)
            ++k;
        if (k == back.size() || back[k].target != w.target || back[k].message != w.message ||
            back[k].argument != w.argument)
            brfuzz::Fail("statements do not read back");
        ++k;
    }
    return 0;
}
