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

int& CFirstShowPlacer::PlacedCount()
{
    static int count = 0;
    return count;
}

CFirstShowPlacer::CFirstShowPlacer(QWidget* window, AreaFn area, AreaFn keepUnlessOver)
    : QObject(window), m_window(window), m_area(std::move(area)), m_keepUnlessOver(std::move(keepUnlessOver))
{
    window->installEventFilter(this);
}

bool CFirstShowPlacer::eventFilter(QObject* watched, QEvent* e)
{
    if (watched != m_window || e->type() != QEvent::Show)
        return false;
    // Once only: the user's moves count from now on.
    m_window->removeEventFilter(this);
    deleteLater();
    if (m_keepUnlessOver && !m_window->frameGeometry().intersects(m_keepUnlessOver()))
        return false;
    const QRect area = m_area();
    if (area.isEmpty())
        return false;
    // One step is the height of a title bar (a usual one before the window
    // manager has framed the window).
    int step = m_window->frameGeometry().height() - m_window->geometry().height();
    if (step <= 0)
        step = 24;
    m_window->move(CascadePosition(area, m_window->frameGeometry().size(), PlacedCount()++, step));
    return false;
}

namespace {

const char* const kShownProperty = "brindleShown";

// Sets the window's shown mark at its first show, then goes.
class CFirstShowNote : public QObject {
public:
    explicit CFirstShowNote(QWidget* window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_window && e->type() == QEvent::Show) {
            m_window->setProperty(kShownProperty, true);
            m_window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

void NoteFirstShow(QWidget* window)
{
    if (!window || window->property(kShownProperty).toBool())
        return;
    if (window->isVisible()) {
        window->setProperty(kShownProperty, true);
        return;
    }
    new CFirstShowNote(window);
}

bool WasShown(const QWidget* window)
{
    return window && (window->isVisible() || window->property(kShownProperty).toBool());
}
