// The map library's file utilities for tools: whole-file reads and writes through the file
// system, file finds, temporary names and file-time comparison. One static object answers
// IScriptLib; main thread only.
#pragma once

#include "corelib/utlgrowarray.h"

#include <cstdint>

class CUtlByteStream;

enum DiskWriteMode_t : int {
    WRITE_TO_DISK_NEVER = 0,
    WRITE_TO_DISK_ALWAYS = 1,
    WRITE_TO_DISK_UPDATE = 2, // only when the file already exists
};

struct fileList_t
{
    char* m_pszFileName; // heap text (delete[]), owned by the list's user
    int64_t m_nTimeWrite;
};

class IScriptLib
{
  public:
    virtual bool ReadFileToBuffer(const char* pszSourceName, CUtlByteStream& buffer,
                                  bool bText = false, bool bNoOpenFailureWarning = false) = 0;
    virtual bool WriteBufferToFile(const char* pszTargetName, CUtlByteStream& buffer,
                                   DiskWriteMode_t writeMode) = 0;
    virtual int FindFiles(const char* pszFileMask, bool bRecurse,
                          CUtlGrowArray<fileList_t>& fileList) = 0;
    virtual char* MakeTemporaryFilename(const char* pszFolder, char* pszBuffer,
                                        int nBufferSize) = 0;
    virtual void DeleteTemporaryFiles(const char* pszFileMask) = 0;
    virtual int CompareFileTime(const char* pszFileA, const char* pszFileB) = 0;
    virtual bool DoesFileExist(const char* pszFileName) = 0;

  protected:
    ~IScriptLib() = default;
};

extern IScriptLib* g_pScriptLib;
// Frees the names of a FindFiles result and empties it.
void FreeFileList(CUtlGrowArray<fileList_t>& fileList);
