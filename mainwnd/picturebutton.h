#pragma once
// CPictureButton: the picture of the splash and the About box, drawn by its
// owner: a black frame, a dark grey drop shadow of 6 pixels at the right and
// the bottom, and the picture stretched inside the frame. It takes no click.
#include <QAbstractButton>
#include <QImage>

class CPictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CPictureButton(QWidget* parent = nullptr);
    // Loads the shipped picture.
    void LoadPicture();
    const QImage& Picture() const { return m_bitmap; }

    QImage m_bitmap;

protected:
    void paintEvent(QPaintEvent* e) override;
};
