#pragma once
// The leaves of the Render Options form: labels, value fields of one, two
// and three values, push and LED buttons, choosers, the OK/Default pair and
// string inputs. Each is made from its dialog template as a child of its
// frame; the value fields, LEDs, choosers and string inputs are bound to a
// render option that they show and set.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "forms/formwidget.h"

// Template pieces shared by the widgets.
namespace formctl {
// A drop-down list without an edit part; the rectangle's height is the
// dropped height, which sets the rows it shows when open.
QComboBox* MakeList(QWidget* parent, int id, int x, int y, int w, int h);
QLineEdit* MakeEdit(QWidget* parent, int id, int x, int y, int w, int h);
QPushButton* MakeButton(QWidget* parent, int id, const char* text, int x, int y, int w, int h);
QLabel* MakeStatic(QWidget* parent, int id, const char* text, Qt::Alignment align, int x, int y, int w, int h);
// Shows a value in an edit box without reporting it as typed; an unchanged
// text is left alone so the cursor stays where it is.
void SetEditText(QLineEdit* e, const std::string& text);
} // namespace formctl

class CFormLabel : public CFormWidget {
    Q_OBJECT
public:
    explicit CFormLabel(QWidget* parent);
    QLabel* m_static = nullptr;
    std::string m_text;
    int m_resize = 1;
    int m_justify = 0; // 0 left, 1 centred, 2 right
    int m_width = 0;
    int m_height = 0;

    void SetText(const std::string& text) { m_text = text; }
    // "left", "center", "right"; anything else leaves the alignment.
    void SetJustify(const std::string& how);
    void SetResize(int on) { m_resize = on; }
    void SetWidth(int w) { m_width = w; }
    void SetHeight(int h) { m_height = h; }

    void Layout() override;
    void OnVariableChanged(const std::string&, const std::string&) override {}
    void LoadDefaults() override {}
};

// The shared part of the one- and two-value fields: bound to one variable,
// with a preset list whose first item is the field's label and an Info...
// button that shows the help under that label.
class CFormPresetField : public CFormWidget {
    Q_OBJECT
public:
    QPushButton* m_infoButton = nullptr;
    QComboBox* m_combo = nullptr;
    std::string m_envName;
    int m_forceFloat = 0;

    void SetEnvName(const std::string& name) { m_envName = name; }
    void SetForceFloat(int on) { m_forceFloat = on; }
    void SetOptionLabel(const std::string& text);
    void AddOption(const std::string& line);
    // Sets and stores the value under the field's rules; the edit boxes are
    // not updated.
    virtual void SetValue(const std::string& text) = 0;

    // The field ends at the Info... button's bottom right.
    void Layout() override;
    void LoadDefaults() override;
    void OnInfo();

protected:
    using CFormWidget::CFormWidget;
    // Shows the value in the edit boxes.
    virtual void UpdateControls() = 0;
};

class CFormXField : public CFormPresetField {
    Q_OBJECT
public:
    explicit CFormXField(QWidget* parent);
    std::string m_value;
    QLineEdit* m_edit = nullptr;

    // Forcefloat, then the value is set and stored.
    void SetValue(const std::string& text) override;

    void OnVariableChanged(const std::string& name, const std::string& value) override;
    void OnSelChange(int index);

private:
    void UpdateControls() override;
    void OnEdited();
};

class CFormXYField : public CFormPresetField {
    Q_OBJECT
public:
    explicit CFormXYField(QWidget* parent);
    QLabel* m_separatorLabel = nullptr;
    std::string m_x;
    std::string m_y;
    char m_envSeparator = ',';
    QLineEdit* m_xEdit = nullptr;
    QLineEdit* m_yEdit = nullptr;

    void SetSeparatorLabel(const std::string& text);
    // The first character; an empty text leaves the separator.
    void SetEnvSeparator(const std::string& text);
    static std::pair<std::string, std::string> SplitXY(const std::string& text);
    // Splits, applies forcefloat, sets x and y and stores x, separator, y.
    void SetValue(const std::string& text) override;
    // The stored form of a pair.
    std::string JoinXY(const std::string& x, const std::string& y) const;

    void OnVariableChanged(const std::string& name, const std::string& value) override;
    void OnSelChange(int index);

private:
    void UpdateControls() override;
    void StorePair(const std::string& x, const std::string& y);
    void OnEdited();
};

class CFormXYZField : public CFormWidget {
    Q_OBJECT
public:
    explicit CFormXYZField(QWidget* parent);
    QComboBox* m_zCombo = nullptr;
    QComboBox* m_yCombo = nullptr;
    QComboBox* m_xCombo = nullptr;
    std::string m_x, m_y, m_z;
    std::string m_xEnvName, m_yEnvName, m_zEnvName;
    int m_forceFloat = 0;
    QGroupBox* m_heading = nullptr;
    QLineEdit* m_xEdit = nullptr;
    QLineEdit* m_yEdit = nullptr;
    QLineEdit* m_zEdit = nullptr;
    QPushButton* m_infoButton = nullptr;

