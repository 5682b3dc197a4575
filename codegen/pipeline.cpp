// Save Shader, the exports, Render It, Stop Render and the interface views.
#include "codegen/pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <list>

#include "app/brapp.h"
#include "codegen/codegen.h"
#include "document/doc.h"
#include "document/exportoptions.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "platform/archive.h"
#include "platform/env.h"
#include "platform/msgbox.h"
#include "platform/strutil.h"

namespace {

// The row of stars written above and below the help lines of the banner that GenerateCode puts at
// the head of the generated source.
const char* const kStarLine = "************************************************************************";

// Joins the work directory and a name with one slash: "errors.txt" gives "<workdir>/errors.txt",
// and a shader name gives the path the code filter writes its source to.
std::string WorkFile(const std::string& name) { return CBrApp::m_workDir + "/" + name; }

// Resolves a tool path given relative to the library through CBrApp::ResolvePath against
// m_libPath; a setting may supply the relative part, as for the code filter.
std::string LibTool(const std::string& rel) { return CBrApp::ResolvePath(rel, CBrApp::m_libPath); }

// A word of a command line that the splitter would cut in two or whose
// quotes it would take away.
bool BreaksCommandWord(const std::string& word)
{
    // Any one blank, tab, carriage return, line feed or double quote makes the word unfit:
    // "/tmp/my work" and "a\"b" give true, "/tmp/work" gives false.
    for (char c : word)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"')
            return true;
    return false;
}

// Shader names that would make the code filter or the tools write over the
// work directory's own files: the fixed files, the kill files and the
// numbered render-history directories.
bool IsWorkFileName(const std::string& name)
{
    // The fixed files Save Shader and the views write in the work directory, plus "." and "..",
    // which as a shader name would make the source path the directory itself or its parent.
    static const char* const kFixed[] = {"codegenfile", "hintfile",   "errors.txt", "arginfo",
                                         "render_options", "boxdef.tmp", ".",         ".."};
    // An empty name counts as a work file name, so Save Shader refuses an empty shader name.
    if (name.empty())
        return true;
    for (const char* f : kFixed)
        if (name == f)
            return true;
    // True only for a non-empty run of the ASCII digits 0 to 9; an empty string is false, so
    // "kill." alone does not match the kill rule below.
    auto allDigits = [](const std::string& s) {
        if (s.empty())
            return false;
        for (char c : s)
            if (c < '0' || c > '9')
                return false;
        return true;
    };
    // All-digit names such as "3" would meet the render-history directories that Render It makes
    // as "<workdir>/<render count>".
    if (allDigits(name))
        return true;
    // substr(5) drops the five characters of "kill.": "kill.12" is refused, while "kill.x" and
    // "kill." pass.
    if (StartsWith(name, "kill.") && allDigits(name.substr(5)))
        return true;
    return false;
}

// Inside the help banner the help text stands in a block comment: every
// close-comment text in it is broken up so that it cannot end the comment.
std::string BreakCloseComment(std::string line, const std::string& close)
{
    // A close text of fewer than two characters has no place between characters to put the blank,
    // so the line is returned as it came.
    if (close.size() < 2)
        return line;
    std::size_t pos = 0;
    while ((pos = line.find(close, pos)) != std::string::npos) {
        line.insert(pos + 1, " ");
        pos += 2;
    }
    return line;
}

bool WriteAllTo(std::FILE* f, const std::string& text)
{
    // Empty text counts as written without calling fwrite; otherwise only a full count from fwrite
    // is success.
    return text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

// `text` and then the lines a generator hands out (each ending in a line
// feed) as the new content of the work file at `path`; false, with the
// alert raised, when the file cannot be written whole: the work folder's
// writer then leaves the old file whole, and none where there was none.
bool WriteGeneratedFile(const std::string& path, const std::string& text,
                        const std::function<void(const CCodeGen::LineSink&)>& generate)
{
    // The whole content is built in memory and handed to the writer in one call: text "A\n" and
    // generated lines "x" and "y" give "A\nx\ny\n".
    std::string all = text;
    generate([&all](const std::string& line) {
        all += line;
        all += '\n';
    });
    std::string why;
    if (!WriteWorkFile(path, all, &why)) {
        // The alert names the path and the system message for errno as it stands after the failed
        // write.
        const std::string alert = path + ": " + std::strerror(errno);
        // The writer's own words, where they say more than the system's.
        if (why != alert)
            theApp.LogLine("%s", why.c_str());
        theApp.Alert("%s", alert.c_str());
        return false;
    }
    return true;
}

// Absolute form of a path: as it stands when it begins with "/", else under
// the current directory; "." and ".." steps are resolved by their names.
std::string AbsolutePath(const std::string& path)
{
    // Separators are made forward slashes before the path is judged absolute or relative.
    std::string p = ToSlashes(path);
    std::filesystem::path fp(p);
    if (!fp.is_absolute()) {
        std::error_code ec;
        // The error_code form does not throw; when the current directory cannot be read, cwd is
        // empty and joining leaves the path relative.
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        fp = cwd / fp;
    }
    // lexically_normal works on the text alone, without the disk: "/a/b/../c/./d" gives "/a/c/d".
    // An empty result falls back to the slashed input.
    std::string out = fp.lexically_normal().string();
    return out.empty() ? p : out;
}

// Whether the absolute path names the folder itself or a place below it,
// once the links of the folders on the way (and of the path's own last
// part) are followed.
bool LiesInFolder(const std::string& path, const std::string& folder)
{
    std::error_code ec;
    // Trailing slashes are stripped, keeping a lone "/"; weakly_canonical follows links on the
    // existing leading part and normalizes the rest. When it reports an error, the stripped text
    // is compared as it is.
    auto real = [&ec](std::string p) {
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        std::filesystem::path r = std::filesystem::weakly_canonical(p, ec);
        return ec ? p : r.string();
    };
    const std::string in = real(path);
    std::string top = real(folder);
    // Equal resolved paths mean the folder itself.
    if (in == top)
        return true;
    // The added slash keeps a neighbour with the same prefix out: for folder "/a/b", the path
    // "/a/bc/x" is checked against "/a/b/" and fails.
    if (top.back() != '/')
        top += '/';
    return in.compare(0, top.size(), top) == 0;
}

} // namespace

CShaderPipeline::CShaderPipeline()
{
    // By default the views open their results in the application's editor; the window layer may
    // replace this hook.
    m_editFile = [](const std::string& path) { theApp.EditFile(path); };
}

// ---------------------------------------------------------------------------
// Helpers

std::string CShaderPipeline::GetShaderName()
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc || doc->GetPathName().empty())
        return "Untitled";
    return CBrApp::GetPathBaseName(ToSlashes(doc->GetPathName()));
}

