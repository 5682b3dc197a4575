/*
 * Keeps the wheel's geometry, hue angle and triangle marker for one square side, and turns them
 * into a colour and back. SetSide must run first, because every other method reads the centre,
 * radii and vertices it sets. The hue vertex lies right of the centre, white at upper left and
 * black at lower left, so the left edge runs from black up to white. A press picks a drag mode (1
 * turns the hue, 2 moves the marker), and each point then goes through Drag, which calls the
 * callback only on a change.
 */
#include "args/colorwheelstate.h"

#include <cmath>

#include "platform/color.h"

namespace {
const double kPi = 3.14159265;
const double kTwoPi = 6.2831853;
} // namespace

CColorWheelState::CColorWheelState()
{
    // sin 60 and tan 30 degrees (pi/3 and pi/6 radians); tan 30 is the slope of the triangle's
    // upper and lower edges.
    m_sin60 = std::sin(1.04719755);
    m_tan30 = std::tan(0.523598775);
}

void CColorWheelState::SetSide(double s)
{
    m_side = s;
    const double c = s / 2;
    m_centerX = m_centerY = c;
    // For s = 200: centre 100, ring radius 69, triangle radius 62, hue vertex (162, 100), white
    // (69, 46.3), black (69, 153.7), edge length 107.4.
    m_ringRadius = 0.345 * s;
    m_triangleRadius = 0.31 * s;
    m_markerUnit = 0.12 * s;
    const double rt = m_triangleRadius;
    m_hueVertexX = c + rt;
    m_hueVertexY = c;
    m_whiteVertexX = c - rt / 2;
    m_whiteVertexY = c - rt * m_sin60;
    m_blackVertexX = c - rt / 2;
    m_blackVertexY = c + rt * m_sin60;
    m_edgeLength = 2 * rt * m_sin60;
    m_pointX = m_hueVertexX;
    m_pointY = m_hueVertexY;
}

bool CColorWheelState::IsOutsideRadius(double x, double y) const
{
    const double dx = x - m_centerX, dy = y - m_centerY;
    return dx * dx + dy * dy > m_ringRadius * m_ringRadius;
}

bool CColorWheelState::IsInsideTriangle(double x, double y) const
{
    // Both edges leave the hue vertex at 30 degrees, so at x the triangle spans centreY plus or
    // minus half; at the left edge that is 1.5 rt tan30 = rt sin60.
    const double half = (m_hueVertexX - x) * m_tan30;
    return x >= m_blackVertexX && m_centerY - half <= y && y <= m_centerY + half;
}

void CColorWheelState::SetHueFromPoint(double x, double y)
{
    const double dx = x - m_centerX, dy = y - m_centerY;
    // Right of the centre gives pi/2; left of it, and the centre itself, give 3 pi/2.
    if (dy == 0) {
        m_hueAngle = dx > 0 ? 1.570796325 : 4.712388975;
        return;
    }
    // a is measured from the vertical, and the quadrant (y grows downward) decides how it is
    // added, so the angle grows clockwise.
    const double a = std::atan(std::fabs(dx / dy));
    if (dy > 0)
        m_hueAngle = dx > 0 ? kPi - a : kPi + a;
    else
        m_hueAngle = dx > 0 ? a : kTwoPi - a;
}

void CColorWheelState::ClampToTriangle(double& x, double& y) const
{
    if (IsInsideTriangle(x, y))
        return;
    const double c = m_centerX;
    const double dx = x - c, dy = y - m_centerY;
    if (dy == 0) {
        x = dx < 0 ? m_blackVertexX : m_hueVertexX;
        return;
    }
    // Seen from the centre, the white and black vertices lie at |dx/dy| = tan30; a flatter
    // leftward ray meets the left edge and is cut there.
    if (dx < 0 && std::fabs(dx / dy) > m_tan30) {
        x = m_blackVertexX;
        y = m_centerY - (c - m_blackVertexX) * dy / dx;
        return;
    }
    // Otherwise the ray meets the upper edge (point above the centre, slope +tan30) or the lower
    // one; k is that edge's y at x = 0.
    const double m = dy < 0 ? m_tan30 : -m_tan30;
    const double k = m_hueVertexY - m * m_hueVertexX;
    if (x == c) {
        y = k + m * x;
        return;
    }
    const double e = dy / dx;
    x = (y - e * x - k) / (m - e);
    y = k + m * x;
}

void CColorWheelState::HueColor(double angle, float& r, float& g, float& b) const
{
    if (angle < 0)
        angle += kTwoPi;
    const float hue = static_cast<float>(angle * 0.15915494327375637);
    HlsToRgb(hue, 1, 0.5f, r, g, b);
}

