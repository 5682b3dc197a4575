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
// double and kept inside 0..100 (NaN gives 0). When that position does not
// give the value (TrackbarValue, as the boxes show it) but the next one up
// does, the next one: a value a position gave maps back to a position that
// gives it, also where its float lies just below the exact share (0.29f in
// 0..1 is position 29; 5 in 1..8 Int is 58, where 57 gives 4).
int TrackbarPosition(float value, float min, float max, bool isInt);
// Value of a trackbar position: (max - min) * p * 0.01 + min as a 32-bit
// float, truncated toward zero when isInt is set (never -0).
float TrackbarValue(int position, float min, float max, bool isInt);

// How a trackbar notification moved the thumb.
enum TrackbarMove {
    TRACK_DRAG,     // dragged, or let go after a drag
    TRACK_UP,       // a key or page step towards position 100
    TRACK_DOWN,     // a key or page step towards position 0
    TRACK_TO_END,   // Home or End
};
// What a trackbar notification stores into a value shown by the editor.
// `position` is the trackbar's position after the notification; the editor
// keeps the thumb at the value's own position (TrackbarPosition), so a
// step starts there. FALSE, storing nothing, when:
// - a drag or its release is at the value's own position (the thumb was
//   put there by the editor, e.g. when it is let go after a drag), or at a
//   position that gives the value as it is (on an Int slider a drag inside
//   one whole number);
// - Home or End finds the value already at that end's value;
// - a step finds no position up to the end that moves the value its way.
// A step takes further positions in its direction until the value moves
// the step's way (on an Int slider one position may truncate back to the
// same whole number). `out` is the value as the box shows it.
bool TrackbarStore(int position, TrackbarMove move, float value, float min, float max, bool isInt, float& out);

// A number as the editors show it: "%g" (six significant digits); zero is
// always "0", never "-0".
std::string FormatNumber(double v);
// The value as a box shows it and reads it back (six significant digits).
float AsShown(float v);

enum NumberText { NUMBER_OK = 0, NUMBER_PARTIAL, NUMBER_BAD };
// Reads a whole decimal or exponent text in the C locale (blanks around it
// allowed). NUMBER_PARTIAL for a text that is only the start of a number
// ("", "-", ".", "+", "1e", "1e-", ...), NUMBER_BAD for anything else that
// is not a number finite as a 32-bit float. `out` is set only for
// NUMBER_OK; a negative zero is read as 0.
NumberText ReadNumber(const std::string& text, double& out);
// The texts the number editors never save while typing: "", "-", ".", "-.".
bool IsTypingStart(const std::string& text);
// The message for a text that is not a number.
extern const char* const kNotANumber;

} // namespace sliders
