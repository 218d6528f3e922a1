// The key-value text format: the tokenizer, the reader with "#include", "#base" and
// conditions, the error context, and the writer. Loading runs under one process-wide recursive
// lock because the error context is process-wide.

#include "corelib/keyvalues.h"
#include "corelib/kvcondition.h"
#include "corelib/strtools.h"
#include "corelib/utlgrowarray.h"
#include "kelm0/dbg.h"
#include "kelm0/threadtools.h"
#include "kvnumbers.h"
#include "kvwriter.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
IKeyValuesSystem* KVSystem()
{
    static IKeyValuesSystem* const s_pSystem = KeyValuesSystem();
    return s_pSystem;
}

// Tokens longer than this (unquoted ones) are cut and reported.
constexpr int kMaxTokenLength = 1023;
// Blocks nested deeper than this are skipped with a report.
constexpr int kMaxBlockDepth = 100;
// "#include" and "#base" files nested deeper than this are not loaded.
constexpr int kMaxIncludeDepth = 16;
// Longest path of an included file, folder of the including file and name together.
constexpr size_t kMaxIncludePath = 511;

// The names of the keys being parsed, for error reports.
class KeyValuesErrorContext
{
  public:
    static constexpr int kStackSize = 64;

    void BeginFile(const char* pszFileName)
    {
        m_FileName = pszFileName ? pszFileName : "";
        m_nHighest = 0;
    }
    void Push(HKeySymbol symbol)
    {
        if (m_nDepth < kStackSize)
            m_Stack[m_nDepth] = symbol;
        ++m_nDepth;
        if (m_nDepth > m_nHighest)
            m_nHighest = m_nDepth < kStackSize ? m_nDepth : kStackSize;
    }
    void Pop() { --m_nDepth; }
    // Replaces the entry on top (the key being read).
    void SetTop(HKeySymbol symbol)
    {
        if (m_nDepth > 0 && m_nDepth <= kStackSize)
            m_Stack[m_nDepth - 1] = symbol;
    }
    int Depth() const { return m_nDepth; }

    void ReportError(const char* pszMessage)
    {
        ++m_nReported;
        Warning("KeyValues Error: %s in file %s\n", pszMessage, m_FileName.c_str());
        std::string keys;
        for (int i = 0; i < m_nHighest; ++i) {
            if (m_Stack[i] == INVALID_KEY_SYMBOL)
                continue;
            const char* pszName = KVSystem()->NameForSymbol(m_Stack[i]);
            if (i < m_nDepth)
                keys.append(pszName).append(", ");
            else
                keys.append("(*").append(pszName).append("*), ");
        }
        Warning("%s\n", keys.c_str());
    }
    // Errors reported so far in the process; a load compares it before and after.
    int GetReportedCount() const { return m_nReported; }

    struct Saved
    {
        std::string m_FileName;
        int m_nHighest;
    };
    Saved Save() const { return Saved{m_FileName, m_nHighest}; }
    void Restore(const Saved& saved)
    {
        m_FileName = saved.m_FileName;
        m_nHighest = saved.m_nHighest;
    }

  private:
    HKeySymbol m_Stack[kStackSize] = {};
    std::string m_FileName;
    int m_nDepth = 0;
    int m_nHighest = 0;
    int m_nReported = 0;
};

// Up to 8 bytes of a text as one word, zero-filled past nLength; the 8 bytes at p are readable.
inline uint64_t LoadWord(const char* p, size_t nLength)
{
    uint64_t nWord = 0;
    std::memcpy(&nWord, p, 8);
    return nLength >= 8 ? nWord : nWord & ((uint64_t{1} << (8 * nLength)) - 1);
}

// The symbols of recently read key names of up to 16 bytes, so that a name read again costs no
// look-up in the key-value system. A name is its length and its bytes as two zero-filled words,
// so a hit is an exact match. Symbols never change, so entries stay right for the process.
class CKeyNameCache
{
  public:
    static constexpr int kMaxLength = 16;

    // False when the name is not cached (or too long to be). The 16 bytes at pszName are
    // readable (a token's buffer).
    bool Find(const char* pszName, int nLength, HKeySymbol* pExact, HKeySymbol* pCaseless) const
    {
        if (nLength <= 0 || nLength > kMaxLength)
            return false;
        const Entry& entry = m_Entries[Slot(pszName, nLength)];
        if (entry.m_nLength != nLength || entry.m_nLow != m_nLow || entry.m_nHigh != m_nHigh)
            return false;
        *pExact = entry.m_Exact;
        *pCaseless = entry.m_Caseless;
        return true;
    }
    // After a Find of the same name that missed.
    void Store(int nLength, HKeySymbol exact, HKeySymbol caseless)
    {
        if (nLength <= 0 || nLength > kMaxLength)
            return;
        m_Entries[m_nSlot] = Entry{m_nLow, m_nHigh, nLength, exact, caseless};
    }

  private:
    struct Entry
    {
        uint64_t m_nLow, m_nHigh;
        int m_nLength; // 0: empty
        HKeySymbol m_Exact, m_Caseless;
    };
    static constexpr int kSlots = 512;

    size_t Slot(const char* pszName, int nLength) const
    {
        const size_t n = static_cast<size_t>(nLength);
        m_nLow = LoadWord(pszName, n);
        m_nHigh = n > 8 ? LoadWord(pszName + 8, n - 8) : 0;
        const uint64_t nMix =
            (m_nLow * 0x9E3779B97F4A7C15ull) ^ (m_nHigh * 0xC2B2AE3D27D4EB4Full) ^ n;
        m_nSlot = static_cast<size_t>((nMix * 0xFF51AFD7ED558CCDull) >> 55) & (kSlots - 1);
        return m_nSlot;
    }

    Entry m_Entries[kSlots] = {};
    // The name of the last Find, kept for Store.
    mutable uint64_t m_nLow = 0, m_nHigh = 0;
    mutable size_t m_nSlot = 0;
};

