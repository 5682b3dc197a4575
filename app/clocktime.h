#pragma once
// The time of day as the Log shows it: "hh:mm AM" / "hh:mm PM" with the hour
// 01 to 12. Written by the program itself, so the text is the same under
// every locale (the C library's "%p" is empty under many of them).
#include <string>

std::string ClockTimeText(int hour24, int minute);
// The local time now.
std::string ClockTimeNow();
