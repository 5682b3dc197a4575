#include "tests/support/testutil.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "app/brapp.h"
#include "platform/env.h"

namespace fs = std::filesystem;

namespace brtest {

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    fs::path base = fs::path(BRINDLE_BUILD_DIR) / "scratch";
    fs::create_directories(base);
    for (;;) {
        fs::path p = base / ("t" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            m_path = p.string();
            break;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::string p = File(name);
    fs::create_directories(fs::path(p).parent_path());
    WriteFile(p, bytes);
    return p;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string ToCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string ToLf(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

EnvScope::EnvScope(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars)
{
    for (const auto& [name, value] : vars) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ProcessEnv().Reload();
}

EnvScope::~EnvScope()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ProcessEnv().Reload();
    theApp.ReadStartEnvironment();
}

Capture::Capture(int ans) : answer(ans)
{
    theApp.m_logSink = [this](const std::string& t) { log += t; };
    m_oldBox = SetMessageBoxHook([this](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return answer;
    });
}

Capture::~Capture()
{
    theApp.m_logSink = nullptr;
    SetMessageBoxHook(m_oldBox);
}

void ResetApp(const std::string& installDir, const std::string& lib)
{
    ProcessEnv().Reload();
    theApp.ReadStartEnvironment();
    if (!installDir.empty()) {
        CBrApp::m_installDir = installDir;
        CBrApp::m_libName.clear();
        theApp.SetRendererLibrary(lib);
    }
}

std::string UseWorkDir(const TempDir& tmp)
{
    std::string work = tmp.File("work");
    ::mkdir(work.c_str(), 0700);
    CBrApp::m_workDir = work;
    return work;
}

std::string InstallDir()
{
    return BRINDLE_BUILD_DIR;
}

std::string Fixture(const std::string& rel)
{
    return std::string(BRINDLE_FIXTURES) + "/" + rel;
}

} // namespace brtest