bool CShaderPipeline::IsDeskEmpty()
{
    CBrDoc* doc = theApp.GetActiveDoc();
    return !doc || doc->m_boxes.empty();
}

bool CShaderPipeline::HasWhitespace(const std::string& text)
{
    // Whitespace only at the ends is trimmed away first: " name " gives false, "my name" gives
    // true.
    std::string t = Trim(text);
    return t.find_first_of(" \t\n") != std::string::npos;
}

void CShaderPipeline::SplitLines(const std::string& text, std::vector<std::string>& lines)
{
    std::string line;
    // pending marks a line that has characters but no line feed yet. "a\r\nb" gives "a" and "b";
    // "a\n" gives only "a"; "\n\n" gives two empty lines; "a\n\r" gives only "a", because a
    // carriage return never sets pending.
    bool pending = false;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            pending = false;
        } else if (c != '\r') {
            line += c;
            pending = true;
        }
    }
    if (pending)
        lines.push_back(line);
}

void CShaderPipeline::WriteArginfo(const CBrDoc& doc, std::string& out)
{
    // Each help line is written inside the Help braces with a leading ">", so empty help lines
    // still show as ">".
    out += "Help\n{\n";
    std::vector<std::string> help;
    SplitLines(doc.m_customShaderHelp, help);
    for (const std::string& l : help)
        out += ">" + l + "\n";
    out += "}\n\n";

    std::vector<COpButton*> inputs;
    // Only unconnected inputs become arguments; null entries and buttons without m_argFlag are
    // passed over.
    doc.GetUnconnectedInputs(inputs);
    for (const COpButton* b : inputs) {
        if (!b || !b->m_argFlag)
            continue;
        // Key names are left-aligned in 11 columns after four blanks: "    Comments    text".
        auto key = [&out](const char* k, const std::string& v) { out += StrFormat("    %-11s %s\n", k, v.c_str()); };
        out += StrFormat("ArgName %s\n{\n", b->GetArgName().c_str());
        out += StrFormat("    %-11s %d\n", "Stow", b->m_stow);
        out += StrFormat("    %-11s %d\n", "Lock", b->m_lock);
        out += StrFormat("    %-11s %d\n", "Pin", b->m_pin);
        key("BoxTitle", b->m_box ? b->m_box->GetTitle() : std::string());
        key("ButtonTitle", b->GetDisplayName());
        key("Comments", b->m_comments);
        // The current cast's name serves as the key and the button's literal as the value.
        out += StrFormat("    %-11s %s\n", b->GetCurrentCastName().c_str(), b->GetLiteral().c_str());
        const COpCast* cast = b->GetCurrentCast();
        // MinMax is written only for a float or xyz cast whose cast object converts to that kind;
        // every other cast gets no MinMax line.
        if (b->IsCurrentCastFloat() && cast && cast->AsFloat()) {
            const COpCastFloat* f = cast->AsFloat();
            out += StrFormat("    %-11s %f %f\n", "MinMax", f->m_min, f->m_max);
        } else if (b->IsCurrentCastXyz() && cast && cast->AsXyz()) {
            const COpCastXyz* x = cast->AsXyz();
            out += StrFormat("    %-11s %f %f\n", "MinMax", x->m_min, x->m_max);
        }
        out += "}\n\n";
    }
    out += "EndArginfo\n";
}

