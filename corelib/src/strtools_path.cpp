// Path splitting, joining and normalisation. Both separators are accepted everywhere; the
// functions that build paths write '\'.
#include "corelib/strtools.h"
#include "kelm0/dbg.h"

#include <cstring>
#include <unistd.h>

namespace {

// Returns a signed int because callers subtract from it and count down past zero: for an empty
// path, a loop starting at length - 2 then does not run.
inline int Length(const char* pszText)
{
    return static_cast<int>(strlen(pszText));
}

} // namespace

// A ':' in second place is enough, so \"c:name\" counts as absolute even without a separator after
// it.
bool K_IsAbsolutePath(const char* pszPath)
{
    if (!pszPath || !pszPath[0])
        return false;
    return pszPath[1] == ':' || K_IsPathSeparator(pszPath[0]);
}

void K_SetSlashes(char* pszPath, char cSeparator)
{
    for (char* p = pszPath; *p; ++p) {
        if (K_IsPathSeparator(*p))
            *p = cSeparator;
    }
}

// Removes one separator at most, so a path ending in two keeps the first. A path that is a lone
// separator becomes empty.
void K_StripTrailingSlash(char* pszPath)
{
    const int nLen = Length(pszPath);
    if (nLen > 0 && K_IsPathSeparator(pszPath[nLen - 1]))
        pszPath[nLen - 1] = '\0';
}

// An empty path stays empty, since a separator added to it would turn it into a root. The extra
// separator needs two free bytes with the terminator: in 4 bytes \"ab\" fits and \"abc\" is
// reported.
void K_AppendSlash(char* pszPath, int nSize)
{
    const int nLen = Length(pszPath);
    if (nLen == 0 || K_IsPathSeparator(pszPath[nLen - 1]))
        return;
    if (nLen + 1 >= nSize)
        Error("K_AppendSlash: ran out of space on %s.", pszPath);
    pszPath[nLen] = K_PATH_SEPARATOR;
    pszPath[nLen + 1] = '\0';
}

// Cuts at the last separator and removes it as well: \"a/b.txt\" becomes \"a\". A name without a
// separator becomes empty, while a path of one character is left alone.
void K_RemoveFileName(char* pszPath)
{
    int i = Length(pszPath) - 1;
    if (i <= 0)
        return;
    while (i > 0 && !K_IsPathSeparator(pszPath[i]))
        --i;
    pszPath[i] = '\0';
}

// Keeps the separator at the end of the folder, unlike K_RemoveFileName: \"a/b.txt\" gives \"a/\",
// and so does \"a/b/\". The result is false when there is no folder to copy.
bool K_ExtractFolder(const char* pszPath, char* pszDest, int nSize)
{
    if (nSize < 1)
        return false;
    const int nLen = Length(pszPath);
    // The scan point starts at the final character and tests the character before it, so the
    // final character is never taken as the separator.
    int nEnd = nLen > 0 ? nLen - 1 : 0;
    while (nEnd > 0 && !K_IsPathSeparator(pszPath[nEnd - 1]))
        --nEnd;
    int nCopy = nEnd < nSize - 1 ? nEnd : nSize - 1;
    memmove(pszDest, pszPath, static_cast<size_t>(nCopy));
    pszDest[nCopy] = '\0';
    return nCopy != 0;
}

// Returns a pointer into the path. The search starts one before the last character, so a trailing
// separator stays with the name: \"a/b/\" gives \"b/\". Null and empty paths come back unchanged.
const char* K_FileNamePart(const char* pszPath)
{
    if (!pszPath || !*pszPath)
        return pszPath;
    for (int i = Length(pszPath) - 2; i >= 0; --i) {
        if (K_IsPathSeparator(pszPath[i]))
            return pszPath + i + 1;
    }
    return pszPath;
}

char* K_FileNamePart(char* pszPath)
{
    // The inner cast selects the const overload; without it this function would call itself.
    return const_cast<char*>(K_FileNamePart(static_cast<const char*>(pszPath)));
}

const char* K_ExtensionOf(const char* pszPath)
{
    if (!pszPath)
        return nullptr;
    // Skips the last character, so a dot that ends the path does not start an extension. For
    // \"a.tar.gz\" the result points at \"gz\", after the last dot.
    for (int i = Length(pszPath) - 2; i >= 0; --i) {
        if (pszPath[i] == '.')
            return K_IsPathSeparator(pszPath[i + 1]) ? nullptr : pszPath + i + 1;
    }
    return nullptr;
}

void K_CopyExtension(const char* pszPath, char* pszDest, int nSize)
{
    const char* pszExtension = K_ExtensionOf(pszPath);
    K_CopyString(pszDest, pszExtension ? pszExtension : "", nSize);
}

