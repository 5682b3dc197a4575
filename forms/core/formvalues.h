#pragma once
// Value rules of the form widgets that need no window: the forcefloat rule,
// splitting a stored pair, reading preset items, the LED's stored values and
// the chooser's item matching.
#include <string>
#include <utility>
#include <vector>

namespace formvalues {

// A text whose number (atof, C locale) is whole becomes that number printed
// with one decimal ("%.1f"); other texts stay as they are. Texts that are not
// numbers read as 0 and so become "0.0".
std::string ForceFloat(const std::string& text);

// Splits a stored pair: the text is trimmed; x is its first character with
// the run of digits and points after it, the next character (the separator)
// is dropped and y is the rest. "" gives two empty parts.
std::pair<std::string, std::string> SplitXY(const std::string& text);

// A preset item's first blank-separated word ("" for a blank item).
std::string PresetWord(const std::string& item);
// A pair preset item scanned as "%[^,],%s": the text before the first comma
// and the first word after it (empty when there is no comma).
std::pair<std::string, std::string> PresetPair(const std::string& item);

// The value an LED stores for a state: envOn ("1" when empty) while on,
// envOff ("0" when empty) otherwise.
std::string LedStateValue(int state, const std::string& envOn, const std::string& envOff);
// Whether a stored text means on: "1", the envOn text (so "" while no envOn
// was given), or "true" in any case.
bool LedIsOnValue(const std::string& text, const std::string& envOn);

// The item a list selects for a text: an item equal to the text (ASCII case
// folded) first, else the first item beginning with it; -1 when none.
// `first` is the first index searched.
int MatchItem(const std::vector<std::string>& items, const std::string& text, int first = 0);

// The form language's boolean: "false" 0, "true" 1, else atoi.
int ParseFormBool(const std::string& text);

} // namespace formvalues
