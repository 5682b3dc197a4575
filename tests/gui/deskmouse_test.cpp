// The desk's mouse in the main window: QTest and synthetic mouse events on
// its GL child, with points from the layout and the pixel mapping; what
// the user sees (pixels, status box, alerts) and what is saved.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

#include "app/brapp.h"
#include "desk/opdesk.h"
#include "document/doc.h"
#include "mainwnd/mainfrm.h"
#include "mainwnd/toolwnds.h"
#include "opmodel/box.h"
#include "opmodel/button.h"
#include "platform/strutil.h"
#include "tests/gui/deskgui.h"

using guitest::WaitFor;

namespace {

// Fixture that sends mouse events straight to the GL child and writes the document out, so tests
// can check both the desk and the saved text.
class DeskMouseGui : public guitest::DeskGuiTest {
protected:
    QPoint Center(COpBox* b, COpButton* btn) const
    {
        const DeskRect r = b->GetButtonRect(btn);
        // The button's rect is in desk units. At turns its centre into widget pixels.
        return At(r.x + r.width / 2, r.y + r.height / 2);
    }
    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The global position is taken from the widget point, so both positions in the event
        // agree.
        QMouseEvent e(type, QPointF(p), gl->mapToGlobal(QPointF(p)), button, buttons, mods);
        QApplication::sendEvent(gl, &e);
    }
    void Hover(QPoint p) { Send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    // A hover first puts the pointer over the start point. The midpoint move gives the desk one
    // step of drag between the press and the release.
    void Drag(QPoint from, QPoint to)
    {
        Hover(from);
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // The save overwrites the same file at each call. EXPECT rather than ASSERT lets the test go
    // on and read whatever the file holds.
    std::string Saved()
    {
        const std::string path = inst.root + "/saved.brd";
        EXPECT_TRUE(doc->OnSaveDocument(path));
        return brtest::ReadFile(path);
    }
};

TEST_F(DeskMouseGui, DraggingABoxMovesItOnScreenAndInTheFile)
{
    COpBox* noise = Find("noise_3");
    ASSERT_NE(noise, nullptr);
    const DeskRect icon = noise->GetIconRect();
    const QPoint from = At(icon.x + 3, icon.y + 3);
    // At zoom 1 a move of 50 right and 30 up on screen is +50 in x and, with desk y flipped, +30
    // in y.
    Drag(from, from + QPoint(50, -30));
    EXPECT_FLOAT_EQ(noise->m_xyPos.x, 120.5f + 50);
    EXPECT_FLOAT_EQ(noise->m_xyPos.y, -40.25f + 30);
    EXPECT_TRUE(doc->IsModified());
    // 120.5 + 50 and -40.25 + 30 give 170.5 and -10.25, written with six decimals.
    EXPECT_NE(Saved().find("xypos 170.500000 -10.250000"), std::string::npos);

    const QImage img = gl->grabFramebuffer();
    const QPoint now = At(icon.x + 50 + 3, icon.y + 30 + 3);
    const BoxColor c = desk->GetBoxColor(noise);
    const QColor got = img.pixelColor(now);
    // Each channel of the box colour is clamped to [0, 1] and scaled to 255, and the rendered
    // pixel may differ by 2.
    EXPECT_NEAR(got.red(), std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255), 2);
    EXPECT_NEAR(got.green(), std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255), 2);
    EXPECT_NEAR(got.blue(), std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255), 2);
}

TEST_F(DeskMouseGui, ConnectingByDragRefusingLoopsAndHoverHelp)
{
    COpBox* noise = Find("noise_3");
    COpBox* mix = Find("mix_5");
    ASSERT_TRUE(noise && mix);
    // noise_3's output onto mix_5's second input.
    Drag(Center(noise, noise->m_outputs[0]), Center(mix, mix->m_inputs[1]));
    // A saved connection names the output box, its number, out and index, then the input in the
    // same form.
    EXPECT_NE(Saved().find("opbox:noise,3,out,0 -> opbox:mix,5,in,1"), std::string::npos);

    // mix_5's result back into noise_3's first input: a loop.
    theApp.ClearAlert();
    Drag(Center(mix, mix->m_outputs[0]), Center(noise, noise->m_inputs[0]));
    EXPECT_EQ(theApp.GetAlertText(), "That would create an endless loop!  Watch status box for warnings.");
    EXPECT_EQ(g_statusBox->GetText(), ">>>\r\n>>> HEY!!!  That would make an endless loop\r\n>>>");
    EXPECT_TRUE(noise->m_inputs[0]->m_connections.empty());
    theApp.ClearAlert();

    // The refused drag leaves the output selected, so the input still warns;
    // a click on empty desk lets go of it. Then a button shows its help and
    // empty desk the hint line.
    COpButton* freq = noise->m_inputs[0];
    Hover(Center(noise, freq));
    EXPECT_EQ(g_statusBox->GetText(), ">>>\r\n>>> HEY!!!  That would make an endless loop\r\n>>>");
    // Desk point (-190, 190) is taken as empty desk, away from the sample's boxes.
    Send(QEvent::MouseButtonPress, At(-190, 190), Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, At(-190, 190), Qt::LeftButton, Qt::NoButton);
    Hover(Center(noise, freq));
    EXPECT_EQ(g_statusBox->GetText(), freq->m_help);
    Hover(At(-190, 190));
    EXPECT_EQ(g_statusBox->GetText(), kDeskHintStatus);
}

