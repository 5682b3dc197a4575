#include "forms/roeditor.h"

CRenderOptionsEditor* g_renderOptionsEditor = nullptr;

CRenderOptionsEditor::CRenderOptionsEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName("RenderOptionsEditor");
    setWindowTitle("Render Options");
    resize(300, 200);
}
