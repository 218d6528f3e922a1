// Text and binary reads of the byte buffer on arbitrary bytes. The first byte picks the mode
// (bit 0 text, bit 1 byte swapping), the second seeds the sequence of reads; the rest is the
// data, held in a block of exactly its size so that any read past it is caught. Every output
// buffer is exactly the size passed, and must come back terminated within it.
#include "corelib/utlbytestream.h"
#include "corelib/utlcharconversion.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        __builtin_trap();
}

void CheckTerminated(const char* pszText, int nSize)
{
    Check(memchr(pszText, 0, static_cast<size_t>(nSize)) != nullptr);
}

void ReadInto(CUtlByteStream& buf, int nOp, int nSize)
{
    std::unique_ptr<char[]> out(new char[static_cast<size_t>(nSize)]);
    memset(out.get(), 'X', static_cast<size_t>(nSize));
    switch (nOp) {
        case 0:
            buf.ReadString(out.get(), nSize);
            CheckTerminated(out.get(), nSize);
            break;
        case 1:
            out[0] = '\0'; // an unquoted text leaves the destination as it was
            buf.ReadQuoted(GetCStringConversion(), out.get(), nSize);
            CheckTerminated(out.get(), nSize);
            break;
        default:
            out[0] = '\0';
            buf.ReadQuoted(GetNoEscConversion(), out.get(), nSize);
            CheckTerminated(out.get(), nSize);
            break;
    }
}

void RunOne(CUtlByteStream& buf, uint32_t nChoice)
{
    static const int s_Sizes[] = {1, 2, 4, 16, 129, 1024};
    const int nSize = s_Sizes[(nChoice >> 8) % 6];
    switch (nChoice % 14) {
        case 0:
            buf.GetInt();
            break;
        case 1:
            buf.GetFloat();
            break;
        case 2:
        case 3:
        case 4:
            ReadInto(buf, static_cast<int>(nChoice % 14) - 2, nSize);
            break;
        case 5:
            buf.ReadQuotedChar(GetCStringConversion());
            break;
        case 6:
            Check(buf.PeekStringLength() >= 0);
            break;
        case 7:
            Check(buf.PeekWhitespaceLength(static_cast<int>(nChoice >> 16) % 200) >= 0);
            break;
        case 8:
            buf.SkipWhitespace();
            break;
        case 9:
            buf.SkipLineComment();
            break;
        case 10:
            buf.ReadChar();
            break;
        case 11: {
            char bytes[8];
            buf.ReadBytes(bytes, 1 + static_cast<int>(nChoice >> 16) % 8);
            break;
        }
        case 12:
            buf.PeekMatch(static_cast<int>(nChoice >> 16) % 8, "//", 2);
            break;
        default:
            buf.SeekRead(static_cast<CUtlByteStream::SeekType>((nChoice >> 12) % 3),
                         static_cast<int>(nChoice >> 16) % 64 - 16);
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 2 || nSize > (1u << 20))
        return 0;
    const uint8_t nMode = pData[0];
    uint32_t nState = pData[1] * 2654435761u + 1;
    const int nLength = static_cast<int>(nSize - 2);
    std::unique_ptr<char[]> data(new char[static_cast<size_t>(nLength)]);
    memcpy(data.get(), pData + 2, static_cast<size_t>(nLength));

    uint8_t nFlags = CUtlByteStream::READ_ONLY;
    if (nMode & 1)
        nFlags |= CUtlByteStream::TEXT_BUFFER;
    CUtlByteStream buf(data.get(), nLength, nFlags);
    buf.SetByteSwapping((nMode & 2) != 0);

    for (int i = 0; i < 256; ++i) {
        nState = nState * 1103515245u + 12345u;
        RunOne(buf, nState >> 4);
        Check(buf.TellGet() >= 0 && buf.TellGet() <= buf.TellMaxPut());
        if (!buf.IsValid())
            buf.SeekRead(CUtlByteStream::SEEK_HEAD, buf.TellGet()); // go on after an error
        if (buf.GetBytesRemaining() == 0 && (nState & 0x100))
            break;
    }

    // The same bytes as text written through PutText into an owned buffer, read back whole.
    CUtlByteStream text(0, 0, CUtlByteStream::TEXT_BUFFER);
    text.SetTabDepth(nMode >> 6);
    text.PutText(data.get(), nLength);
    Check(text.IsValid() && text.TellMaxPut() <= nLength + 1 + nLength * (nMode >> 6));
    return 0;
}
