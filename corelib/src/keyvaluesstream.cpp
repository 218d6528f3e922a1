// The key-value text format over byte buffers: parsing a buffer's data and writing a tree into
// a buffer or an open file.

#include "corelib/keyvalues.h"
#include "corelib/utlbytestream.h"
#include "kvwriter.h"
#include "trovash/ifilesystem.h"

// Bridges the text parser and the block writer to byte buffers: loading parses the unread bytes in
// place, and saving formats the whole tree into one string before any output.
bool KeyValues::LoadFromBuffer(const char* pszResourceName, CUtlByteStream& buffer,
                               IKFileSystem* pFileSystem, const char* pszPathID,
                               GetSymbolProc_t pfnCondition)
{
    if (!buffer.IsValid())
        return true;
    const int nRemaining = buffer.GetBytesRemaining();
    const char* pText = static_cast<const char*>(buffer.PeekPointer(nRemaining));
    // Nothing left to read counts as success and leaves the tree unchanged.
    if (!pText || nRemaining <= 0)
        return true;
    int nUsed = 0;
    const bool bResult =
        ParseText(pszResourceName, pText, nRemaining, &nUsed, pFileSystem, pszPathID, pfnCondition);
    // Peeking did not consume anything; if parsing stops at a NUL 40 bytes in, the read position
    // advances by 40.
    buffer.SeekRead(CUtlByteStream::SEEK_CURRENT, nUsed);
    return bResult;
}

bool KeyValues::RecursiveSaveToFile(IKFileSystem* pFileSystem, void* hFile, CUtlByteStream* pBuffer,
                                    int nDepth)
{
    // Refusing here keeps both outputs untouched.
    if (!CanSaveAsText(true))
        return false;
    std::string text;
    CKeyValuesWriter::WriteBlock(*this, text, nDepth, m_bHasEscapes != 0);
    const int nLength = static_cast<int>(text.size());
    bool bOk = true;
    if (pFileSystem && hFile)
        bOk = pFileSystem->Write(text.data(), nLength, hFile) == nLength;
    if (pBuffer) {
        // An overflow flag already set fails the save, though the bytes are still offered to the
        // buffer.
        const bool bHadPutError = (pBuffer->GetErrorFlags() & CUtlByteStream::PUT_OVERFLOW) != 0;
        pBuffer->WriteBytes(text.data(), nLength);
        bOk = bOk && !bHadPutError && !pBuffer->IsReadOnly() &&
              (pBuffer->GetErrorFlags() & CUtlByteStream::PUT_OVERFLOW) == 0;
    }
    return bOk;
}
