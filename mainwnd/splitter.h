#pragma once
// CSplitter: the fixed splitter between the slider desk (left) and the desk
// view (right). Its bar cannot be dragged and shows no sizing cursor. It
// takes the mouse wheel over both panes: one step per wheel event, the
// slider desk scrolling one line, the desk view zooming.
#include <QSplitter>

#include <functional>

#include "platform/wheel.h"

class CSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit CSplitter(QWidget* parent = nullptr);
    // Watches the wheel over the slider desk (and its viewport) and the desk
    // view; also fixes the bar between them.
    void WatchPanes(QWidget* sliderDesk, QWidget* sliderViewport, QWidget* deskView);
    // Zooms the desk view in (TRUE) or out.
    std::function<void(bool in)> m_zoomHook;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;
    QSplitterHandle* createHandle() override;

private:
    QWidget* m_sliderDesk = nullptr;
    QWidget* m_sliderViewport = nullptr;
    QWidget* m_deskView = nullptr;
    CWheelSteps m_sliderWheel;
    CWheelSteps m_deskWheel;
};
