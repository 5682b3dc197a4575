/*
 * Builds the colour editors and keeps the cast's components, boxes, trackbars, swatches and the
 * HSV Color Picker in step. Every change goes straight into the cast through m_components, which
 * stays null without a cast, and each handler then checks it first. The boxes, the trackbar drags,
 * the HSV picker and the pixel picker all store the new value and call MarkModified. Each one then
 * refreshes only the other views, so a box being typed in keeps its own text.
 */
#include "args/rgbslider.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <qdrawutil.h>

#include "app/brapp.h"
#include "args/colorpicker.h"
#include "args/pixelpicker.h"
#include "args/sliderrules.h"
#include "opmodel/button.h"
#include "opmodel/cast.h"
#include "platform/color.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/framework.h"
#include "platform/strutil.h"

namespace {

// A component as a swatch byte (x 255.999, low eight bits).
int SwatchByte(float v)
{
    return ColorComponentByte(v, 255.999);
}

const char* const kRangeMessage = "Please enter a number between 0 and 1.";

// Reads a component's box: NUMBER_OK with d inside 0..1; NUMBER_PARTIAL,
// silently, for the start of a number; NUMBER_BAD, with its warning on the
// way, for a text that is not a number or one outside 0..1.
sliders::NumberText ReadComponent(const std::string& text, double& d)
{
    switch (sliders::ReadNumber(text, d)) {
    case sliders::NUMBER_PARTIAL: return sliders::NUMBER_PARTIAL;
    case sliders::NUMBER_BAD: CValueEditor::ReportNotANumber(); return sliders::NUMBER_BAD;
    default: break;
    }
    // A text such as "1.5" parses but is refused with the range warning.
    if (d < 0 || d > 1) {
        CValueEditor::WarnLater(kRangeMessage);
        return sliders::NUMBER_BAD;
    }
    return sliders::NUMBER_OK;
}

} // namespace

// ---- CColorSwatch ----

CColorSwatch::CColorSwatch(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void CColorSwatch::SetColor(const QColor& c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
}

void CColorSwatch::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    p.fillRect(rect().adjusted(2, 2, -2, -2), m_color);
}

// ---- CColorSliderBase ----

CColorSliderBase::CColorSliderBase(QWidget* panel, COpButton* button, bool alpha)
    : CValueEditor(panel, button, 89, alpha ? 90 : 67), m_alpha(alpha)
{
    // A row is a label, a box and, 12 units lower, a trackbar; rows are 22 units apart, starting
    // at 1.
    auto row = [this](const char* label, int y, QLineEdit*& edit, QSlider*& track) {
        AddLabel(label, 2, y + 2, 7, 9);
        edit = AddEdit(10, y, 40, 11);
        track = AddTrackbar(0, y + 12, 52, 10);
    };
    row("R", 1, m_redEdit, m_redTrackbar);
    row("G", 23, m_greenEdit, m_greenTrackbar);
    row("B", 45, m_blueEdit, m_blueTrackbar);
    if (alpha)
        row("A", 67, m_alphaEdit, m_alphaTrackbar);
    m_hsvButton = AddButton("HSV", 56, 1, 31, 12);
    // The hidden Pick button only lends its place and font metrics to the pixel picker made below.
    m_pickPlaceholder = AddButton("Pick", 56, 15, 31, 12);
    m_pickPlaceholder->hide();
    m_swatch = new CColorSwatch(this);
    m_swatch->setGeometry(DlgRectToPixels(56, 29, 31, alpha ? 28 : 36));
    // The filled area, in editor coordinates, is the target of a swatch click in OnLButtonDown.
    m_swatchRect = m_swatch->geometry().adjusted(2, 2, -2, -2);
    if (alpha) {
        m_alphaSwatch = new CColorSwatch(this);
        m_alphaSwatch->setGeometry(DlgRectToPixels(56, 60, 31, 28));
        m_alphaSwatchRect = m_alphaSwatch->geometry().adjusted(2, 2, -2, -2);
    }
    // Clicks on a swatch reach the editor.
    for (QWidget* w : {static_cast<QWidget*>(m_swatch), static_cast<QWidget*>(m_alphaSwatch)})
        if (w)
            w->setAttribute(Qt::WA_TransparentForMouseEvents);

    for (QLineEdit* e : {m_redEdit, m_greenEdit, m_blueEdit, m_alphaEdit})
        if (e)
            connect(e, &QLineEdit::textEdited, this, [this, e] { OnEditChange(e); });
    connect(m_hsvButton, &QPushButton::clicked, this, [this] { OnHsv(); });

    m_pixelPicker = new CPixelPicker(this);
    m_pixelPicker->Create(this, m_pickPlaceholder->geometry());
    m_pixelPicker->setFont(m_hsvButton->font());
    m_pixelPicker->SetCallback([this](float r, float g, float b) { OnPixelPicked(r, g, b); });
}

