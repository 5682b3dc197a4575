#pragma once
// CArgumentEditor: the Argument Editor tool window (empty for now).
#include <QDialog>

class CArgumentEditor : public QDialog {
    Q_OBJECT
public:
    explicit CArgumentEditor(QWidget* parent = nullptr);
};

extern CArgumentEditor* g_argumentEditor;
