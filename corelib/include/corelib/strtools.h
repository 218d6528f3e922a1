// The core library's string, wide-string and path functions (prefix K_). None allocates; every
// function that writes takes the buffer size in bytes (wide functions: in characters) and never
// writes past it: copies, appends and formats are cut to fit and always terminated. Paths accept
// '/' and '\' alike; functions that build paths write '\'. Case folding touches the 26 ASCII
// letters only. Everything is reentrant except K_FormatByteCount (rotating static buffers).
#pragma once

#include "corelib/asciicase.h"
#include "morvane/morvane.h"

#include <cstdarg>
#include <cstdint>

#define K_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))

// The separator that path-building functions write.
constexpr char K_PATH_SEPARATOR = '\\';

inline bool K_IsPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

// ---- Comparison and search ----

int K_StringLength(const char* pszText);
int K_WideStringLength(const kchar* pwszText);

// -1, 0 or 1; bytes compared as unsigned.
int K_CompareStrings(const char* pszA, const char* pszB);
// 0 when equal, -1 when they differ anywhere (no ordering).
int K_CompareWide(const kchar* pwszA, const kchar* pwszB);
// K_CompareNoCase: corelib/asciicase.h.
// At most nCount bytes, stopping after a common NUL; bytes signed; -1, 0 or 1; nCount <= 0 is 0.
int K_CompareN(const char* pszA, const char* pszB, int nCount);
// As K_CompareN with a-z folded to A-Z.
int K_CompareNoCaseN(const char* pszA, const char* pszB, int nCount);
inline int K_NoCaseCompareN(const char* pszA, const char* pszB, int nCount)
{
    return K_CompareNoCaseN(pszA, pszB, nCount);
}

// The first 16 bytes of the text as two big-endian numbers, zero after its end, with A-Z folded
// to a-z when bFoldCase: texts whose prefixes differ order as their prefixes do (as
// K_CompareStrings, or K_CompareNoCase when folded, orders them). Returns whether the text ends
// within the prefix; two such texts with equal prefixes are equal. For sorting many texts by
// numbers instead of by bytes spread over the memory.
bool K_SortPrefix(const char* pszText, bool bFoldCase, uint64_t (&rgnPrefix)[2]);

// First occurrence of the pattern, case-sensitive; null when there is none.
const char* K_FindSubstring(const char* pszText, const char* pszPattern);
char* K_FindSubstring(char* pszText, const char* pszPattern);
// First occurrence comparing with ASCII letters folded; null when either argument is null or
// empty, or there is no match.
const char* K_FindNoCaseConst(const char* pszText, const char* pszPattern);
char* K_FindNoCase(char* pszText, const char* pszPattern);
inline const char* K_FindNoCase(const char* pszText, const char* pszPattern)
{
    return K_FindNoCaseConst(pszText, pszPattern);
}

// Lower-cases in place with the run time's locale rules (the one locale-aware function here).
char* K_LowerCase(char* pszText);

// ---- Copying and formatting ----

// Copies like strncpy (the rest of the buffer is zero-filled) and terminates dst[nSize - 1];
// nSize <= 0 writes nothing. Source and destination may overlap; a null source copies "".
void K_CopyString(char* pszDest, const char* pszSrc, int nSize);
// Unbounded copy with the terminator (areas may overlap). Returns the byte after the source's
// terminator, which walks a list of NUL-separated texts.
const char* K_CopyStringUnbounded(char* pszDest, const char* pszSrc);
// Appends at most nMaxChars bytes of the source (nMaxChars < 0: all of it), cut so that the
// destination keeps its terminator within nDestSize.
void K_AppendLimited(char* pszDest, const char* pszSrc, int nDestSize, int nMaxChars = -1);

void K_FillBytes(void* pDest, int nValue, int nCount);
void K_CopyBytes(void* pDest, const void* pSrc, int nCount);
// Overlap-safe.
void K_MoveBytes(void* pDest, const void* pSrc, int nCount);

// printf-style into the buffer. Returns the length when the text fits with its terminator;
// otherwise keeps nSize - 1 characters, terminates and returns nSize. nSize <= 0 writes nothing
// and returns 0. The decimal point is always '.'.
int K_Format(char* pszBuffer, int nSize, const char* pszFormat, ...) K_PRINTF_FORMAT(3, 4);
int K_FormatV(char* pszBuffer, int nSize, const char* pszFormat, va_list args)
    K_PRINTF_FORMAT(3, 0);
// As K_FormatV; *pbCut (may be null) tells whether the text had to be cut.
int K_FormatVChecked(char* pszBuffer, int nSize, const char* pszFormat, va_list args, bool* pbCut)
    K_PRINTF_FORMAT(3, 0);

// The same rule for wide text, sizes in characters. Our own formatter: flags, width, precision
// (also '*') and the length modifiers hh h l ll z j t L of printf; %d %i %u %o %x %X %c %e %E %f
// %F %g %G %a %A %p %%; %s and %ls take a wide text, %hs and %S a UTF-8 text; %c a wide
// character. A bad conversion counts as a formatter error: the text is cut there and nSize is
// returned.
int K_FormatWide(kchar* pwszBuffer, int nSizeInChars, const kchar* pwszFormat, ...);
int K_FormatWideV(kchar* pwszBuffer, int nSizeInChars, const kchar* pwszFormat, va_list args);