// Process-wide state of loading, guarded by the parse lock.
struct ParseState
{
    CThreadFastMutex m_Lock;
    KeyValuesErrorContext m_Errors;
    std::vector<std::string> m_LoadingFiles; // resource names of the loads in progress
    CKeyNameCache m_KeyNames;
};

ParseState& GetParseState()
{
    static ParseState* const s_pState = new ParseState; // never destroyed
    return *s_pState;
}

inline bool IsWhite(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The value of each hex digit byte; 0xFF for every other byte.
struct HexDigits
{
    uint8_t m_Value[256] = {};
    constexpr HexDigits()
    {
        for (int c = 0; c < 256; ++c)
            m_Value[c] = 0xFF;
        for (int i = 0; i < 10; ++i)
            m_Value['0' + i] = static_cast<uint8_t>(i);
        for (int i = 0; i < 6; ++i)
            m_Value['a' + i] = m_Value['A' + i] = static_cast<uint8_t>(10 + i);
    }
};
constexpr HexDigits g_HexDigits{};

// The 16 hex digits at p as a number; false when one of them is not a hex digit.
inline bool ParseHex16(const char* p, uint64_t& nValue)
{
    uint64_t nResult = 0;
    unsigned nSeen = 0;
    for (int i = 0; i < 16; ++i) {
        const unsigned nDigit = g_HexDigits.m_Value[static_cast<unsigned char>(p[i])];
        nSeen |= nDigit;
        nResult = nResult << 4 | (nDigit & 0xF);
    }
    nValue = nResult;
    return nSeen <= 0xF;
}

// "[-]digits.digits" (a point, no exponent) with 1 to 15 digits in all, the form floats are
// written in: the digits are an exact integer and the power of ten is exact, so one division
// rounds as the full decimal conversion does.
bool ParseShortDecimal(const char* pszText, int nLength, double& flValue)
{
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = pszText;
    const char* const pEnd = pszText + nLength;
    const bool bNegative = p < pEnd && *p == '-';
    if (bNegative)
        ++p;
    uint64_t nDigits = 0;
    int nCount = 0;
    int nFraction = -1; // digits after the point; -1 before it
    for (; p < pEnd; ++p) {
        if (*p == '.' && nFraction < 0) {
            nFraction = 0;
            continue;
        }
        if (*p < '0' || *p > '9' || nCount == 15)
            return false;
        nDigits = nDigits * 10 + static_cast<uint64_t>(*p - '0');
        ++nCount;
        if (nFraction >= 0)
            ++nFraction;
    }
    if (nCount == 0 || nFraction < 0)
        return false;
    const double flMagnitude = static_cast<double>(nDigits) / kPowersOfTen[nFraction];
    flValue = bNegative ? -flMagnitude : flMagnitude;
    return true;
}

// The character a C-string escape stands for; -1 when the byte after the backslash has none.
int CEscapeValue(char c)
{
    switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case 'b':
            return '\b';
        case 'r':
            return '\r';
        case 'f':
            return '\f';
        case 'a':
            return '\a';
        case '\\':
            return '\\';
        case '?':
            return '?';
        case '\'':
            return '\'';
        case '"':
            return '"';
        default:
            return -1;
    }
}

// Compares resource names ignoring case and the kind of slash.
bool SameResourceName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (K_IsPathSeparator(a[i]) && K_IsPathSeparator(b[i]))
            continue;
        if (K_ToLowerASCII(a[i]) != K_ToLowerASCII(b[i]))
            return false;
    }
    return true;
}
} // namespace

// The text of the token being read: bytes are appended in runs, and room for a whole word more
// than asked is kept so that runs can be copied a word at a time. The buffer never holds fewer
// than 256 bytes, so the first 16 of a token can always be read as two words.
class CTokenText
{
  public:
    CTokenText() : m_Bytes(256) {}

    void Clear() { m_nSize = 0; }
    size_t Size() const { return m_nSize; }
    const char* Data() const { return m_Bytes.data(); }
    // Room for nMore bytes (and a word past them); the bytes are counted with Grow.
    char* Room(size_t nMore)
    {
        if (m_nSize + nMore + 9 > m_Bytes.size())
            m_Bytes.resize(std::max(m_Bytes.size() * 2, m_nSize + nMore + 9));
        return m_Bytes.data() + m_nSize;
    }
    void Grow(size_t nBytes) { m_nSize += nBytes; }
    void Append(const char* p, size_t nBytes)
    {
        std::memcpy(Room(nBytes), p, nBytes);
        m_nSize += nBytes;
    }
    void Push(char c) { *Room(1) = c, ++m_nSize; }
    void Terminate() { *Room(0) = '\0'; }

  private:
    std::vector<char> m_Bytes;
    size_t m_nSize = 0;
};

// Reads one text buffer into trees. One instance per LoadFromBuffer call.
class CKeyValuesParser
{
  public:
    struct Token
    {
        const char* m_pszText; // valid until the next token
        int m_nLength;
        bool m_bQuoted;
        bool m_bConditional;

        bool IsUnquoted(char c) const { return !m_bQuoted && m_nLength == 1 && m_pszText[0] == c; }
    };

    CKeyValuesParser(const char* pText, int nLength, KeyValues::GetSymbolProc_t pfnCondition,
                     KeyValuesErrorContext& errors)
        : m_pText(pText), m_nEnd(nLength), m_pfnCondition(pfnCondition), m_Errors(errors)
    {
    }

    bool HasError() const { return m_bError; }
    int Position() const { return m_nPos; }

    // Null at the end of the text (the error state is then set).
    const Token* ReadToken(bool bEscapes);
    void ParseBlock(KeyValues* pNode);
    // A condition's value; a condition that cannot be parsed is reported and is false.
    bool EvaluateCondition(const char* pszCondition);
    void ReportError(const char* pszMessage)
    {
        if (m_nFirstErrorPos < 0)
            m_nFirstErrorPos = m_nPos;
        m_Errors.ReportError(pszMessage);
    }
    // The line (from 1) where the first error of this text was reported, or 0.
    int FirstErrorLine() const
    {
        if (m_nFirstErrorPos < 0)
            return 0;
        const int nAt = std::min(m_nFirstErrorPos, m_nEnd);
        return 1 + static_cast<int>(std::count(m_pText, m_pText + nAt, '\n'));
    }

