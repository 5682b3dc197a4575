#pragma once
// Window-free rules of the slider desk and its value editors: which
// arguments get a panel, the order of the boxes, trackbar positions and
// values, and how typed numbers are read and shown.
#include <string>
#include <vector>

class COpBox;
class COpButton;

namespace sliders {

// Case-insensitive comparison of two instance names ("%s_%d"): letters
// folded to lower case, then byte by byte. Negative when a sorts first.
int CompareBoxNames(const std::string& a, const std::string& b);
// The boxes in ascending instance-name order.
void SortBoxes(std::vector<COpBox*>& boxes);

// An input is shown on the slider desk when it has no fixed text and no
// connection, and its box is selected or the input is pinned.
bool IsShown(const COpBox* box, const COpButton* button);
// The shown inputs of the sorted boxes, box by box in input order.
std::vector<COpButton*> ShownButtons(const std::vector<COpBox*>& sortedBoxes);

// Trackbar position 0..100 of a value in min..max: 0 when min equals max,
// else the share of the range times 100 truncated toward zero, computed in
// double and kept inside 0..100 (NaN gives 0).
int TrackbarPosition(float value, float min, float max);
// Value of a trackbar position: (max - min) * p * 0.01 + min as a 32-bit
// float, truncated toward zero when isInt is set.
float TrackbarValue(int position, float min, float max, bool isInt);
// What a trackbar notification stores into a value shown by the editor.
// `position` is the trackbar's position after the notification; `step` is
// the direction of a keyboard or page step in positions (+1 towards 100,
// -1 towards 0), 0 for a drag, its release, Home and End. FALSE, storing
// nothing, when the position is the one the value already shows (the
// thumb was put there by the editor itself, e.g. when the thumb is let go
// after a drag). A step takes further positions in its direction until the
// value moves the step's way (on an Int slider one position may truncate
// back to the same whole number) and stores nothing when no position up to
// the end moves it. `out` is the value as the box shows it.
bool TrackbarStore(int position, int step, float value, float min, float max, bool isInt, float& out);

// A number as the editors show it: "%g" (six significant digits).
std::string FormatNumber(double v);
// The value as a box shows it and reads it back (six significant digits).
float AsShown(float v);

enum NumberText { NUMBER_OK = 0, NUMBER_PARTIAL, NUMBER_BAD };
// Reads a whole decimal or exponent text in the C locale (blanks around it
// allowed). NUMBER_PARTIAL for a text that is only the start of a number
// ("", "-", ".", "+", "1e", "1e-", ...), NUMBER_BAD for anything else that
// is not a number finite as a 32-bit float. `out` is set only for
// NUMBER_OK.
NumberText ReadNumber(const std::string& text, double& out);
// The texts the number editors never save while typing: "", "-", ".", "-.".
bool IsTypingStart(const std::string& text);
// The message for a text that is not a number.
extern const char* const kNotANumber;

} // namespace sliders