// Copies the last component without its final extension: \"dir/a.tar.gz\" gives \"a.tar\". The
// result is cut to nSize - 1 characters.
void K_FileBaseName(const char* pszPath, char* pszDest, int nSize)
{
    if (nSize < 1)
        return;
    if (!pszPath || !*pszPath) {
        pszDest[0] = '\0';
        return;
    }
    const int nLen = Length(pszPath);
    int nDecisive = 0;
    // Whichever comes last, dot or separator, decides. In \"a.b/c\" that is the separator, so the
    // folder's dot is ignored and the name is \"c\".
    for (int i = nLen - 1; i >= 1; --i) {
        if (pszPath[i] == '.' || K_IsPathSeparator(pszPath[i])) {
            nDecisive = i;
            break;
        }
    }
    int nStart = 0;
    for (int i = nLen - 1; i >= 0; --i) {
        if (K_IsPathSeparator(pszPath[i])) {
            nStart = i + 1;
            break;
        }
    }
    const int nEnd = pszPath[nDecisive] == '.' ? nDecisive : nLen;
    int nCopy = nEnd > nStart ? nEnd - nStart : 0;
    if (nCopy > nSize - 1)
        nCopy = nSize - 1;
    memmove(pszDest, pszPath + nStart, static_cast<size_t>(nCopy));
    pszDest[nCopy] = '\0';
}

// Looks for the dot only in the last component and does not test index 0, so \".cfg\" is kept
// whole. Source and destination may be the same buffer, which K_SetExtension relies on.
void K_StripExtension(const char* pszPath, char* pszDest, int nSize)
{
    if (nSize < 1)
        return;
    const int nLen = Length(pszPath);
    int nKeep = nLen;
    for (int i = nLen - 1; i >= 1; --i) {
        if (pszPath[i] == '.') {
            nKeep = i;
            break;
        }
        if (K_IsPathSeparator(pszPath[i]))
            break;
    }
    if (nKeep > nSize - 1)
        nKeep = nSize - 1;
    memmove(pszDest, pszPath, static_cast<size_t>(nKeep));
    pszDest[nKeep] = '\0';
}

// Leaves the path alone when its last component already has a dot after index 0. pszExtension may
// be given with or without its dot. The appended text is cut if it does not fit in nSize.
void K_DefaultExtension(char* pszPath, const char* pszExtension, int nSize)
{
    for (int i = Length(pszPath) - 1; i > 0; --i) {
        if (K_IsPathSeparator(pszPath[i]))
            break;
        if (pszPath[i] == '.')
            return; // the last component has an extension already
    }
    char szDotted[260];
    if (pszExtension[0] != '.') {
        szDotted[0] = '.';
        K_CopyString(szDotted + 1, pszExtension, sizeof(szDotted) - 1);
    } else {
        K_CopyString(szDotted, pszExtension, sizeof(szDotted));
    }
    K_AppendLimited(pszPath, szDotted, nSize, -1);
}

void K_SetExtension(char* pszPath, const char* pszExtension, int nSize)
{
    // Stripping must come first, because K_DefaultExtension does nothing while an extension is
    // present: \"a/b.txt\" with \"cfg\" passes through \"a/b\" to \"a/b.cfg\".
    K_StripExtension(pszPath, pszPath, nSize);
    K_DefaultExtension(pszPath, pszExtension, nSize);
}

// Shortens the path by one component and keeps the separator before it: \"a/b/c\" becomes
// \"a\\b\\\". A single name such as \"a\" becomes \".\\\", the current folder, from which a
// further call returns false.
bool K_StripLastFolder(char* pszPath, int nSize)
{
    if (!pszPath[0] || K_CompareNoCase(pszPath, "./") == 0 || K_CompareNoCase(pszPath, ".\\") == 0)
        return false;
    int i = Length(pszPath) - 1;
    // A trailing separator belongs to the last folder, so it is stepped over; otherwise \"a/b/\"
    // would lose nothing.
    if (K_IsPathSeparator(pszPath[i]))
        --i;
    bool bColon = false;
    for (; i >= 0; --i) {
        if (K_IsPathSeparator(pszPath[i])) {
            pszPath[i + 1] = '\0';
            K_SetSlashes(pszPath, K_PATH_SEPARATOR);
            return true;
        }
        if (pszPath[i] == ':')
            bColon = true;
    }
    // With a colon and no separator, as in \"c:\", there is no parent to return to, so the path is
    // emptied.
    if (bColon) {
        pszPath[0] = '\0';
        return false;
    }
    K_CopyString(pszPath, ".\\", nSize);
    return true;
}

// Joins \"a/b\" and \"c/d\" into \"a\\b\\c\\d\". An empty folder adds no separator, so the name
// stays relative. A name that does not fit is cut, whereas a missing byte for the separator is
// reported by K_AppendSlash.
void K_JoinPath(const char* pszFolder, const char* pszName, char* pszDest, int nSize)
{
    K_CopyString(pszDest, pszFolder, nSize);
    K_SetSlashes(pszDest, K_PATH_SEPARATOR);
    K_AppendSlash(pszDest, nSize);
    K_AppendLimited(pszDest, pszName, nSize, -1);
    K_SetSlashes(pszDest, K_PATH_SEPARATOR);
}

