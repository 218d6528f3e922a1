// A time zone for one test: TZ is set (and the C library told) when the object is made, and put
// back as it was, set or not, when the object goes. One thread.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

class CScopedTimeZone
{
  public:
    // pszZone: a TZ value ("UTC", "Europe/Berlin", "XST-5:30").
    explicit CScopedTimeZone(const char* pszZone)
    {
        const char* pszOld = getenv("TZ");
        m_bHadZone = pszOld != nullptr;
        m_OldZone = pszOld ? pszOld : "";
        setenv("TZ", pszZone, 1);
        tzset();
    }
    ~CScopedTimeZone()
    {
        if (m_bHadZone)
            setenv("TZ", m_OldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    CScopedTimeZone(const CScopedTimeZone&) = delete;
    CScopedTimeZone& operator=(const CScopedTimeZone&) = delete;

  private:
    std::string m_OldZone;
    bool m_bHadZone = false;
};
