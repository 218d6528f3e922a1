// CFmtStrN: a fixed-capacity text (256 bytes) formatted at construction. The text is cut
// quietly and always terminated: at most 254 characters are kept. A value type.
#pragma once

#include "corelib/strtools.h"

class CFmtStrN
{
  public:
    static constexpr int kCapacity = 256;

    explicit CFmtStrN(const char* pszFormat, ...) K_PRINTF_FORMAT(2, 3);
    virtual ~CFmtStrN() = default;
    CFmtStrN(const CFmtStrN&) = default;
    CFmtStrN& operator=(const CFmtStrN&) = default;

    virtual void SetQuietTruncation(bool bQuiet) { m_bQuietTruncation = bQuiet; }

    const char* Get() const { return m_szText; }
    const char* Text() const { return m_szText; }
    int Length() const { return m_nLength; }
    bool IsQuietTruncation() const { return m_bQuietTruncation; }

  private:
    bool m_bQuietTruncation = true;
    char m_szText[kCapacity];
    int m_nLength = 0;
};
