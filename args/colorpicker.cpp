/*
 * Keeps one RGB colour in m_r, m_g and m_b and mirrors it into the optional OpenGL wheel, six spin
 * edits and a painted swatch. Each edit path ends in SetColor with notify set: the wheel callback,
 * the RGB spins, and the H/S/V spins through HlsToRgb. SetColor stores the colour, pushes it back
 * into every view and then calls the owner's callback. UpdateSpinEdits converts back with
 * RgbToHls, so all six fields always show the stored colour.
 */
#include "args/colorpicker.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <qdrawutil.h>

#include <cmath>

#include "args/colorwheel.h"
#include "args/spinedit.h"
#include "platform/color.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"

CColorPicker::CColorPicker(QWidget* owner) : QDialog(owner, Qt::Tool)
{
    setObjectName("ColorPicker");
    setWindowTitle("Color Picker");
    setFont(DlgTemplateFont());
    setFixedSize(DlgSizeToPixels(QSize(139, 195)));

    // The wheel draws with OpenGL; without it its place stays blank and the
    // colour is set in the fields below.
    if (BrOpenGLAvailable()) {
        m_wheel = new CColorWheel(this);
        m_wheel->Create(this, DlgRectToPixels(1, 1, 137, 137));
        m_wheel->SetCallback([this](float r, float g, float b) { OnWheelColor(r, g, b); });
    }

    auto spin = [this](const char* label, int x, int y) {
        auto* l = new QLabel(QString::fromLatin1(label), this);
        l->setGeometry(DlgRectToPixels(x, y + 2, 7, 9));
        auto* s = new CSpinEdit(this);
        s->Create(this, DlgRectToPixels(x + 8, y, 37, 12), 0, 1, 1000);
        return s;
    };
    m_hSpin = spin("H", 2, 141);
    m_sSpin = spin("S", 48, 141);
    m_vSpin = spin("V", 94, 141);
    m_rSpin = spin("R", 2, 157);
    m_gSpin = spin("G", 48, 157);
    m_bSpin = spin("B", 94, 157);
    for (CSpinEdit* s : {m_rSpin, m_gSpin, m_bSpin})
        s->SetCallback([this](float) { OnRgbSpin(); });
    for (CSpinEdit* s : {m_hSpin, m_sSpin, m_vSpin})
        s->SetCallback([this](float) { OnHlsSpin(); });

    m_swatchRect = DlgRectToPixels(4, 175, 70, 16);
    m_okButton = new QPushButton("OK", this);
    m_okButton->setGeometry(DlgRectToPixels(84, 176, 50, 14));
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, [this] { OnOK(); });
    // Notify is 0, so the initial black fills the spins and the swatch without calling the owner.
    SetColor(m_r, m_g, m_b, 0);
}

bool CColorPicker::Open(const std::string& title)
{
    setWindowTitle(Qs(title));
    return true;
}

void CColorPicker::SetColor(float r, float g, float b, int notify)
{
    m_r = r;
    m_g = g;
    m_b = b;
    // m_wheel stays null when OpenGL is unavailable.
    if (m_wheel)
        m_wheel->SetRgb(r, g, b);
    UpdateSpinEdits();
    update(m_swatchRect);
    if (notify && m_callback)
        m_callback(r, g, b);
}

void CColorPicker::UpdateSpinEdits()
{
    // Greys keep the hue, black keeps hue and saturation, as shown.
    float h = m_hSpin->m_value, s = m_sSpin->m_value, l = 0;
    RgbToHls(m_r, m_g, m_b, h, s, l);
    const float values[6] = {Round3(m_r), Round3(m_g), Round3(m_b), Round3(h), Round3(s), Round3(l)};
    CSpinEdit* spins[6] = {m_rSpin, m_gSpin, m_bSpin, m_hSpin, m_sSpin, m_vSpin};
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(values[i] - spins[i]->m_value) <= 0.0005f))
            spins[i]->SetValue(std::isfinite(values[i]) ? values[i] : 0.0f);
}

void CColorPicker::OnWheelColor(float r, float g, float b)
{
    // The wheel's values are rounded with Round3 before they are stored, so m_r, m_g and m_b hold
    // what the RGB spins show.
    SetColor(Round3(r), Round3(g), Round3(b), 1);
}

void CColorPicker::OnRgbSpin()
{
    SetColor(m_rSpin->m_value, m_gSpin->m_value, m_bSpin->m_value, 1);
}

void CColorPicker::OnHlsSpin()
{
    float r, g, b;
    HlsToRgb(m_hSpin->m_value, m_sSpin->m_value, m_vSpin->m_value, r, g, b);
    // The spin labelled V feeds the lightness argument of HlsToRgb.
    SetColor(r, g, b, 1);
}

void CColorPicker::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    qDrawShadePanel(&p, m_swatchRect, palette(), true, 1);
    const std::uint32_t c = ColorRefFromRgb(m_r, m_g, m_b);
    // ColorRefFromRgb's result is read as red in the low byte, green in the next and blue in the
    // third. The fill sits 2 pixels inside the sunken 1-pixel panel.
    p.fillRect(m_swatchRect.adjusted(2, 2, -2, -2), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
}
