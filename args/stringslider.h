#pragma once
// CStringSlider: the value editor of a "string" argument: the text box with
// File... (a file chooser) and Options... (a menu of preset values).
// CGenericSlider: the editor of a generic argument: the text box and
// Options....
#include <string>
#include <vector>

#include "args/valueeditor.h"

class COpCastGeneric;
class COpCastString;

// Shows the preset menu at the mouse cursor: an entry "_SEPARATOR_" is a
// separator, entry i an item numbered i + 1. The chosen number, 0 when the
// menu closed without a choice.
int ShowOptionsMenu(QWidget* owner, const std::vector<std::string>& options);

class CStringSlider : public CValueEditor {
    Q_OBJECT
public:
    CStringSlider(QWidget* panel, COpButton* button);

    void OnFile();
    void OnOptions();

    QLineEdit* m_edit = nullptr;
    QPushButton* m_optionsButton = nullptr;
    QPushButton* m_fileButton = nullptr;
    COpCastString* m_cast = nullptr;
    // The filter chosen last in the file chooser (1-based; 0: the first).
    int m_filterIndex = 0;

protected:
    bool DoDataExchange(bool save) override;
};

class CGenericSlider : public CValueEditor {
    Q_OBJECT
public:
    CGenericSlider(QWidget* panel, COpButton* button);

    void OnOptions();
    // Follows the argument's current generic cast (the first generic cast
    // while another cast is current).
    void Rebind() override;

    QLineEdit* m_edit = nullptr;
    QPushButton* m_optionsButton = nullptr;
    COpCastGeneric* m_cast = nullptr;

protected:
    bool DoDataExchange(bool save) override;
};
