#pragma once
// The Qt side of the framework layer: the real message box, wait cursor and
// file dialogs, the profile, the command line and the hand-over of work to
// the user-interface thread. Everything modal goes through one function with
// a hook, so tests replace it and never block on a dialog.
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

// Installs the Qt implementations of the framework hooks (message box, wait
// cursor, and the hand-over of calls to the user-interface thread as queued
// calls of its event loop). Needs a QApplication.
void InstallQtFramework();
// Settles a new QApplication as the program needs it: numbers in the C
// locale, the program's names, no quit on the last window closed (the main
// window's close decides), and the Qt framework pieces installed, keys
// kept by the focused control among them.
void PrepareApplication();

// Texts are bytes in our code and UTF-8 in Qt.
inline QString Qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
inline std::string Ss(const QString& s) { return s.toUtf8().toStdString(); }

// Whether the display gives OpenGL contexts at all (asked once). Where it
// does not (a remote display without GLX or EGL), the views that draw with
// OpenGL are left out and their place stays blank.
bool BrOpenGLAvailable();

// The window that owns message boxes (the main window once it exists).
void SetMainWindowWidget(QWidget* w);
QWidget* MainWindowWidget();

// ---- File dialogs ----
struct FileDialogRequest {
    bool save = false;               // save dialog, else open dialog
    std::string title;               // empty: the toolkit's default title
    // Filters as pairs of (description, pattern), e.g. {"Brindle Documents (*.brd)", "*.brd"}.
    std::vector<std::pair<std::string, std::string>> filters;
    int filterIndex = 0;             // 1-based as chosen last; 0: the first
    std::string defaultExt;          // added when the name has no extension (".brd" or "brd")
    std::string initialDir;          // empty: the toolkit's choice
    std::string fileName;            // initial file name or path
    bool mustExist = false;
    // A location chooser: the file name stays fixed while the user browses
    // folders (only a path ending in that name is accepted).
    bool location = false;
    // An open-mode chooser whose file is then written (the single exports):
    // it asks before an existing file is replaced, as save dialogs do.
    bool confirmReplace = false;
    // The toolkit's own dialog rather than the desktop's: a file-name field
    // that takes a new name and starts with the path given, in the folder
    // given, whatever the desktop's dialog would choose.
    bool toolkitDialog = false;
    QWidget* owner = nullptr;        // null: the main window
};
struct FileDialogResult {
    bool ok = false;
    std::string path;
    int filterIndex = 0;             // 1-based
};
using FileDialogFn = std::function<FileDialogResult(const FileDialogRequest&)>;
FileDialogResult BrFileDialog(const FileDialogRequest& req);
FileDialogFn SetFileDialogHook(FileDialogFn fn);

// ---- Profile (QSettings, INI form, "Marrowfield"/"Brindle") ----
int GetProfileInt(const std::string& section, const std::string& key, int def);
void WriteProfileInt(const std::string& section, const std::string& key, int value);
std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def = std::string());
void WriteProfileString(const std::string& section, const std::string& key, const std::string& value);
// Writes pending profile changes to disk.
void FlushProfile();
// Path of the profile file (tests, diagnostics).
std::string ProfilePath();

// ---- Command line ----
// The program's arguments after its name; tests may set them.
std::vector<std::string> CommandLineArgs();
void SetCommandLineArgs(const std::vector<std::string>& args);

// Ends the program's event loop with an exit code once control returns to
// it (a posted quit). Tests replace it.
void BrPostQuit(int code);
using QuitFn = std::function<void(int code)>;
QuitFn SetQuitHook(QuitFn fn);
// Ends the program at once with an exit code, without going back to the
// event loops that run (the caller has done its cleanup). With a quit hook
// the hook is called instead and the call returns.
void BrEndProcess(int code);
// Whether a modal dialog or an event loop inside the main one runs now.
bool InNestedEventLoop();

// A short beep (the "exclamation" sound); tests count beeps through the hook.
void BrBeep();
using BeepFn = std::function<void()>;
BeepFn SetBeepHook(BeepFn fn);