namespace {

// Runs of separators collapse to their first one.
void CollapseSeparatorRuns(char* pszPath)
{
    // Compacts in place. The test looks at the last character written, so a run of any length or
    // mix leaves one separator.
    char* pOut = pszPath;
    for (const char* p = pszPath; *p; ++p) {
        if (K_IsPathSeparator(*p) && pOut > pszPath && K_IsPathSeparator(pOut[-1]))
            continue;
        *pOut++ = *p;
    }
    *pOut = '\0';
}

// Removes every "." component that a separator follows ("./a" -> "a", "a/./b" -> "a/b"). A '.'
// that only ends a component ("x./y") stays: removing it would merge two components.
void RemoveDotComponents(char* pszPath)
{
    char* pOut = pszPath;
    for (const char* p = pszPath; *p; ++p) {
        // Reading p[-1] is valid although the text is being rewritten: output never runs ahead of
        // input, so that character still has its original value.
        const bool bStartsComponent = p == pszPath || K_IsPathSeparator(p[-1]);
        if (p[0] == '.' && bStartsComponent && K_IsPathSeparator(p[1])) {
            ++p; // the separator goes with it
            continue;
        }
        *pOut++ = *p;
    }
    *pOut = '\0';
}

// The first ".." component, or null.
char* FindDotDot(char* pszPath)
{
    // Both ends must border on a separator or the end of the text, so names such as \"...\" and
    // \"a..\" do not match.
    for (char* p = pszPath; *p; ++p) {
        if (p[0] == '.' && p[1] == '.' && (p == pszPath || K_IsPathSeparator(p[-1])) &&
            (p[2] == '\0' || K_IsPathSeparator(p[2])))
            return p;
    }
    return nullptr;
}

} // namespace

// Resolves \".\" and \"..\" by text alone, in place. The first two passes must run before the
// loop, which counts on single separators and on no \".\" component in front of a \"..\". On false
// the path is left partly reduced and its separators are not unified.
bool K_CollapseDots(char* pszPath, char cSeparator)
{
    CollapseSeparatorRuns(pszPath);
    RemoveDotComponents(pszPath);

    int nLen = Length(pszPath);
    // RemoveDotComponents needs a separator after the dot, so a final one is handled here: \"a/.\"
    // becomes \"a\".
    if (nLen > 2 && pszPath[nLen - 1] == '.' && K_IsPathSeparator(pszPath[nLen - 2]))
        pszPath[nLen - 2] = '\0';

    // Takes the leftmost \"..\" each time, so the component removed is an ordinary name. In
    // \"/a/b/../c\" the \"..\" is at 5 and the separator before \"b\" at 2; moving \"/c\" there
    // gives \"/a/c\".
    while (char* pDots = FindDotDot(pszPath)) {
        // The component before the "..": the nearest separator left of it, searched from two
        // characters before the "..". The first component can go only when a separator leads.
        int nSep = static_cast<int>(pDots - pszPath) - 2;
        while (nSep >= 0 && !K_IsPathSeparator(pszPath[nSep]))
            --nSep;
        // Nothing can be removed without a leading separator, so \"a/../b\" fails here just like
        // \"../b\".
        if (nSep < 0)
            return false;
        const char* pRest = pDots + 2;
        if (nSep == 0 && *pRest == '\0')
            nSep = 1; // "/a/.." is the root, not an empty path
        memmove(pszPath + nSep, pRest, strlen(pRest) + 1);
    }

    K_SetSlashes(pszPath, cSeparator);
    return true;
}

// An absolute path ignores the base. Otherwise the path is placed under the base, and a relative
// or null base starts from the current directory. With current directory \"/w\", base \"x\" and
// path \"../y\", the joined \"/w/x/../y\" becomes \"\\w\\y\".
void K_MakeAbsolutePath(char* pszDest, int nSize, const char* pszPath, const char* pszBase)
{
    if (K_IsAbsolutePath(pszPath)) {
        K_CopyString(pszDest, pszPath, nSize);
    } else {
        if (pszBase && K_IsAbsolutePath(pszBase)) {
            K_CopyString(pszDest, pszBase, nSize);
        } else {
            if (nSize <= 0 || !getcwd(pszDest, static_cast<size_t>(nSize)))
                Error("K_MakeAbsolutePath: _getcwd failed.");
            if (pszBase) {
                K_AppendSlash(pszDest, nSize);
                K_AppendLimited(pszDest, pszBase, nSize, -1);
            }
        }
        K_AppendSlash(pszDest, nSize);
        K_AppendLimited(pszDest, pszPath, nSize, -1);
    }
    if (!K_CollapseDots(pszDest, K_PATH_SEPARATOR))
        Error("K_MakeAbsolutePath: tried to \"..\" past the root.");
    K_SetSlashes(pszDest, K_PATH_SEPARATOR);
}
