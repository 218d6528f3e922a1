// Wide-text helpers: length-bounded copies and comparisons, our own wide formatter, and the
// line-break rules of the toolkit's text layout.
#include "corelib/strtools.h"
#include "corelib/utf8.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

// Copies, compares, formats and classifies zero-terminated UTF-16 text in buffers the caller owns;
// sizes count units, terminator included. K_AppendWide finds the end of the text and leaves the
// bounded copy to K_CopyWide. K_FormatWide passes its arguments to K_FormatWideV, which has
// ParseSpec turn a directive into a FormatSpec and PutConversion write it through a CWideWriter.
// These steps share one argument list, so width, precision and value must be taken in that order.
// The line-break predicates are stateless lookups in constant tables, combined by
// K_CanBreakLineBetween.
void K_CopyWide(kchar* pwszDest, const kchar* pwszSrc, int nSizeInChars)
{
    if (nSizeInChars <= 0)
        return;
    if (!pwszSrc)
        pwszSrc = u"";
    int nCopy = 0;
    // One unit stays reserved for the terminator: with size 4, "abcdef" stops at nCopy 3 and gives
    // "abc".
    while (nCopy < nSizeInChars - 1 && pwszSrc[nCopy])
        ++nCopy;
    // memmove rather than memcpy, so source and destination may overlap.
    memmove(pwszDest, pwszSrc, static_cast<size_t>(nCopy) * sizeof(kchar));
    pwszDest[nCopy] = 0;
}

// nSizeInChars is the size of the whole destination, not the room left. With "ab" in a buffer of
// 5, appending "wxyz" leaves 3 units to K_CopyWide, which gives "abwx".
void K_AppendWide(kchar* pwszDest, const kchar* pwszSrc, int nSizeInChars)
{
    int nLen = 0;
    while (nLen < nSizeInChars && pwszDest[nLen])
        ++nLen;
    // A destination with no terminator inside its size has no end to append to and is left as it
    // is.
    if (nLen >= nSizeInChars || !pwszSrc)
        return;
    K_CopyWide(pwszDest + nLen, pwszSrc, nSizeInChars - nLen);
}

// Orders by the numeric value of the units, not by language rules, and returns exactly -1, 0 or 1.
// A count of zero or less compares equal.
int K_CompareWideN(const kchar* pwszA, const kchar* pwszB, int nCount)
{
    for (int i = 0; i < nCount; ++i) {
        if (pwszA[i] != pwszB[i])
            return pwszA[i] < pwszB[i] ? -1 : 1;
        if (!pwszA[i])
            return 0;
    }
    return 0;
}

namespace {

// Collects formatted characters; counts what did not fit.
class CWideWriter
{
  public:
    // Needs nSize of at least 1, because Finish writes to the last unit; K_FormatWideV turns
    // smaller sizes away before it makes a writer.
    CWideWriter(kchar* pwszBuffer, int nSize) : m_pwszBuffer(pwszBuffer), m_nSize(nSize) {}

    void Put(kchar ch)
    {
        if (m_nLength < m_nSize - 1)
            m_pwszBuffer[m_nLength] = ch;
        else
            m_bCut = true;
        ++m_nLength;
    }
    void PutRepeated(kchar ch, int nCount)
    {
        for (int i = 0; i < nCount; ++i)
            Put(ch);
    }
    // Terminates; returns the length, or the buffer size when the text was cut or bFailed.
    int Finish(bool bFailed)
    {
        // nEnd is the end of what was really stored. For "abcdef" in 4 units m_nLength is 6 and
        // nEnd is 3: the buffer holds "abc" and the result is 4, while a text that fits returns at
        // most 3.
        const int nEnd = m_nLength < m_nSize - 1 ? m_nLength : m_nSize - 1;
        m_pwszBuffer[nEnd] = 0;
        if (bFailed || m_bCut) {
            m_pwszBuffer[m_nSize - 1] = 0;
            return m_nSize;
        }
        return m_nLength;
    }

