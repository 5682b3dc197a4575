#include "args/sliderrules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <locale>
#include <sstream>

#include <sys/stat.h>

#include "opmodel/box.h"
#include "opmodel/button.h"
#include "platform/strutil.h"

namespace sliders {

const char* const kNotANumber = "Please enter a number.";

int CompareBoxNames(const std::string& a, const std::string& b)
{
    return CompareNoCase(a, b);
}

void SortBoxes(std::vector<COpBox*>& boxes)
{
    std::vector<std::pair<std::string, COpBox*>> named;
    named.reserve(boxes.size());
    for (COpBox* b : boxes)
        named.emplace_back(b->GetTitleWid(), b);
    std::sort(named.begin(), named.end(),
              [](const auto& x, const auto& y) { return CompareBoxNames(x.first, y.first) < 0; });
    for (std::size_t i = 0; i < named.size(); ++i)
        boxes[i] = named[i].second;
}

bool IsShown(const COpBox* box, const COpButton* button)
{
    return button->m_fixedText.empty() && button->m_connections.empty() && (box->m_selected || button->m_pin);
}

std::vector<COpButton*> ShownButtons(const std::vector<COpBox*>& sortedBoxes)
{
    std::vector<COpButton*> out;
    for (COpBox* box : sortedBoxes)
        for (COpButton* b : box->m_inputs)
            if (IsShown(box, b))
                out.push_back(b);
    return out;
}

int TrackbarPosition(float value, float min, float max, bool isInt)
{
    if (min == max)
        return 0;
    double p = (static_cast<double>(value) - min) / (static_cast<double>(max) - min) * 100.0;
    if (std::isnan(p))
        return 0;
    p = std::clamp(p, 0.0, 100.0);
    const int position = static_cast<int>(p);
    // The float a position's value was stored as may lie a hair below the
    // exact share, and an Int slider's whole number may first be reached
    // just above it: truncation then gives the position below.
    if (position < 100 && AsShown(TrackbarValue(position, min, max, isInt)) != value &&
        AsShown(TrackbarValue(position + 1, min, max, isInt)) == value)
        return position + 1;
    return position;
}

float TrackbarValue(int position, float min, float max, bool isInt)
{
    float v = static_cast<float>((static_cast<double>(max) - min) * position * 0.01 + min);
    if (isInt)
        v = std::trunc(v);
    // A negative value truncated to zero is plain zero.
    return v == 0 ? 0.0f : v;
}

bool TrackbarStore(int position, TrackbarMove move, float value, float min, float max, bool isInt, float& out)
{
    float v = AsShown(TrackbarValue(position, min, max, isInt));
    switch (move) {
    case TRACK_DRAG:
        if (position == TrackbarPosition(value, min, max, isInt) || v == value)
            return false;
        break;
    case TRACK_TO_END:
        if (v == value)
            return false;
        break;
    case TRACK_UP:
    case TRACK_DOWN: {
        const int step = move == TRACK_UP ? 1 : -1;
        // The way the value goes when the position moves up: none when
        // min equals max, where every position gives min.
        const int way = max > min ? 1 : max < min ? -1 : 0;
        // A value that cannot be compared (NaN) takes the first position.
        const auto moved = [&](float candidate) {
            if (std::isnan(value) || std::isnan(candidate))
                return true;
            if (way == 0)
                return candidate != value;
            return step * way > 0 ? candidate > value : candidate < value;
        };
        while (!moved(v)) {
            position += step;
            if (position < 0 || position > 100)
                return false;
            v = AsShown(TrackbarValue(position, min, max, isInt));
        }
        break;
    }
    }
    out = v;
    return true;
}

std::string FormatNumber(double v)
{
    return StrFormat("%g", v == 0 ? 0.0 : v);
}

float AsShown(float v)
{
    double d = 0;
    if (ReadNumber(FormatNumber(v), d) == NUMBER_OK)
        return static_cast<float>(d);
    return v;
}

NumberText ReadNumber(const std::string& text, double& out)
{
    std::size_t i = 0, n = text.size();
    while (i < n && IsTrimSpace(text[i]))
        ++i;
    std::size_t end = n;
    while (end > i && IsTrimSpace(text[end - 1]))
        --end;
    const std::size_t start = i;
    // sign? digits* (. digits*)? (e sign? digits+)?
    if (i < end && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        ++intDigits;
    }
    if (i < end && text[i] == '.') {
        ++i;
        while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++fracDigits;
        }
    }
    const bool mantissa = intDigits + fracDigits > 0;
    if (i == end && !mantissa)
        return NUMBER_PARTIAL;
    if (i < end) {
        if (!mantissa || (text[i] != 'e' && text[i] != 'E'))
            return NUMBER_BAD;
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++expDigits;
        }
        if (i != end)
            return NUMBER_BAD;
        if (expDigits == 0)
            return NUMBER_PARTIAL;
    }
    // The text is plain ASCII digits, so the C library reads it the same in
    // every locale as long as the point is read as ".": use a stream with the
    // classic locale.
    std::istringstream in(std::string(text, start, end - start));
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    // The casts hold 32-bit floats: a number beyond their range is refused.
    if (in.fail() || !std::isfinite(v) || !std::isfinite(static_cast<float>(v)))
        return NUMBER_BAD;
    out = v == 0 ? 0.0 : v;
    return NUMBER_OK;
}

bool IsTypingStart(const std::string& text)
{
    return text.empty() || text == "-" || text == "." || text == "-.";
}

} // namespace sliders
