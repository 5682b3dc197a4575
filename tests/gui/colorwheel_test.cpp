// The colour wheel: its window-free geometry (hue from points, the
// triangle, clamping, colour of the marker, dragging) and its OpenGL
// drawing read back from the framebuffer.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

#include "args/colorwheel.h"
#include "args/colorwheelstate.h"
#include "tests/gui/guitest.h"

namespace {

const double kTwoPi = 6.2831853;

TEST(ColorWheelState, HueFromPoints)
{
    CColorWheelState w;
    w.SetSide(220);
    struct Case {
        double x, y, angle;
    } cases[] = {
        {110, 0, kTwoPi},                  // straight up: a full turn, red
        {220, 110, 1.570796325},
        {0, 110, 4.712388975},
        {110, 220, 3.14159265},
        {220, 0, 0.785398163},
        {0, 220, 3.14159265 + 0.785398163},
        {0, 0, kTwoPi - 0.785398163},
    };
    for (const Case& c : cases) {
        w.SetHueFromPoint(c.x, c.y);
        EXPECT_NEAR(w.m_hueAngle, c.angle, 1e-7) << c.x << "," << c.y;
    }
}

TEST(ColorWheelState, TriangleTestAndClamp)
{
    CColorWheelState w;
    w.SetSide(220);
    const double c = 110, rt = 0.31 * 220;
    EXPECT_TRUE(w.IsInsideTriangle(c, c));
    EXPECT_TRUE(w.IsInsideTriangle(w.m_hueVertexX, w.m_hueVertexY));   // closed
    EXPECT_TRUE(w.IsInsideTriangle(w.m_blackVertexX, c));
    EXPECT_FALSE(w.IsInsideTriangle(w.m_blackVertexX - 0.01, c));
    EXPECT_FALSE(w.IsInsideTriangle(w.m_hueVertexX + 0.01, c));
    EXPECT_FALSE(w.IsInsideTriangle(c, c - rt));
    EXPECT_TRUE(w.IsOutsideRadius(110, 0));
    EXPECT_FALSE(w.IsOutsideRadius(110, 40));

    struct Case {
        double x, y, ex, ey;
    } cases[] = {
        {c, c, c, c},                                                  // inside stays
        {w.m_blackVertexX, c + 5, w.m_blackVertexX, c + 5},            // on the border stays
        {c - 50, c, w.m_blackVertexX, c},                              // level, left
        {c + 90, c, w.m_hueVertexX, c},                                // level, right
        {c - 60, c - 10, w.m_blackVertexX, c - (rt / 2) * 10 / 60},    // towards the white-black edge
        {c, c - 60, c, c - rt * std::tan(0.523598775)},                // straight above
        {c, c + 60, c, c + rt * std::tan(0.523598775)},                // straight below
    };
    for (const Case& k : cases) {
        double x = k.x, y = k.y;
        w.ClampToTriangle(x, y);
        EXPECT_NEAR(x, k.ex, 1e-9) << k.x << "," << k.y;
        EXPECT_NEAR(y, k.ey, 1e-9) << k.x << "," << k.y;
    }
    // Upper right: onto the hue-white edge, on the line through the centre.
    double x = c + 30, y = c - 60;
    w.ClampToTriangle(x, y);
    EXPECT_NEAR((y - c) / (x - c), -2.0, 1e-9);
    EXPECT_NEAR(y, w.m_hueVertexY - std::tan(0.523598775) * (w.m_hueVertexX - x), 1e-9);
    EXPECT_TRUE(w.IsInsideTriangle(x + 1e-9, y + 1e-6));
}

TEST(ColorWheelState, SetRgbAndGetRgbAgree)
{
    const float colours[][3] = {{1, 0, 0},      {0, 1, 0},       {0, 0, 1},      {0.5f, 0.5f, 0.5f},
                                {0, 0, 0},      {1, 1, 1},       {0.2f, 0.5f, 0.9f}, {0.3f, 0.1f, 0.1f},
                                {0.9f, 0.8f, 0.1f}, {0.25f, 0.75f, 0.5f}, {0.6f, 0.1f, 0.7f}};
    for (double side : {137.0, 220.0, 255.0}) {
        CColorWheelState w;
        w.SetSide(side);
        for (const auto& col : colours) {
            w.SetRgb(col[0], col[1], col[2]);
            float r, g, b;
            w.GetRgb(r, g, b);
            EXPECT_NEAR(r, col[0], 1e-3) << side << ": " << col[0] << "," << col[1] << "," << col[2];
            EXPECT_NEAR(g, col[1], 1e-3) << side << ": " << col[0] << "," << col[1] << "," << col[2];
            EXPECT_NEAR(b, col[2], 1e-3) << side << ": " << col[0] << "," << col[1] << "," << col[2];
        }
    }
    CColorWheelState w;
    w.SetSide(220);
    // Red: the hue corner with a full turn.
    w.SetRgb(1, 0, 0);
    EXPECT_NEAR(w.m_hueAngle, kTwoPi, 1e-6);
    EXPECT_EQ(w.m_pointX, w.m_hueVertexX);
    EXPECT_EQ(w.m_pointY, w.m_hueVertexY);
    // A grey keeps the hue and sits on the white-black edge.
    w.SetRgb(0.5f, 0.5f, 0.5f);
    EXPECT_NEAR(w.m_hueAngle, kTwoPi, 1e-6);
    EXPECT_EQ(w.m_pointX, w.m_blackVertexX);
    EXPECT_NEAR(w.m_pointY, (w.m_blackVertexY + w.m_whiteVertexY) / 2, 1e-9);
    // Bad input never leaves the marker undefined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& bad : {std::vector<float>{nan, 0.5f, 0.2f}, std::vector<float>{1e30f, -1e30f, 0},
                            std::vector<float>{-1, 0, 0}}) {
        w.SetRgb(bad[0], bad[1], bad[2]);
        EXPECT_TRUE(std::isfinite(w.m_pointX) && std::isfinite(w.m_pointY) && std::isfinite(w.m_hueAngle));
        float r, g, b;
        w.GetRgb(r, g, b);
        EXPECT_TRUE(r >= 0 && r <= 1 && g >= 0 && g <= 1 && b >= 0 && b <= 1);
    }
}