  private:
    kchar* m_pwszBuffer;
    int m_nSize;
    int m_nLength = 0;
    bool m_bCut = false;
};

// One conversion directive after its '%'.
struct FormatSpec
{
    // At most five flags and two length letters are stored, so the zero-filled arrays stay
    // terminated for the string calls that use them. A width or precision of -1 means the
    // directive gave none.
    char szFlags[8] = {};
    bool bLeft = false;
    int nWidth = -1;
    int nPrecision = -1;
    char szLength[3] = {};
    char cConversion = 0;
};

constexpr int kMaxField = 500; // widths and precisions are capped so one number fits kNumberSize
constexpr int kNumberSize = 1200;

bool IsFlag(kchar ch)
{
    return ch == '-' || ch == '+' || ch == ' ' || ch == '#' || ch == '0';
}

// Takes the count from the arguments for '*', else from digits, and moves p past it. With no
// digits the result is 0, which makes "%.d" a precision of 0.
int ReadCount(const kchar*& p, va_list& args)
{
    if (*p == '*') {
        ++p;
        return va_arg(args, int);
    }
    int nValue = 0;
    while (*p >= '0' && *p <= '9') {
        if (nValue < 100000)
            nValue = nValue * 10 + (*p - '0');
        ++p;
    }
    return nValue;
}

// Parses the directive at p (just after '%'); false on a malformed one.
bool ParseSpec(const kchar*& p, va_list& args, FormatSpec& spec)
{
    int nFlags = 0;
    for (; IsFlag(*p); ++p) {
        if (*p == '-')
            spec.bLeft = true;
        if (nFlags < 5)
            spec.szFlags[nFlags++] = static_cast<char>(*p);
    }
    if (*p == '*' || (*p >= '0' && *p <= '9')) {
        spec.nWidth = ReadCount(p, args);
        if (spec.nWidth < 0) // a negative '*' width means left alignment
        {
            spec.bLeft = true;
            spec.nWidth = -spec.nWidth;
            // The narrow format of a number gets its alignment from szFlags, not from bLeft: "%*d"
            // with -6 becomes "%-6d".
            if (nFlags < 5)
                spec.szFlags[nFlags++] = '-';
        }
    }
    if (*p == '.') {
        ++p;
        spec.nPrecision = ReadCount(p, args);
        if (spec.nPrecision < 0)
            spec.nPrecision = -1;
    }
    if (spec.nWidth > kMaxField)
        spec.nWidth = kMaxField;
    if (spec.nPrecision > kMaxField)
        spec.nPrecision = kMaxField;
    int nLength = 0;
    // A second letter is taken only if it repeats the first, so "hh" and "ll" pass, while in "hl"
    // the 'l' is left to be read as the conversion and fails there.
    while ((*p == 'h' || *p == 'l') && nLength < 2 && (nLength == 0 || spec.szLength[0] == *p))
        spec.szLength[nLength++] = static_cast<char>(*p++);
    if (nLength == 0 && (*p == 'z' || *p == 'j' || *p == 't' || *p == 'L'))
        spec.szLength[nLength++] = static_cast<char>(*p++);
    // Refusing the terminator keeps p from running past the format and keeps cConversion nonzero,
    // which matters because strchr finds a zero in any string. The upper limit makes the cast to
    // char lossless.
    if (*p == 0 || *p > 0x7F)
        return false;
    spec.cConversion = static_cast<char>(*p++);
    return true;
}

// Puts up to nMax UTF-16 units of a UTF-8 text (null pOut: only counts); returns the units.
int EmitUTF8(CWideWriter* pOut, const char* pszText, int nMax)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pszText);
    int n = 0;
    while (*p && (nMax < 0 || n < nMax)) {
        const char32_t cp = K_DecodeUTF8(p);
        const int nUnits = K_UTF16Length(cp);
        // A surrogate pair is not split: with nMax 2, a letter followed by a two-unit character
        // stops after 1 unit.
        if (nMax >= 0 && n + nUnits > nMax)
            break;
        if (pOut) {
            kchar units[2];
            K_EncodeUTF16(cp, units);
            for (int i = 0; i < nUnits; ++i)
                pOut->Put(units[i]);
        }
        n += nUnits;
    }
    return n;
}

// Writes a text field with the width, precision (maximum length) and alignment of the directive.
void PutField(CWideWriter& out, const FormatSpec& spec, const kchar* pwszText, int nLen)
{
    if (spec.nPrecision >= 0 && nLen > spec.nPrecision)
        nLen = spec.nPrecision;
    const int nPad = spec.nWidth > nLen ? spec.nWidth - nLen : 0;
    if (!spec.bLeft)
        out.PutRepeated(' ', nPad);
    for (int i = 0; i < nLen; ++i)
        out.Put(pwszText[i]);
    if (spec.bLeft)
        out.PutRepeated(' ', nPad);
}

void PutWideString(CWideWriter& out, const FormatSpec& spec, const kchar* pwszText)
{
    if (!pwszText)
        pwszText = u"(null)";
    int nLen = 0;
    while (pwszText[nLen] && (spec.nPrecision < 0 || nLen < spec.nPrecision))
        ++nLen;
    PutField(out, spec, pwszText, nLen);
}

