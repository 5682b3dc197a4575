#pragma once
// Shared pieces of the window tests: one QApplication per test program, a
// profile folder of its own (XDG_CONFIG_HOME), and a started program on a
// scratch install tree.
#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/testutil.h"

class CBrDoc;
class CMainFrame;
class QObject;

namespace guitest {

// Makes the QApplication (once) with the framework layer installed.
QApplication* App();
// The folder the profile lives in for this test program.
std::string ConfigHome();

// Waits (processing events) until cond is true or limitMs passed.
bool WaitFor(const std::function<bool()>& cond, int limitMs = 10000);

// The operators of the boxes floating on the main window's desk (what an
// operator command inserted), in desk order.
std::vector<std::string> FloatingOperators(const CMainFrame* frame);

// Runs `fn` once from the event loop as soon as `when` holds (polled every
// 10 ms by a timer owned by `owner`), e.g. to answer a dialog a command opens.
void RunWhen(QObject* owner, std::function<bool()> when, std::function<void()> fn);

// An install tree in a scratch folder: <root>/lib is a copy of the document
// tests' library with its operators in folders (menu/0100.Patterns, ...).
struct Install {
    Install();
    brtest::TempDir dir;
    std::string root;
    std::string lib;
    std::string tmp;
    std::string home;
    std::string sample;   // a sample document naming the library "lib"
};

// Starts the program as main() does (environment read again, InitInstance)
// with the given command-line arguments; message boxes are captured.
class Program {
public:
    Program(const std::string& installRoot, const std::string& libName, const std::vector<std::string>& args,
            const std::string& tmpDir, const std::string& home, const std::vector<std::pair<std::string, std::string>>& env = {});
    ~Program();
    bool started = false;
    CMainFrame* Frame() const;
    // Quits as the user would, answering every question with `answer`.
    bool Quit(int answer);

private:
    bool m_appReady;   // the QApplication exists before the capture hooks in

public:
    brtest::Capture capture;
    // The exit code of a posted quit, -1 while none was posted.
    int quitCode = -1;

private:
    std::vector<std::string> m_setVars;
};

// The program started on the shipped library with its marble sample and a
// small render; scripts and jobs are stopped before it ends.
class ShippedProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `fn` from the event loop once `when` holds; a poll still waiting
    // when the test ends is dropped.
    void When(std::function<bool()> when, std::function<void()> fn);
    // A render large enough to be still running when the test acts on it.
    void BigRender();
    // Both shader exports on, into m_out (a scratch folder made here).
    void ExportToScratch();
    // The Log window's text.
    std::string Log() const;

    Install m_scratch;
    std::unique_ptr<Program> m_prog;
    CMainFrame* m_frame = nullptr;
    CBrDoc* m_doc = nullptr;
    std::string m_sample;
    std::string m_out;

private:
    std::unique_ptr<QObject> m_pollers;
};

} // namespace guitest