TEST(ColorWheelState, DragModes)
{
    CColorWheelState w;
    w.SetSide(220);
    std::vector<std::vector<float>> calls;
    w.m_callback = [&](float r, float g, float b) { calls.push_back({r, g, b}); };
    w.SetRgb(0, 1, 0);
    EXPECT_TRUE(calls.empty());   // SetRgb never calls back

    // Down on the ring at 12 o'clock: turning the hue, red reported.
    EXPECT_TRUE(w.OnLButtonDown(110, 10));
    EXPECT_EQ(w.m_dragMode, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<float>{1, 0, 0}));
    // The same point again: nothing.
    EXPECT_FALSE(w.OnMouseMove(110, 10, true));
    EXPECT_EQ(calls.size(), 1u);
    // Into the triangle: still turning the hue.
    EXPECT_TRUE(w.OnMouseMove(120, 110, true));
    EXPECT_EQ(w.m_dragMode, 1);
    EXPECT_NEAR(w.m_hueAngle, 1.570796325, 1e-9);
    w.OnLButtonUp();
    EXPECT_EQ(w.m_dragMode, 0);

    // A held move inside the ring but outside the triangle with no mode: nothing.
    const double px = w.m_pointX, py = w.m_pointY;
    EXPECT_FALSE(w.OnMouseMove(60, 110, true));
    EXPECT_EQ(w.m_dragMode, 0);
    EXPECT_EQ(w.m_pointX, px);
    EXPECT_EQ(w.m_pointY, py);
    // Moves without the button do nothing.
    EXPECT_FALSE(w.OnMouseMove(110, 110, false));
    // A press there moves the marker onto the edge, along the line to the centre.
    EXPECT_TRUE(w.OnLButtonDown(60, 110));
    EXPECT_EQ(w.m_dragMode, 2);
    EXPECT_EQ(w.m_pointX, w.m_blackVertexX);
    EXPECT_EQ(w.m_pointY, 110);
}