  private:
    bool SkipWhiteAndComments();
    void ReadQuoted(bool bEscapes);
    void ReadUnquoted();
    void SkipBlock(bool bEscapes);
    static void SetInferredValue(KeyValues* pKey, const char* pszValue, int nLength);
    static KeyValues* NewKey(const Token& name);
    const char* CopyQuotedRun(const char* p, const char* pEnd, bool bCopy, bool bEscapes);

    const char* m_pText;
    int m_nEnd;
    int m_nPos = 0;
    bool m_bError = false;
    int m_nBlockDepth = 0;
    int m_nFirstErrorPos = -1;
    KeyValues::GetSymbolProc_t m_pfnCondition;
    KeyValuesErrorContext& m_Errors;
    CTokenText m_Token;
    Token m_Current{nullptr, 0, false, false};
};

namespace {
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// 0x80 in every byte of the word that is 0; the lowest such mark is always exact.
inline uint64_t ZeroBytes(uint64_t nWord)
{
    return (nWord - kOnes) & ~nWord & kHighBits;
}

#if defined(__SSE2__)
inline __m128i LoadBlock(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit i set for each byte i of the block that ends a plain run inside quotes: the closing
// quote, the escape byte of the rule, NUL.
inline unsigned QuotedStopBits(__m128i bytes, char cEscape)
{
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8(cEscape))),
                                       _mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
}

// Bit i set for each byte i of the block that is not white space (IsWhite).
inline unsigned NotWhiteBits(__m128i bytes)
{
    // Tab to carriage return are the bytes 9..13: minus 9 they are at most 4, unsigned.
    const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i four = _mm_set1_epi8(4);
    const __m128i white = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                       _mm_cmpeq_epi8(_mm_max_epu8(fromTab, four), four));
    return ~static_cast<unsigned>(_mm_movemask_epi8(white)) & 0xFFFFu;
}
#endif
} // namespace

bool CKeyValuesParser::SkipWhiteAndComments()
{
    // Walked with locals: the text's bytes may alias the parser's members, so a walk over the
    // members would reload them at every byte.
    const char* p = m_pText + m_nPos;
    const char* const pEnd = m_pText + m_nEnd;
    for (;;) {
#if defined(__SSE2__)
        while (pEnd - p >= 16) {
            const unsigned nText = NotWhiteBits(LoadBlock(p));
            if (nText) {
                p += __builtin_ctz(nText);
                break;
            }
            p += 16;
        }
#endif
        while (p < pEnd && IsWhite(*p))
            ++p;
        if (p >= pEnd) {
            m_nPos = static_cast<int>(p - m_pText);
            m_bError = true;
            return false;
        }
        if (p + 1 < pEnd && p[0] == '/' && p[1] == '/') {
            p += 2;
            while (p < pEnd && *p != '\n')
                ++p;
            if (p < pEnd)
                ++p;
            continue;
        }
        m_nPos = static_cast<int>(p - m_pText);
        return true;
    }
}

namespace {
// Bytes that end a run of plain characters inside quotes: the closing quote, the escape byte of
// each rule, and NUL (stored text never holds one).
struct QuotedStops
{
    bool m_bPlain[256] = {};
    bool m_bEscaped[256] = {};
    constexpr QuotedStops()
    {
        constexpr unsigned char kQuote = '"', kBackslash = '\\';
        m_bPlain[0] = m_bPlain[kQuote] = m_bPlain[0x7f] = true;
        m_bEscaped[0] = m_bEscaped[kQuote] = m_bEscaped[kBackslash] = true;
    }
};
constexpr QuotedStops g_QuotedStops{};

// Bytes that end or need a look inside an unquoted token.
struct UnquotedStops
{
    bool m_bStop[256] = {};
    constexpr UnquotedStops()
    {
        m_bStop[0] = true;
        for (const char* p = "\"{}[] \t\n\v\f\r"; *p; ++p)
            m_bStop[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr UnquotedStops g_UnquotedStops{};
} // namespace

// Copies (when bCopy) the bytes from p up to the first stop byte of the rule or pEnd, a block at
// a time while a whole block is left; returns where it stopped.
const char* CKeyValuesParser::CopyQuotedRun(const char* p, const char* pEnd, bool bCopy,
                                            bool bEscapes)
{
    const char cEscape = bEscapes ? '\\' : '\x7f';
#if defined(__SSE2__)
    while (pEnd - p >= 16) {
        const __m128i bytes = LoadBlock(p);
        const unsigned nStops = QuotedStopBits(bytes, cEscape);
        const size_t nPlain = nStops ? static_cast<size_t>(__builtin_ctz(nStops)) : 16;
        if (bCopy) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_Token.Room(16)), bytes);
            m_Token.Grow(nPlain);
        }
        p += nPlain;
        if (nStops)
            return p;
    }
#endif
    const uint64_t nEscape = kOnes * static_cast<unsigned char>(cEscape);
    constexpr uint64_t kQuote = kOnes * static_cast<unsigned char>('"');
    while (pEnd - p >= 8) {
        uint64_t nWord;
        std::memcpy(&nWord, p, 8);
        const uint64_t nStops =
            ZeroBytes(nWord) | ZeroBytes(nWord ^ kQuote) | ZeroBytes(nWord ^ nEscape);
        const size_t nPlain = nStops ? static_cast<size_t>(__builtin_ctzll(nStops)) / 8 : 8;
        if (bCopy) {
            std::memcpy(m_Token.Room(8), &nWord, 8);
            m_Token.Grow(nPlain);
        }
        p += nPlain;
        if (nStops)
            return p;
    }
    const bool* pStops = bEscapes ? g_QuotedStops.m_bEscaped : g_QuotedStops.m_bPlain;
    const char* pRun = p;
    while (p < pEnd && !pStops[static_cast<unsigned char>(*p)])
        ++p;
    if (bCopy)
        m_Token.Append(pRun, static_cast<size_t>(p - pRun));
    return p;
}

