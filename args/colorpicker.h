#pragma once
// CColorPicker: the "Color Picker" window of a colour editor: the colour
// wheel, spin edits for hue, saturation and lightness (labelled H, S, V) and
// for red, green and blue, a swatch and OK. Each shows the same colour;
// changing one moves the others and tells the owner through the callback.
// OK, Enter, Escape and the close box hide the window.
#include <QDialog>

#include <functional>
#include <string>

class QFrame;
class QPushButton;
class CColorWheel;
class CSpinEdit;

class CColorPicker : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<void(float r, float g, float b)>;

    // A hidden window owned by `owner` (normally the main window).
    explicit CColorPicker(QWidget* owner);
    // Titles the window (it exists from construction).
    bool Open(const std::string& title);
    void SetCallback(Callback fn) { m_callback = std::move(fn); }
    // Stores the colour, moves the wheel and the spin edits, paints the
    // swatch and, with notify, tells the owner.
    void SetColor(float r, float g, float b, int notify);
    void UpdateSpinEdits();
    void OnWheelColor(float r, float g, float b);
    void OnRgbSpin();
    void OnHlsSpin();
    void OnOK() { hide(); }

    QRect m_swatchRect;
    Callback m_callback;
    float m_r = 0;
    float m_g = 0;
    float m_b = 0;
    CColorWheel* m_wheel = nullptr;
    CSpinEdit* m_hSpin = nullptr;
    CSpinEdit* m_sSpin = nullptr;
    CSpinEdit* m_vSpin = nullptr;
    CSpinEdit* m_rSpin = nullptr;
    CSpinEdit* m_gSpin = nullptr;
    CSpinEdit* m_bSpin = nullptr;
    QPushButton* m_okButton = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
    void reject() override { hide(); }
    void accept() override { hide(); }
};