// Wide counterparts of K_CopyString (no zero-fill) and K_AppendLimited, sizes in characters.
void K_CopyWide(kchar* pwszDest, const kchar* pwszSrc, int nSizeInChars);
void K_AppendWide(kchar* pwszDest, const kchar* pwszSrc, int nSizeInChars);
// At most nCount characters; -1, 0 or 1 (characters unsigned).
int K_CompareWideN(const kchar* pwszA, const kchar* pwszB, int nCount);

// "999 bytes", "1,024 bytes", "2 KB", "1.50 KB", "5,000 MB". Returns one of 8 rotating static
// buffers of 32 bytes (valid until 8 further calls); UI thread only.
const char* K_FormatByteCount(float flCount, int nDecimals, bool bBase1024);

// Copies text[start, end). Negative positions count from the end; an end past the length wraps
// modulo the length. An empty text gives an empty result.
void K_Slice(const char* pszText, int nStart, int nEnd, char* pszDest, int nSize);
// The last nCount characters (the whole text when it has at most nCount); nCount <= 0 gives "".
void K_RightPart(const char* pszText, int nCount, char* pszDest, int nSize);

// ---- Numbers ----

// Optional '-', then "0x" hex digits, a quote and one (signed) character, or decimal digits.
// No white space or '+'; wraps on overflow; 0 for non-numeric text.
int64_t K_ParseInt64(const char* pszText);
// The low 32 bits of K_ParseInt64.
int K_ParseInt(const char* pszText);
// Decimal with '.', a lower-case 'e' exponent ('E' ends the number), hex integers and character
// literals as K_ParseInt64; computed in double precision.
double K_ParseFloat(const char* pszText);
// x to the power n by repeated squaring; a negative n gives 1 / x^-n.
double K_PowerInt(double flX, int nPower);

// ---- Paths ----

// Starts with a drive (a byte followed by ':') or a separator.
bool K_IsAbsolutePath(const char* pszPath);
// Every '/' and '\' becomes the given separator, in place.
void K_SetSlashes(char* pszPath, char cSeparator = K_PATH_SEPARATOR);
// Removes one final separator, if any.
void K_StripTrailingSlash(char* pszPath);
// Appends '\' unless the path is empty or ends in a separator; fatal Error when it does not fit.
void K_AppendSlash(char* pszPath, int nSize);
// Cuts at the last separator, the separator included ("a/b" -> "a", "abc" -> "").
void K_RemoveFileName(char* pszPath);
// The folder part with its final separator ("a/b/c.txt" -> "a/b/"); false when it is empty.
bool K_ExtractFolder(const char* pszPath, char* pszDest, int nSize);
// The text after the last separator that stands before the final character ("a/b/" -> "b/").
const char* K_FileNamePart(const char* pszPath);
char* K_FileNamePart(char* pszPath);
// The text after the last '.' before the final character, null when there is none or a
// separator follows that '.'. The search does not stop at separators ("a.b/c" -> "b/c").
const char* K_ExtensionOf(const char* pszPath);
// Copies what K_ExtensionOf finds, or "".
void K_CopyExtension(const char* pszPath, char* pszDest, int nSize);
// The last component without its extension ("a/b.tar.gz" -> "b.tar").
void K_FileBaseName(const char* pszPath, char* pszDest, int nSize);
// The path without the extension of its last component; the destination may be the path.
void K_StripExtension(const char* pszPath, char* pszDest, int nSize);
// Appends the extension (a '.' is put in front when it has none) unless the last component
// already has one.
void K_DefaultExtension(char* pszPath, const char* pszExtension, int nSize);
// K_StripExtension in place, then K_DefaultExtension.
void K_SetExtension(char* pszPath, const char* pszExtension, int nSize);
// Removes the last component, leaving the folder with '\' separators; ".\" when only one
// component was there. False when nothing could be removed ("", "./", a bare drive).
bool K_StripLastFolder(char* pszPath, int nSize);
// folder + '\' + name with every separator turned into '\'; fatal Error when the separator does
// not fit.
void K_JoinPath(const char* pszFolder, const char* pszName, char* pszDest, int nSize);
// Removes "." and ".." components in place and sets every separator to cSeparator. False when
// ".." would climb above the start (the path is then partly rewritten).
bool K_CollapseDots(char* pszPath, char cSeparator);
// Absolute, normalised path with '\' separators: the path itself when absolute, else joined to
// the base (when absolute) or to the current folder and the base. Fatal Error when the current
// folder cannot be read, a separator does not fit, or ".." climbs above the root.
void K_MakeAbsolutePath(char* pszDest, int nSize, const char* pszPath,
                        const char* pszBase = nullptr);

// ---- Line breaking (the toolkit's text layout) ----

bool K_AllowsBreakAfter(kchar ch);
bool K_AllowsBreakBefore(kchar ch);
// False for the characters that never split when doubled ("--", "..", two ideographic stops).
bool K_AllowsBreakInRun(kchar ch);
// Whether a line may break between the first two characters of the text; false for null.
bool K_CanBreakLineBetween(const kchar* pwszText);
// A wide white-space character other than U+00A0 and U+202F.
bool K_IsBreakingSpace(kchar ch);
// Letters and digits of the common scripts, ideographs, kana and hangul included.
bool K_IsWideAlphaNumeric(kchar ch);