void CKeyValuesParser::ReadQuoted(bool bEscapes)
{
    // The token's text ends at the first byte that stores a NUL: an unknown escape or, without
    // escapes, a 0x7F byte (and a NUL itself). The whole quoted string is consumed either way.
    const char* p = m_pText + m_nPos + 1;
    const char* const pEnd = m_pText + m_nEnd;
#if defined(__SSE2__)
    // Most tokens are short and plain: their closing quote is the first stop of one block.
    if (pEnd - p >= 16) {
        const __m128i bytes = LoadBlock(p);
        const unsigned nStops = QuotedStopBits(bytes, bEscapes ? '\\' : '\x7f');
        const size_t nPlain = nStops ? static_cast<size_t>(__builtin_ctz(nStops)) : 16;
        if (nStops && p[nPlain] == '"') {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m_Token.Room(16)), bytes);
            m_Token.Grow(nPlain);
            m_nPos = static_cast<int>(p + nPlain + 1 - m_pText);
            return;
        }
    }
#endif
    bool bEnded = false;
    for (;;) {
        p = CopyQuotedRun(p, pEnd, !bEnded, bEscapes);
        if (p >= pEnd) {
            m_bError = true; // no closing quote
            break;
        }
        const char c = *p++;
        if (c == '"')
            break;
        if (c != '\\') {
            bEnded = true; // NUL, or 0x7F without escapes
            continue;
        }
        if (p >= pEnd) {
            bEnded = true;
            continue;
        }
        const int nValue = CEscapeValue(*p);
        if (nValue < 0) {
            bEnded = true; // the next byte is read as an ordinary character
            continue;
        }
        if (nValue == 0)
            bEnded = true;
        if (!bEnded)
            m_Token.Push(static_cast<char>(nValue));
        ++p;
    }
    m_nPos = static_cast<int>(p - m_pText);
}

void CKeyValuesParser::ReadUnquoted()
{
    bool bInBrackets = false;
    bool bReported = false;
    const char* p = m_pText + m_nPos;
    const char* const pEnd = m_pText + m_nEnd;
    while (p < pEnd) {
        const char* pRun = p;
        while (p < pEnd && !g_UnquotedStops.m_bStop[static_cast<unsigned char>(*p)])
            ++p;
        size_t nRun = static_cast<size_t>(p - pRun);
        const size_t nRoom = static_cast<size_t>(kMaxTokenLength) - m_Token.Size();
        if (nRun > nRoom) {
            if (!bReported) {
                ReportError(" ReadToken overflow");
                bReported = true;
            }
            nRun = nRoom;
        }
        m_Token.Append(pRun, nRun);
        if (p >= pEnd)
            break;
        const char c = *p;
        if (c == '\0' || c == '"' || c == '{' || c == '}')
            break;
        if (!bInBrackets && IsWhite(c))
            break;
        if (c == '[')
            bInBrackets = true;
        else if (c == ']' && bInBrackets) {
            bInBrackets = false;
            m_Current.m_bConditional = true;
        }
        if (static_cast<int>(m_Token.Size()) < kMaxTokenLength)
            m_Token.Push(c);
        else if (!bReported) {
            ReportError(" ReadToken overflow");
            bReported = true;
        }
        ++p;
    }
    m_nPos = static_cast<int>(p - m_pText);
}

const CKeyValuesParser::Token* CKeyValuesParser::ReadToken(bool bEscapes)
{
    m_Current = Token{nullptr, 0, false, false};
    if (m_bError || !SkipWhiteAndComments())
        return nullptr;
    m_Token.Clear();
    const char c = m_pText[m_nPos];
    if (c == '"') {
        m_Current.m_bQuoted = true;
        ReadQuoted(bEscapes);
    } else if (c == '{' || c == '}') {
        m_Token.Push(c);
        ++m_nPos;
    } else
        ReadUnquoted();
    m_Current.m_nLength = static_cast<int>(m_Token.Size());
    m_Token.Terminate();
    m_Current.m_pszText = m_Token.Data();
    return &m_Current;
}

bool CKeyValuesParser::EvaluateCondition(const char* pszCondition)
{
    bool bResult = false;
    if (!ConditionEvaluator::Instance().Evaluate(bResult, pszCondition, m_pfnCondition)) {
        ReportError("KV Conditional Evaluation Error");
        return false;
    }
    return bResult;
}

void CKeyValuesParser::SetInferredValue(KeyValues* pKey, const char* pszValue, int nLength)
{
    uint64_t nHex = 0;
    if (nLength == 18 && pszValue[0] == '0' && pszValue[1] == 'x' &&
        ParseHex16(pszValue + 2, nHex)) {
        pKey->m_nUint64 = nHex;
        pKey->m_iDataType = KeyValues::TYPE_UINT64;
        return;
    }
    const unsigned char cFirst = static_cast<unsigned char>(pszValue[0]);
    const bool bMaybeNumber = (cFirst >= '0' && cFirst <= '9') || cFirst == '-' || cFirst == '+' ||
                              cFirst == '.' || IsWhite(static_cast<char>(cFirst));
    if (bMaybeNumber && nLength <= 10) {
        // Plain decimal integers of up to nine digits, the most common value.
        const char* p = pszValue + (cFirst == '-' ? 1 : 0);
        int nDigits = 0;
        int nValue = 0;
        while (p[nDigits] >= '0' && p[nDigits] <= '9' && nDigits < 9) {
            nValue = nValue * 10 + (p[nDigits] - '0');
            ++nDigits;
        }
        if (nDigits > 0 && p + nDigits == pszValue + nLength) {
            pKey->m_nUint64 = 0;
            pKey->m_iValue = cFirst == '-' ? -nValue : nValue;
            pKey->m_iDataType = KeyValues::TYPE_INT;
            return;
        }
    }
    double flShort = 0.0;
    if (bMaybeNumber && ParseShortDecimal(pszValue, nLength, flShort)) {
        pKey->m_nUint64 = 0;
        pKey->m_flValue = static_cast<float>(flShort);
        pKey->m_iDataType = KeyValues::TYPE_FLOAT;
        return;
    }
    if (bMaybeNumber) {
        int nIntUsed = 0;
        bool bRange = false;
        const int nInt = kvnumbers::ParseInt32(pszValue, &nIntUsed, &bRange);
        const int nFloatUsed = kvnumbers::DecimalFloatPrefix(pszValue);
        if (nFloatUsed > nIntUsed && nFloatUsed == nLength) {
            pKey->m_nUint64 = 0;
            pKey->m_flValue = static_cast<float>(kvnumbers::ParseDecimalFloat(pszValue));
            pKey->m_iDataType = KeyValues::TYPE_FLOAT;
            return;
        }
        if (nIntUsed == nLength && !bRange) {
            pKey->m_nUint64 = 0;
            pKey->m_iValue = nInt;
            pKey->m_iDataType = KeyValues::TYPE_INT;
            return;
        }
    }
    pKey->AssignString(pszValue);
}

