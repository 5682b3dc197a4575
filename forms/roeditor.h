#pragma once
// CRenderOptionsEditor: the Render Options window (its form comes with the
// form reader; empty for now).
#include <QDialog>

class CRenderOptionsEditor : public QDialog {
    Q_OBJECT
public:
    explicit CRenderOptionsEditor(QWidget* parent = nullptr);
    // Shows the active document's render options (nothing to show yet).
    void ApplyDocumentOptions() {}
};

extern CRenderOptionsEditor* g_renderOptionsEditor;
