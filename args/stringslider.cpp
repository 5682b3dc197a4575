#include "args/stringslider.h"

#include <QAction>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "app/brapp.h"
#include "args/sliderrules.h"
#include "platform/paths.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "platform/gui/edittext.h"
#include "platform/gui/framework.h"
#include "platform/strutil.h"

int ShowOptionsMenu(QWidget* owner, const std::vector<std::string>& options)
{
    QMenu menu(owner);
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == "_SEPARATOR_") {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(Qs(options[i]));
        a->setData(static_cast<int>(i) + 1);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toInt() : 0;
}

namespace {

// The string and generic casts both hold a text value, whether it may be
// edited and its preset options.

// Moves the cast's text between its box and the cast; saving marks the
// document modified. FALSE without a cast.
template <class Cast> bool ExchangeText(QLineEdit* edit, Cast* cast, bool save)
{
    if (!cast)
        return false;
    if (save) {
        cast->m_value = Ss(edit->text());
        CValueEditor::MarkModified();
    } else {
        SetEditControlText(edit, Qs(cast->m_value));
    }
    return true;
}

// Options... is usable with options to show, the box unless the cast forbids editing.
template <class Cast> void EnableTextControls(QPushButton* options, QLineEdit* edit, const Cast* cast)
{
    options->setEnabled(cast && !cast->m_options.empty());
    edit->setEnabled(cast && cast->m_noEdit == 0);
}

// Shows the options menu and stores the chosen option in the cast, then
// shows it in the box and saves it as shown. Nothing happens when nothing
// was chosen or the editor became unusable while the menu was open.
template <class Cast> void PickOption(CValueEditor* editor, Cast* cast)
{
    if (!editor->IsUsable() || !cast)
        return;
    const std::vector<std::string>& options = cast->m_options;
    const int n = ShowOptionsMenu(editor, options);
    if (n <= 0 || !editor->IsUsable() || n > static_cast<int>(options.size()))
        return;
    cast->m_value = options[static_cast<std::size_t>(n - 1)];
    editor->UpdateData(false);
    editor->UpdateData(true);
}

} // namespace

// ---- CStringSlider ----

CStringSlider::CStringSlider(QWidget* panel, COpButton* button) : CValueEditor(panel, button, 89, 27)
{
    setObjectName("StringSlider");
    if (COpCast* c = button ? button->GetCast("string") : nullptr)
        m_cast = c->AsString();
    m_fileButton = AddButton("File...", 2, 1, 42, 12);
    m_optionsButton = AddButton("Options...", 45, 1, 42, 12);
    m_edit = AddEdit(2, 14, 85, 12);
    m_fileButton->setEnabled(m_cast && m_cast->m_fileFlag != 0);
    EnableTextControls(m_optionsButton, m_edit, m_cast);
    connect(m_fileButton, &QPushButton::clicked, this, [this] { OnFile(); });
    connect(m_optionsButton, &QPushButton::clicked, this, [this] { OnOptions(); });
    connect(m_edit, &QLineEdit::textEdited, this, [this] { OnControlChange(); });
    UpdateData(false);
}

bool CStringSlider::DoDataExchange(bool save)
{
    return ExchangeText(m_edit, m_cast, save);
}

void CStringSlider::OnFile()
{
    if (!IsUsable() || !m_cast)
        return;
    // The value may name its folders with "\": the folder is looked up
    // with "/".
    const std::string value = ToSlashes(m_cast->m_value);
    FileDialogRequest req;
    req.title = "Select";
    req.filters = {{"All Files (*.*)", "*.*"},
                   {"PIC Images (*.pic)", "*.pic"},
                   {"SGI Images (*.sgi)", "*.sgi"},
                   {"Bitmap Images (*.bmp)", "*.bmp"}};
    req.filterIndex = m_filterIndex;
    req.fileName = CBrApp::GetPathFileName(value);
    req.mustExist = true;
    req.owner = this;
    std::string dir = CBrApp::GetPathDir(value);
    if (dir.empty() || !IsDirectory(dir)) {
        theApp.GetSetting("stringbrowser_dir", dir);
        dir = CBrApp::ResolvePath(dir, CBrApp::m_libPath);
    }
    req.initialDir = dir;
    const FileDialogResult res = BrFileDialog(req);
    m_filterIndex = res.filterIndex;
    if (!res.ok || !IsUsable())
        return;
    m_cast->m_value = ToSlashes(res.path);
    MarkModified();
    UpdateData(false);
}

void CStringSlider::OnOptions()
{
    PickOption(this, m_cast);
}

// ---- CGenericSlider ----

CGenericSlider::CGenericSlider(QWidget* panel, COpButton* button) : CValueEditor(panel, button, 89, 27)
{
    setObjectName("GenericSlider");
    m_optionsButton = AddButton("Options...", 23, 1, 42, 12);
    m_edit = AddEdit(2, 14, 85, 12);
    connect(m_optionsButton, &QPushButton::clicked, this, [this] { OnOptions(); });
    connect(m_edit, &QLineEdit::textEdited, this, [this] { OnControlChange(); });
    Rebind();
}

void CGenericSlider::Rebind()
{
    if (!IsUsable())
        return;
    COpCast* current = m_button->GetCurrentCast();
    COpCastGeneric* cast = current ? current->AsGeneric() : nullptr;
    if (!cast)
        if (COpCast* c = m_button->GetCast("generic"))
            cast = c->AsGeneric();
    if (cast == m_cast && cast)
        return;
    m_cast = cast;
    EnableTextControls(m_optionsButton, m_edit, m_cast);
    UpdateData(false);
}

bool CGenericSlider::DoDataExchange(bool save)
{
    return ExchangeText(m_edit, m_cast, save);
}

void CGenericSlider::OnOptions()
{
    PickOption(this, m_cast);
}
