#pragma once
// One step per mouse-wheel event: every handler that moves one step per
// wheel event reads the event's vertical delta through this rule. Events
// without vertical movement give no step; a delta of a notch (120) or more
// gives one step whatever its size; smaller touchpad movements add up to one
// step per 120.
class WheelStepper {
public:
    // +1 (away from the user), -1 (towards the user) or 0.
    int Step(int deltaY)
    {
        if (deltaY == 0)
            return 0;
        if (deltaY >= 120 || deltaY <= -120) {
            m_rest = 0;
            return deltaY > 0 ? 1 : -1;
        }
        if ((m_rest > 0 && deltaY < 0) || (m_rest < 0 && deltaY > 0))
            m_rest = 0;
        m_rest += deltaY;
        if (m_rest >= 120 || m_rest <= -120) {
            int step = m_rest > 0 ? 1 : -1;
            m_rest -= step * 120;
            return step;
        }
        return 0;
    }

private:
    int m_rest = 0;
};
