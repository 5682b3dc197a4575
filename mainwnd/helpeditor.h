#pragma once
// CHelpEditor: the modeless window in which the user writes the generated
// shader's help text. While it is bound to a document, every change the user
// makes is stored into the document's help text at once and marks the
// document modified; filling the window from the document stores nothing.
// Unbound, its text takes no typing: nothing typed there could be kept.
#include <QDialog>

#include <string>

class CBrDoc;
class CRichEdit;

class CHelpEditor : public QDialog {
    Q_OBJECT
public:
    explicit CHelpEditor(QWidget* parent = nullptr);
    // Binds the document, fills the text from its help text and shows the
    // window on top.
    void ShowFor(CBrDoc* doc);
    // Binds the document (none: unbinds) and fills the text from its help
    // text, leaving the window as it is.
    void Bind(CBrDoc* doc);
    // Fills the text from the bound document again (after New and Open).
    void UpdateFromDocument();
    // The text as the document holds it: lines joined by CR LF.
    std::string GetText() const;

    CRichEdit* m_edit = nullptr;
    CBrDoc* m_doc = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnTextChanged();
    bool m_filling = false;
};