void CShaderPipeline::WriteArginfo(std::FILE* file)
{
    CBrDoc* doc = theApp.GetActiveDoc();
    // Without an active document or a file, nothing is written.
    if (!doc || !file)
        return;
    std::string text;
    // The text is built by the string form and written with a single fwrite.
    WriteArginfo(*doc, text);
    WriteAllTo(file, text);
}

// ---------------------------------------------------------------------------
// Save Shader

bool CShaderPipeline::GenerateCode(const CBrDoc& doc, const std::string& name, CCodeGen& gen)
{
    // _SHADERNAME_ is set before any box emits, so the templates expanded later see the name.
    gen.SetVariable("_SHADERNAME_", name);

    // The help text as a banner comment at the head of the source.
    std::vector<std::string> help;
    SplitLines(doc.m_customShaderHelp, help);
    // The banner needs both comment texts of the generator and at least one help line; otherwise
    // no banner line is added.
    if (!gen.m_openComment.empty() && !gen.m_closeComment.empty() && !help.empty()) {
        gen.AddLineWithMode("global-open", CG_APPEND, gen.m_openComment);
        gen.AddLineWithMode("global-open", CG_APPEND, kStarLine);
        for (const std::string& l : help)
            gen.AddLineWithMode("global-open", CG_APPEND, BreakCloseComment(l, gen.m_closeComment));
        gen.AddLineWithMode("global-open", CG_APPEND, kStarLine);
        gen.AddLineWithMode("global-open", CG_APPEND, gen.m_closeComment);
    }

    std::list<COpBox*> order;
    if (!doc.GetEvaluationOrder(order))
        return false; // the loop has been reported
    // Room for every box's lines first: each box adds its separator, its
    // title comment, its template's lines and its outputs' declarations.
    std::size_t front[CG_NUM_BLOCKS] = {};
    std::size_t back[CG_NUM_BLOCKS] = {};
    for (const COpBox* box : order) {
        box->m_codeGen.CountMergeLines(front, back);
        back[CG_MAIN_BODY] += 2;
        // With three boxes of two outputs each, the main body gains 6 lines and the main header 6
        // more, on top of what CountMergeLines counted.
        back[CG_MAIN_HEADER] += box->m_outputs.size();
    }
    // Room is reserved in every block before the first line is added.
    for (int b = 0; b < CG_NUM_BLOCKS; ++b)
        gen.ReserveLines(b, front[b], back[b]);
    // Every box sets its code variables before any box emits, so each box emits with the variables
    // of every box already set.
    for (COpBox* box : order)
        box->SetCodeVariables();
    for (COpBox* box : order)
        box->EmitCode(gen);
    return true;
}

