// The byte buffer: window checks, growth, binary and text reads, writes.
#include "corelib/utlbytestream.h"

#include "corelib/strtools.h"
#include "corelib/utlcharconversion.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps bytes in one memory block and reads and writes them at separate positions, m_nGet and
// m_nPut, with m_nMaxPut as the end of the data. Positions count from the start of the stream and
// m_nOffset is that of the block's first byte, so InWindow decides what is in memory. Reads pass
// CheckGet or CheckPeek and writes pass CheckPut, which call the overflow handlers when the window
// falls short. A failure recorded in m_nError makes later checks of its kind fail until the bit is
// cleared. Growing the data moves m_nMaxPut and puts a zero behind it where room allows.
constexpr int kPeekStep = 128; // text scans look at most this many bytes at a time

} // namespace

CUtlByteStream::CUtlByteStream(int nGrowSize, int nInitSize, uint8_t nFlags)
    : m_Memory(nGrowSize, nInitSize), m_nFlags(nFlags)
{
    if (m_Memory.Base() && m_Memory.NumAllocated() > 0 && !IsReadOnly())
        m_Memory[0] = 0;
}

CUtlByteStream::CUtlByteStream(const void* pMemory, int nSize, uint8_t nFlags)
{
    ConstructOnMemory(pMemory, nSize, nFlags);
}

void CUtlByteStream::ConstructOnMemory(const void* pMemory, int nSize, uint8_t nFlags)
{
    // Read-only memory is never written, so dropping const is safe here; writable caller
    // memory comes in through SetExternalBuffer's non-const pointer.
    m_Memory.SetExternalBuffer(static_cast<unsigned char*>(const_cast<void*>(pMemory)),
                               nSize < 0 ? 0 : nSize);
    m_nFlags = nFlags;
    m_nGet = 0;
    m_nError = 0;
    m_nOffset = 0;
    // Read-only memory counts as data in full; other memory starts empty, as room to write, and
    // gets a terminator at its first byte.
    if (IsReadOnly()) {
        m_nPut = m_nMaxPut = m_Memory.NumAllocated();
    } else {
        m_nPut = m_nMaxPut = 0;
        AddNullTermination();
    }
}

void CUtlByteStream::SetExternalBuffer(void* pMemory, int nSize, int nInitialPut, uint8_t nFlags)
{
    m_Memory.SetExternalBuffer(static_cast<unsigned char*>(pMemory), nSize < 0 ? 0 : nSize);
    m_nFlags = nFlags;
    m_nGet = 0;
    m_nError = 0;
    m_nOffset = 0;
    if (nInitialPut < 0) {
        m_nPut = 0;
        // With the end at -1 even a read of 0 bytes fails in CheckGet, since 0 is greater than -1,
        // and AddNullTermination leaves the memory alone.
        m_nMaxPut = -1; // nothing can be read
        return;
    }
    m_nPut = m_nMaxPut = nInitialPut;
    AddNullTermination();
}

void CUtlByteStream::SetReadOnlyBuffer(const void* pMemory, int nSize, uint8_t nExtraFlags)
{
    ConstructOnMemory(pMemory, nSize, static_cast<uint8_t>(nExtraFlags | READ_ONLY));
}

void CUtlByteStream::SetTextMode(bool bText, bool bContainsCRLF)
{
    m_nFlags = static_cast<uint8_t>(bText ? (m_nFlags | TEXT_BUFFER) : (m_nFlags & ~TEXT_BUFFER));
    m_nFlags = static_cast<uint8_t>(bContainsCRLF ? (m_nFlags | CONTAINS_CRLF)
                                                  : (m_nFlags & ~CONTAINS_CRLF));
}

void CUtlByteStream::SetByteSwapping(bool bSwap)
{
    m_Byteswap.ActivateByteSwapping(bSwap);
    m_Byteswap.SetTargetBigEndian(bSwap);
}

