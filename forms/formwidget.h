#pragma once
// CFormWidget: the base of every element of the Render Options form; and
// CFormFrame: the container that holds child widgets in file order and lays
// them out in a grid. A widget is a child window; destroying its window
// (deleting the widget) disposes of it, and a frame takes its subtree with it.
#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QGroupBox;
struct FormWidgetDesc;

class CFormWidget : public QWidget {
    Q_OBJECT
public:
    explicit CFormWidget(QWidget* parent = nullptr);
    ~CFormWidget() override;

    // The text the Info... buttons show, from a "help" block.
    std::string m_help;

    // Sizes the widget's controls and the widget itself.
    virtual void Layout() = 0;
    // A variable was set elsewhere: a widget bound to it shows the value.
    virtual void OnVariableChanged(const std::string& name, const std::string& value) = 0;
    // The widget takes its default from the application's variables and stores it.
    virtual void LoadDefaults() = 0;
    void SetHelp(const std::string& text) { m_help = text; }

    // The id of a template control ("1060" is its object name).
    static void SetControlId(QWidget* w, int id);
    QWidget* Control(int id) const;

protected:
    // Stores a render option: without a window update, only with a name.
    static void Store(const std::string& envName, const std::string& value);
    // Sends an action unless the target is empty.
    static void SendAction(const std::string& to, const std::string& msg, const std::string& arg);
    // Shows the help text with OK only.
    void ShowInfo(const std::string& caption) const;
};

class CFormFrame : public CFormWidget {
    Q_OBJECT
public:
    CFormFrame();
    ~CFormFrame() override;
    // Makes the frame's window a child of the parent: template 175 with its
    // untitled group box 1121.
    virtual void Create(QWidget* parent);

    int m_orientation = 0; // 0 vertical (columns), 1 horizontal (rows)
    int m_count = 1;
    int m_margin = 6;
    int m_spacing = 6;
    int m_width = 0;
    int m_height = 0;
    std::vector<QPointer<CFormWidget>> m_children;

    void Layout() override;
    void OnVariableChanged(const std::string& name, const std::string& value) override;
    void LoadDefaults() override;
    // Destroys every child (each disposes of itself) and empties the list;
    // the frame is not laid out again.
    void ClearAll();
    void AddChild(CFormWidget* child);

    // Makes the child widget a description read from a "roe" block names,
    // lays it out and appends it; null when its block failed (the widget is
    // then destroyed again). One maker per kind, each making the widget as a
    // child of this frame.
    CFormWidget* ReadWidget(const FormWidgetDesc& desc);
    CFormWidget* ReadFrame(const FormWidgetDesc& desc);
    CFormWidget* ReadLabel(const FormWidgetDesc& desc);
    CFormWidget* ReadXField(const FormWidgetDesc& desc);
    CFormWidget* ReadXYField(const FormWidgetDesc& desc);
    CFormWidget* ReadXYZField(const FormWidgetDesc& desc);
    CFormWidget* ReadButton(const FormWidgetDesc& desc);
    CFormWidget* ReadLedButton(const FormWidgetDesc& desc);
    CFormWidget* ReadChooser(const FormWidgetDesc& desc);
    CFormWidget* ReadOkField(const FormWidgetDesc& desc);
    CFormWidget* ReadStringInput(const FormWidgetDesc& desc);

    // The window the children stand in (the frame itself, or the Render
    // Options window's scrolled area).
    virtual QWidget* Client() { return this; }

protected:
    // Step 9 of the layout: the frame moves to (0, 0) of its parent and takes
    // the extent as its client size.
    virtual void PlaceFrame();
    QGroupBox* m_groupBox = nullptr;
};
