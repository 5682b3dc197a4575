/*
 * Draws a colour wheel with fixed-function OpenGL and turns mouse input into calls on
 * CColorWheelState. That class holds the colour, hue angle and geometry the drawing reads: m_side,
 * the triangle's vertices, the point, the ring radius and the marker unit. Create sizes the widget
 * to a square and gives that state its side in device pixels, and resizeGL resets it when the
 * device size changes. Each paint draws the ring image, then the shaded triangle and its outline,
 * then two markers: one at the chosen point and one on the ring at the hue angle.
 */
#include "args/colorwheel.h"

#include <QMouseEvent>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

#include <GL/gl.h>
#include <GL/glu.h>

#include "res/colorring.h"

CColorWheel::CColorWheel(QWidget* parent) : QOpenGLWidget(parent)
{
    setObjectName("ColorWheel");
    QSurfaceFormat fmt = format();
    fmt.setRenderableType(QSurfaceFormat::OpenGL);
    fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    // A compatibility 1.1 context is requested because the drawing uses immediate mode,
    // glDrawPixels and GLU.
    fmt.setVersion(1, 1);
    fmt.setDepthBufferSize(24);
    setFormat(fmt);
}

bool CColorWheel::Create(QWidget* parent, const QRect& place)
{
    if (parent && parentWidget() != parent)
        setParent(parent);
    // A 137 by 120 place gives a 120 by 120 widget.
    const int side = std::min(place.width(), place.height());
    setGeometry(place.x(), place.y(), side, side);
    SetSide(DeviceSide());
    show();
    return true;
}

void CColorWheel::SetRgb(float r, float g, float b)
{
    CColorWheelState::SetRgb(r, g, b);
    update();
}

// Left empty because DrawItem sets all the GL state it uses on every paint.
void CColorWheel::initializeGL() {}

double CColorWheel::DeviceSide() const
{
    // A 137-pixel side at a ratio of 1.5 gives lround(205.5), which is 206.
    const qreal dpr = devicePixelRatioF();
    return static_cast<double>(std::min(std::lround(width() * dpr), std::lround(height() * dpr)));
}

void CColorWheel::resizeGL(int, int)
{
    // Device pixels (the widget's size times its pixel ratio, not the size
    // Qt passes), so the ring and the one-pixel lines stay exact and fill
    // the control on a scaled screen too.
    const double side = DeviceSide();
    if (side != m_side) {
        // Keep the colour across a change of size.
        float r, g, b;
        GetRgb(r, g, b);
        // The angle is put back before the colour so the hue survives even for a grey, whose RGB
        // alone carries no hue.
        const double angle = m_hueAngle;
        SetSide(side);
        m_hueAngle = angle;
        CColorWheelState::SetRgb(r, g, b);
    }
}

void CColorWheel::paintGL()
{
    ++m_paints;
    DrawItem();
}

void CColorWheel::DrawItem()
{
    const int s = static_cast<int>(m_side);
    glViewport(0, 0, s, s);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top-left origin with y growing down, in the same device-pixel coordinates DevicePoint gives
    // the mouse.
    glOrtho(0, s, s, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glPixelZoom(1, 1);

    // Ring: the stored image zoomed to the control's width, from the bottom edge up.
    glRasterPos2d(0, s);
    // The zoom grows linearly with m_side, so the stored ring image scales with the control.
    const float zoom = static_cast<float>(m_side * 0.006289308176100629);
    glPixelZoom(zoom, zoom);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(kColorRingWidth, kColorRingHeight, GL_RGBA, GL_UNSIGNED_BYTE, ColorRingImage().data());
    glPixelZoom(1, 1);

    // Triangle: the pure hue, black and white at the corners.
    float hr, hg, hb;
    HueColor(m_hueAngle, hr, hg, hb);
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    glColor3f(hr, hg, hb);
    glVertex2d(m_hueVertexX, m_hueVertexY);
    glColor3f(0, 0, 0);
    glVertex2d(m_blackVertexX, m_blackVertexY);
    glColor3f(1, 1, 1);
    glVertex2d(m_whiteVertexX, m_whiteVertexY);
    glEnd();

    // Outline: wide grey, then thin white.
    auto outline = [this] {
        glBegin(GL_LINE_LOOP);
        glVertex2d(m_hueVertexX + 1, m_hueVertexY);
        glVertex2d(m_whiteVertexX - 1, m_whiteVertexY + 1);
        glVertex2d(m_blackVertexX - 1, m_blackVertexY + 1);
        glEnd();
    };
    glLineWidth(3);
    glColor3f(0.4f, 0.4f, 0.4f);
    outline();
    glLineWidth(1);
    glColor3f(1, 1, 1);
    outline();

    DrawMarker(m_pointX, m_pointY);
    const double mid = 0.5 * m_markerUnit + m_ringRadius;
    // Angle 0 puts the hue marker straight above the centre and larger angles turn it clockwise,
    // at the ring radius plus half a marker unit.
    DrawMarker(m_centerX + std::sin(m_hueAngle) * mid, m_centerY - std::cos(m_hueAngle) * mid);
    glFlush();
}

void CColorWheel::DrawMarker(double x, double y)
{
    GLUquadric* q = gluNewQuadric();
    gluQuadricDrawStyle(q, GLU_FILL);
    glPushMatrix();
    glTranslated(x, y, 0);
    // With a marker unit of 10, k is 65 and the outer disk's radius is 0.07 × 65, about 4.6
    // pixels. The three rings narrow inward from dark grey to white.
    const double k = 6.5 * m_markerUnit;
    glScaled(k, k, 1);
    glColor3f(0.3f, 0.3f, 0.3f);
    gluDisk(q, 0.02, 0.07, 32, 1);
    glColor3f(0.7f, 0.7f, 0.7f);
    gluDisk(q, 0.03, 0.06, 32, 1);
    glColor3f(1, 1, 1);
    gluDisk(q, 0.04, 0.05, 32, 1);
    glPopMatrix();
    gluDeleteQuadric(q);
}

QPointF CColorWheel::DevicePoint(const QPointF& p) const
{
    return p * devicePixelRatioF();
}

void CColorWheel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF p = DevicePoint(e->position());
    // Repaints only when the state reports a change.
    if (OnLButtonDown(p.x(), p.y()))
        update();
}

void CColorWheel::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF p = DevicePoint(e->position());
    // Every move is passed on, together with whether the left button is held.
    if (OnMouseMove(p.x(), p.y(), (e->buttons() & Qt::LeftButton) != 0))
        update();
}

void CColorWheel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonUp();
}
