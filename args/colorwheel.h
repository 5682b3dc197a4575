#pragma once
// CColorWheel: the square colour chooser of the Color Picker, drawn with
// OpenGL 1.1: the hue ring image, the hue/white/black triangle, the
// outline and two markers. Dragging on or outside the ring turns the hue,
// inside it moves the triangle marker; every change is reported through
// the callback as red, green and blue.
#include <QOpenGLWidget>

#include "args/colorwheelstate.h"

class CColorWheel : public QOpenGLWidget, public CColorWheelState {
    Q_OBJECT
public:
    explicit CColorWheel(QWidget* parent = nullptr);
    // Places the wheel on a square of the smaller side of the rectangle (in
    // the parent's pixels) at its top-left corner.
    bool Create(QWidget* parent, const QRect& place);
    void SetCallback(std::function<void(float r, float g, float b)> fn) { m_callback = std::move(fn); }
    // Moves hue and marker to the colour and repaints; no callback.
    void SetRgb(float r, float g, float b);
    // Paint count (each paint draws the whole wheel).
    int m_paints = 0;

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void DrawItem();
    void DrawMarker(double x, double y);
    QPointF DevicePoint(const QPointF& p) const;
    // The side of the square in device pixels.
    double DeviceSide() const;
};