TEST_F(DeskMouseGui, AutoScrollMovesEightPixelsATick)
{
    COpBox* noise = Find("noise_3");
    const DeskRect icon = noise->GetIconRect();
    const QPoint from = At(icon.x + 3, icon.y + 3);
    Hover(from);
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    const float x0 = noise->m_xyPos.x;
    // Moving 30 pixels past the right edge while dragging starts the scroll timer.
    Send(QEvent::MouseMove, QPoint(gl->width() + 30, from.y()), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(desk->m_autoScroll, 1);
    const float off0 = doc->m_offsetXY[0];
    // A drop of at least 24 means at least three ticks of 8.
    ASSERT_TRUE(WaitFor([&] { return doc->m_offsetXY[0] <= off0 - 24; }, 30000));
    Send(QEvent::MouseButtonRelease, QPoint(gl->width() + 30, from.y()), Qt::LeftButton, Qt::NoButton);
    const float moved = off0 - doc->m_offsetXY[0];
    // The offset changes only in whole ticks, so the distance is a multiple of 8.
    EXPECT_EQ(std::fmod(moved, 8.0f), 0.0f);
    // The box kept up with the mouse beyond what the move itself gave.
    EXPECT_GT(noise->m_xyPos.x - x0, moved);
    // The release stops the ticks: nothing scrolls after it.
    EXPECT_FALSE(desk->MouseTimer()->isActive());
    QCoreApplication::processEvents();
    // The offset must stay where it was at the release even after pending events run.
    EXPECT_FLOAT_EQ(doc->m_offsetXY[0], off0 - moved);
}

TEST_F(DeskMouseGui, ScrollBarActionsPanTheDesk)
{
    ASSERT_TRUE(desk->HorizontalBar()->isVisible());
    const DeskScroll h = desk->m_hScroll;
    desk->HorizontalBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Single step add raises pos by 1 and sets the x offset to -(pos + 1). For example, pos 10
    // gives pos 11 and an offset of -11.
    EXPECT_FLOAT_EQ(doc->m_offsetXY[0], -(h.pos + 1.0f));
    EXPECT_EQ(desk->m_hScroll.pos, h.pos + 1);
    desk->VerticalBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    // At the minimum, the y offset is ClientHeight plus the bar's minimum.
    EXPECT_FLOAT_EQ(doc->m_offsetXY[1], desk->ClientHeight() + static_cast<float>(desk->m_vScroll.min));
    EXPECT_EQ(desk->VerticalBar()->value(), desk->VerticalBar()->minimum());
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(DeskMouseGui, FloatingBoxesFollowTheMouseAndDropInFront)
{
    COpBox* noise = Find("noise_3");
    auto* box = new COpBox(*noise);
    box->m_xyPos = {0, 0};
    // The copy must be admitted to the desk before it can float.
    ASSERT_EQ(desk->AdmitBox(box), 1);
    desk->m_floatingBoxes.push_back(box);
    desk->m_floatingAttached = 0;
    const QPoint p = At(-150, 150);
    Hover(p);
    // With m_floatingAttached 0, a hover moves the box to the pointer, here x -150 at zoom 1.
    EXPECT_NEAR(box->m_xyPos.x, -150, 1);
    Hover(p + QPoint(20, 0));
    EXPECT_NEAR(box->m_xyPos.x, -130, 1);
    Send(QEvent::MouseButtonPress, p + QPoint(20, 0), Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, p + QPoint(20, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(desk->m_floatingBoxes.empty());
    // The click drops the box into the document at the front of its boxes.
    EXPECT_EQ(doc->m_boxes.front(), box);
    EXPECT_TRUE(doc->IsModified());
}

} // namespace
