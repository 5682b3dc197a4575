// The brindle program as its main() starts it (end signals installed, the
// document of the last argument opened), which then opens one dialog or
// nested wait of its own accord and creates a marker file once that is up,
// so a test can end it by a signal right there.
//
//   brindle_dialogprogram KIND MARKER DOCUMENT
//
// KIND: savelog, saveas, open, question (Exit's save-changes question),
// about, customize, colorpicker, script (a script waiting for a render).
#include <QApplication>
#include <QFileDialog>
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

bool PickerShown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<CColorPicker*>(w) && w->isVisible())
            return true;
    return false;
}

// Opens what `kind` names; says when it is up. False for an unknown kind.
bool Open(const std::string& kind, const std::string& dir, std::function<bool()>& up)
{
    CMainFrame* f = GetMainFrame();
    CBrDoc* doc = theApp.GetActiveDoc();
    up = ModalShown;
    if (kind == "savelog") {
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
    bool opened = false;
    bool marked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!opened && theApp.m_startupDone) {
            opened = true;
            QTimer::singleShot(0, [&] {
                if (!Open(kind, dir, up))
                    QCoreApplication::exit(3);
            });
        }
        if (opened && !marked && up && up()) {
            marked = true;
            std::ofstream(marker) << "up\n";
        }
    });
    poll.start(50);
    int rc = qapp.exec();
    SetUiPostHook(nullptr);
    delete GetMainFrame();
    return rc;
}
