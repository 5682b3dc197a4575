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

// Moves a text value between its box and the cast; saving marks the document modified.
void ExchangeText(QLineEdit* edit, std::string& value, bool save)
{
    if (save) {
        value = Ss(edit->text());
        CValueEditor::MarkModified();
    } else if (edit->text() != Qs(value)) {
        edit->setText(Qs(value));
    }
}

// Shows the options menu and stores the chosen option in value. FALSE when
// nothing was chosen or the editor became unusable while the menu was open.
bool PickOption(CValueEditor* editor, const std::vector<std::string>& options, std::string& value)
{
    const int n = ShowOptionsMenu(editor, options);
    if (n <= 0 || !editor->IsUsable() || n > static_cast<int>(options.size()))
        return false;
    value = options[static_cast<std::size_t>(n - 1)];
    return true;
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
    m_optionsButton->setEnabled(m_cast && !m_cast->m_options.empty());
    m_edit->setEnabled(m_cast && m_cast->m_noEdit == 0);
    connect(m_fileButton, &QPushButton::clicked, this, [this] { OnFile(); });
    connect(m_optionsButton, &QPushButton::clicked, this, [this] { OnOptions(); });
    connect(m_edit, &QLineEdit::textEdited, this, [this] { OnControlChange(); });
    UpdateData(false);
}

bool CStringSlider::DoDataExchange(bool save)
{
    if (!m_cast)
        return false;
    ExchangeText(m_edit, m_cast->m_value, save);
    return true;
}

void CStringSlider::OnFile()
{
    if (!IsUsable() || !m_cast)
        return;
    const std::string value = m_cast->m_value;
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
    if (!IsUsable() || !m_cast)
        return;
    if (!PickOption(this, m_cast->m_options, m_cast->m_value))
        return;
    UpdateData(false);
    // The box shows the new value; it is stored as shown.
    UpdateData(true);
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
    ApplyEnableRules();
    UpdateData(false);
}

void CGenericSlider::ApplyEnableRules()
{
    m_optionsButton->setEnabled(m_cast && !m_cast->m_options.empty());
    m_edit->setEnabled(m_cast && m_cast->m_noEdit == 0);
}

bool CGenericSlider::DoDataExchange(bool save)
{
    if (!m_cast)
        return false;
    ExchangeText(m_edit, m_cast->m_value, save);
    return true;
}

void CGenericSlider::OnOptions()
{
    if (!IsUsable() || !m_cast)
        return;
    if (!PickOption(this, m_cast->m_options, m_cast->m_value))
        return;
    UpdateData(false);
    UpdateData(true);
}