void CColorWheelState::GetRgb(float& r, float& g, float& b) const
{
    float hr, hg, hb;
    HueColor(m_hueAngle, hr, hg, hb);
    double cr = hr, cg = hg, cb = hb;
    if (m_pointX != m_hueVertexX) {
        // ye is where the line from the hue vertex through the marker meets the left edge, w is
        // its height up that edge (0 black, 1 white), and t runs from 0 at the hue vertex to 1 at
        // the left edge.
        const double e = (m_pointY - m_centerY) / (m_pointX - m_hueVertexX);
        const double ye = m_pointY + e * (m_blackVertexX - m_pointX);
        const double w = (m_blackVertexY - ye) / m_edgeLength;
        const double t = (m_hueVertexX - m_pointX) / (1.5 * m_triangleRadius);
        cr = hr * (1 - t) + t * w;
        cg = hg * (1 - t) + t * w;
        cb = hb * (1 - t) + t * w;
    }
    auto clamp = [](double v) { return v >= 1 ? 1.0f : v <= 0 ? 0.0f : static_cast<float>(v); };
    r = clamp(cr);
    g = clamp(cg);
    b = clamp(cb);
}

void CColorWheelState::SetRgb(float r, float g, float b)
{
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    r = finite(r);
    g = finite(g);
    b = finite(b);
    // A grey puts the marker on the left edge at height r, so 0.5 lands at its middle.
    if (r == g && g == b) {
        m_pointX = m_blackVertexX;
        m_pointY = m_blackVertexY - r * m_edgeLength;
    } else {
        // Black and greys leave the hue unwritten: keep the current one.
        float hue = static_cast<float>(m_hueAngle / kTwoPi), sat = 0, light = 0;
        RgbToHls(r, g, b, hue, sat, light);
        m_hueAngle = hue * kTwoPi;
        float hr, hg, hb;
        HueColor(m_hueAngle, hr, hg, hb);
        float grey, other, hueOther;
        // Each mixed component is hue*(1-t) + t*w, so where the pure hue is zero it equals t*w,
        // and (other - grey)/hueOther is 1 - t.
        if (hr == 0) {
            grey = r;
            if (hg != 0) {
                other = g;
                hueOther = hg;
            } else {
                other = b;
                hueOther = hb;
            }
        } else if (hg == 0) {
            grey = g;
            if (hb == 0) {
                other = r;
                hueOther = hr;
            } else {
                other = b;
                hueOther = hb;
            }
        } else {
            grey = b;
            other = r;
            hueOther = hr;
        }
        double q = (static_cast<double>(other) - grey) / hueOther;
        // A zero hueOther gives no ratio; q = 1 puts the marker on the hue vertex.
        if (!std::isfinite(q))
            q = 1;
        // For (1, 0.5, 0.5): grey 0.5, other 1, so q = 0.5, t = 0.5 and w = 1, which puts the
        // marker halfway from the hue vertex to the white vertex.
        m_pointX = m_blackVertexX + 1.5 * m_triangleRadius * q;
        if (q == 1) {
            m_pointY = m_hueVertexY;
        } else {
            const double t = 1 - q;
            const double w = grey / t;
            m_pointY = m_hueVertexY + t * ((m_blackVertexY - w * m_edgeLength) - m_hueVertexY);
        }
    }
    ClampToTriangle(m_pointX, m_pointY);
}

bool CColorWheelState::Drag(double x, double y)
{
    const double angle = m_hueAngle, px = m_pointX, py = m_pointY;
    if (m_dragMode == 1) {
        SetHueFromPoint(x, y);
    } else if (m_dragMode == 2) {
        m_pointX = x;
        m_pointY = y;
        ClampToTriangle(m_pointX, m_pointY);
    }
    // Mode 0 changes nothing, so it returns false without a callback.
    if (angle == m_hueAngle && px == m_pointX && py == m_pointY)
        return false;
    if (m_callback) {
        float r, g, b;
        GetRgb(r, g, b);
        m_callback(r, g, b);
    }
    return true;
}

bool CColorWheelState::OnLButtonDown(double x, double y)
{
    // A press anywhere inside the ring starts a marker drag, even outside the triangle, since the
    // marker is clamped.
    m_dragMode = IsOutsideRadius(x, y) ? 1 : 2;
    return Drag(x, y);
}

bool CColorWheelState::OnMouseMove(double x, double y, bool leftHeld)
{
    if (!leftHeld)
        return false;
    // With no mode yet, a point between the ring and the triangle changes nothing.
    if (m_dragMode == 0) {
        if (IsOutsideRadius(x, y))
            m_dragMode = 1;
        else if (IsInsideTriangle(x, y))
            m_dragMode = 2;
    }
    return Drag(x, y);
}
