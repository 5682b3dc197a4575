#pragma once
// CValueEditor: the base of the value editors a slider panel shows below
// its header. An editor is a child of its panel, sized from its template in
// dialog units, and writes every user change straight into its argument's
// cast, marking the active document modified. Loading the controls never
// saves; only a user's action does.
#include <QWidget>

#include <initializer_list>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class COpButton;

class CValueEditor : public QWidget {
    Q_OBJECT
public:
    // duSize: the template's size in dialog units.
    CValueEditor(QWidget* panel, COpButton* button, int duWidth, int duHeight);

    // Loads the controls from the cast (save false) or saves them into it
    // (save true). FALSE when a box's text stopped the save.
    bool UpdateData(bool save);
    // The shared change handler: saves all of the editor's controls.
    void OnControlChange() { UpdateData(true); }
    // The panel is going away or its argument was deleted: from now on the
    // editor touches neither the button nor its casts.
    void Discard() { m_discarded = true; }
    // The argument can be touched.
    bool IsUsable() const;
    // The generic editor follows the current generic cast; the others stay
    // bound to the cast found at construction.
    virtual void Rebind() {}
    // Focus left one of the number boxes.
    virtual void OnEditKillFocus() {}
    // A notification of one of the editor's trackbars: a
    // QAbstractSlider::SliderAction, SliderMove also when the thumb is let
    // go after a drag.
    virtual void OnHScroll(QSlider* /*trackbar*/, int /*action*/) {}

    COpButton* m_button = nullptr;

    // Marks the active document modified.
    static void MarkModified();
    // Reads a box into a float. FALSE, leaving v alone, for a partial text
    // (silently) or one that is not a number (with the message shown once
    // the current handler has returned).
    static bool ReadFloat(QLineEdit* edit, float& v);
    static void ShowNumber(QLineEdit* edit, float v);
    // The message for a text that is not a number, after the handler returns.
    static void ReportNotANumber();
    // Shows a warning once the current handler has returned: a modal box
    // inside a text-change handler would run while the control is half
    // updated.
    static void WarnLater(const std::string& text);

protected:
    virtual bool DoDataExchange(bool save) = 0;

    // Controls placed at template coordinates (dialog units).
    QLabel* AddLabel(const char* text, int x, int y, int w, int h);
    QLineEdit* AddEdit(int x, int y, int w, int h);
    // A box for a number: typing saves the editor unless the text is only
    // the start of a number; leaving the box calls OnEditKillFocus.
    QLineEdit* AddNumberEdit(int x, int y, int w, int h);
    // A trackbar 0..100 whose every notification, and the thumb let go,
    // goes to OnHScroll.
    QSlider* AddTrackbar(int x, int y, int w, int h);
    // The range and Int flag of a number editor, as its cast holds them:
    // the one answer its trackbars' positions and stored values follow.
    // FALSE for an editor without numbers.
    struct NumberRange {
        float min = 0, max = 0;
        bool isInt = false;
    };
    bool GetNumberRange(NumberRange& range) const;
    // A number editor names the cast whose range and Int flag it follows
    // (a float or xyz cast), once, when it has bound it.
    template <class NumberCast> void BindNumberRange(const NumberCast* cast)
    {
        if (cast)
            m_range = {&cast->m_min, &cast->m_max, &cast->m_isInt};
    }
    // Puts a number trackbar's thumb at the value's position.
    void ShowOnTrackbar(QSlider* trackbar, float value);
    // The number trackbars' shared handling of a notification: the value
    // of the position is stored into `value` as the trackbar rules say (a
    // drag, its release, a step, Home or End), the document is marked
    // modified and the controls reloaded, so the value is kept as its box
    // shows it. When nothing is stored (the value would stay as it is)
    // nothing is marked and the thumb goes back to the value's position.
    void StoreFromTrackbar(QSlider* trackbar, int action, float& value);
    QCheckBox* AddCheck(const char* text, int x, int y, int w, int h);
    QPushButton* AddButton(const char* text, int x, int y, int w, int h);
    // Keeps the values inside min..max (the bounds in either order),
    // marking the document modified at each change, and shows them.
    void KeepInRange(std::initializer_list<float*> values, float min, float max);
    bool eventFilter(QObject* obj, QEvent* e) override;

    bool m_loading = false;
    bool m_discarded = false;

private:
    struct RangeFields {
        const float* min = nullptr;
        const float* max = nullptr;
        const int* isInt = nullptr;
    };
    RangeFields m_range;
};
