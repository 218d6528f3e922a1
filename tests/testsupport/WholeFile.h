// Whole-file reads and writes of tests, benchmarks and fuzz targets, at OS paths and byte for
// byte (no line-end translation).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// The file's bytes into strBytes; false (strBytes empty) when it cannot be opened or read.
inline bool ReadWholeFile(const std::string& strPath, std::string& strBytes)
{
    strBytes.clear();
    FILE* pFile = fopen(strPath.c_str(), "rb");
    if (!pFile)
        return false;
    char buffer[65536];
    size_t nRead = 0;
    while ((nRead = fread(buffer, 1, sizeof(buffer), pFile)) > 0)
        strBytes.append(buffer, nRead);
    const bool bOk = !ferror(pFile);
    fclose(pFile);
    if (!bOk)
        strBytes.clear();
    return bOk;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& strPath)
{
    std::string strBytes;
    ReadWholeFile(strPath, strBytes);
    return strBytes;
}

// The file's bytes as a byte array; empty when it cannot be read.
inline std::vector<uint8_t> ReadWholeFileBytes(const std::string& strPath)
{
    const std::string strBytes = ReadWholeFile(strPath);
    return std::vector<uint8_t>(strBytes.begin(), strBytes.end());
}

// Writes the bytes as the whole file, made anew; false when it cannot be written in full.
inline bool WriteWholeFile(const std::string& strPath, const void* pData, size_t nSize)
{
    FILE* pFile = fopen(strPath.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bWritten = nSize == 0 || fwrite(pData, 1, nSize, pFile) == nSize;
    return (fclose(pFile) == 0) && bWritten;
}

inline bool WriteWholeFile(const std::string& strPath, const std::string& strBytes)
{
    return WriteWholeFile(strPath, strBytes.data(), strBytes.size());
}

inline bool WriteWholeFile(const std::string& strPath, const std::vector<uint8_t>& bytes)
{
    return WriteWholeFile(strPath, bytes.data(), bytes.size());
}

} // namespace testsupport
