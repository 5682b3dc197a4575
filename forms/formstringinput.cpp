// CFormStringInput: a labelled text field with an optional File... button.
#include <QFontMetrics>

#include "app/brapp.h"
#include "forms/formwidgets.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"

using namespace formctl;

CFormStringInput::CFormStringInput(QWidget* parent) : CFormWidget(parent)
{
    resize(DlgSizeToPixels(326, 14));
    m_label = MakeStatic(this, 1124, "Label", Qt::AlignRight, 0, 2, 33, 9);
    m_edit = MakeEdit(this, 1039, 36, 1, 107, 12);
    m_fileButton = MakeButton(this, 1036, "File...", 147, 0, 29, 14);
    m_infoButton = MakeButton(this, 1117, "Info...", 179, 0, 29, 14);
    // textEdited fires only for user edits, never for setText, so UpdateControls does not come
    // back here; m_value follows the typing even without a name, and it is stored only with one.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        m_value = Ss(m_edit->text());
        if (!m_envName.empty())
            SetValue(m_value);
    });
    connect(m_fileButton, &QPushButton::clicked, this, [this] { OnFile(); });
    connect(m_infoButton, &QPushButton::clicked, this, [this] { OnInfo(); });
}

void CFormStringInput::SetLabel(const std::string& text) { m_label->setText(Qs(text)); }

void CFormStringInput::SetValue(const std::string& text)
{
    m_value = text;
    Store(m_envName, m_value);
}

void CFormStringInput::Layout()
{
    int text = QFontMetrics(m_label->font()).horizontalAdvance(m_label->text());
    // The label widens to its text, and the edit box and both buttons shift right by the same
    // growth so the gaps stay. For example, a label 50 wide with text 62 wide moves each of them
    // 12 pixels right.
    int grow = text - m_label->width();
    if (grow > 0) {
        m_label->resize(text, m_label->height());
        for (QWidget* w : {static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_fileButton),
                           static_cast<QWidget*>(m_infoButton)})
            w->move(w->x() + grow, w->y());
    }
    if (!m_file) {
        m_fileButton->hide();
        // Without the file button, Info... moves left into its slot: the button's width plus 4
        // pixels.
        m_infoButton->move(m_infoButton->x() - (m_fileButton->width() + 4), m_infoButton->y());
    }
    // The widget ends 4 pixels past the Info... button, and its height is kept.
    resize(m_infoButton->x() + m_infoButton->width() + 4, height());
}

void CFormStringInput::UpdateControls() { SetEditText(m_edit, m_value); }

void CFormStringInput::OnVariableChanged(const std::string& name, const std::string& value)
{
    // Changes to other variables are ignored; the value is shown here but not stored again.
    if (name != m_envName)
        return;
    m_value = value;
    UpdateControls();
}

void CFormStringInput::LoadDefaults()
{
    // The application's current value is stored back through SetValue and then shown.
    SetValue(theApp.GetAppVariable(m_envName));
    UpdateControls();
}

void CFormStringInput::OnInfo() { ShowInfo(Ss(m_label->text())); }

void CFormStringInput::OnFile()
{
    FileDialogRequest req;
    req.title = "Select File";
    req.filters = {{"All Files (*.*)", "*"}, {"Bitmap Images (*.bmp)", "*.bmp"}, {"SGI Images (*.sgi)", "*.sgi"}};
    req.initialDir = m_directory;
    req.mustExist = true;
    req.owner = window();
    FileDialogResult res = BrFileDialog(req);
    if (!res.ok)
        return;
    // The chosen file's folder is remembered, so the next dialog opens there.
    m_directory = CBrApp::GetPathDir(res.path);
    m_value = res.path;
    UpdateControls();
    // The edit box now holds the chosen path, and that text is what gets stored.
    SetValue(Ss(m_edit->text()));
}
