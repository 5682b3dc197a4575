#include "args/argeditor.h"

CArgumentEditor* g_argumentEditor = nullptr;

CArgumentEditor::CArgumentEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName("ArgumentEditor");
    setWindowTitle("Argument Editor");
    resize(320, 240);
}
