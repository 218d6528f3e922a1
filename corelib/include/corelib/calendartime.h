// CalendarTime: a 32-bit time (seconds since 1 January 1970) read as a calendar date, in UTC or
// in local time. A plain value; each getter breaks the time down anew. NormalizeVectorFast
// scales a three-float vector to (nearly) unit length.
#pragma once

#include <cstdint>

class CalendarTime
{
  public:
    explicit CalendarTime(uint32_t nTime = 0, bool bUTC = true) : m_nTime(nTime), m_bUTC(bUTC) {}

    int GetYear() const;       // e.g. 1970
    int GetMonth() const;      // 0 = January .. 11
    int GetDayOfMonth() const; // 1..31

    uint32_t GetTime() const { return m_nTime; }
    bool IsUTC() const { return m_bUTC; }

  private:
    uint32_t m_nTime;
    uint8_t m_bUTC; // 1 = UTC, 0 = local time
};

// x, y and z are multiplied by 1 / (length + 2^-23): a zero vector stays zero, others end a
// little short of unit length.
void NormalizeVectorFast(float* pVector);

// The normalise the program calls through; starts as NormalizeVectorFast.
using NormalizeVectorFn = void (*)(float* pVector);
extern NormalizeVectorFn g_pfnNormalizeVector;
