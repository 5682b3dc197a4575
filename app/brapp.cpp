#include "app/brapp.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "brversion.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/strutil.h"

std::string CBrApp::m_editorCmd;
std::string CBrApp::m_libName;
std::string CBrApp::m_libPath;
std::string CBrApp::m_workDir;
std::string CBrApp::m_installDir;
std::string CBrApp::m_docBrowserDir;
std::string CBrApp::m_scriptBrowserDir;
int CBrApp::s_jobCounter = 0;

// After the class-wide values, which its construction sets.
CBrApp theApp;

static std::optional<std::string> Env(const char* name)
{
    return ProcessEnv().Get(name);
}

CBrApp::CBrApp()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    ReadStartEnvironment();
}

CBrApp::~CBrApp() = default;

void CBrApp::ReadStartEnvironment()
{
    m_editorCmd.clear();
    m_libName.clear();
    m_libPath.clear();
    m_workDir.clear();
    m_installDir.clear();
    m_docBrowserDir.clear();
    m_scriptBrowserDir.clear();
    m_alertText.clear();
    m_alertFile.clear();
    m_toolButtons.clear();
    m_menuDirs.clear();
    m_wordTranslations.clear();
    m_settings.clear();
    m_shaderIfaceExts.clear();
    m_docExt.clear();
    m_shaderSourceExt.clear();
    m_compiledShaderExt.clear();
    m_renderInterfaceExt.clear();
    m_dataTypes.clear();
    m_variables.clear();
    m_noSaveVariables.clear();
    m_codeGen = CCodeGen();
    m_exportOptions = CExportOptions();
    m_settingsFilesRead.clear();
    m_tempDir.clear();

    // The editor: EDITOR, then BRND_EDITORCMD, which wins.
    m_editorCmd = "xdg-open";
    if (auto v = Env("EDITOR"))
        m_editorCmd = *v;
    if (auto v = Env("BRND_EDITORCMD"))
        m_editorCmd = *v;

    m_installDir = GetDefaultInstallDir();
    if (auto v = Env("BRND_DIR"))
        m_installDir = ToSlashes(*v);

    std::string lib = "dudi";
    if (auto v = Env("BRND_LIB")) {
        const std::string& val = *v;
        // Either separator ends a path component.
        std::size_t cut = val.find_last_of("/\\");
        if (cut == std::string::npos) {
            LogLine("invalid BRND_LIB value: %s", val.c_str());
            lib.clear();
        } else {
            lib = val.substr(cut + 1);
        }
    }
    SetRendererLibrary(lib);

    auto flag = [](const char* name) {
        auto v = Env(name);
        return (v && (v->empty() || (*v)[0] != '0')) ? 1 : 0;
    };
    m_debugMode = flag("BRND_DEBUG");
    m_quiet = flag("BRND_QUIET");

    m_shaderIfaceExt = ".cus";
    m_startupDone = 0;
    m_openFilterIndex = 0;
    m_noMru = 0;
}

void CBrApp::SetRendererLibrary(const std::string& name)
{
    if (name == m_libName)
        return;
    m_libName = name;
    m_libPath = m_installDir + "/" + name;
    ProcessEnv().Set("BRND_LIB", m_libPath);
}

// Creates the work directory privately. An existing one is taken only when
// it is a real directory of ours.
static bool MakeWorkDir(const std::string& dir)
{
    if (::mkdir(dir.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

void CBrApp::InitEnvironment()
{
    // A misspelled library would otherwise leave the program without
    // operators and without a word why. A bare BRND_LIB value selects no
    // library at all; the warning then names the value as it was given.
    if (m_libName.empty() || !DirExists(m_libPath)) {
        std::string name = m_libName;
        if (name.empty())
            name = Env("BRND_LIB").value_or(std::string());
        LogLine("WARNING: renderer library %s not found in %s", name.c_str(), m_installDir.c_str());
    }

    m_menuDirs.push_back("menu");
    ResetDataTypes();
    LoadSettings();

    std::string v;
    if (GetSetting("editorcmd", v))
        m_editorCmd = v;
    if (GetSetting("brndbrowser_dir", v))
        m_docBrowserDir = v;
    if (GetSetting("scriptbrowser_dir", v))
        m_scriptBrowserDir = v;
    m_docBrowserDir = ResolvePath(m_docBrowserDir, m_libPath);
    m_docExt = ".brd";
    GetSetting("ext.shadersource", m_shaderSourceExt);
    GetSetting("ext.compiledshader", m_compiledShaderExt);
    GetSetting("ext.facetgen", m_renderInterfaceExt);

    std::string tmp;
    if (auto e = Env("BRND_TMPDIR"))
        tmp = *e;
    else if (auto e2 = Env("TEMP"))
        tmp = *e2;
    else if (auto e3 = Env("TMPDIR"))
        tmp = *e3;
    else
        tmp = "/tmp";
    tmp = ToSlashes(tmp);
    ::mkdir(tmp.c_str(), 0777);
    m_tempDir = tmp;

    m_workDir = StrFormat("%s/brnd.%d", tmp.c_str(), static_cast<int>(::getpid()));
    if (!MakeWorkDir(m_workDir))
        Alert("unable to create work directory %s\n", m_workDir.c_str());

    CEnvTable& env = ProcessEnv();
    env.Set("BRND_TMPDIR", tmp);
    env.Set("BRND_DIR", m_installDir);
    env.Set("BRND_LIB", m_libPath);
    env.Set("BRND_WORKDIR", m_workDir);
    env.Set("BRND_RENOPTS", m_workDir + "/render_options");
    env.Set("BRND_EDITORCMD", "\"" + m_editorCmd + "\"");
    env.Set("BRND_DEBUG", m_debugMode ? "1" : "0");
    env.Unset("COMSPEC");
}

std::string CBrApp::GetProductVersion() const
{
    std::string raw = BRINDLE_PRODUCT_VERSION;
    std::string out;
    for (char c : raw) {
        if (c == ',')
            out += '.';
        else if (c != ' ')
            out += c;
    }
    return out.empty() ? std::string("Unknown Version") : out;
}

std::string CBrApp::GetShortVersion() const
{
    int dots = 0;
    for (std::size_t i = 0; i < m_version.size(); ++i) {
        if (m_version[i] == '.' && ++dots == 3)
            return m_version.substr(0, i);
    }
    return m_version;
}

bool CBrApp::RemoveTree(const std::string& dir)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return true;
    bool result = true;
    std::vector<std::pair<std::string, bool>> entries;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = dir + "/" + name;
        struct stat st;
        bool isDir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        entries.emplace_back(name, isDir);
    }
    ::closedir(d);
    for (const auto& [name, isDir] : entries) {
        std::string path = dir + "/" + name;
        if (!isDir)
            ::unlink(path.c_str());
        else if (name[0] != '.') {
            if (!RemoveTree(path))
                result = false;
        }
    }
    if (::rmdir(dir.c_str()) != 0) {
        LogLine("unable to remove %s", dir.c_str());
        result = false;
    }
    return result;
}

CBrDoc* CBrApp::GetActiveDoc() const
{
    return m_activeDocHook ? m_activeDocHook() : nullptr;
}

CBrDoc* GetActiveDoc()
{
    return theApp.GetActiveDoc();
}
