#pragma once
// CSliderDesk: the column of slider panels at the left of the main window.
// For now an empty view with its freeze switch.
#include <QScrollArea>

class CSliderDesk : public QScrollArea {
    Q_OBJECT
public:
    explicit CSliderDesk(QWidget* parent = nullptr);
    bool IsEmpty() const { return true; }
    int GetFreeze() const { return m_freeze; }
    void SetFreeze(int freeze) { m_freeze = freeze; }

private:
    int m_freeze = 0;
};
