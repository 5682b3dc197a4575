/*
 * Turns each wheel delta into a step: a whole notch or more gives one step and clears the carried
 * rest, while smaller deltas add up until they reach 120 either way.
 */
#include "platform/wheel.h"

int CWheelSteps::Step(int delta)
{
    constexpr int kNotch = 120;
    if (delta == 0)
        return 0;
    // A turn the other way starts counting afresh.
    if ((delta > 0) != (m_rest > 0) && m_rest != 0)
        m_rest = 0;
    if (delta >= kNotch || delta <= -kNotch) {
        m_rest = 0;
        return delta > 0 ? 1 : -1;
    }
    // For example, deltas 40, 40, 40 give +1 on the third (rest back to 0), and a single 200 gives
    // +1 and drops the extra 80.
    m_rest += delta;
    if (m_rest >= kNotch) {
        m_rest -= kNotch;
        return 1;
    }
    if (m_rest <= -kNotch) {
        m_rest += kNotch;
        return -1;
    }
    return 0;
}