void PutNarrowString(CWideWriter& out, const FormatSpec& spec, const char* pszText)
{
    if (!pszText)
        pszText = "(null)";
    // The first pass only counts, since left padding has to be written before the text. Both
    // passes use the same precision and so agree on the length.
    const int nLen = EmitUTF8(nullptr, pszText, spec.nPrecision);
    const int nPad = spec.nWidth > nLen ? spec.nWidth - nLen : 0;
    if (!spec.bLeft)
        out.PutRepeated(' ', nPad);
    EmitUTF8(&out, pszText, spec.nPrecision);
    if (spec.bLeft)
        out.PutRepeated(' ', nPad);
}

// The narrow printf format of a numeric spec ("%-08.3llx").
void BuildNarrowFormat(const FormatSpec& spec, char* pszFormat, int nSize)
{
    char szWidth[16] = "", szPrecision[16] = "";
    if (spec.nWidth >= 0)
        snprintf(szWidth, sizeof(szWidth), "%d", spec.nWidth);
    if (spec.nPrecision >= 0)
        snprintf(szPrecision, sizeof(szPrecision), ".%d", spec.nPrecision);
    snprintf(pszFormat, static_cast<size_t>(nSize), "%%%s%s%s%s%c", spec.szFlags, szWidth,
             szPrecision, spec.szLength, spec.cConversion);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

// Formats one integer or floating conversion through the narrow formatter; false on a length
// modifier that does not go with the conversion.
bool PutNumber(CWideWriter& out, const FormatSpec& spec, va_list& args)
{
    char szFormat[64], szNumber[kNumberSize];
    BuildNarrowFormat(spec, szFormat, sizeof(szFormat));
    const char* pszLen = spec.szLength;
    const char c = spec.cConversion;
    int n = -1;
    // The type given to va_arg must match the one szFormat names, or this argument and those after
    // it are misread. "h" and "hh" end in the int branch because short and char arrive promoted;
    // snprintf narrows them, so "%hhd" of 300 prints 44.
    if (c == 'd' || c == 'i') {
        if (!strcmp(pszLen, "l") || !strcmp(pszLen, "z") || !strcmp(pszLen, "t"))
            n = snprintf(szNumber, sizeof(szNumber), szFormat, va_arg(args, long));
        else if (!strcmp(pszLen, "ll") || !strcmp(pszLen, "j"))
            n = snprintf(szNumber, sizeof(szNumber), szFormat, va_arg(args, long long));
        else if (!strcmp(pszLen, "L"))
            return false;
        else
            n = snprintf(szNumber, sizeof(szNumber), szFormat, va_arg(args, int));
    } else if (strchr("uoxX", c)) {
        if (!strcmp(pszLen, "l") || !strcmp(pszLen, "z") || !strcmp(pszLen, "t"))
            n = snprintf(szNumber, sizeof(szNumber), szFormat, va_arg(args, unsigned long));
        else if (!strcmp(pszLen, "ll") || !strcmp(pszLen, "j"))
            n = snprintf(szNumber, sizeof(szNumber), szFormat, va_arg(args, unsigned long long));
        else if (!strcmp(pszLen, "L"))
            return false;
        else
            n = snprintf(szNumber, sizeof(szNumber), szFormat, va_arg(args, unsigned int));
    } else if (strchr("eEfFgGaA", c)) {
        if (!strcmp(pszLen, "L"))
            n = snprintf(szNumber, sizeof(szNumber), szFormat, va_arg(args, long double));
        else if (!pszLen[0] || !strcmp(pszLen, "l"))
            n = snprintf(szNumber, sizeof(szNumber), szFormat, va_arg(args, double));
        else
            return false;
    } else if (c == 'p' && !pszLen[0])
        n = snprintf(szNumber, sizeof(szNumber), szFormat, va_arg(args, void*));
    else
        return false;
    if (n < 0)
        return false;
    // Going through unsigned char prevents sign extension: where char is signed, a byte 0xE9 would
    // otherwise become 0xFFE9.
    for (const char* p = szNumber; *p; ++p)
        out.Put(static_cast<kchar>(static_cast<unsigned char>(*p)));
    return true;
}

#pragma GCC diagnostic pop

// One conversion; false on a bad one (unknown conversion, %n).
bool PutConversion(CWideWriter& out, const FormatSpec& spec, va_list& args)
{
    switch (spec.cConversion) {
        case '%':
            out.Put('%');
            return true;
        case 'c': {
            const kchar ch = static_cast<kchar>(va_arg(args, int));
            PutField(out, spec, &ch, 1);
            return true;
        }
        case 's':
            // Plain "%s" means wide text in this formatter; only the exact length "h" selects
            // UTF-8, as 'S' does.
            if (!strcmp(spec.szLength, "h"))
                PutNarrowString(out, spec, va_arg(args, const char*));
            else
                PutWideString(out, spec, va_arg(args, const kchar*));
            return true;
        case 'S':
            PutNarrowString(out, spec, va_arg(args, const char*));
            return true;
        default:
            // "%n" ends up here too: PutNumber knows no such conversion and returns false without
            // taking an argument.
            return PutNumber(out, spec, args);
    }
}

} // namespace

