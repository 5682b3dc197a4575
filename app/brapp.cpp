#include "app/brapp.h"

#include <dirent.h>
#include <fcntl.h>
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
    m_noWorkDir = 0;
    m_noWorkDirPath.clear();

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

namespace {

// The names in the directory open as `dirFd`, without "." and "..", read
// through a descriptor of its own so `dirFd` stays usable. FALSE when the
// directory could not be read.
bool ListDirAt(int dirFd, std::vector<std::string>& names)
{
    int listFd = ::dup(dirFd);
    if (listFd < 0)
        return false;
    ::fcntl(listFd, F_SETFD, FD_CLOEXEC);
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return false;
    }
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(d);
    return true;
}

// Removes the entries of the directory open as `dirFd` that belong to
// another user (links and files; another user's folder can only go when
// it is empty).
void RemoveForeignEntries(int dirFd)
{
    std::vector<std::string> names;
    if (!ListDirAt(dirFd, names))
        return;
    const uid_t me = ::geteuid();
    for (const std::string& name : names) {
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid == me)
            continue;
        ::unlinkat(dirFd, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0);
    }
}

// Takes "<tmp>/brnd.<pid>" as the work directory when it can be made ours:
// created private, or already a real directory (not a link) of ours, which
// is then made private. Anything else at that name is refused and never used.
bool TakeWorkDir(const std::string& dir)
{
    if (::mkdir(dir.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ours && (st.st_mode & 07777) != 0700) {
        ours = ::fchmod(fd, 0700) == 0;
        // While it was open to others they may have put entries in it (a
        // link named like a file a tool writes): those go.
        if (ours)
            RemoveForeignEntries(fd);
    }
    ::close(fd);
    return ours;
}

} // namespace

void CBrApp::InitEnvironment()
{
    // A misspelled library would otherwise leave the program without
    // operators and without a word why. A BRND_LIB value without a path
    // separator selects no library at all, whether or not a folder of that
    // name exists: the warning says so, as the line written at start-up
    // could not (there was no Log yet).
    const std::string given = Env("BRND_LIB").value_or(std::string());
    if (m_libName.empty() && !given.empty() && given.find_first_of("/\\") == std::string::npos) {
        LogLine("WARNING: invalid BRND_LIB value: %s (a path is needed, such as ./%s); no renderer library selected",
                given.c_str(), given.c_str());
    } else if (m_libName.empty() || !DirExists(m_libPath)) {
        const std::string name = m_libName.empty() ? given : m_libName;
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

    // The work directory. Process ids are easy to guess, so another user may
    // have put something at the usual name first: then a fresh private
    // directory with an unpredictable name is used instead.
    const std::string usual = StrFormat("%s/brnd.%d", tmp.c_str(), static_cast<int>(::getpid()));
    m_noWorkDir = 0;
    m_noWorkDirPath.clear();
    m_workDir = usual;
    if (!TakeWorkDir(usual)) {
        std::string fresh = usual + ".XXXXXX";
        if (::mkdtemp(fresh.data())) {
            m_workDir = fresh;
            LogLine("work directory %s cannot be used; using %s", usual.c_str(), fresh.c_str());
        } else {
            m_workDir.clear();
            m_noWorkDir = 1;
            m_noWorkDirPath = usual;
            Alert("unable to create work directory %s\n", usual.c_str());
        }
    }

    CEnvTable& env = ProcessEnv();
    env.Set("BRND_TMPDIR", tmp);
    env.Set("BRND_DIR", m_installDir);
    env.Set("BRND_LIB", m_libPath);
    if (m_noWorkDir) {
        env.Unset("BRND_WORKDIR");
        env.Unset("BRND_RENOPTS");
    } else {
        env.Set("BRND_WORKDIR", m_workDir);
        env.Set("BRND_RENOPTS", m_workDir + "/render_options");
    }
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

bool CBrApp::CheckWorkDir()
{
    if (!m_noWorkDir)
        return true;
    Alert("unable to create work directory %s\n", m_noWorkDirPath.c_str());
    return false;
}

namespace {

// Empties the directory open as `dirFd` (named `dir` in messages) without
// ever following a symbolic link: entries are looked at and removed relative
// to the directory itself, a link is removed as a link, and only real
// directories of ours are entered. Folders whose names begin with "." are
// left alone. FALSE when a folder below could not be removed.
bool EmptyDirAt(CBrApp& app, int dirFd, const std::string& dir)
{
    std::vector<std::string> names;
    if (!ListDirAt(dirFd, names))
        return false;

    bool result = true;
    const uid_t me = ::geteuid();
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(st.st_mode)) {
            ::unlinkat(dirFd, name.c_str(), 0); // a failure is ignored here
            continue;
        }
        if (name[0] == '.')
            continue;
        int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat subSt;
        bool ours = sub >= 0 && ::fstat(sub, &subSt) == 0 && S_ISDIR(subSt.st_mode) && subSt.st_uid == me;
        if (ours && !EmptyDirAt(app, sub, path))
            result = false;
        if (sub >= 0)
            ::close(sub);
        if (!ours || ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
            app.LogLine("unable to remove %s", path.c_str());
            result = false;
        }
    }
    return result;
}

} // namespace

bool CBrApp::RemoveTree(const std::string& dir)
{
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0)
        return true; // nothing there
    // Only a real directory of ours is emptied; a link (to whatever it
    // points at), another user's folder or a file is refused.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat dst;
    if (fd < 0 || ::fstat(fd, &dst) != 0 || !S_ISDIR(dst.st_mode) || dst.st_uid != ::geteuid() ||
        dst.st_ino != st.st_ino || dst.st_dev != st.st_dev) {
        if (fd >= 0)
            ::close(fd);
        LogLine("unable to remove %s", dir.c_str());
        return false;
    }
    bool result = EmptyDirAt(*this, fd, dir);
    ::close(fd);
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
