/*
 * Drives the pick button: a left press grabs the mouse with a cross-hair, the release ends
 * picking, reads the pixel under the cursor and hands its rounded components to the callback.
 * Escape or a focus loss ends picking without reading, and every other event goes to the plain
 * button.
 */
#include "args/pixelpicker.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "app/brapp.h"
#include "platform/color.h"
#include "platform/gui/screenpixel.h"

int CPixelPicker::s_reportedNoScreenReads = 0;

CPixelPicker::CPixelPicker(QWidget* parent) : QPushButton("CPICK", parent)
{
    setObjectName("PixelPicker");
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

bool CPixelPicker::Create(QWidget* parent, const QRect& place)
{
    if (parent && parentWidget() != parent)
        setParent(parent);
    setGeometry(place);
    // The log line is written only on the first disabled picker of the run.
    if (!ScreenReadsSupported()) {
        setEnabled(false);
        if (!s_reportedNoScreenReads) {
            theApp.LogLine("disabled pixel pickers as screen reads unsupported");
            s_reportedNoScreenReads = 1;
        }
    }
    show();
    return true;
}

void CPixelPicker::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QPushButton::mousePressEvent(e);
        return;
    }
    m_picking = 1;
    setDown(true);
    setFocus(Qt::MouseFocusReason);
    // The grab lets the release arrive here even when it happens over another window.
    grabMouse(Qt::CrossCursor);
}

void CPixelPicker::mouseMoveEvent(QMouseEvent* e)
{
    // Moves are swallowed while picking: the cross-hair and the pressed look stay.
    if (!m_picking)
        QPushButton::mouseMoveEvent(e);
}

void CPixelPicker::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_picking) {
        QPushButton::mouseReleaseEvent(e);
        return;
    }
    // The position is taken before EndPicking releases the grab.
    const QPoint global = e->globalPosition().toPoint();
    EndPicking();
    if (!m_callback)
        return;
    // A release over the button itself picks nothing.
    if (QRect(mapToGlobal(QPoint(0, 0)), size()).contains(global))
        return;
    std::uint32_t color = 0;
    // A failed read reports nothing.
    if (!ReadScreenPixel(global, color))
        return;
    float r, g, b;
    ColorRefToRgb(color, r, g, b);
    m_callback(Round3(r), Round3(g), Round3(b));
}

void CPixelPicker::EndPicking()
{
    m_picking = 0;
    releaseMouse();
    setDown(false);
}

void CPixelPicker::keyPressEvent(QKeyEvent* e)
{
    if (m_picking && e->key() == Qt::Key_Escape) {
        EndPicking();
        return;
    }
    QPushButton::keyPressEvent(e);
}

void CPixelPicker::focusOutEvent(QFocusEvent* e)
{
    if (m_picking)
        EndPicking();
    QPushButton::focusOutEvent(e);
}