void CUtlByteStream::SetOverflowFuncs(OverflowFn pfnGetOverflow, OverflowFn pfnPutOverflow)
{
    m_pfnGetOverflow = pfnGetOverflow ? pfnGetOverflow : &CUtlByteStream::AlwaysFalse;
    m_pfnPutOverflow = pfnPutOverflow ? pfnPutOverflow : &CUtlByteStream::GrowForPut;
}

bool CUtlByteStream::AlwaysFalse(CUtlByteStream&, int)
{
    return false;
}

bool CUtlByteStream::GrowForPut(CUtlByteStream& buffer, int nSize)
{
    return buffer.GrowPutRoom(nSize);
}

bool CUtlByteStream::GrowPutRoom(int nSize)
{
    if (m_Memory.IsExternallyAllocated()) {
        if (!(m_nFlags & EXTERNAL_GROWABLE))
            return false;
        CopyExternalToHeap();
    }
    // Room is counted from the block's start, hence minus m_nOffset: put position 100, 20 bytes
    // and offset 40 need 80, so a block of 64 must grow by 16. The sum is 64-bit so that it cannot
    // overflow.
    const int64_t nNeeded = static_cast<int64_t>(m_nPut) + nSize - m_nOffset;
    if (nNeeded > INT_MAX)
        return false;
    if (nNeeded > m_Memory.NumAllocated())
        m_Memory.Grow(static_cast<int>(nNeeded - m_Memory.NumAllocated()));
    return nNeeded <= m_Memory.NumAllocated();
}

void CUtlByteStream::CopyExternalToHeap()
{
    m_Memory.ConvertToGrowableMemory(0);
}

// The range may end exactly at the block's end: with offset 100 and 50 bytes, position 120 takes
// size 30 but not 31.
bool CUtlByteStream::InWindow(int64_t nPosition, int64_t nSize) const
{
    return m_nOffset <= nPosition && nSize >= 0 &&
           nPosition + nSize - m_nOffset <= m_Memory.NumAllocated();
}

// Makes nSize bytes at m_nGet readable without moving it; the caller does that. A handler may
// change the memory or m_nOffset, so pointers from At have to be taken after this check.
bool CUtlByteStream::CheckGet(int nSize)
{
    if (m_nError & GET_OVERFLOW)
        return false;
    if (nSize < 0 || static_cast<int64_t>(m_nGet) + nSize > m_nMaxPut) {
        m_nError |= GET_OVERFLOW;
        return false;
    }
    if (InWindow(m_nGet, nSize))
        return true;
    // The window is tested again because a true from the handler alone does not prove that the
    // bytes are there.
    if (!m_pfnGetOverflow(*this, nSize) || !InWindow(m_nGet, nSize)) {
        m_nError |= GET_OVERFLOW;
        return false;
    }
    return true;
}

bool CUtlByteStream::CheckPut(int nSize)
{
    // A write to read-only data is refused without setting the error bit.
    if ((m_nError & PUT_OVERFLOW) || IsReadOnly())
        return false;
    if (InWindow(m_nPut, nSize))
        return true;
    if (nSize >= 0 && m_pfnPutOverflow(*this, nSize) && InWindow(m_nPut, nSize))
        return true;
    m_nError |= PUT_OVERFLOW;
    return false;
}

bool CUtlByteStream::CheckPeek(int nOffset, int* pSize)
{
    if ((m_nError & GET_OVERFLOW) || nOffset < 0 || *pSize < 0)
        return false;
    const int64_t nStart = static_cast<int64_t>(m_nGet) + nOffset;
    const int64_t nLeft = m_nMaxPut - nStart;
    if (nLeft <= 0)
        return false;
    // Asking for more than is left is not a failure: with 100 bytes of data, m_nGet 90 and nOffset
    // 4, a request for 128 becomes 6.
    if (*pSize > nLeft)
        *pSize = static_cast<int>(nLeft);
    if (InWindow(nStart, *pSize))
        return true;
    // Let the handler bring the bytes in, but a failure here is no read error.
    const int nGet = m_nGet;
    // The handler is given the buffer and a size but no position, so m_nGet is moved to the peeked
    // place for the call and put back afterwards.
    m_nGet = static_cast<int>(nStart);
    const bool bOk = m_pfnGetOverflow(*this, *pSize) && InWindow(nStart, *pSize);
    m_nGet = nGet;
    return bOk;
}

