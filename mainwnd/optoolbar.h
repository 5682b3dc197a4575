#pragma once
// COpToolBar: the main window's second toolbar. From the left: the shader
// type list (the render-option variable "BRND_SHADER_TYPE"), "RENDER",
// "Customize...", then one button per operator of the document's toolbar
// list, which inserts that operator like its menu item.
#include <QToolBar>

#include <string>
#include <vector>

class QAction;
class QComboBox;
class QMainWindow;
class QPushButton;

enum : int { ID_SHADER_TYPE_COMBO = 36874 };

class COpToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit COpToolBar(QWidget* parent = nullptr);

    // Puts the bar at the top of the frame, on a row of its own, with the
    // list and the two fixed buttons. Cannot fail.
    bool Create(QMainWindow* frame);
    // Replaces the operator buttons by one per known name, in list order; an
    // unknown name logs a warning and gets no button.
    void Rebuild(const std::vector<std::string>& names);
    // Applies the desk lock: the notice in the status box, the list, the
    // Customize button, the operator buttons and the bar itself greyed.
    void SetLocked(bool locked);
    bool IsLocked() const { return m_locked != 0; }
    // Collected shader type names. The form reader adds them while the
    // settings are read, before any bar may exist, so the collection is the
    // class's own; the live bar's list is refilled, keeping its text.
    static void AddShaderType(const std::string& name);
    static void ClearShaderTypes();
    // Selects the first item that begins with `name`, ignoring case.
    void SelectShaderType(const std::string& name);
    // The user chose an item: it becomes the shader type.
    void OnShaderTypeChange();

    QComboBox* m_shaderTypeCombo = nullptr;
    QPushButton* m_customizeButton = nullptr;
    QPushButton* m_renderButton = nullptr;
    std::vector<QPushButton*> m_opButtons;
    int m_locked = 0;
    QFont m_font;
    static std::vector<std::string> m_shaderTypes;

private:
    void FillCombo();
    void SendCommand(int id);
    QPushButton* MakeButton(const std::string& text, int id, int width, int height);
    // Width of slot `slot` and its left edge.
    static int SlotWidth(int slot);
    static int SlotLeft(int slot);
    void LayOutSlots();
    // The row of slots: every control stands at its slot's place in it.
    QWidget* m_slots = nullptr;
};

extern COpToolBar* g_opToolBar;