KeyValues* CKeyValuesParser::NewKey(const Token& name)
{
    CKeyNameCache& cache = GetParseState().m_KeyNames;
    HKeySymbol exact = INVALID_KEY_SYMBOL, caseless = INVALID_KEY_SYMBOL;
    if (!cache.Find(name.m_pszText, name.m_nLength, &exact, &caseless)) {
        exact = KVSystem()->CaseSensitiveSymbolForName(name.m_pszText, &caseless);
        cache.Store(name.m_nLength, exact, caseless);
    }
    return new KeyValues(exact, caseless);
}

void CKeyValuesParser::SkipBlock(bool bEscapes)
{
    // The opening brace is read; skip to its closing one without recursion.
    int nLevel = 1;
    while (nLevel > 0) {
        const Token* pToken = ReadToken(bEscapes);
        // An empty unquoted token stands at a NUL, which no read moves past.
        if (!pToken || (!pToken->m_bQuoted && pToken->m_nLength == 0))
            return;
        if (pToken->IsUnquoted('{'))
            ++nLevel;
        else if (pToken->IsUnquoted('}'))
            --nLevel;
    }
}

void CKeyValuesParser::ParseBlock(KeyValues* pNode)
{
    const bool bEscapes = pNode->m_bHasEscapes != 0;
    if (m_nBlockDepth >= kMaxBlockDepth) {
        ReportError("RecursiveLoadFromBuffer:  blocks nested too deep");
        SkipBlock(bEscapes);
        return;
    }
    ++m_nBlockDepth;
    m_Errors.Push(pNode->CaseSensitiveKeySymbol());
    m_Errors.Push(INVALID_KEY_SYMBOL);

    KeyValues* pTail = pNode->m_pSub;
    while (pTail && pTail->m_pPeer)
        pTail = pTail->m_pPeer;

    const Token* pToken = ReadToken(bEscapes);
    if (!pToken)
        ReportError("RecursiveLoadFromBuffer:  got EOF instead of keyname");
    while (pToken) {
        if (pToken->m_nLength == 0) {
            ReportError("RecursiveLoadFromBuffer:  got empty keyname");
            break;
        }
        if (pToken->IsUnquoted('}'))
            break;

        KeyValues* pKey = NewKey(*pToken);
        pKey->m_bHasEscapes = pNode->m_bHasEscapes;
        KeyValues* pPrevious = pTail;
        (pTail ? pTail->m_pPeer : pNode->m_pSub) = pKey;
        pTail = pKey;
        m_Errors.SetTop(pKey->CaseSensitiveKeySymbol());

        bool bAccepted = true;
        const Token* pNext = nullptr; // the next key, when it was read looking for a condition
        bool bHaveNext = false;
        const Token* pValue = ReadToken(bEscapes);
        if (pValue && pValue->m_bConditional) {
            bAccepted = EvaluateCondition(pValue->m_pszText);
            pValue = ReadToken(bEscapes);
        }
        if (!pValue) {
            ReportError("RecursiveLoadFromBuffer:  got NULL key");
            break;
        }
        if (pValue->IsUnquoted('}')) {
            ReportError("RecursiveLoadFromBuffer:  got } in key");
            break;
        }
        if (pValue->IsUnquoted('{')) {
            m_Errors.SetTop(INVALID_KEY_SYMBOL);
            ParseBlock(pKey);
        } else {
            if (pValue->m_bConditional) {
                ReportError("RecursiveLoadFromBuffer:  got conditional between key and value");
                break;
            }
            SetInferredValue(pKey, pValue->m_pszText, pValue->m_nLength);
            // A condition may follow the value; any other token is the next key.
            const Token* pAfter = ReadToken(bEscapes);
            if (pAfter && pAfter->m_bConditional)
                bAccepted = EvaluateCondition(pAfter->m_pszText);
            else {
                pNext = pAfter;
                bHaveNext = true;
            }
        }
        if (!bAccepted) {
            (pPrevious ? pPrevious->m_pPeer : pNode->m_pSub) = nullptr;
            pTail = pPrevious;
            pKey->DeleteTree();
        }
        pToken = bHaveNext ? pNext : ReadToken(bEscapes);
        if (!pToken)
            ReportError("RecursiveLoadFromBuffer:  got EOF instead of keyname");
    }
    m_Errors.Pop();
    m_Errors.Pop();
    --m_nBlockDepth;
}

bool KeyValues::LoadFromBuffer(const char* pszResourceName, const char* pszText,
                               IKFileSystem* pFileSystem, const char* pszPathID,
                               GetSymbolProc_t pfnCondition)
{
    if (!pszText)
        return true;
    const size_t nLength = std::strlen(pszText);
    return ParseText(pszResourceName, pszText, nLength > INT_MAX ? INT_MAX : int(nLength), nullptr,
                     pFileSystem, pszPathID, pfnCondition);
}

