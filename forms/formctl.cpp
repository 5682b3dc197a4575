// Template controls of the form widgets, placed in dialog units.
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "forms/formwidgets.h"
#include "platform/gui/dlgunits.h"
#include "platform/gui/edittext.h"
#include "platform/gui/framework.h"

namespace formctl {

namespace {
// A drop-down list that leaves the mouse wheel to the window: turning the
// wheel over a closed list scrolls the form instead of changing the shown
// item behind the user's back.
class FormList : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent* e) override { e->ignore(); }
};
} // namespace

QComboBox* MakeList(QWidget* parent, int id, int x, int y, int w, int h)
{
    auto* c = new FormList(parent);
    c->setEditable(false);
    CFormWidget::SetControlId(c, id);
    QRect r = DlgRectToPixels(x, y, w, h);
    int closed = c->sizeHint().height();
    c->setGeometry(r.x(), r.y(), r.width(), closed);
    // The dropped part shows as many rows as the template's height holds.
    int row = QFontMetrics(c->font()).height() + 2;
    c->setMaxVisibleItems(std::max(1, (r.height() - closed) / std::max(1, row)));
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QLineEdit* MakeEdit(QWidget* parent, int id, int x, int y, int w, int h)
{
    auto* e = new QLineEdit(parent);
    CFormWidget::SetControlId(e, id);
    e->setGeometry(DlgRectToPixels(x, y, w, h));
    return e;
}

QPushButton* MakeButton(QWidget* parent, int id, const char* text, int x, int y, int w, int h)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    CFormWidget::SetControlId(b, id);
    // Enter presses a push button that has the focus.
    b->setAutoDefault(true);
    b->setGeometry(DlgRectToPixels(x, y, w, h));
    return b;
}

QLabel* MakeStatic(QWidget* parent, int id, const char* text, Qt::Alignment align, int x, int y, int w, int h)
{
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    CFormWidget::SetControlId(l, id);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(align | Qt::AlignTop);
    l->setGeometry(DlgRectToPixels(x, y, w, h));
    return l;
}

void SetEditText(QLineEdit* e, const std::string& text)
{
    QSignalBlocker block(e);
    SetEditControlText(e, Qs(text));
}

} // namespace formctl