const void* CUtlByteStream::PeekPointer(int nSize, int nOffset)
{
    int nAvailable = nSize;
    if (!CheckPeek(nOffset, &nAvailable) || nAvailable < nSize)
        return nullptr;
    return At(m_nGet + nOffset);
}

bool CUtlByteStream::PeekMatch(int nOffset, const char* pszText, int nLength)
{
    const void* p = PeekPointer(nLength, nOffset);
    return p && K_CompareN(static_cast<const char*>(p), pszText, nLength) == 0;
}

// The result counts from m_nGet and includes nOffset. Two spaces before "ab" give 2 for offset 0;
// with nothing but white space left, nOffset itself comes back.
int CUtlByteStream::PeekWhitespaceLength(int nOffset)
{
    if (!IsText() || !IsValid())
        return 0;
    for (int nAt = nOffset;;) {
        int nPeek = kPeekStep;
        if (!CheckPeek(nAt, &nPeek))
            return nOffset; // only white space is left
        const unsigned char* p = At(m_nGet + nAt);
        for (int i = 0; i < nPeek; ++i) {
            if (!IsWhite(p[i]))
                return nAt + i;
        }
        nAt += nPeek;
    }
}

// The length includes one for the terminator, so 0 means no string and 1 an empty one. In text
// mode leading white space is left out: two spaces and then "ab c" give nStart 2, a stop at offset
// 4 and the result 3.
int CUtlByteStream::PeekStringLength()
{
    if (!IsValid())
        return 0;
    const int nStart = IsText() ? PeekWhitespaceLength(0) : 0;
    if (IsText() && nStart == 0) {
        // Either the string starts here or only white space is left.
        const void* pFirst = PeekPointer(1, 0);
        if (pFirst && IsWhite(*static_cast<const unsigned char*>(pFirst)))
            return 0;
    }
    int nOffset = nStart;
    for (;;) {
        int nPeek = kPeekStep;
        // Data that ends without a terminator still forms a string, counted as if one followed.
        if (!CheckPeek(nOffset, &nPeek))
            return nOffset > nStart ? nOffset - nStart + 1 : 0;
        const unsigned char* p = At(m_nGet + nOffset);
        for (int i = 0; i < nPeek; ++i) {
            if (p[i] == 0 || (IsText() && IsWhite(p[i])))
                return nOffset + i - nStart + 1;
        }
        nOffset += nPeek;
    }
}

char CUtlByteStream::ReadChar()
{
    if (!CheckGet(1))
        return 0;
    const char c = static_cast<char>(*At(m_nGet));
    ++m_nGet;
    return c;
}

void CUtlByteStream::ReadBytes(void* pDest, int nSize)
{
    if (!CheckGet(nSize))
        return;
    if (nSize > 0)
        memcpy(pDest, At(m_nGet), static_cast<size_t>(nSize));
    m_nGet += nSize;
}

int CUtlByteStream::GetInt()
{
    if (IsText()) {
        // strtol needs a terminated text; the data need not be, so copy what is peeked.
        int nPeek = kPeekStep;
        if (!CheckPeek(0, &nPeek))
            return 0;
        char szText[kPeekStep + 1];
        memcpy(szText, At(m_nGet), static_cast<size_t>(nPeek));
        szText[nPeek] = '\0';
        char* pEnd = szText;
        long nValue = strtol(szText, &pEnd, 10);
        // Moves over what strtol used, leading white space included: " 42," advances 3 and leaves
        // the comma. Without a number nothing moves, and 0 is returned with no error set.
        m_nGet += static_cast<int>(pEnd - szText);
        // long can be wider than int, so the value is clamped instead of losing its high bits.
        if (nValue > INT_MAX)
            nValue = INT_MAX;
        else if (nValue < INT_MIN)
            nValue = INT_MIN;
        return static_cast<int>(nValue);
    }
    if (!CheckGet(4))
        return 0;
    int32_t nValue;
    m_Byteswap.SwapFourByteArray(&nValue, At(m_nGet), 1);
    m_nGet += 4;
    return nValue;
}

