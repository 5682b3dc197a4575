// The time text of the Log's "opened ... at ..." line: hour 01-12, minutes,
// AM or PM, the same under every locale.
#include <gtest/gtest.h>

#include <clocale>
#include <regex>
#include <string>

#include "app/clocktime.h"

TEST(ClockTime, TwelveHourTextUnderAnyLocale)
{
    struct Case {
        int hour, minute;
        const char* text;
    };
    const Case cases[] = {
        {0, 5, "12:05 AM"},  {0, 0, "12:00 AM"},  {1, 0, "01:00 AM"},  {11, 59, "11:59 AM"},
        {12, 0, "12:00 PM"}, {13, 7, "01:07 PM"}, {23, 59, "11:59 PM"},
    };
    // Locales whose "%p" is empty or not English, where the machine has them.
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        for (const Case& c : cases)
            EXPECT_EQ(ClockTimeText(c.hour, c.minute), c.text) << c.hour << ":" << c.minute << " under " << locale;
    }
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(std::regex_match(ClockTimeNow(), std::regex("(0[1-9]|1[0-2]):[0-5][0-9] (AM|PM)")));
}