// ---- Drawing ----

bool Near(QRgb p, int r, int g, int b, int tol)
{
    return std::abs(qRed(p) - r) <= tol && std::abs(qGreen(p) - g) <= tol && std::abs(qBlue(p) - b) <= tol;
}

TEST(ColorWheel, DrawsRingTriangleAndReportsClicks)
{
    guitest::App();
    CColorWheel wheel;
    wheel.Create(nullptr, QRect(0, 0, 220, 220));
    wheel.SetRgb(1, 0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wheel, 30000));
    ASSERT_NE(wheel.context(), nullptr);
    ASSERT_TRUE(wheel.context()->isValid());
    ASSERT_EQ(wheel.devicePixelRatioF(), 1.0);
    const QImage img = wheel.grabFramebuffer();
    ASSERT_EQ(img.width(), 220);
    auto at = [&](double x, double y) { return img.pixel(static_cast<int>(x), static_cast<int>(y)); };

    // The centre of the triangle: a third each of red, black and white.
    EXPECT_TRUE(Near(at(110, 110), 170, 85, 85, 3)) << std::hex << at(110, 110);
    // Near the white and black corners.
    const double c = 110;
    EXPECT_TRUE(Near(at(wheel.m_whiteVertexX + 4, wheel.m_whiteVertexY + 8), 255, 255, 255, 30))
        << std::hex << at(wheel.m_whiteVertexX + 4, wheel.m_whiteVertexY + 8);
    EXPECT_TRUE(Near(at(wheel.m_blackVertexX + 4, wheel.m_blackVertexY - 8), 0, 0, 0, 30))
        << std::hex << at(wheel.m_blackVertexX + 4, wheel.m_blackVertexY - 8);
    // The ring at 4 o'clock is green; outside the ring it is black.
    const double mid = 64 * 220.0 / 159;
    const QRgb green = at(c + std::sin(2.0943951) * mid, c - std::cos(2.0943951) * mid);
    EXPECT_GT(qGreen(green), 200) << std::hex << green;
    EXPECT_LT(qRed(green), 60) << std::hex << green;
    EXPECT_LT(qBlue(green), 60) << std::hex << green;
    EXPECT_TRUE(Near(at(4, 4), 0, 0, 0, 2));
    EXPECT_TRUE(Near(at(215, 215), 0, 0, 0, 2));

    // From another hue, a press at 12 o'clock reports red.
    wheel.SetRgb(0, 1, 0);
    std::vector<std::vector<float>> calls;
    wheel.SetCallback([&](float r, float g, float b) { calls.push_back({r, g, b}); });
    const int paintsBeforePress = wheel.m_paints;
    QTest::mousePress(&wheel, Qt::LeftButton, {}, QPoint(110, 10));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<float>{1, 0, 0}));
    // The new hue is painted.
    EXPECT_TRUE(guitest::WaitFor([&] { return wheel.m_paints > paintsBeforePress; }, 30000));
    // A move to the same point neither repaints nor calls back (a repaint it
    // asked for would be among the events it posted).
    const int paints = wheel.m_paints;
    QMouseEvent move(QEvent::MouseMove, QPointF(110, 10), wheel.mapToGlobal(QPointF(110, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&wheel, &move);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(wheel.m_paints, paints);
    EXPECT_EQ(calls.size(), 1u);
    QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(110, 10));
    EXPECT_EQ(wheel.m_dragMode, 0);
}

} // namespace
