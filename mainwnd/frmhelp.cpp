// The main window's Help menu: the shader's help text and the online
// documentation. About is the application's.
#include <QUrl>

#include <filesystem>
#include <sstream>

#include "app/brapp.h"
#include "mainwnd/helpeditor.h"
#include "mainwnd/mainfrm.h"
#include "platform/archive.h"
#include "platform/gui/framework.h"
#include "platform/gui/links.h"
#include "platform/strutil.h"

void CMainFrame::AddHelpCommands()
{
    m_commands.Add(
        ID_SHADER_HELP,
        [this] {
            if (IsShown(m_helpEditor))
                m_helpEditor->hide();
            else if (m_helpEditor)
                m_helpEditor->ShowFor(theApp.GetActiveDoc());
        },
        TickedWhen([this] { return IsShown(m_helpEditor); }));
    m_commands.Add(ID_ONLINE_DOCS, [this] { OnOnlineDocumentation(); });
}

// The URL of an internet shortcut ("[InternetShortcut]" with a "URL=" line);
// empty when the file is no such shortcut.
static std::string ShortcutUrl(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return std::string();
    std::istringstream in(bytes);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inSection = EqualNoCase(line, "[InternetShortcut]");
            continue;
        }
        if (inSection && line.size() > 4 && EqualNoCase(line.substr(0, 4), "URL="))
            return line.substr(4);
    }
    return std::string();
}

void CMainFrame::OnOnlineDocumentation()
{
    const std::string path = CBrApp::m_installDir + "/Primer.url";
    auto opened = [path](bool ok) {
        if (!ok)
            theApp.Alert("%s", ("unable to open " + path).c_str());
    };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        opened(false);
        return;
    }
    std::string url = ShortcutUrl(path);
    if (url.empty())
        url = Ss(QUrl::fromLocalFile(Qs(path)).toString());
    // A URL without a scheme is taken from the shortcut's own folder, so
    // that the shipped shortcut goes with the install wherever it is moved.
    else if (const QUrl u(Qs(url)); u.isRelative())
        url = Ss(QUrl::fromLocalFile(Qs(CBrApp::m_installDir + "/")).resolved(u).toString());
    BrOpenUrl(url, opened);
}
