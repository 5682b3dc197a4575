#pragma once
// The window-free half of the colour wheel: its geometry for a side, the
// hue angle and the triangle marker, hit tests, dragging, and the colour
// they stand for. Coordinates are the control's pixels, x right, y down.
#include <functional>

class CColorWheelState {
public:
    CColorWheelState();
    virtual ~CColorWheelState() = default;

    // Computes the geometry for a square control of side s; the marker goes
    // to the hue corner.
    void SetSide(double side);

    bool IsOutsideRadius(double x, double y) const;
    bool IsInsideTriangle(double x, double y) const;
    // The hue angle (clockwise from 12 o'clock; straight up gives 2 pi).
    void SetHueFromPoint(double x, double y);
    // Moves a point outside the triangle onto its border along the line
    // from the centre.
    void ClampToTriangle(double& x, double& y) const;
    // The pure hue of an angle (saturation 1, lightness 0.5).
    void HueColor(double angle, float& r, float& g, float& b) const;
    void GetRgb(float& r, float& g, float& b) const;
    // Moves hue and marker to the colour; no callback.
    void SetRgb(float r, float g, float b);

    // Mouse: TRUE when the state changed (the control then repaints).
    bool OnLButtonDown(double x, double y);
    bool OnMouseMove(double x, double y, bool leftHeld);
    void OnLButtonUp() { m_dragMode = 0; }
    // Applies the drag mode at a point; calls the callback and answers TRUE
    // when the angle or the marker changed.
    bool Drag(double x, double y);

    int m_dragMode = 0;
    std::function<void(float r, float g, float b)> m_callback;
    double m_hueAngle = 0;
    double m_pointX = 0;
    double m_pointY = 0;
    double m_side = 0;
    double m_centerX = 0;
    double m_centerY = 0;
    double m_hueVertexX = 0;
    double m_hueVertexY = 0;
    double m_whiteVertexX = 0;
    double m_whiteVertexY = 0;
    double m_blackVertexX = 0;
    double m_blackVertexY = 0;
    double m_sin60 = 0;
    double m_tan30 = 0;
    double m_ringRadius = 0;
    double m_triangleRadius = 0;
    double m_edgeLength = 0;
    double m_markerUnit = 0;
};