float CUtlByteStream::GetFloat()
{
    if (IsText()) {
        int nPeek = kPeekStep;
        if (!CheckPeek(0, &nPeek))
            return 0.0f;
        char szText[kPeekStep + 1];
        memcpy(szText, At(m_nGet), static_cast<size_t>(nPeek));
        szText[nPeek] = '\0';
        char* pEnd = szText;
        const double flValue = strtod(szText, &pEnd);
        m_nGet += static_cast<int>(pEnd - szText);
        return static_cast<float>(flValue);
    }
    if (!CheckGet(4))
        return 0.0f;
    float flValue;
    m_Byteswap.SwapFourByteArray(&flValue, At(m_nGet), 1);
    m_nGet += 4;
    return flValue;
}

void CUtlByteStream::ReadString(char* pDest, int nSize)
{
    if (nSize <= 0)
        return;
    pDest[0] = '\0';
    if (!IsValid())
        return;
    const int nLength = PeekStringLength();
    if (IsText())
        SkipWhitespace();
    if (nLength == 0) {
        m_nError |= GET_OVERFLOW;
        return;
    }
    if (nLength <= nSize) {
        ReadBytes(pDest, nLength - 1);
        pDest[IsValid() ? nLength - 1 : 0] = '\0';
    } else {
        ReadBytes(pDest, nSize - 1);
        pDest[IsValid() ? nSize - 1 : 0] = '\0';
        // For "abcdef" and nSize 4, nLength is 7: three characters are read and 7 - 4 = 3 are
        // skipped, so the next read does not start inside this string.
        m_nGet += nLength - nSize; // the rest of the string lies within the data (peeked)
    }
    if (!IsText())
        ReadChar(); // the terminator
}

char CUtlByteStream::ReadQuotedChar(CUtlCharConversion* pConv)
{
    const char c = ReadChar();
    if (c != pConv->GetEscapeChar())
        return c;
    int nAvailable = pConv->MaxConversionLength();
    if (!CheckPeek(0, &nAvailable))
        return 0;
    int nLength = 0;
    const char cConverted =
        pConv->FindConversion(reinterpret_cast<const char*>(At(m_nGet)), nAvailable, &nLength);
    if (nLength > 0 && nLength <= nAvailable)
        m_nGet += nLength;
    return cConverted;
}

void CUtlByteStream::ReadQuoted(CUtlCharConversion* pConv, char* pDest, int nSize)
{
    if (!IsText() || !pConv) {
        ReadString(pDest, nSize);
        return;
    }
    if (nSize <= 0)
        return;
    if (!IsValid()) {
        pDest[0] = '\0';
        return;
    }
    SkipWhitespace();
    const char* pszDelim = pConv->GetDelimiter();
    const int nDelimLength = pConv->GetDelimiterLength();
    if (!PeekMatch(0, pszDelim, nDelimLength))
        return;
    m_nGet += nDelimLength;

    int nStored = 0;
    while (IsValid()) {
        // Tested before a character is read, so a delimiter behind the escape character can be
        // taken by ReadQuotedChar and does not end the string.
        if (PeekMatch(0, pszDelim, nDelimLength)) {
            m_nGet += nDelimLength;
            break;
        }
        const char c = ReadQuotedChar(pConv);
        // Characters that do not fit are still read, which lets m_nGet reach the closing
        // delimiter.
        if (IsValid() && nStored < nSize)
            pDest[nStored++] = c;
    }
    // A full buffer gives up its last character: "abcdef" with nSize 4 stores "abcd", then index 3
    // becomes the terminator.
    pDest[nStored < nSize ? nStored : nSize - 1] = '\0';
}