CColorSliderBase::~CColorSliderBase()
{
    // The guarded pointer reads null when the main window has already deleted the picker.
    delete m_picker;
}

QLineEdit* CColorSliderBase::EditOf(int i) const
{
    switch (i) {
    case 0: return m_redEdit;
    case 1: return m_greenEdit;
    case 2: return m_blueEdit;
    // Any index other than 0 to 2 gives the alpha box, which is null for rgb.
    default: return m_alphaEdit;
    }
}

bool CColorSliderBase::DoDataExchange(bool save)
{
    if (!m_components[0])
        return false;
    const int n = m_alpha ? 4 : 3;
    if (save) {
        for (int i = 0; i < n; ++i) {
            double d = 0;
            // Components are stored in order; the first bad box stops the save with the earlier
            // ones already written and no MarkModified.
            if (ReadComponent(Ss(EditOf(i)->text()), d) != sliders::NUMBER_OK)
                return false;
            *m_components[i] = static_cast<float>(d);
        }
        MarkModified();
    } else {
        for (int i = 0; i < n; ++i)
            ShowNumber(EditOf(i), *m_components[i]);
        UpdateTrackbars();
        PaintSwatch();
    }
    return true;
}

void CColorSliderBase::UpdateTrackbars()
{
    if (!m_components[0])
        return;
    QSlider* tracks[4] = {m_redTrackbar, m_greenTrackbar, m_blueTrackbar, m_alphaTrackbar};
    for (int i = 0; i < (m_alpha ? 4 : 3); ++i) {
        // Blocking keeps these programmatic moves from emitting the trackbar's signals.
        const QSignalBlocker block(tracks[i]);
        tracks[i]->setValue(sliders::TrackbarPosition(*m_components[i], 0, 1, false));
    }
}

void CColorSliderBase::PaintSwatch()
{
    if (!m_components[0])
        return;
    m_swatch->SetColor(QColor(SwatchByte(*m_components[0]), SwatchByte(*m_components[1]), SwatchByte(*m_components[2])));
    if (m_alpha) {
        const int a = SwatchByte(*m_components[3]);
        // Alpha is shown as a grey of the same level.
        m_alphaSwatch->SetColor(QColor(a, a, a));
    }
}

void CColorSliderBase::SyncColorPicker()
{
    if (m_picker && m_components[0])
        m_picker->SetColor(*m_components[0], *m_components[1], *m_components[2], 0);
}

void CColorSliderBase::OnHScroll(QSlider* trackbar, int action)
{
    // m_loading keeps a scroll during loading from writing into the cast.
    if (!IsUsable() || !m_components[0] || m_loading)
        return;
    // Only a drag of the thumb changes the colour. After a key, a click in
    // the groove or the end of a drag the thumb shows the colour again.
    if (action != QAbstractSlider::SliderMove || !trackbar->isSliderDown()) {
        UpdateTrackbars();
        return;
    }
    // A trackbar that is none of the three colour ones is taken as alpha.
    int i = trackbar == m_redTrackbar ? 0 : trackbar == m_greenTrackbar ? 1 : trackbar == m_blueTrackbar ? 2 : 3;
    *m_components[i] = sliders::AsShown(sliders::TrackbarValue(trackbar->sliderPosition(), 0, 1, false));
    MarkModified();
    // Rewrites the boxes, trackbars and swatches from the stored components.
    UpdateData(false);
    SyncColorPicker();
}

void CColorSliderBase::OnEditChange(QLineEdit* edit)
{
    if (!IsUsable() || !m_components[0] || m_loading)
        return;
    const std::string text = Ss(edit->text());
    // An empty box or a lone "." is mid-typing and left alone.
    if (text.empty() || text == ".")
        return;
    int i = 0;
    // The search stops at 3, so the alpha box gets index 3.
    while (i < 3 && EditOf(i) != edit)
        ++i;
    // Only the edited box is checked and stored.
    double d = 0;
    switch (ReadComponent(text, d)) {
    case sliders::NUMBER_PARTIAL: return;
    case sliders::NUMBER_BAD:
        // The box shows the stored value again.
        UpdateData(false);
        return;
    default: break;
    }
    *m_components[i] = static_cast<float>(d);
    MarkModified();
    // Not UpdateData(false), which would rewrite the box being typed in.
    UpdateTrackbars();
    PaintSwatch();
    SyncColorPicker();
}