int KeyValues::LoadFromBufferAndFindError(const char* pszResourceName, const char* pszText)
{
    if (!pszText)
        return 0;
    const size_t nLength = std::strlen(pszText);
    int nErrorLine = 0;
    ParseText(pszResourceName, pszText, nLength > INT_MAX ? INT_MAX : int(nLength), nullptr,
              nullptr, nullptr, nullptr, nullptr, &nErrorLine);
    return nErrorLine;
}

bool KeyValues::ParseText(const char* pszResourceName, const char* pText, int nLength, int* pnUsed,
                          IKFileSystem* pFileSystem, const char* pszPathID,
                          GetSymbolProc_t pfnCondition, bool* pbSyntaxError, int* pnErrorLine)
{
    ParseState& state = GetParseState();
    CAutoLockT<CThreadFastMutex> lock(state.m_Lock);
    const int nReportedBefore = state.m_Errors.GetReportedCount();
    const KeyValuesErrorContext::Saved savedContext = state.m_Errors.Save();
    state.m_Errors.BeginFile(pszResourceName);
    state.m_LoadingFiles.emplace_back(pszResourceName ? pszResourceName : "");

    CUtlGrowArray<KeyValues*> includes;
    CUtlGrowArray<KeyValues*> bases;
    CKeyValuesParser parser(pText, nLength, pfnCondition, state.m_Errors);
    const bool bEscapes = m_bHasEscapes != 0;
    KeyValues* pCurrent = this;
    KeyValues* pLastRoot = nullptr;
    for (;;) {
        const CKeyValuesParser::Token* pToken = parser.ReadToken(bEscapes);
        if (!pToken || (!pToken->m_bQuoted && pToken->m_nLength == 0))
            break;
        const bool bInclude = K_CompareNoCase(pToken->m_pszText, "#include") == 0;
        if (bInclude || K_CompareNoCase(pToken->m_pszText, "#base") == 0) {
            const CKeyValuesParser::Token* pName = parser.ReadToken(bEscapes);
            if (!pName || pName->m_nLength == 0)
                parser.ReportError(bInclude ? "#include is NULL " : "#base is NULL ");
            else {
                const std::string name(pName->m_pszText);
                ParseIncludedKeys(pszResourceName, name.c_str(), pFileSystem, pszPathID,
                                  bInclude ? includes : bases, pfnCondition);
            }
            continue;
        }

        if (pCurrent)
            pCurrent->Rename(pToken->m_pszText);
        else {
            pCurrent = new KeyValues(pToken->m_pszText);
            pCurrent->m_bHasEscapes = m_bHasEscapes;
        }

        bool bAccepted = true;
        const CKeyValuesParser::Token* pNext = parser.ReadToken(bEscapes);
        if (pNext && pNext->m_bConditional) {
            bAccepted = parser.EvaluateCondition(pNext->m_pszText);
            pNext = parser.ReadToken(bEscapes);
        }
        if (pNext && pNext->IsUnquoted('{'))
            parser.ParseBlock(pCurrent);
        else
            parser.ReportError("LoadFromBuffer: missing {");

        if (bAccepted) {
            // A new root follows the last one (keeping siblings the tree already had).
            if (pCurrent != this) {
                pCurrent->m_pPeer = pLastRoot->m_pPeer;
                pLastRoot->m_pPeer = pCurrent;
            }
            pLastRoot = pCurrent;
            pCurrent = nullptr;
        } else {
            // Drop what was read and use the node again for the next root key; a new root is
            // linked only once it is finished.
            if (pCurrent->m_pSub)
                pCurrent->m_pSub->DeleteTree();
            pCurrent->m_pSub = nullptr;
            pCurrent->m_iDataType = TYPE_NONE;
        }
        if (parser.HasError())
            break;
    }
    if (pCurrent && pCurrent != this)
        pCurrent->DeleteTree(); // a root whose condition failed, never linked

    if (includes.Count() > 0) {
        KeyValues* pLast = this;
        while (pLast->m_pPeer)
            pLast = pLast->m_pPeer;
        for (int i = 0; i < includes.Count(); ++i) {
            pLast->m_pPeer = includes[i];
            while (pLast->m_pPeer)
                pLast = pLast->m_pPeer;
        }
    }
    MergeBaseTrees(bases);
    for (int i = 0; i < bases.Count(); ++i)
        bases[i]->DeleteTree();

    if (pnUsed)
        *pnUsed = parser.Position();
    if (pbSyntaxError)
        *pbSyntaxError = state.m_Errors.GetReportedCount() != nReportedBefore;
    if (pnErrorLine)
        *pnErrorLine = parser.FirstErrorLine();
    state.m_LoadingFiles.pop_back();
    state.m_Errors.Restore(savedContext);
    return true;
}

void KeyValues::ParseIncludedKeys(const char* pszResourceName, const char* pszIncludedName,
                                  IKFileSystem* pFileSystem, const char* pszPathID,
                                  CUtlGrowArray<KeyValues*>& trees, GetSymbolProc_t pfnCondition)
{
    if (!pFileSystem || !pszIncludedName)
        return;
    std::string path = pszResourceName ? pszResourceName : "";
    const size_t nSlash = path.find_last_of("/\\");
    path.resize(nSlash == std::string::npos ? 0 : nSlash + 1);
    path += pszIncludedName;
    if (path.size() > kMaxIncludePath) {
        // A cut name could name another file: the directive is refused.
        Warning("KeyValues::ParseIncludedKeys: included file name longer than %d characters, not "
                "loaded: %.200s...\n",
                static_cast<int>(kMaxIncludePath), path.c_str());
        return;
    }

    ParseState& state = GetParseState();
    if (static_cast<int>(state.m_LoadingFiles.size()) >= kMaxIncludeDepth) {
        state.m_Errors.ReportError("#include or #base nested too deep");
        return;
    }
    for (const std::string& loading : state.m_LoadingFiles) {
        if (SameResourceName(loading, path)) {
            state.m_Errors.ReportError("#include or #base of a file that is being loaded");
            return;
        }
    }

    KeyValuesOwner pTree(new KeyValues(path.c_str()));
    pTree->m_bHasEscapes = m_bHasEscapes;
    if (pTree->LoadFile(pFileSystem, path.c_str(), pszPathID, pfnCondition))
        trees.AddToTail(pTree.Release());
    else
        DevMsg("KeyValues::ParseIncludedKeys: Couldn't load included keyvalue file %s\n",
               path.c_str());
}