bool CUtlByteStream::SeekTarget(SeekType eOrigin, int nOffset, int nCurrent,
                                int64_t* pnTarget) const
{
    switch (eOrigin) {
        case SEEK_HEAD:
            *pnTarget = nOffset;
            return true;
        case SEEK_CURRENT:
            *pnTarget = static_cast<int64_t>(nCurrent) + nOffset;
            return true;
        case SEEK_TAIL:
            *pnTarget = static_cast<int64_t>(m_nMaxPut) - nOffset;
            return true;
    }
    return false;
}

// A way out of a read error: a target inside the data clears GET_OVERFLOW, while one outside sets
// it and leaves m_nGet where it was.
void CUtlByteStream::SeekRead(SeekType eOrigin, int nOffset)
{
    int64_t nPosition;
    if (!SeekTarget(eOrigin, nOffset, m_nGet, &nPosition))
        return;
    if (nPosition < 0 || nPosition > m_nMaxPut) {
        m_nError |= GET_OVERFLOW;
        return;
    }
    m_nGet = static_cast<int>(nPosition);
    m_nError &= static_cast<uint8_t>(~GET_OVERFLOW);
    if (!InWindow(m_nGet, 0))
        m_pfnGetOverflow(*this, -1);
}

void CUtlByteStream::SkipWhitespace()
{
    if (!IsText() || !IsValid())
        return;
    // Running out of data here sets the read error through CheckGet.
    while (CheckGet(1) && IsWhite(*At(m_nGet)))
        ++m_nGet;
}

bool CUtlByteStream::SkipLineComment()
{
    if (!IsText() || !PeekMatch(0, "//", 2))
        return false;
    m_nGet += 2;
    // The end is tested before CheckGet, so a comment on the last line with no newline sets no
    // read error.
    while (m_nGet < m_nMaxPut && CheckGet(1)) {
        const char c = static_cast<char>(*At(m_nGet));
        ++m_nGet;
        if (c == '\n')
            break;
    }
    return true;
}

void CUtlByteStream::UpdateMaxPut()
{
    // Overwriting inside the data leaves the end alone; a terminator written then would destroy
    // the byte after the write.
    if (m_nPut > m_nMaxPut) {
        m_nMaxPut = m_nPut;
        AddNullTermination();
    }
}

void CUtlByteStream::AddNullTermination()
{
    if (IsReadOnly() || m_nMaxPut < 0)
        return;
    if (!InWindow(m_nMaxPut, 1)) {
        // Room for the terminator is made through the put handler; failing is no error.
        const int nPut = m_nPut;
        // GrowPutRoom sizes the block from m_nPut, so that is set to the end of the data for the
        // call.
        m_nPut = m_nMaxPut;
        const bool bRoom = m_pfnPutOverflow(*this, 1) && InWindow(m_nMaxPut, 1);
        m_nPut = nPut;
        if (!bRoom)
            return;
    }
    *At(m_nMaxPut) = 0;
}

void CUtlByteStream::WriteBytes(const void* pData, int nSize)
{
    if (nSize <= 0 || !CheckPut(nSize))
        return;
    memmove(At(m_nPut), pData, static_cast<size_t>(nSize));
    m_nPut += nSize;
    UpdateMaxPut();
}

void* CUtlByteStream::PutUnfilled(int nSize)
{
    if (nSize <= 0 || !CheckPut(nSize))
        return nullptr;
    unsigned char* pStart = At(m_nPut);
    m_nPut += nSize;
    UpdateMaxPut();
    return pStart;
}

void CUtlByteStream::PutRawChar(char c)
{
    if (!CheckPut(1))
        return;
    *At(m_nPut) = static_cast<unsigned char>(c);
    ++m_nPut;
    UpdateMaxPut();
}

