// The brindle program as its main() starts it (end signals installed, the
// document of the last argument opened), which then opens one dialog or
// nested wait of its own accord and creates a marker file once that is up,
// so a test can end it by a signal right there.
//
//   brindle_dialogprogram KIND MARKER DOCUMENT
//
// KIND: savelog, saveas, open, question (Exit's save-changes question),
// about, customize, colorpicker, script (a script waiting for a render),
// exportsource (File > Export > Shader Source: its chooser, the first file
// dialog of the process; the marker holds the folder the chooser shows and
// its file-name field, then Enter is pressed in it).
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <functional>
#include <string>

#include "app/brapp.h"
#include "args/colorpicker.h"
#include "args/rgbslider.h"
#include "document/doc.h"
#include "mainwnd/endsignal.h"
#include "mainwnd/logwnd.h"
#include "mainwnd/mainfrm.h"
#include "platform/gui/framework.h"
#include "platform/uithread.h"

namespace {

bool ModalShown()
{
    QWidget* w = QApplication::activeModalWidget();
    return w && w->isVisible();
}

QFileDialog* ChooserShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d->windowTitle() == "Select File")
            return d;
    return nullptr;
}

// Presses Enter in the chooser's file-name field, as the user would.
void PressEnter(QFileDialog* d)
{
    QWidget* field = d->findChild<QLineEdit*>("fileNameEdit");
    QWidget* target = field ? field : d;
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
    }
}

bool PickerShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CColorPicker*>(w) && w->isVisible())
            return true;
    return false;
}

// Opens what `kind` names; says when it is up, what the marker then holds
// and what happens next. False for an unknown kind.
bool Open(const std::string& kind, const std::string& dir, std::function<bool()>& up,
          std::function<std::string()>& mark, std::function<void()>& next)
{
    CMainFrame* f = GetMainFrame();
    CBrDoc* doc = theApp.GetActiveDoc();
    up = ModalShown;
    if (kind == "exportsource") {
        up = [] { return ChooserShown() != nullptr; };
        mark = [] {
            QFileDialog* d = ChooserShown();
            auto* field = d->findChild<QLineEdit*>("fileNameEdit");
            return (d->directory().absolutePath() + "\n" + (field ? field->text() : QString())).toStdString();
        };
        next = [] { PressEnter(ChooserShown()); };
        f->OnCommand(ID_FILE_EXPORT_SHADER_SOURCE);
    } else if (kind == "savelog") {
        f->OnDisplayLog();
        g_logWnd->OnSave();
    } else if (kind == "saveas") {
        f->OnCommand(ID_FILE_SAVE_AS);
    } else if (kind == "open") {
        f->OnCommand(ID_FILE_OPEN);
    } else if (kind == "question") {
        doc->SetModifiedFlag(true);
        f->close();
    } else if (kind == "about") {
        theApp.OnCmdMsg(ID_APP_ABOUT);
    } else if (kind == "customize") {
        f->OnCommand(ID_CUSTOMIZE_TOOLBAR);
    } else if (kind == "colorpicker") {
        up = PickerShown;
        f->OnCommand(ID_SELECT_ALL);
        doc->UpdateAllViews(nullptr);
        for (CColorSliderBase* ed : f->findChildren<CColorSliderBase*>()) {
            if (ed->m_hsvButton && ed->m_hsvButton->isEnabled()) {
                ed->m_hsvButton->click();
                break;
            }
        }
    } else if (kind == "script") {
        up = [] { return theApp.IsScriptRunning() && theApp.IsJobRunning(); };
        doc->m_renderOptions["DUDI_RESOLUTION"] = "4000 3000";
        doc->m_renderOptions["DUDI_SAMPLES"] = "64";
        const std::string script = dir + "/render.brx";
        std::ofstream(script) << "form render render\n";
        theApp.RunScript(script);
    } else {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    PrepareApplication();
    InstallProgramEndSignals();
    if (argc != 4)
        return 2;
    const std::string kind = argv[1];
    const std::string marker = argv[2];
    const std::string dir = marker.substr(0, marker.rfind('/'));
    SetCommandLineArgs({argv[3]});
    if (!theApp.InitInstance())
        return 1;

    // Once start-up is done the dialog opens from the event loop; a poller
    // marks when it is up (it runs inside the dialog's loop as well).
    std::function<bool()> up;
    std::function<std::string()> mark = [] { return std::string("up"); };
    std::function<void()> next;
    bool opened = false;
    bool marked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!opened && theApp.m_startupDone) {
            opened = true;
            QTimer::singleShot(0, [&] {
                if (!Open(kind, dir, up, mark, next))
                    QCoreApplication::exit(3);
            });
        }
        if (opened && !marked && up && up()) {
            marked = true;
            std::ofstream(marker) << mark() << "\n";
            if (next)
                next();
        }
    });
    poll.start(50);
    int rc = qapp.exec();
    SetUiPostHook(nullptr);
    delete GetMainFrame();
    return rc;
}
