// CUtlCharConversion: the escape rules of a delimited (quoted) string: an escape character, a
// delimiter text and pairs of {character, replacement text written after the escape}. The two
// process-wide instances (C-string escapes and no escapes) are built at start-up and are
// read-only afterwards, so any thread may use them.
#pragma once

class CUtlCharConversion
{
  public:
    struct ConversionArray_t
    {
        char m_nActualChar;
        const char* m_pReplacementString;
    };

    // The pair texts and the delimiter are borrowed: they must outlive the conversion.
    CUtlCharConversion(char nEscapeChar, const char* pDelimiter, int nCount,
                       const ConversionArray_t* pArray);
    virtual ~CUtlCharConversion() = default;

    // The character whose replacement text starts pString (nAvailable bytes readable there),
    // with the replacement's length in *pLength; 0 and length 0 when none matches.
    virtual char FindConversion(const char* pString, int nAvailable, int* pLength);

    char GetEscapeChar() const { return m_nEscapeChar; }
    const char* GetDelimiter() const { return m_pDelimiter; }
    int GetDelimiterLength() const { return m_nDelimiterLength; }
    // Replacement text and its length for a character; null and 0 when it needs no escape.
    const char* GetConversionString(char c) const;
    int GetConversionLength(char c) const;
    int MaxConversionLength() const { return m_nMaxConversionLength; }

  protected:
    struct ConversionInfo_t
    {
        int m_nLength;
        const char* m_pReplacementString;
    };

    char m_nEscapeChar;
    const char* m_pDelimiter;
    int m_nDelimiterLength;
    int m_nCount;
    char m_pList[256];
    int m_nMaxConversionLength;
    ConversionInfo_t m_Replacements[256];
};

// Backslash escapes of C strings; the replacement's first byte finds the character.
class CUtlCStringConversion : public CUtlCharConversion
{
  public:
    CUtlCStringConversion(char nEscapeChar, const char* pDelimiter, int nCount,
                          const ConversionArray_t* pArray);
    char FindConversion(const char* pString, int nAvailable, int* pLength) override;

  private:
    char m_pConversion[256]; // first byte of a replacement -> its character
};

// No escapes: the escape character (0x7F) stands for nothing.
class CUtlNoEscConversion : public CUtlCharConversion
{
  public:
    CUtlNoEscConversion(char nEscapeChar, const char* pDelimiter, int nCount,
                        const ConversionArray_t* pArray);
    char FindConversion(const char* pString, int nAvailable, int* pLength) override;
};

// '\' escapes for newline n, tab t, vertical tab v, backspace b, carriage return r, form feed
// f, bell a, backslash, '?', '\'' and '"'; delimiter '"'.
CUtlCharConversion* GetCStringConversion();
// Escape 0x7F with an empty replacement; delimiter '"'.
CUtlCharConversion* GetNoEscConversion();
