// CalendarTime in UTC and NormalizeVectorFast.

#include "corelib/calendartime.h"

#include <cmath>
#include <gtest/gtest.h>

// Months count from 0 and days from 1, so {1970, 0, 1} is 1 January. 86399 is the last second of
// that day and 86400 the first of the next.
TEST(CalendarTime, UtcDatesOfKnownTimes)
{
    struct Case
    {
        uint32_t nTime;
        int nYear, nMonth, nDay;
    };
    const Case cases[] = {
        {0, 1970, 0, 1},
        {86399, 1970, 0, 1},
        {86400, 1970, 0, 2},
        {951782400, 2000, 1, 29}, // leap day
        {1704067199, 2023, 11, 31},
        {2147483648u, 2038, 0, 19}, // past the signed 32-bit range
        {4294967295u, 2106, 1, 7},
    };
    for (const Case& c : cases) {
        const CalendarTime time(c.nTime, true);
        EXPECT_EQ(time.GetYear(), c.nYear) << c.nTime;
        EXPECT_EQ(time.GetMonth(), c.nMonth) << c.nTime;
        EXPECT_EQ(time.GetDayOfMonth(), c.nDay) << c.nTime;
    }
}

TEST(CalendarTime, LocalTimeGivesAValidDate)
{
    // This moment is in mid-November 2023, so no time zone can move it into another year. Month
    // and day are only checked for range.
    const CalendarTime time(1700000000u, false);
    EXPECT_EQ(time.GetYear(), 2023);
    EXPECT_GE(time.GetMonth(), 0);
    EXPECT_LE(time.GetMonth(), 11);
    EXPECT_GE(time.GetDayOfMonth(), 1);
}

TEST(NormalizeVectorFast, ScalesSlightlyShortOfUnitLength)
{
    // The length is 5, giving 0.6 and 0.8. Rounding may leave the result slightly short, but never
    // longer than 1.
    float v[3] = {3.0f, 4.0f, 0.0f};
    NormalizeVectorFast(v);
    EXPECT_NEAR(v[0], 0.6f, 1e-6f);
    EXPECT_NEAR(v[1], 0.8f, 1e-6f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_LE(std::sqrt(v[0] * v[0] + v[1] * v[1]), 1.0f);

    float zero[3] = {0.0f, 0.0f, 0.0f};
    // A zero vector must stay zero. A division by its length would give NaN, which fails these
    // comparisons.
    g_pfnNormalizeVector(zero);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
}