bool CShaderPipeline::WriteShaderFiles(const std::string& name)
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc)
        return false;
    const std::string codeFile = WorkFile("codegenfile");
    const std::string hintFile = WorkFile("hintfile");
    // An unset BRND_RENOPTS gives an empty path, which counts as a failed render-options write.
    const std::string renOpts = ProcessEnv().Get("BRND_RENOPTS").value_or(std::string());

    // gen is its own object, initialized from the application's generator; the lines GenerateCode
    // adds go into it.
    CCodeGen gen = theApp.GetCodeGen();
    if (!GenerateCode(*doc, name, gen))
        return false;

    std::string arginfo;
    // The argument information block comes first in the code file, ahead of the generated lines.
    WriteArginfo(*doc, arginfo);
    if (!WriteGeneratedFile(codeFile, arginfo, [&gen](const CCodeGen::LineSink& emit) { gen.GenerateEach(emit); }))
        return false;

    // A failed render-options file only raises an alert; the save goes on to the hint file.
    if (renOpts.empty() || !doc->WriteRenderOptionsFile(renOpts))
        theApp.Alert("%s: unable to open for writing", renOpts.c_str());

    // The hint file comes last; its failure makes the whole write fail.
    return WriteGeneratedFile(hintFile, std::string(),
                              [&gen](const CCodeGen::LineSink& emit) { gen.GenerateHintEach(emit); });
}

bool CShaderPipeline::SaveShader()
{
    // Every failure of the save calls the m_failed hook once here, so the Log is shown.
    if (SaveShaderFiles())
        return true;
    Failed();
    return false;
}

bool CShaderPipeline::SaveShaderFiles()
{
    if (!theApp.CheckWorkDir())
        return false;
    const std::string name = GetShaderName();
    // The name checks run before any file is written: whitespace, then double quotes, then names
    // of work-directory files.
    if (HasWhitespace(name)) {
        theApp.Alert("shader name contains whitespace characters");
        return false;
    }
    if (name.find('"') != std::string::npos) {
        theApp.Alert("shader name contains double quote characters");
        return false;
    }
    if (IsWorkFileName(name)) {
        theApp.Alert("shader name \"%s\" is the name of a work directory file", name.c_str());
        return false;
    }

    const std::string sourcePath = WorkFile(name);
    std::string filter = "bin/sluice";
    // The setting, when present, replaces the default filter path; the result is then resolved
    // under the library path.
    theApp.GetSetting("sourcecodeprefilter", filter);
    filter = LibTool(filter);
    const std::string codeFile = WorkFile("codegenfile");
    const std::string errFile = WorkFile("errors.txt");
    const std::string wrapper = LibTool("bin/tether.pl");

    // The command line below is split into words without a shell: a path
    // with a blank or a double quote in it cannot be handed over.
    for (const std::string* p : std::initializer_list<const std::string*>{&wrapper, &codeFile, &errFile, &filter, &sourcePath}) {
        if (BreaksCommandWord(*p)) {
            theApp.Alert("cannot run the code filter: the path %s holds a blank or a double quote", p->c_str());
            return false;
        }
    }

    // The files are generated only after the name and all five command paths have passed.
    if (!WriteShaderFiles(name))
        return false;

    // Words in order: wrapper, code file, "-", error file, filter, shader name, source path; the
    // filter's source goes to the work file named after the shader.
    const std::string cmd =
        "perl " + wrapper + " " + codeFile + " - " + errFile + " " + filter + " " + name + " " + sourcePath;
    ::unlink(errFile.c_str());
    ProcessInfo info;
    if (!theApp.RunCommand(cmd, true, SW_HIDE, &info))
        return false;
    // The exit code is awaited before the error file is read, so the Log gets the filter's whole
    // output.
    const int code = info.WaitExitCode();

    std::string errText;
    CBrApp::ReadTextFile(errFile, errText);
    theApp.LogText(errText);
    if (code != 0) {
        theApp.LogLine("save shader command returned %d", code);
        // A filter that ran out of space could not say so either: its
        // error output lies on the same disk.
        struct statvfs fs;
        // f_bavail counts the blocks left to unprivileged users; only zero adds the out-of-space
        // line.
        if (::statvfs(CBrApp::m_workDir.c_str(), &fs) == 0 && fs.f_bavail == 0)
            theApp.LogLine("%s: %s", CBrApp::m_workDir.c_str(), std::strerror(ENOSPC));
    }
    return code == 0;
}

// ---------------------------------------------------------------------------
// Exports

bool CShaderPipeline::CheckExportPath(const std::string& path)
{
    // The checks run on the absolute form, so a relative path under a current directory with a
    // blank in it is refused as well.
    const std::string abs = AbsolutePath(path);
    if (HasWhitespace(abs)) {
        theApp.Alert("export file path \"%s\" contains whitespace", abs.c_str());
        return false;
    }
    if (abs.find('"') != std::string::npos) {
        theApp.Alert("export file path \"%s\" contains a double quote", abs.c_str());
        return false;
    }
    return true;
}

