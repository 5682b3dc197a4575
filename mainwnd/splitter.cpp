/*
 * Keeps the two panes at fixed sizes and steers the mouse wheel. Every bar QSplitter makes is a
 * CFixedHandle, which swallows mouse presses, moves and releases so that nothing can drag it.
 * WatchPanes installs this splitter as an event filter on the slider desk, its viewport and the
 * desk view. The filter consumes each wheel event over them and feeds the delta through one
 * CWheelSteps per pane. A nonzero step scrolls the slider desk one line or calls m_zoomHook.
 */
#include "mainwnd/splitter.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QWheelEvent>

namespace {

// The bar between the panes: it ignores the mouse and keeps the arrow.
class CFixedHandle : public QSplitterHandle {
public:
    // The arrow cursor replaces the sizing cursor a splitter handle would otherwise show.
    CFixedHandle(Qt::Orientation o, QSplitter* parent) : QSplitterHandle(o, parent) { setCursor(Qt::ArrowCursor); }

protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

} // namespace

CSplitter::CSplitter(QWidget* parent) : QSplitter(Qt::Horizontal, parent)
{
    setObjectName("Splitter");
    setChildrenCollapsible(false);
    setHandleWidth(4);
}

QSplitterHandle* CSplitter::createHandle()
{
    // QSplitter calls this for each bar it makes, so every bar is a fixed one.
    return new CFixedHandle(orientation(), this);
}

void CSplitter::WatchPanes(QWidget* sliderDesk, QWidget* sliderViewport, QWidget* deskView)
{
    m_sliderDesk = sliderDesk;
    m_sliderViewport = sliderViewport;
    m_deskView = deskView;
    for (QWidget* w : {sliderDesk, sliderViewport, deskView}) {
        // A null pane is skipped, so any of the three may be left out.
        if (w)
            w->installEventFilter(this);
    }
}

bool CSplitter::eventFilter(QObject* obj, QEvent* e)
{
    if (e->type() != QEvent::Wheel)
        return QSplitter::eventFilter(obj, e);
    auto* we = static_cast<QWheelEvent*>(e);
    const int delta = we->angleDelta().y();
    if (obj == m_sliderDesk || obj == m_sliderViewport) {
        // A zero step leaves the pane alone; a positive step scrolls one line up
        // (SliderSingleStepSub), a negative one one line down.
        if (int step = m_sliderWheel.Step(delta)) {
            // The slider desk's own scroll bar is driven even when the wheel turned over the
            // viewport, and only if the desk is a QAbstractScrollArea.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(m_sliderDesk))
                area->verticalScrollBar()->triggerAction(step > 0 ? QAbstractSlider::SliderSingleStepSub
                                                                  : QAbstractSlider::SliderSingleStepAdd);
        }
    } else if (obj == m_deskView) {
        // Without a zoom hook the step is still counted but nothing zooms.
        if (int step = m_deskWheel.Step(delta); step && m_zoomHook)
            m_zoomHook(step > 0);
    }
    // Handled in every case.
    we->accept();
    // Returning true keeps the panes' own wheel handling from also scrolling or zooming the same
    // event.
    return true;
}
