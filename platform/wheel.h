#pragma once
// Turns mouse-wheel movement into steps for handlers that take one step per
// wheel event: an event without vertical movement is ignored, an event of a
// whole notch (120) or more is exactly one step however far it turned, and
// smaller movements (touchpads) add up to one step per 120.

class CWheelSteps {
public:
    // The step of one event's vertical delta: +1 (away from the user), -1
    // (towards the user) or 0 (nothing yet).
    int Step(int delta);
    void Reset() { m_rest = 0; }

private:
    int m_rest = 0;
};
