#include "platform/gui/framework.h"
#include "platform/gui/choosers.h"
#include "platform/gui/focuskeys.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QWidget>

#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <mutex>

#include "platform/msgbox.h"
#include "platform/uithread.h"

static QPointer<QWidget>& MainWidgetRef()
{
    static QPointer<QWidget> w;
    return w;
}

void SetMainWindowWidget(QWidget* w) { MainWidgetRef() = w; }
QWidget* MainWindowWidget() { return MainWidgetRef().data(); }

// ---- Message box and wait cursor ----

static int QtMessageBox(const MessageBoxRequest& r)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (r.icon) {
    case MB_ICONERROR: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONWARNING: icon = QMessageBox::Warning; break;
    case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox box(icon, Qs(r.caption), Qs(r.text), QMessageBox::NoButton,
                    r.hasOwner ? MainWindowWidget() : nullptr);
    box.setTextFormat(Qt::PlainText);
    QMessageBox::StandardButton def = QMessageBox::NoButton;
    switch (r.buttons) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        def = QMessageBox::Ok;
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        def = QMessageBox::Yes;
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Questions about quitting or losing work default to the safe answer.
        def = (r.icon == MB_ICONWARNING) ? QMessageBox::No : QMessageBox::Yes;
        break;
    case MB_RETRYCANCEL:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        def = QMessageBox::Retry;
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        def = QMessageBox::Ok;
        break;
    }
    box.setDefaultButton(def);
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Retry: return IDRETRY;
    default: return IDCANCEL;
    }
}

