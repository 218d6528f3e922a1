// Collects the platform module's message boxes while the object lives: Plat_MessageBox shows
// nothing and records the title and text instead. Install on the test's own thread.
#pragma once

#include "kelm0/platform.h"

#include <string>
#include <vector>

class CMessageBoxCapture
{
  public:
    struct Box
    {
        std::string m_strTitle;
        std::string m_strText;
    };

    CMessageBoxCapture() : m_pfnPrevious(Plat_SetMessageBoxHook(&CMessageBoxCapture::Record))
    {
        Boxes().clear();
    }
    ~CMessageBoxCapture() { Plat_SetMessageBoxHook(m_pfnPrevious); }
    CMessageBoxCapture(const CMessageBoxCapture&) = delete;
    CMessageBoxCapture& operator=(const CMessageBoxCapture&) = delete;

    static std::vector<Box>& Boxes()
    {
        static std::vector<Box> s_Boxes;
        return s_Boxes;
    }

  private:
    static void Record(const char* pszTitle, const char* pszText)
    {
        Boxes().push_back(Box{pszTitle, pszText});
    }
    MessageBoxHookFn m_pfnPrevious;
};
