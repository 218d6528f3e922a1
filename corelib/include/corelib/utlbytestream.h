// CUtlByteStream: a growable byte buffer with independent read (get) and write (put) positions,
// over owned memory (grown by CUtlGrowMemory's byte rule) or caller memory (never freed; grown
// only when allowed to copy itself to the heap). Text mode reads white-space separated and quoted
// strings; binary reads swap bytes when swapping is on. Failed reads set the get error, failed
// writes the put error; a read-only buffer ignores writes. No locking: one thread owns a buffer.
#pragma once

#include "corelib/endianswap.h"
#include "corelib/utlgrowmemory.h"

#include <cstdint>

class CUtlCharConversion;

class CUtlByteStream
{
  public:
    enum ErrorFlags : uint8_t {
        PUT_OVERFLOW = 0x1, // a write failed
        GET_OVERFLOW = 0x2, // a read failed or the data ended
    };
    enum BufferFlags : uint8_t {
        TEXT_BUFFER = 0x1,         // text mode
        EXTERNAL_GROWABLE = 0x2,   // caller memory may be copied to owned memory to grow
        CONTAINS_CRLF = 0x4,       // the text has CR-LF line ends (informative)
        READ_ONLY = 0x8,           // every write is ignored
        AUTO_TABS_DISABLED = 0x10, // text mode does not indent new lines with tabs
    };
    enum SeekType : int {
        SEEK_HEAD = 0,
        SEEK_CURRENT = 1,
        SEEK_TAIL = 2,
    };

    // Called when a read (get) or a write (put) needs bytes outside the memory window; true
    // when the range is available afterwards. A seek outside the window tells the get handler
    // with size -1.
    using OverflowFn = bool (*)(CUtlByteStream& buffer, int nSize);

    // Owned memory; allocates nInitSize bytes when it is above 0.
    explicit CUtlByteStream(int nGrowSize = 0, int nInitSize = 0, uint8_t nFlags = 0);
    // Caller memory of nSize bytes (see ConstructOnMemory). With READ_ONLY the memory is never
    // written, so it may be constant.
    CUtlByteStream(const void* pMemory, int nSize, uint8_t nFlags);
    ~CUtlByteStream() = default;

    CUtlByteStream(const CUtlByteStream&) = delete;
    CUtlByteStream& operator=(const CUtlByteStream&) = delete;

    // Frees owned memory, then works over nSize bytes of caller memory with the put position
    // and the end of data at nInitialPut (a negative value leaves nothing to read).
    void SetExternalBuffer(void* pMemory, int nSize, int nInitialPut, uint8_t nFlags = 0);
    // Read-only caller memory whose first nSize bytes are all data.
    void SetReadOnlyBuffer(const void* pMemory, int nSize, uint8_t nExtraFlags = 0);

    void SetTextMode(bool bText, bool bContainsCRLF = false);
    // Sets or clears both the swapping and the big-endian-target bits of the swapper.
    void SetByteSwapping(bool bSwap);
    void SetOverflowFuncs(OverflowFn pfnGetOverflow, OverflowFn pfnPutOverflow);

    // ---- Reading ----
    // One byte, 0 when none is left.
    char ReadChar();
    unsigned char ReadUnsignedChar() { return static_cast<unsigned char>(ReadChar()); }
    // Copies nSize bytes and advances when they are all available, else only sets the get error.
    void ReadBytes(void* pDest, int nSize);
    // Text mode: a decimal integer as strtol reads it (leading white space and a sign), limited
    // to the int range, from at most 128 bytes; 0 when nothing is left. Binary: 4 bytes,
    // swapped when swapping is on; 0 when fewer are left.
    int GetInt();
    // As GetInt for a float (strtod in text mode, 4 bytes in binary mode).
    float GetFloat();
    // A NUL- (text mode: also white-space-) terminated string into nSize bytes, always
    // terminated; the rest of a longer string is skipped. Text mode skips leading white space
    // and leaves the ending white-space byte unread; binary mode also reads the NUL. nSize <= 0
    // reads nothing.
    void ReadString(char* pDest, int nSize);
    template <int N> void ReadString(char (&dest)[N]) { ReadString(dest, N); }
    // Text mode with a conversion: a delimited string with escapes, at most nSize - 1
    // characters kept (the rest consumed), always terminated. Data that does not start with the
    // delimiter (after white space) leaves the destination untouched. Otherwise ReadString.
    void ReadQuoted(CUtlCharConversion* pConv, char* pDest, int nSize);
    // One character of a quoted string, an escape sequence resolved.
    char ReadQuotedChar(CUtlCharConversion* pConv);
    // SEEK_HEAD: get = offset; SEEK_CURRENT: get += offset; SEEK_TAIL: get = end - offset. A
    // position outside the data sets the get error; a good one clears it.
    void SeekRead(SeekType eOrigin, int nOffset);

    // ---- Peeking (no position change, a failed peek sets no error) ----
    // Clamps *pSize at nOffset from the get position to the data left; false when none is left.
    bool CheckPeek(int nOffset, int* pSize);
    // The bytes at get + nOffset when nSize of them are available there, else null.
    const void* PeekPointer(int nSize, int nOffset = 0);
    // The bytes at get + nOffset equal the first nLength bytes of the text (K_CompareN).
    bool PeekMatch(int nOffset, const char* pszText, int nLength);
    // Text mode: the offset of the first non-white byte at or after get + nOffset (where the data
    // ends when there is none); 0 in binary mode or with an error bit.
    int PeekWhitespaceLength(int nOffset);
    // The length + 1 of the string at the get position (text mode: after white space, ended by
    // NUL or white space; binary: by NUL); the bytes found + 1 when the data ends first; 0 when
    // nothing is there or an error bit is set.
    int PeekStringLength();