void KeyValues::MergeBaseTrees(CUtlGrowArray<KeyValues*>& baseTrees)
{
    // Keys of the file itself win; keys only the bases have come after them.
    for (int i = 0; i < baseTrees.Count(); ++i)
        MergeTree(baseTrees[i]);
}

bool KeyValues::LoadFile(IKFileSystem* pFileSystem, const char* pszFileName, const char* pszPathID,
                         GetSymbolProc_t pfnCondition, bool* pbSyntaxError)
{
    if (pbSyntaxError)
        *pbSyntaxError = false;
    if (!pFileSystem || !pszFileName)
        return false;
    FileHandle_t hFile = pFileSystem->Open(pszFileName, "rb", pszPathID);
    if (!hFile)
        return false;
    const int64_t nSize = pFileSystem->Size(hFile);
    if (nSize <= 0 || nSize > INT_MAX - 64) {
        pFileSystem->Close(hFile);
        return false;
    }
    int nNeed = static_cast<int>(nSize) + 2;
    int nOffsetAlign = 1, nSizeAlign = 1, nBufferAlign = 1;
    if (pFileSystem->GetReadAlignment(hFile, &nOffsetAlign, &nSizeAlign, &nBufferAlign) &&
        nSizeAlign > 1)
        nNeed = (nNeed + nSizeAlign - 1) / nSizeAlign * nSizeAlign;
    char* pBuffer = static_cast<char*>(pFileSystem->AllocReadBuffer(hFile, nNeed, 0));
    if (!pBuffer) {
        pFileSystem->Close(hFile);
        return false;
    }
    const int nRead = pFileSystem->ReadIntoBuffer(pBuffer, nNeed, static_cast<int>(nSize), hFile);
    pFileSystem->Close(hFile);
    if (nRead <= 0 || nRead > nNeed - 2) {
        pFileSystem->FreeReadBuffer(pBuffer);
        return false;
    }
    // Terminate after what was actually read, not after the size the file claimed.
    pBuffer[nRead] = '\0';
    pBuffer[nRead + 1] = '\0';
    const int nLength = static_cast<int>(strnlen(pBuffer, static_cast<size_t>(nRead)));
    const bool bResult = ParseText(pszFileName, pBuffer, nLength, nullptr, pFileSystem, pszPathID,
                                   pfnCondition, pbSyntaxError);
    pFileSystem->FreeReadBuffer(pBuffer);
    return bResult;
}

bool KeyValues::TestCondition(const char* pszCondition, GetSymbolProc_t pfnCondition)
{
    bool bResult = false;
    if (!ConditionEvaluator::Instance().Evaluate(bResult, pszCondition, pfnCondition)) {
        ParseState& state = GetParseState();
        CAutoLockT<CThreadFastMutex> lock(state.m_Lock);
        state.m_Errors.ReportError("KV Conditional Evaluation Error");
        return false;
    }
    return bResult;
}

// ---- Writing ----

namespace {
// A name or text can be given back by the reader: without escapes a quoted token cannot hold a
// double quote (it would end the token) nor 0x7F (it ends the token's text).
const char* UnreadableReason(const char* pszText, bool bEscapes)
{
    if (bEscapes)
        return nullptr;
    if (std::strchr(pszText, '"'))
        return "a double quote";
    if (std::strchr(pszText, '\x7f'))
        return "the byte 0x7F";
    return nullptr;
}

bool WideAsUTF8(const kchar* pwszText, std::string& out)
{
    if (!pwszText)
        return false;
    std::vector<char> buffer(static_cast<size_t>(K_WideStringLength(pwszText)) * 3 + 1);
    if (K_UnicodeToUTF8(pwszText, buffer.data(), static_cast<int>(buffer.size())) <= 0)
        return false;
    out.assign(buffer.data());
    return true;
}

// "%f" as the format has always written floats; more digits only when six decimals would not
// give the value back.
void FormatFloat(float flValue, char* pszBuffer, size_t nSize)
{
    std::snprintf(pszBuffer, nSize, "%f", static_cast<double>(flValue));
    if (flValue != flValue || flValue - flValue != 0.0f)
        return; // nan, inf
    if (static_cast<float>(kvnumbers::ParseDecimalFloat(pszBuffer)) != flValue)
        std::snprintf(pszBuffer, nSize, "%.9g", static_cast<double>(flValue));
}
} // namespace

bool KeyValues::CanSaveAsText(bool bReport) const
{
    return CanSaveNode(m_bHasEscapes != 0, true, bReport);
}