bool CShaderPipeline::WriteDocumentCopy(CBrDoc& doc, const std::string& path, std::string* error)
{
    CArchive ar;
    // Whether open, serialization and write worked is learned only from Close; its error text is
    // copied out on failure.
    ar.OpenWrite(path, true);
    doc.Serialize(ar);
    if (ar.Close())
        return true;
    if (error)
        *error = ar.GetError();
    return false;
}

void CShaderPipeline::ExportShader(CExportOptions* options)
{
    // The empty desk is checked before the options pointer, so a null pointer on a non-empty desk
    // returns silently.
    if (IsDeskEmpty()) {
        theApp.Alert("desk is empty");
        return;
    }
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!options)
        return;
    // The rows the user declines are switched off for this export only.
    CExportOptions rec = *options;
    // r points at the copy, so rows switched off below leave the caller's options unchanged,
    // including the document's own.
    CExportOptions* r = &rec;

    // Destinations 1-5 in the order of their flags.
    const struct {
        // Pointers to members let one loop check, and switch off, each row in turn.
        int CExportOptions::*on;
        std::string CExportOptions::*path;
    } rows[] = {
        {&CExportOptions::m_documentOn, &CExportOptions::m_documentPath},
        {&CExportOptions::m_shaderSourceOn, &CExportOptions::m_shaderSourcePath},
        {&CExportOptions::m_compiledShaderOn, &CExportOptions::m_compiledShaderPath},
        {&CExportOptions::m_shaderInterfaceOn, &CExportOptions::m_shaderInterfacePath},
        {&CExportOptions::m_renderInterfaceOn, &CExportOptions::m_renderInterfacePath},
    };
    // Every enabled row's path is checked before anything is written; the first bad path ends the
    // export through Failed.
    for (const auto& row : rows)
        if (r->*row.on && !CheckExportPath(r->*row.path))
            return Failed();
    // The post-save script may hold blanks (it is quoted), but a double
    // quote would end its quoted word.
    if (r->m_postSaveScriptOn && r->m_postSaveScript.find('"') != std::string::npos) {
        theApp.Alert("export file path \"%s\" contains a double quote", r->m_postSaveScript.c_str());
        return Failed();
    }
    // A document received from someone else could name any place to write.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        if (r->*rows[i].on && r->m_pathFromDocument[i] && !(r->*rows[i].path).empty() &&
            !MayExportTo(*doc, r->*rows[i].path))
            r->*rows[i].on = 0;

    // The document copy is written before Save Shader, and its failure stops the export before any
    // code is generated.
    if (r->m_documentOn && !r->m_documentPath.empty()) {
        std::string why;
        if (!WriteDocumentCopy(*doc, r->m_documentPath, &why)) {
            theApp.LogLine("%s", why.c_str());
            theApp.Alert("unable to write shader file %s", r->m_documentPath.c_str());
            return Failed();
        }
    }

    // SaveShader has already called Failed when it fails.
    if (!SaveShader())
        return;

    // An enabled row with a path gives a blank and the quoted path, anything else " -". With only
    // the source on at /x/a.sl: "<tool> <name> \"/x/a.sl\" - - - -".
    auto part = [](int on, const std::string& path) {
        return on && !path.empty() ? " \"" + path + "\"" : std::string(" -");
    };
    // The shader name goes unquoted; Save Shader has already refused names with whitespace or
    // double quotes.
    std::string cmd = LibTool("bin/outfling") + " " + GetShaderName();
    cmd += part(r->m_shaderSourceOn, r->m_shaderSourcePath);
    cmd += part(r->m_compiledShaderOn, r->m_compiledShaderPath);
    cmd += part(r->m_shaderInterfaceOn, r->m_shaderInterfacePath);
    cmd += part(r->m_renderInterfaceOn, r->m_renderInterfacePath);
    const bool script = r->m_postSaveScriptOn && !r->m_postSaveScript.empty();
    // The user is asked about the script only when it is switched on and not empty; a refusal puts
    // "-" in its place.
    cmd += part(script && MayRunPostSaveScript(*doc, *r), r->m_postSaveScript);
    if (!theApp.StartJob(cmd))
        Failed();
}

