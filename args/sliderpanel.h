#pragma once
// CSliderPanel: one argument on the slider desk. A header with the box's
// instance name, the argument's name, a comment box and the three toggles
// Stow, Pin and Lock, and below it the value editor of the argument's
// current cast. Every change is written into the button at once.
#include <QFrame>
#include <QPixmap>

#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class COpButton;
class CValueEditor;
class CFloatSlider;
class CXyzSlider;
class CRgbSlider;
class CRgbaSlider;
class CStringSlider;
class CGenericSlider;
class CSliderDesk;

class CSliderPanel : public QFrame {
    Q_OBJECT
public:
    // A hidden panel for the button, a child of `desk` (the desk's content).
    CSliderPanel(QWidget* desk, COpButton* button);

    void OnInitDialog();
    // Loads the header from the button (save false) or saves it.
    bool UpdateData(bool save);
    // Places the panel at y and shows the editor of the current cast;
    // returns the panel's height in pixels.
    int Layout(int y);

    void SetStow(int stow);
    void SetPin(int pin);
    void SetLock(int lock);
    void OnStow();
    void OnPin();
    void OnLock();
    // Return: saves the header, then the editor.
    void OnOK();
    // The panel leaves the desk: it no longer touches its button, hides and
    // is deleted once control returns to the event loop.
    void Discard();
    bool IsDiscarded() const { return m_discarded; }
    // The controls Tab stops at, in the order they stand: the header's,
    // then the editors'.
    std::vector<QWidget*> TabControls() const;

    COpButton* m_button = nullptr;
    CValueEditor* m_editor = nullptr;
    CFloatSlider* m_floatEditor = nullptr;
    CXyzSlider* m_xyzEditor = nullptr;
    CRgbSlider* m_rgbEditor = nullptr;
    CRgbaSlider* m_rgbaEditor = nullptr;
    CStringSlider* m_stringEditor = nullptr;
    CGenericSlider* m_genericEditor = nullptr;
    int m_border = 0;
    int m_clientWidth = 0;
    int m_headerHeight = 0;
    int m_editorHeight = 0;

    // Header controls.
    QLabel* m_boxLabel = nullptr;       // the box's instance name
    QLabel* m_buttonLabel = nullptr;    // the argument's display name
    QLineEdit* m_commentEdit = nullptr;
    QToolButton* m_stowButton = nullptr;
    QToolButton* m_pinButton = nullptr;
    QToolButton* m_lockButton = nullptr;

    // The glyphs of the toggles: a hollow square (14 x 14), a pin and a
    // padlock (8 x 8), black on light grey.
    static QPixmap StowGlyph();
    static QPixmap PinGlyph();
    static QPixmap LockGlyph();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent* e) override;

private:
    bool IsUsable() const;
    // Sets a toggle of the button and shows it; FALSE when the panel is
    // unusable or the toggle already had the value.
    bool SetFlag(int COpButton::*flag, int value);
    CSliderDesk* Desk() const;
    void ApplyLock();
    bool m_discarded = false;
};
