// A file access in which no file exists and nothing can be read or written: the test, fuzz and
// benchmark file accesses derive from it and override only what they serve.
#pragma once

#include "trovash/ifilesystem.h"

class NullFileAccess : public IFileAccess
{
  public:
    FileHandle_t Open(const char*, const char*, const char*) override { return nullptr; }
    bool Close(FileHandle_t) override { return false; }
    int Read(void*, int, FileHandle_t) override { return 0; }
    int Write(const void*, int, FileHandle_t) override { return 0; }
    bool Seek(FileHandle_t, int64_t, FileSystemSeek_t) override { return false; }
    int64_t GetPosition(FileHandle_t) override { return -1; }
    int64_t Size(FileHandle_t) override { return -1; }
    bool Flush(FileHandle_t) override { return false; }
    int64_t SizeByName(const char*, const char*) override { return -1; }
    bool FileExists(const char*, const char*) override { return false; }
    bool IsFileWritable(const char*, const char*) override { return false; }
    int64_t GetFileTime(const char*, const char*) override { return -1; }
    bool ReadWholeFile(const char*, const char*, CUtlByteStream&, int, int, FSAllocFunc_t) override
    {
        return false;
    }
    bool WriteWholeFile(const char*, const char*, CUtlByteStream&) override { return false; }
};