std::string CColorSliderBase::PickerTitle() const
{
    std::string title = Trim(m_button->m_comments);
    if (title.empty())
        title = m_button->GetVarName() + " Color";
    return title;
}

void CColorSliderBase::OnHsv()
{
    if (!IsUsable() || !m_components[0])
        return;
    if (!m_picker) {
        // Parented to the main window when there is one, else to this editor's top-level window.
        m_picker = new CColorPicker(MainWindowWidget() ? MainWindowWidget() : window());
        m_picker->Open(PickerTitle());
        m_picker->SetCallback([this](float r, float g, float b) { OnPickerColor(r, g, b); });
        SyncColorPicker();
    }
    m_picker->show();
    m_picker->raise();
}

bool CColorSliderBase::StoreRgb(float r, float g, float b)
{
    if (!IsUsable() || !m_components[0])
        return false;
    // An unchanged colour is not stored or marked modified.
    if (r == *m_components[0] && g == *m_components[1] && b == *m_components[2])
        return false;
    *m_components[0] = r;
    *m_components[1] = g;
    *m_components[2] = b;
    MarkModified();
    UpdateData(false);
    return true;
}

void CColorSliderBase::OnPickerColor(float r, float g, float b)
{
    // The picker's components are rounded to three decimals before they are stored.
    StoreRgb(Round3(r), Round3(g), Round3(b));
}

void CColorSliderBase::OnPixelPicked(float r, float g, float b)
{
    // The picker is synced only after a real change; picker colours are not sent back to the
    // picker that made them.
    if (StoreRgb(r, g, b))
        SyncColorPicker();
}

void CColorSliderBase::OnLButtonDown(const QPoint& p)
{
    if (!IsUsable() || !m_components[0])
        return;
    if (!m_swatchRect.contains(p) && !(m_alpha && m_alphaSwatchRect.contains(p)))
        return;
    // For a variable "col" without a comment this logs "col Rgb: 1, 0.5, 0".
    std::string label = m_button->GetVarName() + " ";
    if (!m_button->m_comments.empty())
        label += "(" + m_button->m_comments + ") ";
    if (m_alpha) {
        label += "RGBA:";
        theApp.LogLine("%s %g, %g, %g, %g", label.c_str(), static_cast<double>(*m_components[0]),
                       static_cast<double>(*m_components[1]), static_cast<double>(*m_components[2]),
                       static_cast<double>(*m_components[3]));
    } else {
        label += "Rgb:";
        theApp.LogLine("%s %g, %g, %g", label.c_str(), static_cast<double>(*m_components[0]),
                       static_cast<double>(*m_components[1]), static_cast<double>(*m_components[2]));
    }
}

void CColorSliderBase::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(e->position().toPoint());
    // The base editor still receives every press.
    CValueEditor::mousePressEvent(e);
}

// ---- CRgbSlider, CRgbaSlider ----

CRgbSlider::CRgbSlider(QWidget* panel, COpButton* button) : CColorSliderBase(panel, button, false)
{
    setObjectName("RgbSlider");
    // Without an "rgb" cast the components stay null and the editor shows and stores nothing.
    if (COpCast* c = button ? button->GetCast("rgb") : nullptr)
        m_cast = c->AsRgb();
    if (m_cast) {
        m_components[0] = &m_cast->m_r;
        m_components[1] = &m_cast->m_g;
        m_components[2] = &m_cast->m_b;
    }
    UpdateData(false);
}

CRgbaSlider::CRgbaSlider(QWidget* panel, COpButton* button) : CColorSliderBase(panel, button, true)
{
    setObjectName("RgbaSlider");
    if (COpCast* c = button ? button->GetCast("rgba") : nullptr)
        m_cast = c->AsRgba();
    if (m_cast) {
        m_components[0] = &m_cast->m_r;
        m_components[1] = &m_cast->m_g;
        m_components[2] = &m_cast->m_b;
        m_components[3] = &m_cast->m_a;
    }
    UpdateData(false);
}