    void SetHeadingLabel(const std::string& text);
    // axis 'x', 'y' or 'z'.
    void SetEnvName(char axis, const std::string& name);
    void SetForceFloat(int on) { m_forceFloat = on; }
    void SetOptionLabel(char axis, const std::string& text);
    void AddOption(char axis, const std::string& line);
    void SetValue(char axis, const std::string& text);

    void Layout() override {}
    void OnVariableChanged(const std::string& name, const std::string& value) override;
    void LoadDefaults() override;

    void OnSelChangeX(int index) { OnSelChangeAxis('x', index); }
    void OnSelChangeY(int index) { OnSelChangeAxis('y', index); }
    void OnSelChangeZ(int index) { OnSelChangeAxis('z', index); }
    void OnInfo();

private:
    std::string& Value(char axis);
    const std::string& EnvName(char axis) const;
    QComboBox* Combo(char axis) const;
    QLineEdit* Edit(char axis) const;
    void OnSelChangeAxis(char axis, int index);
    void UpdateControls();
    void OnEdited(char axis);
};

class CFormButton : public CFormWidget {
    Q_OBJECT
public:
    explicit CFormButton(QWidget* parent);
    QPushButton* m_button = nullptr;
    std::string m_actionTo, m_actionMsg, m_actionArg;

    void SetButtonLabel(const std::string& text);
    void SetActionTo(const std::string& s) { m_actionTo = s; }
    void SetActionMsg(const std::string& s) { m_actionMsg = s; }
    void SetActionArg(const std::string& s) { m_actionArg = s; }

    void Layout() override;
    void OnVariableChanged(const std::string&, const std::string&) override {}
    void LoadDefaults() override {}
    void OnClicked();
};

class CFormLedButton : public CFormWidget {
    Q_OBJECT
public:
    explicit CFormLedButton(QWidget* parent);
    int m_state = 0;
    std::string m_label, m_envName, m_envOn, m_envOff, m_actionTo, m_actionMsg;
    QCheckBox* m_check = nullptr;

    void SetButtonLabel(const std::string& text);
    void SetEnvName(const std::string& s) { m_envName = s; }
    void SetEnvOn(const std::string& s) { m_envOn = s; }
    void SetEnvOff(const std::string& s) { m_envOff = s; }
    void SetActionTo(const std::string& s) { m_actionTo = s; }
    void SetActionMsg(const std::string& s) { m_actionMsg = s; }
    // Sets the state and stores its value; the check box is not updated.
    void SetState(int state);
    // "1" on, "0" off; another text is logged and read as IsOnValue reads it.
    void SetInitialState(const std::string& text);
    std::string StateValue() const;
    bool IsOnValue(const std::string& text) const;

    void Layout() override;
    void OnVariableChanged(const std::string& name, const std::string& value) override;
    void LoadDefaults() override;
    void OnClicked();

private:
    void UpdateControls();
    void CentreText();
};

class CFormChooser : public CFormWidget {
    Q_OBJECT
public:
    explicit CFormChooser(QWidget* parent);
    ~CFormChooser() override;
    QComboBox* m_combo = nullptr;
    int m_resize = 1;
    std::string m_envName, m_actionTo, m_actionMsg;

    void SetResize(int on) { m_resize = on; }
    void SetEnvName(const std::string& s) { m_envName = s; }
    void SetActionTo(const std::string& s) { m_actionTo = s; }
    void SetActionMsg(const std::string& s) { m_actionMsg = s; }
    void AddItem(const std::string& line);
    // Selects the item the text names (equal first, else the first that
    // begins with it, ASCII case folded) and stores the text itself; an empty
    // text or one that names no item selects and stores nothing.
    void SelectValue(const std::string& text);

    void Layout() override;
    void OnVariableChanged(const std::string& name, const std::string& value) override;
    void LoadDefaults() override;
    void OnSelChange(int index);

private:
    int FindValue(const std::string& text) const;
};

class CFormOkField : public CFormWidget {
    Q_OBJECT
public:
    explicit CFormOkField(QWidget* parent);
    std::string m_defaultsActionTo, m_defaultsActionMsg, m_defaultsActionArg;
    std::string m_okActionTo, m_okActionMsg, m_okActionArg;

    void Layout() override {}
    void OnVariableChanged(const std::string&, const std::string&) override {}
    void LoadDefaults() override {}
    void OnDefault();
    void OnOK();

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

class CFormStringInput : public CFormWidget {
    Q_OBJECT
public:
    explicit CFormStringInput(QWidget* parent);
    QPushButton* m_infoButton = nullptr;
    QPushButton* m_fileButton = nullptr;
    QLabel* m_label = nullptr;
    std::string m_value;
    std::string m_directory;
    std::string m_envName;
    int m_file = 0;
    QLineEdit* m_edit = nullptr;

    void SetLabel(const std::string& text);
    void SetEnvName(const std::string& s) { m_envName = s; }
    void SetFile(int on) { m_file = on; }
    void SetValue(const std::string& text);

    void Layout() override;
    void OnVariableChanged(const std::string& name, const std::string& value) override;
    void LoadDefaults() override;
    void OnInfo();
    void OnFile();

private:
    void UpdateControls();
};
