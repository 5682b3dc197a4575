#include "mainwnd/windowplace.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

QPoint CascadePosition(const QRect& area, const QSize& size, int index, int step)
{
    if (step <= 0 || index < 0)
        return area.topLeft();
    // Steps that still leave the whole window inside the area, each way.
    const int roomX = std::max(0, area.width() - size.width()) / step;
    const int roomY = std::max(0, area.height() - size.height()) / step;
    // Down a step each, then again from the top one step further right.
    const int row = index % (roomY + 1);
    const int column = (row + index / (roomY + 1)) % (roomX + 1);
    return area.topLeft() + QPoint(column * step, row * step);
}

// ---- The first show ----

CFirstShowFilter::CFirstShowFilter(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

void CFirstShowFilter::Add(QWidget* window, Action action)
{
    if (!window || !action)
        return;
    auto* filter = window->findChild<CFirstShowFilter*>(QString(), Qt::FindDirectChildrenOnly);
    if (!filter)
        filter = new CFirstShowFilter(window);
    filter->m_actions.push_back(std::move(action));
}

bool CFirstShowFilter::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != m_window || e->type() != QEvent::Show)
        return false;
    // Once only: the user's moves count from now on. The filter is no child
    // of the window any more, so an action added from here on makes a new one.
    m_window->removeEventFilter(this);
    setParent(nullptr);
    deleteLater();
    for (const Action& act : m_actions)
        act(m_window);
    return false;
}

int& CFirstShowPlacer::PlacedCount()
{
    static int count = 0;
    return count;
}

void CFirstShowPlacer::Watch(QWidget* window, AreaFn area, AreaFn keepUnlessOver)
{
    CFirstShowFilter::Add(window, [area = std::move(area), keep = std::move(keepUnlessOver)](QWidget* w) {
        if (keep && !w->frameGeometry().intersects(keep()))
            return;
        const QRect r = area();
        if (r.isEmpty())
            return;
        // One step is the height of a title bar (a usual one before the
        // window manager has framed the window).
        int step = w->frameGeometry().height() - w->geometry().height();
        if (step <= 0)
            step = 24;
        w->move(CascadePosition(r, w->frameGeometry().size(), PlacedCount()++, step));
    });
}

namespace {

const char* const kShownProperty = "brindleShown";
const char* const kNotedProperty = "brindleShowNoted";

} // namespace

void NoteFirstShow(QWidget* window)
{
    if (!window || window->property(kShownProperty).toBool() || window->property(kNotedProperty).toBool())
        return;
    if (window->isVisible()) {
        window->setProperty(kShownProperty, true);
        return;
    }
    window->setProperty(kNotedProperty, true);
    CFirstShowFilter::Add(window, [](QWidget* w) { w->setProperty(kShownProperty, true); });
}

bool WasShown(const QWidget* window)
{
    return window && (window->isVisible() || window->property(kShownProperty).toBool());
}
