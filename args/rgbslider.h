#pragma once
// CRgbSlider and CRgbaSlider: the value editors of "rgb" and "rgba"
// arguments. A box and a trackbar per component (0..1, trackbar x 100), a
// swatch of the colour (and a grey alpha swatch for rgba), the HSV button
// that opens the editor's Color Picker and the pixel picker button. Every
// change goes into the cast at once; the pickers never change alpha.
#include <QFrame>
#include <QPointer>

#include <string>

#include "args/colorpicker.h"
#include "args/valueeditor.h"

class CPixelPicker;
class COpCastRgb;
class COpCastRgba;

// A sunken frame filled with one colour, 2 pixels in from its edge.
class CColorSwatch : public QFrame {
    Q_OBJECT
public:
    explicit CColorSwatch(QWidget* parent);
    void SetColor(const QColor& c);
    QColor m_color;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The shared part of the two colour editors.
class CColorSliderBase : public CValueEditor {
    Q_OBJECT
public:
    ~CColorSliderBase() override;

    // The component boxes and trackbars (alpha only with rgba).
    QPushButton* m_hsvButton = nullptr;
    QPushButton* m_pickPlaceholder = nullptr;
    QLineEdit* m_alphaEdit = nullptr;
    QLineEdit* m_blueEdit = nullptr;
    QLineEdit* m_greenEdit = nullptr;
    QLineEdit* m_redEdit = nullptr;
    CColorSwatch* m_swatch = nullptr;
    QSlider* m_redTrackbar = nullptr;
    QSlider* m_greenTrackbar = nullptr;
    QSlider* m_blueTrackbar = nullptr;
    QSlider* m_alphaTrackbar = nullptr;
    CColorSwatch* m_alphaSwatch = nullptr;
    QRect m_swatchRect;
    QRect m_alphaSwatchRect;
    // Made on the first HSV press; a window of the main window, so a locked
    // (disabled) editor leaves it usable. Deleted with the editor.
    // (Guarded: the main window may delete it first when it goes.)
    QPointer<CColorPicker> m_picker;
    CPixelPicker* m_pixelPicker = nullptr;

    void UpdateTrackbars();
    void PaintSwatch();
    void SyncColorPicker();
    void OnHScroll(QSlider* trackbar, int action) override;
    void OnEditChange(QLineEdit* edit);
    void OnHsv();
    void OnPickerColor(float r, float g, float b);
    void OnPixelPicked(float r, float g, float b);
    // A click at a point of the editor: a swatch click logs the colour.
    void OnLButtonDown(const QPoint& p);
    // The picker's title: the trimmed comment, else the variable name and " Color".
    std::string PickerTitle() const;

protected:
    CColorSliderBase(QWidget* panel, COpButton* button, bool alpha);
    bool DoDataExchange(bool save) override;
    void mousePressEvent(QMouseEvent* e) override;
    // The components of the cast (alpha null without one); null when the
    // argument has no cast of the editor's type.
    float* Component(int i) const { return m_components[i]; }
    float* m_components[4] = {nullptr, nullptr, nullptr, nullptr};

private:
    bool m_alpha;
    QLineEdit* EditOf(int i) const;
    // Stores red, green and blue (alpha stays) and shows them; FALSE when
    // the editor is unusable or they are the stored ones.
    bool StoreRgb(float r, float g, float b);
};

class CRgbSlider : public CColorSliderBase {
    Q_OBJECT
public:
    CRgbSlider(QWidget* panel, COpButton* button);
    COpCastRgb* m_cast = nullptr;
};

class CRgbaSlider : public CColorSliderBase {
    Q_OBJECT
public:
    CRgbaSlider(QWidget* panel, COpButton* button);
    COpCastRgba* m_cast = nullptr;
};