static void QtWaitCursor(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// ---- File dialogs ----

static FileDialogFn& FileHook()
{
    static FileDialogFn fn;
    return fn;
}

FileDialogFn SetFileDialogHook(FileDialogFn fn)
{
    FileDialogFn old = FileHook();
    FileHook() = std::move(fn);
    return old;
}

static FileDialogResult QtFileDialog(const FileDialogRequest& req)
{
    FileDialogResult res;
    QFileDialog dlg(req.owner ? req.owner : MainWindowWidget(), Qs(req.title));
    // The desktop's dialog may open on a folder of its choosing and offer
    // no name field in open mode.
    if (req.toolkitDialog)
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(req.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(req.save ? QFileDialog::AnyFile : (req.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    // BrFileDialog asks about replacing a file itself (one question for the
    // real dialog and a test's hook alike).
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList filters;
    for (const auto& [desc, rawPattern] : req.filters) {
        // "*.*" means every file; in Qt that is "*" ("*.*" needs a dot).
        if (rawPattern == "*.*") {
            std::string name = desc;
            if (std::size_t paren = name.find(" ("); paren != std::string::npos)
                name.erase(paren);
            filters << (name == rawPattern ? QStringLiteral("*") : Qs(name + " (*)"));
            continue;
        }
        const std::string& pattern = rawPattern;
        if (desc == pattern || desc.find('(') != std::string::npos)
            filters << Qs(desc);
        else
            filters << Qs(desc + " (" + pattern + ")");
    }
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        int idx = req.filterIndex > 0 ? req.filterIndex - 1 : 0;
        if (idx < filters.size())
            dlg.selectNameFilter(filters[idx]);
    }
    std::string ext = req.defaultExt;
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    if (!ext.empty())
        dlg.setDefaultSuffix(Qs(ext));
    if (!req.initialDir.empty())
        dlg.setDirectory(Qs(req.initialDir));
    if (!req.fileName.empty())
        dlg.selectFile(Qs(req.fileName));
    bool ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
    res.filterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    if (res.filterIndex <= 0)
        res.filterIndex = 1;
    if (ok) {
        res.ok = true;
        res.path = Ss(dlg.selectedFiles().first());
    }
    return res;
}

static FileDialogResult RunFileDialog(const FileDialogRequest& req)
{
    if (FileHook())
        return FileHook()(req);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return FileDialogResult{};
    if (req.location)
        return RunLocationDialog(req);
    return QtFileDialog(req);
}

FileDialogResult BrFileDialog(const FileDialogRequest& req)
{
    FileDialogRequest ask = req;
    for (;;) {
        FileDialogResult res = RunFileDialog(ask);
        if (!res.ok || !(req.save || req.confirmReplace) || !QFileInfo(Qs(res.path)).isFile())
            return res;
        // A save dialog never replaces an existing file without asking; No
        // goes back to the dialog with the name that was chosen.
        std::string name = Ss(QFileInfo(Qs(res.path)).fileName());
        std::string caption = req.title.empty() ? std::string("Save As") : req.title;
        if (BrMessageBox(name + " already exists.\nDo you want to replace it?", caption, MB_ICONWARNING, MB_YESNO) ==
            IDYES)
            return res;
        ask.fileName = res.path;
        ask.filterIndex = res.filterIndex;
    }
}

// ---- Profile ----

static QSettings& Profile()
{
    static std::unique_ptr<QSettings> s;
    if (!s)
        s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Marrowfield", "Brindle");
    return *s;
}

static QString ProfileKey(const std::string& section, const std::string& key)
{
    return Qs(section + "/" + key);
}

int GetProfileInt(const std::string& section, const std::string& key, int def)
{
    QVariant v = Profile().value(ProfileKey(section, key));
    if (!v.isValid())
        return def;
    bool ok = false;
    int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : def;
}

// Writers store only a value that differs from the one the readers would
// give, so that a run which changes nothing never rewrites the file.
void WriteProfileInt(const std::string& section, const std::string& key, int value)
{
    const QString k = ProfileKey(section, key);
    QVariant v = Profile().value(k);
    if (v.isValid()) {
        bool ok = false;
        int n = v.toString().trimmed().toInt(&ok);
        if (ok && n == value)
            return;
    }
    Profile().setValue(k, value);
}

std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def)
{
    QVariant v = Profile().value(ProfileKey(section, key));
    return v.isValid() ? Ss(v.toString()) : def;
}

void WriteProfileString(const std::string& section, const std::string& key, const std::string& value)
{
    const QString k = ProfileKey(section, key);
    const QString q = Qs(value);
    QVariant v = Profile().value(k);
    if (v.isValid() && v.toString() == q)
        return;
    Profile().setValue(k, q);
}

void FlushProfile()
{
    Profile().sync();
}

std::string ProfilePath()
{
    return Ss(Profile().fileName());
}

// ---- Command line ----

static std::vector<std::string>& ArgsOverride()
{
    static std::vector<std::string> a;
    return a;
}
static bool& ArgsSet()
{
    static bool b = false;
    return b;
}

std::vector<std::string> CommandLineArgs()
{
    if (ArgsSet())
        return ArgsOverride();
    std::vector<std::string> out;
    if (QCoreApplication::instance()) {
        QStringList args = QCoreApplication::arguments();
        for (int i = 1; i < args.size(); ++i)
            out.push_back(Ss(args[i]));
    }
    return out;
}

void SetCommandLineArgs(const std::vector<std::string>& args)
{
    ArgsOverride() = args;
    ArgsSet() = true;
}

static QuitFn& QuitHook()
{
    static QuitFn fn;
    return fn;
}

QuitFn SetQuitHook(QuitFn fn)
{
    QuitFn old = QuitHook();
    QuitHook() = std::move(fn);
    return old;
}

void BrPostQuit(int code)
{
    if (QuitHook()) {
        QuitHook()(code);
        return;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

void BrEndProcess(int code)
{
    if (QuitHook()) {
        QuitHook()(code);
        return;
    }
    std::fflush(nullptr);
    ::_exit(code);
}

bool InNestedEventLoop()
{
    return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() != nullptr;
}

static BeepFn& BeepHook()
{
    static BeepFn fn;
    return fn;
}

BeepFn SetBeepHook(BeepFn fn)
{
    BeepFn old = BeepHook();
    BeepHook() = std::move(fn);
    return old;
}

void BrBeep()
{
    if (BeepHook()) {
        BeepHook()();
        return;
    }
    QApplication::beep();
}

void PrepareApplication()
{
    std::setlocale(LC_NUMERIC, "C");
    // A file that would grow past the user's file-size limit is a write
    // that fails ("File too large"), reported as any failed write, not a
    // signal that ends the program with the work unsaved.
    ::signal(SIGXFSZ, SIG_IGN);
    QApplication::setOrganizationName("Marrowfield");
    QApplication::setApplicationName("Brindle");
    QApplication::setQuitOnLastWindowClosed(false);
    InstallQtFramework();
    InstallFocusKeys();
}

void InstallQtFramework()
{
    SetMessageBoxHook(QtMessageBox);
    SetWaitCursorHook(QtWaitCursor);
    // Job output and job ends arrive as queued calls; a modal box's own loop
    // delivers them too, so nothing waits for the box to close.
    SetUiPostHook([](UiCall call) {
        // Never run the call on the posting thread: without an event loop
        // (the program is ending) there is nobody left to show it.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
    });
}

bool BrOpenGLAvailable()
{
    static const bool available = [] {
        QOpenGLContext context;
        return context.create();
    }();
    return available;
}
