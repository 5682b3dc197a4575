#include "mainwnd/picturebutton.h"

#include <QPainter>

#include "res/brres.h"

CPictureButton::CPictureButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName("Picture");
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    // The window behind shows through where nothing is drawn.
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
}

void CPictureButton::LoadPicture()
{
    m_bitmap = brres::BrandPicture();
    update();
}

void CPictureButton::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter p(this);
    // The frame: a one-pixel black rectangle from (0, 0) to (w - 6, h - 6),
    // its right and bottom edges outside the drawn area as a GDI rectangle's.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    const QColor black(0, 0, 0);
    p.fillRect(0, 0, w - 6, 1, black);
    p.fillRect(0, h - 7, w - 6, 1, black);
    p.fillRect(0, 0, 1, h - 6, black);
    p.fillRect(w - 7, 0, 1, h - 6, black);
    // The shadow.
    const QColor grey(64, 64, 64);
    p.fillRect(QRect(QPoint(w - 6, 6), QPoint(w - 1, h - 1)), grey);
    p.fillRect(QRect(QPoint(6, h - 6), QPoint(w - 1, h - 1)), grey);
    if (!m_bitmap.isNull() && w > 8 && h > 8)
        p.drawImage(QRect(1, 1, w - 8, h - 8), m_bitmap);
}
