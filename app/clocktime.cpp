/*
 * Turns an hour and minute into twelve-hour clock text, or gives the local time now.
 */
#include "app/clocktime.h"

#include <cstdio>
#include <ctime>

std::string ClockTimeText(int hour24, int minute)
{
    // Wraps any hour into 0..23: -1 becomes 23, which is shown as "11 PM".
    hour24 = ((hour24 % 24) + 24) % 24;
    int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d %s", hour12, minute, hour24 < 12 ? "AM" : "PM");
    return text;
}

std::string ClockTimeNow()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ClockTimeText(local.tm_hour, local.tm_min);
}