bool KeyValues::CanSaveNode(bool bNameEscapes, bool bIsRoot, bool bReport) const
{
    const char* pszName = KeyName();
    const char* pszWhy = UnreadableReason(pszName, bNameEscapes);
    if (!pszWhy && bIsRoot &&
        (K_CompareNoCase(pszName, "#include") == 0 || K_CompareNoCase(pszName, "#base") == 0))
        pszWhy = "a directive as its name";
    if (pszWhy) {
        if (bReport)
            Warning("KeyValues: can't save key \"%s\" as text: its name holds %s.\n", pszName,
                    pszWhy);
        return false;
    }
    const bool bEscapes = m_bHasEscapes != 0;
    for (const KeyValues* pChild = m_pSub; pChild; pChild = pChild->m_pPeer) {
        if (pChild->m_pSub || pChild->m_iDataType == TYPE_NONE) {
            if (!pChild->CanSaveNode(bEscapes, false, bReport))
                return false;
            continue;
        }
        const char* pszChildName = pChild->KeyName();
        std::string text;
        if (pChild->m_iDataType == TYPE_STRING && pChild->m_pszValue)
            text = pChild->m_pszValue;
        else if (pChild->m_iDataType == TYPE_WSTRING)
            WideAsUTF8(pChild->m_pwszValue, text);
        else if (pChild->m_iDataType == TYPE_PTR || pChild->m_iDataType == TYPE_COLOR)
            continue; // not written
        if (pChild->m_iDataType == TYPE_STRING || pChild->m_iDataType == TYPE_WSTRING) {
            if (text.empty())
                continue; // not written
        }
        const char* pszChildWhy = UnreadableReason(pszChildName, bEscapes);
        if (!pszChildWhy && *pszChildName == '\0')
            pszChildWhy = "nothing";
        const char* pszValueWhy = UnreadableReason(text.c_str(), bEscapes);
        if (pszChildWhy || pszValueWhy) {
            if (bReport)
                Warning("KeyValues: can't save key \"%s\" of \"%s\" as text: its %s holds %s.\n",
                        pszChildName, pszName, pszChildWhy ? "name" : "value",
                        pszChildWhy ? pszChildWhy : pszValueWhy);
            return false;
        }
    }
    return true;
}

namespace {
void WriteRaw(std::string& out, const char* pData, size_t nLength)
{
    out.append(pData, nLength);
}

void WriteTabs(std::string& out, int nDepth)
{
    if (nDepth > 0)
        out.append(static_cast<size_t>(nDepth), '\t');
}

void WriteEscaped(std::string& out, const char* pszText, bool bEscapes)
{
    for (const char* p = pszText; *p; ++p) {
        if (*p == '"' || (bEscapes && *p == '\\'))
            out.push_back('\\');
        out.push_back(*p);
    }
}

void WriteQuotedPair(std::string& out, int nDepth, const char* pszName, const char* pszValue,
                     bool bEscapes)
{
    WriteTabs(out, nDepth);
    out.push_back('"');
    WriteEscaped(out, pszName, bEscapes);
    WriteRaw(out, "\"\t\t\"", 4);
    WriteEscaped(out, pszValue, bEscapes);
    WriteRaw(out, "\"\n", 2);
}
} // namespace

void CKeyValuesWriter::WriteBlock(const KeyValues& node, std::string& out, int nDepth,
                                  bool bNameEscapes)
{
    WriteTabs(out, nDepth);
    out.push_back('"');
    WriteEscaped(out, node.KeyName(), bNameEscapes);
    WriteRaw(out, "\"\n", 2);
    WriteTabs(out, nDepth);
    WriteRaw(out, "{\n", 2);

    const bool bEscapes = node.m_bHasEscapes != 0;
    char number[64];
    for (const KeyValues* pChild = node.m_pSub; pChild; pChild = pChild->m_pPeer) {
        // An empty node is written as an empty block, so that it reads back.
        if (pChild->m_pSub || pChild->m_iDataType == KeyValues::TYPE_NONE) {
            WriteBlock(*pChild, out, nDepth + 1, bEscapes);
            continue;
        }
        switch (pChild->m_iDataType) {
            case KeyValues::TYPE_STRING:
                if (pChild->m_pszValue && *pChild->m_pszValue)
                    WriteQuotedPair(out, nDepth + 1, pChild->KeyName(), pChild->m_pszValue,
                                    bEscapes);
                break;
            case KeyValues::TYPE_INT:
                std::snprintf(number, sizeof(number), "%d", pChild->m_iValue);
                WriteQuotedPair(out, nDepth + 1, pChild->KeyName(), number, bEscapes);
                break;
            case KeyValues::TYPE_FLOAT:
                FormatFloat(pChild->m_flValue, number, sizeof(number));
                WriteQuotedPair(out, nDepth + 1, pChild->KeyName(), number, bEscapes);
                break;
            case KeyValues::TYPE_UINT64:
                std::snprintf(number, sizeof(number), "0x%016llX",
                              static_cast<unsigned long long>(pChild->m_nUint64));
                WriteQuotedPair(out, nDepth + 1, pChild->KeyName(), number, bEscapes);
                break;
            case KeyValues::TYPE_WSTRING: {
                std::string utf8;
                if (WideAsUTF8(pChild->m_pwszValue, utf8) && !utf8.empty())
                    WriteQuotedPair(out, nDepth + 1, pChild->KeyName(), utf8.c_str(), bEscapes);
                break;
            }
            case KeyValues::TYPE_COLOR:
                DevMsg("KeyValues::RecursiveSaveToFile: TODO, missing code for TYPE_COLOR.\n");
                break;
            default:
                break;
        }
    }
    WriteTabs(out, nDepth);
    WriteRaw(out, "}\n", 2);
}

bool KeyValues::SaveToFile(IKFileSystem* pFileSystem, const char* pszFileName,
                           const char* pszPathID)
{
    if (!pFileSystem || !CanSaveAsText(true))
        return false;
    FileHandle_t hFile = pFileSystem->Open(pszFileName, "wb", pszPathID);
    if (!hFile) {
        DevMsg("KeyValues::SaveToFile: couldn't open file \"%s\" in path \"%s\".\n",
               pszFileName ? pszFileName : "NULL", pszPathID ? pszPathID : "NULL");
        return false;
    }
    std::string text;
    CKeyValuesWriter::WriteBlock(*this, text, 0, m_bHasEscapes != 0);
    // The file system writes to a temporary file and puts it in place at Close, only when every
    // write succeeded; a failed write or close leaves the old file as it was.
    const bool bWritten = pFileSystem->Write(text.data(), static_cast<int>(text.size()), hFile) ==
                          static_cast<int>(text.size());
    const bool bClosed = pFileSystem->Close(hFile);
    if (!bWritten || !bClosed) {
        Warning("KeyValues::SaveToFile: couldn't write file \"%s\" in path \"%s\".\n",
                pszFileName ? pszFileName : "NULL", pszPathID ? pszPathID : "NULL");
        return false;
    }
    return true;
}
