#include "forms/roeditor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/brapp.h"
#include "document/doc.h"
#include "forms/core/formreader.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/focuskeys.h"

CRenderOptionsEditor* g_renderOptionsEditor = nullptr;

CRenderOptionsEditor::CRenderOptionsEditor()
{
    m_margin = 5;
    m_spacing = 8;
    m_orientation = 0;
    m_count = 1;
}

CRenderOptionsEditor::~CRenderOptionsEditor() = default;

void CRenderOptionsEditor::Create(QWidget* parent)
{
    setParent(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint);
    setObjectName("RenderOptionsEditor");
    // Escape hides the window and Enter leaves it open, wherever they are typed.
    MarkAsDialog(this);
    setWindowTitle("Render Options [F2]");
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setWidgetResizable(false);
    m_content = new QWidget;
    m_content->resize(0, 0);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->horizontalScrollBar()->installEventFilter(this);
    m_scroll->verticalScrollBar()->installEventFilter(this);
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { m_hScrollPos = v; });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) { m_vScrollPos = v; });
    resize(DlgSizeToPixels(187, 98));
    hide();
}

bool CRenderOptionsEditor::ReadForm(CArchive& ar)
{
    FormBlock block = formreader::ReadFormBlock(ar);
    int winWidth = 0, winHeight = 0;
    for (const FormTopOp& op : block.ops) {
        switch (op.type) {
        case FormTopOp::WinWidth: winWidth = op.number; break;
        case FormTopOp::WinHeight: winHeight = op.number; break;
        case FormTopOp::ClearAll: ClearAll(); break;
        case FormTopOp::LoadDefaults: LoadDefaults(); break;
        case FormTopOp::Widget: ReadWidget(*op.widget); break;
        }
    }
    if (!block.ok)
        return false;
    Layout();
    resize(winWidth ? winWidth : width(), winHeight ? winHeight : height());
    return true;
}

void CRenderOptionsEditor::PlaceFrame()
{
    // The scrolled area's viewport takes the form's extent; its bars and
    // sunken edge stand outside it.
    m_content->resize(m_width, m_height);
    int edge = 2 * m_scroll->frameWidth();
    int vbar = m_scroll->verticalScrollBar()->sizeHint().width();
    int hbar = m_scroll->horizontalScrollBar()->sizeHint().height();
    resize(m_width + edge + vbar, m_height + edge + hbar);
    QScreen* screen = QGuiApplication::primaryScreen();
    move(screen ? screen->geometry().topLeft() : QPoint(0, 0));
    // Some styles keep the bars apart from the framed contents: the window
    // is matched to the form once the area has laid itself out.
    m_fitWidth = m_fitHeight = true;
    m_laidOutSize = size();
    if (isVisible())
        FitClientToForm();
}

void CRenderOptionsEditor::FitClientToForm()
{
    const QSize client = m_scroll->viewport()->size();
    QSize want = size();
    // A size given since the layout (the block's, or a caller's) stays.
    if (m_fitWidth && width() == m_laidOutSize.width())
        want.rwidth() += m_width - client.width();
    if (m_fitHeight && height() == m_laidOutSize.height())
        want.rheight() += m_height - client.height();
    m_fitWidth = m_fitHeight = false;
    if (want != size())
        resize(want);
}

void CRenderOptionsEditor::showEvent(QShowEvent* e)
{
    // The area and its viewport have their sizes by now, and the window is
    // not yet on the screen.
    if (m_fitWidth || m_fitHeight)
        FitClientToForm();
    CFormFrame::showEvent(e);
}

void CRenderOptionsEditor::ApplyDocumentOptions()
{
    CBrDoc* doc = theApp.GetActiveDoc();
    if (!doc)
        return;
    // A copy: a widget that rewrites a value (forcefloat) stores into the map.
    const std::map<std::string, std::string> options = doc->m_renderOptions;
    for (const auto& [name, value] : options)
        OnVariableChanged(name, value);
}

void CRenderOptionsEditor::resizeEvent(QResizeEvent* e)
{
    CFormFrame::resizeEvent(e);
    if (m_scroll)
        m_scroll->setGeometry(rect());
    OnSize();
}

void CRenderOptionsEditor::OnSize()
{
    if (!m_scroll)
        return;
    // Range 0 to the extent with the client size as page: the bar's top is
    // the extent minus the page. Bars that are not needed stay, disabled.
    QSize page = m_scroll->viewport()->size();
    struct Axis {
        QScrollBar* bar;
        int extent;
        int page;
        int* pos;
    } axes[] = {{m_scroll->horizontalScrollBar(), m_width, page.width(), &m_hScrollPos},
                {m_scroll->verticalScrollBar(), m_height, page.height(), &m_vScrollPos}};
    for (Axis& a : axes) {
        int top = std::max(0, a.extent - a.page);
        a.bar->setRange(0, top);
        a.bar->setPageStep(std::max(1, a.page));
        a.bar->setSingleStep(10);
        a.bar->setEnabled(a.extent > a.page);
        a.bar->setValue(std::clamp(*a.pos, 0, top));
        *a.pos = a.bar->value();
    }
}

void CRenderOptionsEditor::Scroll(QScrollBar* bar, int& pos, int code, int thumbPos)
{
    if (code == SB_ENDSCROLL)
        return;
    const int minimum = 0;
    const int page = bar->pageStep();
    const int maximum = bar->maximum() + page; // the form's extent
    int now = pos;
    switch (code) {
    case SB_LINEUP: now = pos - 10; break;
    case SB_LINEDOWN: now = pos + 10; break;
    case SB_PAGEUP: now = pos - page; break;
    case SB_PAGEDOWN: now = pos + page; break;
    case SB_TOP: now = minimum; break;
    case SB_BOTTOM: now = maximum - page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: now = thumbPos; break;
    default: break;
    }
    if (now < minimum)
        now = minimum;
    else if (now > maximum - page)
        now = maximum - page;
    pos = now;
    bar->setValue(now);
}

void CRenderOptionsEditor::OnHScroll(int code, int thumbPos)
{
    Scroll(m_scroll->horizontalScrollBar(), m_hScrollPos, code, thumbPos);
}

void CRenderOptionsEditor::OnVScroll(int code, int thumbPos)
{
    Scroll(m_scroll->verticalScrollBar(), m_vScrollPos, code, thumbPos);
}

bool CRenderOptionsEditor::eventFilter(QObject* watched, QEvent* e)
{
    // The client area changed size (also when a pending size change of a
    // hidden window arrives at its showing): the bars follow.
    if (e->type() == QEvent::Resize && m_scroll && watched == m_scroll->viewport())
        OnSize();
    if (e->type() == QEvent::Wheel) {
        // One line per wheel event: down when turned towards the user.
        auto* we = static_cast<QWheelEvent*>(e);
        int step = m_wheel.Step(we->angleDelta().y());
        if (step)
            OnVScroll(step < 0 ? SB_LINEDOWN : SB_LINEUP);
        return true;
    }
    return CFormFrame::eventFilter(watched, e);
}

void CRenderOptionsEditor::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter never closes the window; a focused push button took it already.
        e->accept();
        return;
    case Qt::Key_Escape:
        hide();
        e->accept();
        return;
    default:
        CFormFrame::keyPressEvent(e);
    }
}
