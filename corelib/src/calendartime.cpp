// Calendar dates through the platform module's time conversion, and the fast normalise.

#include "corelib/calendartime.h"

#include "kelm0/platform.h"

#include <cmath>
#include <ctime>

NormalizeVectorFn g_pfnNormalizeVector = &NormalizeVectorFast;

namespace {
// The broken-down time, or all zeros (1900-01-00) when the conversion fails.
struct tm BreakDown(uint32_t nTime, bool bUTC)
{
    struct tm result = {};
    const uint64_t nTime64 = nTime; // high part 0
    const struct tm* pResult =
        bUTC ? Plat_gmtime(nTime64, &result) : Plat_ConvertToLocalTime(nTime64, &result);
    if (!pResult)
        result = {};
    return result;
}
} // namespace

int CalendarTime::GetYear() const
{
    return BreakDown(m_nTime, m_bUTC != 0).tm_year + 1900;
}

int CalendarTime::GetMonth() const
{
    return BreakDown(m_nTime, m_bUTC != 0).tm_mon;
}

int CalendarTime::GetDayOfMonth() const
{
    return BreakDown(m_nTime, m_bUTC != 0).tm_mday;
}

void NormalizeVectorFast(float* pVector)
{
    const float x = pVector[0], y = pVector[1], z = pVector[2];
    const float flLength = std::sqrt((x * x + y * y) + z * z);
    const float flScale = 1.0f / (flLength + 1.1920929e-7f);
    pVector[0] = x * flScale;
    pVector[1] = y * flScale;
    pVector[2] = z * flScale;
}
