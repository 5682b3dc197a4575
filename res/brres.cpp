/*
 * Paints the splash and About picture once, on the first call, and hands the same image back on
 * every later call. It fills a vertical dusk gradient, draws three linked boxes at the left, then
 * writes the name in large bold type on the right.
 */
#include "res/brres.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace brres {

QImage BrandPicture()
{
    // The lambda runs only once, because C++ initialises a function-local static exactly once,
    // even when the first calls come from several threads.
    static const QImage picture = [] {
        const int w = 610, h = 136;
        QImage img(w, h, QImage::Format_RGB32);
        QPainter p(&img);
        // A dusk-coloured field, darker at the edges.
        QLinearGradient sky(0, 0, 0, h);
        sky.setColorAt(0.0, QColor(24, 30, 72));
        sky.setColorAt(0.5, QColor(58, 70, 140));
        sky.setColorAt(1.0, QColor(24, 30, 72));
        p.fillRect(0, 0, w, h, sky);
        // A small operator graph at the left: three boxes and their wires.
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRect boxes[3] = {QRect(18, 20, 56, 30), QRect(18, 86, 56, 30), QRect(120, 52, 60, 34)};
        p.setPen(QPen(QColor(240, 200, 90), 3));
        // Each wire runs from a left box's right edge to the third box's left edge, ending 8
        // pixels above or below its centre so the two ends stay apart.
        p.drawLine(boxes[0].right(), boxes[0].center().y(), boxes[2].left(), boxes[2].center().y() - 8);
        p.drawLine(boxes[1].right(), boxes[1].center().y(), boxes[2].left(), boxes[2].center().y() + 8);
        for (const QRect& r : boxes) {
            p.setPen(QPen(Qt::black, 2));
            p.setBrush(QColor(196, 196, 196));
            p.drawRect(r);
            // The blue strip is an 8-pixel title bar inset 2 pixels from the box's top-left
            // corner.
            p.fillRect(QRect(r.left() + 2, r.top() + 2, r.width() - 3, 8), QColor(40, 90, 160));
        }
        // The name.
        QFont f("Sans Serif");
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(64);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(250, 246, 230));
        // The text box starts at x = 330 and is 610 - 340 = 270 wide, so it stops 10 pixels short
        // of the right edge.
        p.drawText(QRect(330, 0, w - 340, h), Qt::AlignVCenter | Qt::AlignLeft, "Brindle");
        return img;
    }();
    return picture;
}

} // namespace brres
