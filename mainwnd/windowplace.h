#pragma once
// Where a tool window opens the first time when it has no saved placement:
// over the main window's desk, each such window a step further down and to
// the right than the one before, so none hides the main window's menus and
// toolbars and none hides another completely. And whether a window was
// shown at all in this run: one never shown has no placement to save.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <vector>

class QWidget;

// Top-left corner of the index-th cascaded window of the given size in the
// area (screen pixels): from the area's corner, each window a step further
// down and to the right; where the next would leave the area at the bottom,
// the cascade starts again at the top one step further right, and at the
// right edge again at the left. A window larger than the area stands at
// its top-left corner.
QPoint CascadePosition(const QRect& area, const QSize& size, int index, int step);

// Watches one window for its first show: the actions given to it run once,
// in the order given, when the window is first shown (before it is drawn);
// then the filter goes. A window has at most one such filter.
class CFirstShowFilter : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(QWidget*)>;
    // Adds an action to the window's filter, made at the first call.
    static void Add(QWidget* window, Action action);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit CFirstShowFilter(QWidget* window);
    QWidget* m_window;
    std::vector<Action> m_actions;
};

// Moves a window when it is first shown: to the next cascade position over
// the area that `area` gives at that moment. With `keepUnlessOver`, the
// window keeps its own position unless it meets that rectangle (screen
// pixels, also asked at the first show).
class CFirstShowPlacer {
public:
    using AreaFn = std::function<QRect()>;
    static void Watch(QWidget* window, AreaFn area, AreaFn keepUnlessOver = {});
    // Number of windows placed by cascade so far (the next one's index).
    static int& PlacedCount();
};

// Notes the window's first show: a window never shown in a run was never
// on the screen, so it has no placement to save (what Qt reports for it is
// no place the user chose).
void NoteFirstShow(QWidget* window);
// Whether the window has been shown since NoteFirstShow (or is shown now).
bool WasShown(const QWidget* window);