int K_FormatWideV(kchar* pwszBuffer, int nSizeInChars, const kchar* pwszFormat, va_list args)
{
    if (nSizeInChars <= 0)
        return 0;
    CWideWriter out(pwszBuffer, nSizeInChars);
    va_list argsCopy;
    // The copy leaves the caller's list usable. It is also a real va_list variable: where that
    // type is an array, the parameter is only a pointer and could not bind to va_list&.
    va_copy(argsCopy, args);
    bool bFailed = false;
    for (const kchar* p = pwszFormat; *p && !bFailed;) {
        if (*p != '%') {
            out.Put(*p++);
            continue;
        }
        ++p;
        FormatSpec spec;
        // The first bad directive ends the loop, since the arguments after it can no longer be
        // matched to their types. Text written so far stays, and Finish reports the failure by
        // returning the buffer size.
        bFailed = !ParseSpec(p, argsCopy, spec) || !PutConversion(out, spec, argsCopy);
    }
    va_end(argsCopy);
    return out.Finish(bFailed);
}

int K_FormatWide(kchar* pwszBuffer, int nSizeInChars, const kchar* pwszFormat, ...)
{
    va_list args;
    va_start(args, pwszFormat);
    const int nResult = K_FormatWideV(pwszBuffer, nSizeInChars, pwszFormat, args);
    va_end(args);
    return nResult;
}

namespace {

// clang-format off
const kchar s_NoBreakBefore[] = {
    0x0020, 0x0021, 0x0025, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003E, 0x003F,
    0x005D, 0x007D, 0x00A2, 0x00A8, 0x00B0, 0x00B7, 0x00BB, 0x02C7, 0x02C9, 0x2010,
    0x2013, 0x2014, 0x2015, 0x2016, 0x2019, 0x201D, 0x201E, 0x201F, 0x2020, 0x2021,
    0x2022, 0x2025, 0x2026, 0x2027, 0x203A, 0x203C, 0x2047, 0x2048, 0x2049, 0x2103,
    0x2236, 0x2574, 0x3001, 0x3002, 0x3003, 0x3005, 0x3006, 0x3009, 0x300B, 0x300D,
    0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301B, 0x301C, 0x301E, 0x301F, 0x303B,
    0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E,
    0x3095, 0x3096, 0x30A0, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3,
    0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FD, 0x30FE, 0x30FC, 0x31F0,
    0x31F1, 0x31F2, 0x31F3, 0x31F4, 0x31F5, 0x31F6, 0x31F7, 0x31F8, 0x31F9, 0x31FA,
    0x31FB, 0x31FC, 0x31FD, 0x31FE, 0x31FF, 0xFE30, 0xFE31, 0xFE32, 0xFE33, 0xFE36,
    0xFE38, 0xFE3A, 0xFE3C, 0xFE3E, 0xFE40, 0xFE42, 0xFE44, 0xFE4F, 0xFE50, 0xFE51,
    0xFE52, 0xFE53, 0xFE54, 0xFE55, 0xFE56, 0xFE57, 0xFE58, 0xFE5A, 0xFE5C, 0xFE5E,
    0xFF01, 0xFF02, 0xFF05, 0xFF07, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F,
    0xFF3D, 0xFF40, 0xFF5C, 0xFF5D, 0xFF5E, 0xFF60, 0xFF64,
};
// A unit may stand in both lists, as 0x3005 does, and then refuses a break on either side. InList
// scans from the start, so the order of entries does not matter.
const kchar s_NoBreakAfter[] = {
    0x0024, 0x0028, 0x002A, 0x003C, 0x005B, 0x005C, 0x007B, 0x00A3, 0x00A5, 0x00AB,
    0x00AC, 0x00B7, 0x02C6, 0x2018, 0x201C, 0x201F, 0x2035, 0x2039, 0x3005, 0x3007,
    0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0x3018, 0x301A, 0x301D,
    0xFE34, 0xFE35, 0xFE37, 0xFE39, 0xFE3B, 0xFE3D, 0xFE3F, 0xFE41, 0xFE43, 0xFE59,
    0xFE5B, 0xFE5D, 0xFF04, 0xFF08, 0xFF0E, 0xFF3B, 0xFF5B, 0xFF5F, 0xFFE1, 0xFFE5,
    0xFFE6,
};
const kchar s_NoSplitWhenDoubled[] = {0x002D, 0x002E, 0x3002};

// Letters and digits, as inclusive ranges in ascending order.
const kchar s_AlphaNumericRanges[][2] = {
    {0x0030, 0x0039}, {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00AA, 0x00AA}, {0x00B5, 0x00B5},
    {0x00BA, 0x00BA}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x02C1}, {0x02C6, 0x02D1},
    {0x02E0, 0x02E4}, {0x0370, 0x0374}, {0x0376, 0x0377}, {0x037A, 0x037D}, {0x0386, 0x0386},
    {0x0388, 0x03F5}, {0x03F7, 0x0481}, {0x048A, 0x052F}, {0x0531, 0x0556}, {0x0561, 0x0587},
    {0x05D0, 0x05EA}, {0x0620, 0x064A}, {0x0660, 0x0669}, {0x0671, 0x06D3}, {0x06F0, 0x06FC},
    {0x0904, 0x0939}, {0x0966, 0x096F}, {0x0E01, 0x0E30}, {0x0E40, 0x0E46}, {0x0E50, 0x0E59},
    {0x10A0, 0x10FF}, {0x1100, 0x11FF}, {0x1E00, 0x1FBC}, {0x3006, 0x3007}, {0x3041, 0x3096},
    {0x309D, 0x309F}, {0x30A1, 0x30FA}, {0x30FC, 0x30FF}, {0x3105, 0x312F}, {0x3131, 0x318E},
    {0x31A0, 0x31BF}, {0x31F0, 0x31FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA48C},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFF10, 0xFF19}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A},
    {0xFF66, 0xFFDC},
};
// clang-format on

