#pragma once
// CPixelPicker: the "CPICK" button of a colour editor. Pressing it turns
// the cursor into a cross-hair; releasing anywhere outside the button reads
// that screen pixel and reports it (components rounded to three decimals).
// Where the screen cannot be read, the button is disabled (logged once per
// run). Escape or losing focus ends picking without a pick.
#include <QPushButton>

#include <functional>

class CPixelPicker : public QPushButton {
    Q_OBJECT
public:
    explicit CPixelPicker(QWidget* parent = nullptr);
    // Places the button on the rectangle (parent's pixels).
    bool Create(QWidget* parent, const QRect& place);
    void SetCallback(std::function<void(float r, float g, float b)> fn) { m_callback = std::move(fn); }

    std::function<void(float r, float g, float b)> m_callback;
    int m_picking = 0;
    // The missing-screen-read line was logged in this run.
    static int s_reportedNoScreenReads;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void EndPicking();
};
