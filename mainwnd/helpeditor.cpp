/*
 * Keeps a plain-text editor in step with the bound document's help text, converting line ends each
 * way: the document stores CR LF and the editor holds LF only. UpdateFromDocument fills the editor
 * under the m_filling guard. Every later edit goes through OnTextChanged and GetText back into the
 * document and marks it modified.
 */
#include "mainwnd/helpeditor.h"

#include <QKeyEvent>

#include "document/doc.h"
#include "mainwnd/logwnd.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"

// The text control wants every key, Escape and Tab included.
static constexpr int kWantAllKeys = 4;

CHelpEditor::CHelpEditor(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName("HelpEditor");
    setWindowTitle("Help Editor");
    setModal(false);
    setSizeGripEnabled(false);
    const CDialogUnits du("Courier New", 10);
    setFont(du.Font());
    resize(du.Size(378, 162));

    // The edit has no layout. It is sized to the whole client rect here and again on every resize,
    // and it stays read-only until Bind gets a document.
    m_edit = new CRichEdit(kWantAllKeys, this);
    m_edit->setObjectName("HelpText");
    m_edit->setFont(du.Font());
    m_edit->document()->setDefaultFont(du.Font());
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setGeometry(rect());
    m_edit->setReadOnly(true);
    connect(m_edit, &CRichEdit::textChanged, this, &CHelpEditor::OnTextChanged);
}

void CHelpEditor::ShowFor(CBrDoc* doc)
{
    Bind(doc);
    showNormal();
    raise();
    activateWindow();
}

void CHelpEditor::Bind(CBrDoc* doc)
{
    m_doc = doc;
    m_edit->setReadOnly(!m_doc);
    // With a null document, UpdateFromDocument returns at once, so the previous text stays shown,
    // now read-only.
    UpdateFromDocument();
}

void CHelpEditor::UpdateFromDocument()
{
    if (!m_doc)
        return;
    std::string text;
    text.reserve(m_doc->m_customShaderHelp.size());
    // Every CR is dropped, so "a\r\nb" becomes "a\nb".
    for (char c : m_doc->m_customShaderHelp) {
        if (c != '\r')
            text += c;
    }
    // Without the flag, the textChanged that setPlainText raises would write the same text back
    // and mark the document modified.
    m_filling = true;
    m_edit->setPlainText(Qs(text));
    m_filling = false;
}

std::string CHelpEditor::GetText() const
{
    const std::string plain = Ss(m_edit->toPlainText());
    std::string out;
    out.reserve(plain.size() + plain.size() / 16);
    // A CR goes before each LF, so "a\nb" becomes "a\r\nb". The extra reserve allows for one line
    // end per 16 characters.
    for (char c : plain) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void CHelpEditor::OnTextChanged()
{
    if (m_filling || !m_doc)
        return;
    m_doc->m_customShaderHelp = GetText();
    m_doc->SetModifiedFlag();
}

void CHelpEditor::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    m_edit->setGeometry(rect());
}

void CHelpEditor::keyPressEvent(QKeyEvent* e)
{
    // Escape belongs to the text, not to the dialog (which would close).
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