template <size_t N> bool InList(const kchar (&list)[N], kchar ch)
{
    for (kchar entry : list) {
        if (entry == ch)
            return true;
    }
    return false;
}

} // namespace

bool K_AllowsBreakAfter(kchar ch)
{
    return !InList(s_NoBreakAfter, ch);
}

bool K_AllowsBreakBefore(kchar ch)
{
    return !InList(s_NoBreakBefore, ch);
}

bool K_AllowsBreakInRun(kchar ch)
{
    return !InList(s_NoSplitWhenDoubled, ch);
}

bool K_IsWideAlphaNumeric(kchar ch)
{
    // Searches the half-open span from nLow to nHigh, which works only while the ranges are
    // ascending and disjoint. For 0x0041 among the 51 ranges nMid goes 25, 12, 6, 3, 1 and hits.
    size_t nLow = 0, nHigh = sizeof(s_AlphaNumericRanges) / sizeof(s_AlphaNumericRanges[0]);
    while (nLow < nHigh) {
        const size_t nMid = (nLow + nHigh) / 2;
        if (ch < s_AlphaNumericRanges[nMid][0])
            nHigh = nMid;
        else if (ch > s_AlphaNumericRanges[nMid][1])
            nLow = nMid + 1;
        else
            return true;
    }
    return false;
}

// Tells whether a line may end between the first two units. For 0x3002 then 0x4E00 the tests pass
// and the answer is true; the reverse order fails, because 0x3002 is in the no-break-before list.
bool K_CanBreakLineBetween(const kchar* pwszText)
{
    if (!pwszText || !pwszText[0] || !pwszText[1])
        return false;
    const kchar a = pwszText[0], b = pwszText[1];
    if (a < 0x80 && b < 0x80)
        return false;
    if (K_IsWideAlphaNumeric(a) && K_IsWideAlphaNumeric(b))
        return false;
    if (!K_AllowsBreakAfter(a) || !K_AllowsBreakBefore(b))
        return false;
    return a != b || K_AllowsBreakInRun(a);
}

bool K_IsBreakingSpace(kchar ch)
{
    switch (ch) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // 0x00A0, the no-break space, is in neither the cases nor this range, so it gives
            // false.
            return ch >= 0x2000 && ch <= 0x200A;
    }
}
