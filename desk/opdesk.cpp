/*
 * The Qt view of the desk: a widget holding an OpenGL child and two scroll bars. The child passes
 * its GL life cycle and mouse events, converted to device pixels, to COpDesk, which implements the
 * seams the desk core calls: repaint, other views, timer, status text and Box Finder. Font metrics
 * are measured when the view is built, so layout never needs a GL context. Display lists are built
 * when a context is created, and each size's glyph texture is made the first time that size is
 * drawn. The destructor frees the lists and textures with the context made current.
 */
#include "desk/opdesk.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSurfaceFormat>
#include <QMouseEvent>
#include <QTimer>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/brapp.h"
#include "document/doc.h"
#include "forms/roeditor.h"
#include "mainwnd/appcommands.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/toolwnds.h"
#include "platform/gui/focuskeys.h"
#include "platform/gui/framework.h"

using namespace deskconst;

namespace {

class CQtTextMeasure : public CTextMeasure {
public:
    explicit CQtTextMeasure(const std::string& face) : m_face(face) {}
    bool Measure(int points, DeskFontMetrics& out) override
    {
        const QFont font = COpDesk::DeskFont(m_face, points);
        QFontMetrics fm(font);
        out.height = fm.height();
        out.ascent = fm.ascent();
        out.descent = fm.descent();
        // A negative leading is clamped to 0.
        out.externalLeading = std::max(0, fm.leading());
        // The font's own advances, fractions included: rounding each glyph
        // would open gaps inside words and make texts wider than the font.
        QFontMetricsF fmf(font);
        const float question = static_cast<float>(fmf.horizontalAdvance(QChar('?')));
        // Codes outside 32–126 get the width of '?', the glyph drawn for them.
        for (int c = 0; c < 128; ++c)
            out.advance[c] = c >= 32 && c <= 126 ? static_cast<float>(fmf.horizontalAdvance(QChar(c))) : question;
        // A zero-height font counts as unavailable.
        return out.height > 0;
    }

private:
    std::string m_face;
};

// Glyph cells in the texture: 16 columns, codes 32-126 in 6 rows.
constexpr int kCellColumns = 16;
// The 95 printable codes need 6 rows of 16 columns.
constexpr int kCellRows = 6;
constexpr int kCellPad = 2;

int NextPow2(int v)
{
    // The smallest power of two not below v, so 200 gives 256 and any v of 1 or less gives 1.
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

} // namespace

QFont COpDesk::DeskFont(const std::string& face, int points)
{
    QFont f(Qs(face));
    // Points are turned into pixels at 96 per inch, so 10 points give 13.33 pixels, rounded to 13.
    // Antialiasing is off, so glyphs are drawn in two tones.
    f.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    f.setStyleStrategy(QFont::NoAntialias);
    // Glyphs are placed one by one from their own advances, as bitmap
    // fonts draw; without pair kerning the font spaces a text the same way.
    f.setKerning(false);
    return f;
}

// ---------------------------------------------------------------------------
// The OpenGL child

CDeskGLWidget::CDeskGLWidget(COpDesk* desk) : QOpenGLWidget(desk), m_desk(desk)
{
    setObjectName("OpDeskGL");
    QSurfaceFormat fmt = format();
    // A 24-bit depth buffer and no multisampling.
    fmt.setDepthBufferSize(24);
    fmt.setSamples(0);
    setFormat(fmt);
    // Hover help and floating boxes follow the mouse without a button; a
    // right press opens no menu, so SHIFT+right pans cleanly.
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void CDeskGLWidget::initializeGL()
{
    // Qt calls this with the new context current, which glNewList in BuildFontLists requires.
    m_desk->m_hglrc = context();
    m_desk->BuildFontLists();
}

void CDeskGLWidget::resizeGL(int, int)
{
    const qreal dpr = devicePixelRatioF();
    // Logical size is turned into device pixels. For example, 800 × 600 at a ratio of 1.5 gives
    // 1200 × 900.
    m_desk->OnSize(static_cast<int>(std::lround(width() * dpr)), static_cast<int>(std::lround(height() * dpr)));
}

void CDeskGLWidget::paintGL()
{
    m_desk->OnDraw();
}

namespace {

// The key flags of a mouse event and its point in device pixels.
int KeyFlags(const QMouseEvent* e)
{
    // Only the pressed buttons and Shift and Control are reported.
    int flags = 0;
    const Qt::MouseButtons b = e->buttons();
    if (b & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (b & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (b & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (e->modifiers() & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// The device pixel of a point in logical pixels of w.
QPoint DevicePixel(const QWidget* w, const QPointF& logical)
{
    const QPointF p = logical * w->devicePixelRatioF();
    // Floor rather than truncation, so a point just left of or above the edge maps to -1, not 0.
    // For example, 10.7 logical at 1.5 gives 16.05, which becomes 16.
    return QPoint(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
}

QPoint DevicePoint(const QWidget* w, const QMouseEvent* e)
{
    return DevicePixel(w, e->position());
}

} // namespace

DeskPoint COpDesk::DeskPointAtScreen(const QWidget* surface, const QPoint& global) const
{
    const QPoint p = DevicePixel(surface, QPointF(surface->mapFromGlobal(global)));
    return ClientToDesk(p.x(), p.y());
}

void CDeskGLWidget::mousePressEvent(QMouseEvent* e)
{
    // Only the left button acts on press. The right button acts on release.
    if (e->button() == Qt::LeftButton) {
        const QPoint p = DevicePoint(this, e);
        m_desk->OnLButtonDown(KeyFlags(e), p.x(), p.y());
    }
    e->accept();
}

void CDeskGLWidget::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = DevicePoint(this, e);
    m_desk->OnMouseMove(KeyFlags(e), p.x(), p.y());
    e->accept();
}

void CDeskGLWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        const QPoint p = DevicePoint(this, e);
        m_desk->OnLButtonUp(KeyFlags(e), p.x(), p.y());
    } else if (e->button() == Qt::RightButton && !(e->modifiers() & Qt::ShiftModifier)) {
        // Shift with the right button pans; without it the release opens
        // the context menu.
        m_desk->OnContextMenu(this, e->globalPosition().toPoint());
    }
    e->accept();
}

// ---------------------------------------------------------------------------
// The view

COpDesk::COpDesk(QWidget* parent) : QWidget(parent)
{
    setObjectName("OpDesk");
    setAcceptDrops(false);
    // A click anywhere on the desk (a box, a connection, the empty desk, a
    // scroll bar) gives it the keyboard focus, and Tab reaches it; its keys
    // act on it only while it has the focus.
    setFocusPolicy(Qt::StrongFocus);
    MarkAsKeyView(this);

    // The fonts' metrics now, so layout never waits for a GL context.
    CQtTextMeasure measure(m_settings.font);
    // Any size whose metrics cannot be read ends the program with a non-zero exit code after
    // showing the alert.
    if (int missing = LoadFontMetrics(measure)) {
        theApp.Alert("FATAL ERROR: %d point font unavailable", missing);
        theApp.ShowPendingAlert(MainWindowWidget() != nullptr);
        std::exit(-1);
    }

    // Without OpenGL the view draws nothing: a blank area stands in its place.
    QWidget* area;
    if (BrOpenGLAvailable()) {
        m_hdc = new CDeskGLWidget(this);
        area = m_hdc;
    } else {
        area = new QWidget(this);
        area->setObjectName("OpDeskBlank");
        theApp.LogLine("WARNING: this display gives no OpenGL: the desk and the colour wheel are not drawn");
    }
    m_hBar = new QScrollBar(Qt::Horizontal, this);
    m_vBar = new QScrollBar(Qt::Vertical, this);
    m_hBar->setObjectName("OpDeskHScroll");
    m_vBar->setObjectName("OpDeskVScroll");
    // The bars stay hidden until UpdateScrollBars shows them.
    m_hBar->hide();
    m_vBar->hide();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(area, 0, 0);
    grid->addWidget(m_vBar, 0, 1);
    grid->addWidget(m_hBar, 1, 0);

    m_mouseTimer = new QTimer(this);
    m_mouseTimer->setInterval(kMouseTimerMs);
    // OnTimer is reached only while m_timerId holds kTimerRunning, the value StartTimer returns.
    connect(m_mouseTimer, &QTimer::timeout, this, [this] {
        // Ticks after the mode ended do nothing.
        if (m_timerId == kTimerRunning)
            OnTimer(kMouseTimerId);
    });
    connect(m_hBar, &QScrollBar::actionTriggered, this, [this](int a) { OnScrollAction(m_hBar, a); });
    connect(m_vBar, &QScrollBar::actionTriggered, this, [this](int a) { OnScrollAction(m_vBar, a); });
}

COpDesk::~COpDesk()
{
    SetMergeBoxesHook(nullptr);
    if (m_doc)
        m_doc->RemoveView(this);
    // GL objects can be deleted only with their context current. Lists are freed in blocks of
    // kListsPerFont per font size.
    if (m_hdc && m_hglrc) {
        m_hdc->makeCurrent();
        for (std::size_t i = 0; i < m_fontSizes.size(); ++i)
            glDeleteLists(static_cast<GLuint>(kFontListBase + kListsPerFont * i), kListsPerFont);
        for (GLuint tex : m_glyphTextures)
            if (tex)
                glDeleteTextures(1, &tex);
        for (auto& [image, tex] : m_iconTextures)
            glDeleteTextures(1, &tex);
        m_hdc->doneCurrent();
    }
}

void COpDesk::SetDocument(CDocument* doc)
{
    // Re-setting the same document does nothing. A document that is not a CBrDoc leaves GetBrDoc
    // null, so most operations return early.
    if (m_doc == doc)
        return;
    if (m_doc)
        m_doc->RemoveView(this);
    m_doc = doc;
    SetBrDoc(dynamic_cast<CBrDoc*>(doc));
    if (m_doc)
        m_doc->AddView(this);
    Invalidate();
}

void COpDesk::OnInitialUpdate()
{
    if (!GetBrDoc())
        return;
    // 1.-3.
    TakeUpDocument();
    m_relayout = 1;
    // 4.
    UpdateScrollBars();
    theApp.UpdateTitle();
    theApp.UpdateShaderType();
    if (g_renderOptionsEditor)
        g_renderOptionsEditor->ApplyDocumentOptions();
    if (g_exportOptionsEditor)
        g_exportOptionsEditor->RebasePaths();
    if (g_opToolBar)
        g_opToolBar->Rebuild(GetBrDoc()->m_toolbar);
    // 5.
    if (!m_libSeen || m_lastLibName != CBrApp::m_libName) {
        m_libSeen = true;
        m_lastLibName = CBrApp::m_libName;
        if (CMainFrame* f = GetMainFrame())
            f->RebuildOperatorMenus();
    }
    Invalidate();
}

void COpDesk::OnUpdate(CDocView*, long, void*)
{
    Invalidate();
    if (CMainFrame* f = GetMainFrame())
        if (CBrDoc* doc = GetBrDoc())
            f->SetDeskLocked(doc->m_lock != 0);
}

void COpDesk::OnSize(int width, int height)
{
    // The client size is stored even when zero, but the scroll bars are recomputed only for a
    // positive size.
    SetClientSize(width, height);
    if (width > 0 && height > 0)
        UpdateScrollBars();
}

// ---------------------------------------------------------------------------
// Scroll bars

void COpDesk::SetShowScrollBars(int show)
{
    m_showScrollBars = show;
    UpdateScrollBars();
}

void COpDesk::UpdateScrollBars()
{
    if (!GetBrDoc())
        return;
    if (!m_showScrollBars) {
        m_hBar->setVisible(false);
        m_vBar->setVisible(false);
        return;
    }
    m_hBar->setVisible(true);
    m_vBar->setVisible(true);
    ComputeScrollBars(m_hScroll, m_vScroll);
    auto apply = [](QScrollBar* bar, const DeskScroll& s) {
        QSignalBlocker block(bar);
        // A QScrollBar's maximum is the slider's highest value, while the desk's max is the last
        // unit. So the top is max − page + 1, kept at least min and at most INT_MAX. For example,
        // min 0, max 999, page 200 give a range of 0–800. Signals are blocked so these settings do
        // not call OnScrollAction.
        const long long top = std::max<long long>(s.min, static_cast<long long>(s.max) - s.page + 1);
        bar->setRange(s.min, static_cast<int>(std::min<long long>(top, INT_MAX)));
        bar->setPageStep(s.page);
        bar->setValue(s.pos);
        bar->update();
    };
    apply(m_hBar, m_hScroll);
    apply(m_vBar, m_vScroll);
}

void COpDesk::OnScrollAction(QScrollBar* bar, int action)
{
    int code = -1;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    // Any other action, such as a release, is ignored.
    default: return;
    }
    if (bar == m_hBar)
        OnHScroll(code, bar->sliderPosition());
    else
        OnVScroll(code, bar->sliderPosition());
    // The position is the desk's, not Qt's own step.
    const DeskScroll& s = bar == m_hBar ? m_hScroll : m_vScroll;
    QSignalBlocker block(bar);
    // The bar is moved to the position the desk chose, clamped to its range, with signals blocked
    // so this causes no second action.
    bar->setSliderPosition(std::clamp(s.pos, bar->minimum(), bar->maximum()));
}

// ---------------------------------------------------------------------------
// Seams

void COpDesk::BoxFinderAdd(const std::string& name)
{
    if (g_boxFinder)
        g_boxFinder->AddName(name);
}

void COpDesk::BoxFinderRemove(const std::string& name)
{
    if (g_boxFinder)
        g_boxFinder->RemoveName(name);
}

void COpDesk::BoxFinderReset()
{
    if (g_boxFinder)
        g_boxFinder->Reset();
}

void COpDesk::Invalidate()
{
    if (m_hdc)
        m_hdc->update();
}

void COpDesk::UpdateOtherViews()
{
    if (m_doc)
        m_doc->UpdateAllViews(this, 0);
}

void COpDesk::SetStatusText(const std::string& text)
{
    if (g_statusBox)
        g_statusBox->SetText(text);
}

int COpDesk::StartTimer()
{
    m_mouseTimer->start();
    return kTimerRunning;
}

void COpDesk::StopTimer()
{
    m_mouseTimer->stop();
}

// ---------------------------------------------------------------------------
// Fonts as display lists

void COpDesk::BuildFontLists()
{
    // A new context: the textures of an old one went with it. Glyph
    // textures are made when a size is first drawn, so start-up pays only
    // for the lists.
    m_iconTextures.clear();
    // One texture slot per size, each 0 until EnsureGlyphTexture fills it.
    m_glyphTextures.assign(m_textMetrics.size(), 0);
    m_atlases.assign(m_textMetrics.size(), GlyphAtlas{});

    for (std::size_t i = 0; i < m_textMetrics.size(); ++i) {
        const DeskFontMetrics& m = m_textMetrics[i];
        int maxAdvance = 1;
        for (int c = 32; c <= 126; ++c)
            maxAdvance = std::max(maxAdvance, static_cast<int>(std::ceil(m.advance[c])));
        // Each cell is the widest advance, rounded up, plus 2 pixels of padding on each side, and
        // as tall as the font. For example, a widest advance of 9 and a height of 16 give 13 × 16
        // cells in a 256 × 128 texture (208 and 96 rounded up to powers of two).
        const int cellW = maxAdvance + 2 * kCellPad;
        const int cellH = m.height;
        const int texW = NextPow2(kCellColumns * cellW);
        const int texH = NextPow2(kCellRows * cellH);
        m_atlases[i] = GlyphAtlas{texW, texH, cellW, cellH};

        // One list per code: the glyph's quad at the pen (pixels, baseline
        // at y 0), then the pen moves on by its advance. Codes outside
        // 32-126 draw "?".
        const GLuint base = static_cast<GLuint>(kFontListBase + kListsPerFont * i);
        for (int code = 0; code < kListsPerFont; ++code) {
            const int c = code >= 32 && code <= 126 ? code : '?';
            glNewList(base + code, GL_COMPILE);
            // A space draws no quad but still moves the pen on.
            if (c != ' ') {
                glBegin(GL_QUADS);
                GlyphCellQuad(m_atlases[i], c, 0.0f, static_cast<float>(-m.descent), static_cast<float>(m.ascent));
                glEnd();
            }
            glTranslatef(m.advance[c], 0.0f, 0.0f);
            glEndList();
        }
    }
}

void COpDesk::GlyphCellQuad(const GlyphAtlas& a, int c, float penX, float y0, float y1)
{
    // Code c sits in cell c − 32, at column k % 16 and row k / 16, so 'A' (65) is column 1, row 2.
    // The quad starts kCellPad left of the pen, matching the padding the glyph was painted at, so
    // the glyph lands on the pen.
    const int k = c - 32;
    const float s0 = static_cast<float>((k % kCellColumns) * a.cellW) / a.texW;
    const float s1 = static_cast<float>((k % kCellColumns + 1) * a.cellW) / a.texW;
    const float t0 = static_cast<float>((k / kCellColumns) * a.cellH) / a.texH;
    const float t1 = static_cast<float>((k / kCellColumns + 1) * a.cellH) / a.texH;
    const float x0 = penX - kCellPad;
    GlyphQuad(s0, s1, t0, t1, x0, x0 + a.cellW, y0, y1);
}

void COpDesk::EnsureGlyphTexture(int i)
{
    // Made once per size, on first use. An index out of range or a texture already made returns at
    // once. A GL context must be current.
    if (i < 0 || i >= static_cast<int>(m_glyphTextures.size()) || m_glyphTextures[i])
        return;
    const DeskFontMetrics& m = m_textMetrics[i];
    const GlyphAtlas& a = m_atlases[i];
    // The glyphs painted white on black, then thresholded into alpha.
    QImage img(a.texW, a.texH, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.setFont(DeskFont(m_settings.font, m_fontSizes[i]));
        p.setPen(Qt::white);
        for (int c = 32; c <= 126; ++c) {
            const int k = c - 32;
            const int x = (k % kCellColumns) * a.cellW + kCellPad;
            // The baseline of each cell is its top plus the ascent.
            const int y = (k / kCellColumns) * a.cellH + m.ascent;
            p.drawText(QPoint(x, y), QString(QChar(c)));
        }
    }
    std::vector<unsigned char> alpha(static_cast<std::size_t>(a.texW) * a.texH);
    for (int y = 0; y < a.texH; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < a.texW; ++x)
            alpha[static_cast<std::size_t>(y) * a.texW + x] = qRed(line[x]) > 127 ? 255 : 0;
    }
    m_glyphTextures[i] = NewNearestTexture(a.texW, a.texH, GL_ALPHA, alpha.data());
}

unsigned COpDesk::NewNearestTexture(int width, int height, unsigned format, const void* pixels)
{
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Nearest filtering keeps glyph pixels sharp and unblended.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    // A row alignment of 1 lets rows of any byte width be read without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The same format serves as both internal and pixel format. The new texture is left bound.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    return tex;
}