// Keys pair the document's path with the script text or the absolute destination. They live for
// the rest of the run and are never removed.
std::set<std::pair<std::string, std::string>> CShaderPipeline::s_agreedScripts;
std::set<std::pair<std::string, std::string>> CShaderPipeline::s_agreedDestinations;

bool CShaderPipeline::MayRunPostSaveScript(const CBrDoc& doc, const CExportOptions& r)
{
    // A document received from someone else could name any program here.
    if (!r.m_postSaveScriptFromDocument)
        return true;
    // The key holds the script text exactly as it stands, so an edited script is asked about
    // again.
    const std::pair<std::string, std::string> key(doc.GetPathName(), r.m_postSaveScript);
    if (s_agreedScripts.count(key))
        return true;
    // Any answer other than IDYES counts as a refusal and is logged.
    int answer = BrMessageBox(StrFormat("Run the post-save script %s named by this document?", r.m_postSaveScript.c_str()),
                              "Warning", MB_ICONWARNING, MB_YESNO);
    if (answer == IDYES) {
        s_agreedScripts.insert(key);
        return true;
    }
    theApp.LogLine("post-save script %s not run", r.m_postSaveScript.c_str());
    return false;
}

bool CShaderPipeline::MayExportTo(const CBrDoc& doc, const std::string& path)
{
    const std::string docPath = doc.GetPathName();
    const std::string abs = AbsolutePath(path);
    // A document saved as /p/s.brd may write to /p/out/a.sl without asking; an unsaved document,
    // with an empty path, is always asked.
    if (!docPath.empty() && LiesInFolder(abs, CBrApp::GetPathDir(AbsolutePath(docPath))))
        return true;
    // The key holds the absolute form, so relative and absolute spellings of one place share an
    // answer.
    const std::pair<std::string, std::string> key(docPath, abs);
    if (s_agreedDestinations.count(key))
        return true;
    int answer = BrMessageBox(StrFormat("Export to %s named by this document?", abs.c_str()), "Warning",
                              MB_ICONWARNING, MB_YESNO);
    if (answer == IDYES) {
        s_agreedDestinations.insert(key);
        return true;
    }
    theApp.LogLine("export to %s not written", abs.c_str());
    return false;
}

void CShaderPipeline::Failed()
{
    // Without a hook a failure goes unreported here.
    if (m_failed)
        m_failed();
}

void CShaderPipeline::OnExportFull()
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc) {
        theApp.Alert("desk is empty");
        return;
    }
    // The document's own options are passed in; ExportShader works on a copy of them.
    ExportShader(&doc->m_exportOptions);
}

void CShaderPipeline::SingleExport(std::string CExportOptions::*path, int CExportOptions::*on)
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc) {
        theApp.Alert("desk is empty");
        return;
    }
    // Only the chosen row is on; every other row stays off.
    CExportOptions r;
    // The chooser starts at the path the document stores; the chosen path is used for this export
    // only and is not written back.
    r.*path = doc->m_exportOptions.*path;
    // An unset chooser or a cancel ends silently, without Failed.
    if (!m_chooseFile || !m_chooseFile(r.*path))
        return;
    r.*on = 1;
    ExportShader(&r);
}

void CShaderPipeline::OnExportShaderSource()
{
    SingleExport(&CExportOptions::m_shaderSourcePath, &CExportOptions::m_shaderSourceOn);
}

void CShaderPipeline::OnExportCompiledShader()
{
    SingleExport(&CExportOptions::m_compiledShaderPath, &CExportOptions::m_compiledShaderOn);
}

void CShaderPipeline::OnExportRenderInterface()
{
    SingleExport(&CExportOptions::m_renderInterfacePath, &CExportOptions::m_renderInterfaceOn);
}

void CShaderPipeline::OnExportShaderInterface()
{
    SingleExport(&CExportOptions::m_shaderInterfacePath, &CExportOptions::m_shaderInterfaceOn);
}

// ---------------------------------------------------------------------------
// Render It and Stop Render