void CUtlByteStream::PutChar(char c)
{
    // Tabs go in when a line gets its first character, not when the newline is written: with
    // m_nTab 2, "a\nb" becomes "a\n\t\tb". At position 0 the window test keeps the byte at -1 from
    // being read.
    if (IsText() && InWindow(static_cast<int64_t>(m_nPut) - 1, 1) && *At(m_nPut - 1) == '\n')
        PutTabs();
    PutRawChar(c);
}

void CUtlByteStream::PutTabs()
{
    if (m_nFlags & AUTO_TABS_DISABLED)
        return;
    // PutRawChar is needed here: PutChar would still find the newline before m_nPut and call this
    // method again without end.
    for (int i = 0; i < m_nTab; ++i)
        PutRawChar('\t');
}

void CUtlByteStream::PutString(const char* pszText)
{
    if (!pszText)
        pszText = "";
    if (IsText()) {
        for (const char* p = pszText; *p; ++p)
            PutChar(*p);
        return;
    }
    // Binary strings carry their terminator, which ReadString takes off again, so "ab" is 3 bytes.
    // In text mode none is written.
    WriteBytes(pszText, K_StringLength(pszText) + 1);
}

void CUtlByteStream::PutText(const char* pData, int nSize)
{
    EnsureCapacity(nSize + 1);
    for (int i = 0; i < nSize; ++i) {
        // A CR is dropped only as part of CR LF: "a\r\nb" is stored as "a\nb", and a lone CR is
        // kept.
        if (pData[i] == '\r' && i + 1 < nSize && pData[i + 1] == '\n')
            continue; // the LF that follows is copied next
        PutChar(pData[i]);
    }
    // This zero is counted as data, unlike the one from AddNullTermination.
    PutChar('\0');
}

void CUtlByteStream::SeekWrite(SeekType eOrigin, int nOffset)
{
    int64_t nPosition;
    if (IsReadOnly() || !SeekTarget(eOrigin, nOffset, m_nPut, &nPosition) || nPosition < 0 ||
        nPosition > INT_MAX - 1)
        return;
    if (nPosition <= m_nMaxPut) {
        m_nPut = static_cast<int>(nPosition);
        return;
    }
    // The end of data moves forward only as far as memory covers it and its terminator (grown
    // through the put handler when needed): an end past the memory would let readers of
    // Base() and TellMaxPut() run off the block. A move that cannot be covered sets the put
    // error and changes nothing.
    const int nOldPut = m_nPut;
    m_nPut = static_cast<int>(nPosition);
    if (!CheckPut(1)) {
        m_nPut = nOldPut;
        return;
    }
    // Starts no earlier than the window, as bytes before it are not in memory. From end 10 to
    // position 15, memset clears 6 bytes: 10 to 14 and the terminator at 15.
    const int nOldEnd = m_nMaxPut < m_nOffset ? m_nOffset : m_nMaxPut;
    m_nMaxPut = m_nPut;
    memset(At(nOldEnd), 0, static_cast<size_t>(m_nMaxPut - nOldEnd) + 1); // gap and terminator
}

void CUtlByteStream::EnsureCapacity(int nSize)
{
    if (nSize < 0 || nSize >= INT_MAX)
        return;
    const int nWanted = nSize + 1;
    if (m_Memory.IsExternallyAllocated()) {
        if (!(m_nFlags & EXTERNAL_GROWABLE) || m_Memory.NumAllocated() >= nWanted)
            return;
        CopyExternalToHeap();
    }
    m_Memory.EnsureCapacity(nWanted);
}

// Keeps the memory for further writes, where ClearAndFree gives it up.
void CUtlByteStream::Clear()
{
    m_nGet = m_nPut = m_nMaxPut = 0;
    m_nError = 0;
    AddNullTermination();
}

// Adds no terminator, because AddNullTermination would ask the put handler for memory again.
void CUtlByteStream::ClearAndFree()
{
    m_nGet = m_nPut = m_nMaxPut = 0;
    m_nOffset = 0;
    m_nError = 0;
    m_Memory.Purge();
}
