// CUtlName: a 16-bit handle of a text in the process-wide (per module) shared name table, and
// UtlNameId, the id a name table gives a text. Kept apart from the tables (utlsymbol.h) so that
// classes holding names, every panel among them, need not include the tables and their locks.
#pragma once

#include <cstdint>

using UtlNameId = uint16_t;
constexpr UtlNameId UTL_INVALID_NAME = 0xFFFF; // no string; its text is ""

// A 16-bit handle of a text in the shared table.
class CUtlName
{
  public:
    CUtlName() = default;
    explicit CUtlName(const char* pszText);

    const char* String() const;
    UtlNameId Id() const { return m_nId; }
    bool IsValid() const { return m_nId != UTL_INVALID_NAME; }

    bool operator==(const CUtlName& other) const { return m_nId == other.m_nId; }
    bool operator!=(const CUtlName& other) const { return m_nId != other.m_nId; }
    bool operator<(const CUtlName& other) const { return m_nId < other.m_nId; }

  private:
    UtlNameId m_nId = UTL_INVALID_NAME;
};