    // ---- Text operations ----
    // Text mode: advances over white space (bytes 9-13 and blank); reaching the end of data sets
    // the get error. Nothing happens with an error bit set.
    void SkipWhitespace();
    // Text mode: skips "//" up to and including the next '\n' (or the end); true when it did.
    bool SkipLineComment();

    // ---- Writing ----
    void WriteBytes(const void* pData, int nSize);
    // Text mode: a byte after '\n' first gets the tab depth in tabs.
    void PutChar(char c);
    void PutTabs();
    // Text mode: every character through PutChar; binary: the bytes and the terminator.
    void PutString(const char* pszText);
    // nSize bytes with every CR LF turned into LF, each through PutChar, then a NUL that becomes
    // part of the data.
    void PutText(const char* pData, int nSize);
    // SEEK_HEAD / SEEK_CURRENT / SEEK_TAIL for the put position. Moving past the end of data
    // moves the end there (the memory grows through the put handler); the bytes between are
    // zero-filled and the terminator is written. When the memory cannot cover the new end, the
    // put error is set and nothing changes. Ignored by a read-only buffer.
    void SeekWrite(SeekType eOrigin, int nOffset);
    // Moves the put position (and the end of data with it) nSize bytes on as WriteBytes does,
    // but leaves those bytes as the memory has them, for the caller to fill at once (a file read
    // straight into the buffer); the terminator is written. Returns the first of the bytes, or
    // null (nothing changed) when nSize <= 0 or the memory cannot cover them (the put error set).
    void* PutUnfilled(int nSize);
    // Makes room for nSize + 1 bytes: owned memory is resized to exactly that when smaller;
    // caller memory only when EXTERNAL_GROWABLE lets it move to the heap.
    void EnsureCapacity(int nSize);

    void SetTabDepth(int nDepth) { m_nTab = nDepth < 0 ? 0 : nDepth; }
    void PushTab() { ++m_nTab; }
    void PopTab()
    {
        if (m_nTab > 0)
            --m_nTab;
    }
    int GetTabDepth() const { return m_nTab; }

    // ---- Checks and state ----
    bool CheckGet(int nSize);
    bool CheckPut(int nSize);
    // Positions and end of data back to 0 and the error bits cleared; the memory stays.
    void Clear();
    // Positions, window, end of data and error bits to 0; owned memory freed.
    void ClearAndFree();

    void* Base() { return m_Memory.Base(); }
    const void* Base() const { return m_Memory.Base(); }
    int Size() const { return m_Memory.NumAllocated(); }
    int TellGet() const { return m_nGet; }
    int TellPut() const { return m_nPut; }
    // The end of data: one past the last byte written, the limit of every read.
    int TellMaxPut() const { return m_nMaxPut; }
    // Bytes between the get position and the end of data.
    int GetBytesRemaining() const { return m_nMaxPut > m_nGet ? m_nMaxPut - m_nGet : 0; }
    bool IsValid() const { return m_nError == 0; }
    uint8_t GetErrorFlags() const { return m_nError; }
    uint8_t GetFlags() const { return m_nFlags; }
    bool IsText() const { return (m_nFlags & TEXT_BUFFER) != 0; }
    bool IsReadOnly() const { return (m_nFlags & READ_ONLY) != 0; }
    bool ContainsCRLF() const { return (m_nFlags & CONTAINS_CRLF) != 0; }
    bool IsExternallyAllocated() const { return m_Memory.IsExternallyAllocated(); }
    bool IsGrowable() const
    {
        return !IsExternallyAllocated() || (m_nFlags & EXTERNAL_GROWABLE) != 0;
    }
    const CEndianSwapper& GetSwapper() const { return m_Byteswap; }
    bool IsByteSwapping() const { return m_Byteswap.IsSwappingBytes(); }

    // The default handlers.
    static bool AlwaysFalse(CUtlByteStream& buffer, int nSize);
    static bool GrowForPut(CUtlByteStream& buffer, int nSize);

  private:
    void ConstructOnMemory(const void* pMemory, int nSize, uint8_t nFlags);
    // Caller memory into an owned block of the same size, grow size 0.
    void CopyExternalToHeap();
    bool GrowPutRoom(int nSize);
    bool InWindow(int64_t nPosition, int64_t nSize) const;
    // The position a seek from eOrigin names (nCurrent: the position being moved); false for an
    // unknown origin.
    bool SeekTarget(SeekType eOrigin, int nOffset, int nCurrent, int64_t* pnTarget) const;
    unsigned char* At(int nPosition) { return m_Memory.Base() + (nPosition - m_nOffset); }
    // Moves the end of data to the put position when it passed it.
    void UpdateMaxPut();
    // Writes the NUL just past the end of data when there is (or can be made) room.
    void AddNullTermination();
    void PutRawChar(char c);
    bool IsWhite(unsigned char c) const { return c == ' ' || (c >= 9 && c <= 13); }

    CUtlGrowMemory<unsigned char> m_Memory;
    int m_nGet = 0;
    int m_nPut = 0;
    uint8_t m_nError = 0;
    uint8_t m_nFlags = 0;
    int m_nTab = 0;
    int m_nMaxPut = 0;
    int m_nOffset = 0; // stream offset of the first byte of memory
    OverflowFn m_pfnGetOverflow = &CUtlByteStream::AlwaysFalse;
    OverflowFn m_pfnPutOverflow = &CUtlByteStream::GrowForPut;
    CEndianSwapper m_Byteswap;
};