void CShaderPipeline::OnRenderShader()
{
    if (IsDeskEmpty()) {
        theApp.Alert("desk is empty");
        return;
    }
    // With m_multipleRenders at 0, Render It is refused while any job runs.
    if (m_multipleRenders == 0 && theApp.IsJobRunning()) {
        theApp.Alert("script is running");
        return;
    }
    if (!SaveShader())
        return;

    const std::string name = GetShaderName();
    if (m_renderHistoryCopies) {
        // The history directory is named by the render count: count 3 gives "<workdir>/3".
        const std::string dir = StrFormat("%s/%d", CBrApp::m_workDir.c_str(), m_renderCount);
        ::mkdir(dir.c_str(), 0700); // an existing directory is simply used
        const std::string copy = dir + "/" + name + ".brd";
        struct stat st;
        // lstat does not follow links, so a link standing at that name is not taken for the
        // directory.
        bool realDir = ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        std::string why;
        if (!realDir || !WriteDocumentCopy(*theApp.GetActiveDoc(), copy, &why)) {
            // Nothing of the copy is left; neither is its folder when
            // nothing else is in it.
            if (realDir)
                ::rmdir(dir.c_str());
            if (!why.empty())
                theApp.LogLine("%s", why.c_str());
            theApp.Alert("unable to create history file %s", copy.c_str());
            return Failed();
        }
        if (m_addHistoryEntry)
            m_addHistoryEntry(StrFormat("%02d %s", m_renderCount, name.c_str()));
    }

    // The name is quoted and the count passed as the last word; the count goes up even if the job
    // then fails to start: render 1 runs with 1, the next uses 2.
    const std::string cmd = StrFormat("%s \"%s\" %d", LibTool("bin/shotcall").c_str(), name.c_str(), m_renderCount);
    ++m_renderCount;
    if (!theApp.StartJob(cmd))
        Failed();
}

// Kills the application's background jobs.
void CShaderPipeline::OnStopRender() { theApp.KillJobs(); }

// ---------------------------------------------------------------------------
// Views

bool CShaderPipeline::SaveShaderToView()
{
    if (IsDeskEmpty()) {
        theApp.Alert("desk is empty");
        return false;
    }
    return SaveShader();
}

void CShaderPipeline::RunInterfaceTool(const std::string& cmd, const std::string& tool, const std::string& result)
{
    const std::string errFile = WorkFile("errors.txt");
    ::unlink(errFile.c_str());
    ProcessInfo info;
    if (!theApp.RunCommand(cmd, true, SW_HIDE, &info))
        return Failed();
    std::string errText;
    CBrApp::ReadTextFile(errFile, errText);
    theApp.LogText(errText);
    const int code = info.WaitExitCode();
    // A non-zero exit alerts with the tool label and ends through Failed; the result is opened
    // only after exit code 0.
    if (code != 0) {
        theApp.Alert("%s returned %d", tool.c_str(), code);
        return Failed();
    }
    if (m_editFile)
        m_editFile(result);
}

void CShaderPipeline::OnViewShaderSource()
{
    if (!SaveShaderToView())
        return;
    // Opens the source the code filter wrote to the work file named after the shader.
    if (m_editFile)
        m_editFile(WorkFile(GetShaderName()));
}

void CShaderPipeline::OnViewRenderInterface()
{
    if (!SaveShaderToView())
        return;
    const std::string name = GetShaderName();
    // Both interface views write to "<name>.tmp" in the work directory, so each run replaces the
    // previous result.
    const std::string result = WorkFile(name + ".tmp");
    // This command passes "-" where Save Shader passes the code file; the shader-interface view
    // passes its arginfo file there.
    const std::string cmd = "perl " + LibTool("bin/tether.pl") + " - - " + WorkFile("errors.txt") + " " +
                            LibTool("bin/facetgen") + " " + name + " " + result;
    RunInterfaceTool(cmd, "facetgen command", result);
}

void CShaderPipeline::OnViewShaderInterface()
{
    if (!SaveShaderToView())
        return;
    const std::string name = GetShaderName();
    const std::string arginfo = WorkFile("arginfo");
    std::string text;
    // Without an active document the arginfo file is written empty.
    if (CBrDoc* doc = theApp.GetActiveDoc())
        WriteArginfo(*doc, text);
    std::string why;
    if (!WriteWorkFile(arginfo, text, &why)) {
        theApp.LogLine("%s", why.c_str());
        theApp.Alert("unable to open %s for writing", arginfo.c_str());
        return Failed();
    }

    // The resolved tool path serves also as the label in the "returned" alert.
    const std::string tool = LibTool("bin/panelwash");
    const std::string result = WorkFile(name + ".tmp");
    const std::string cmd = "perl " + LibTool("bin/tether.pl") + " " + arginfo + " - " + WorkFile("errors.txt") +
                            " " + tool + " " + name + " " + result;
    RunInterfaceTool(cmd, tool, result);
}
