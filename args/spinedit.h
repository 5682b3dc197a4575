#pragma once
// CSpinEdit: a number box with up and down arrows over a range divided into
// steps. Typing stores a checked value; the arrows (buttons or the Up and
// Down keys) move a position 0..steps of their own. The owner reads
// m_value and is told of user changes through the callback.
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

class CSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit CSpinEdit(QWidget* parent = nullptr);
    // Places the box on the rectangle (parent's pixels) with its range.
    bool Create(QWidget* parent, const QRect& place, float min, float max, int steps);
    // Sets the value (clamped) and the arrows' position; no callback.
    void SetValue(float v);
    void SetCallback(std::function<void(float)> fn) { m_callback = std::move(fn); }
    // An arrow step: +1 up, -1 down.
    void Step(int delta);

    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLineEdit* m_edit = nullptr;
    float m_value = 0;
    QRect m_placement;
    float m_min = 0;
    float m_max = 1;
    int m_steps = 1;
    int m_position = 0;
    std::function<void(float)> m_callback;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    void OnTextChanged();
    void ShowValue();
    int PositionOf(float v) const;
};
