// The session marker of the local service.
#include "plovikmarker.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plovik {

namespace {

// The first line of a marker that lists its handles; one line of 16 hex digits per handle follows.
constexpr char k_szHeader[] = "plovik session 1\n";
constexpr size_t k_nHeaderBytes = sizeof(k_szHeader) - 1;
constexpr size_t k_nRecordBytes = 17;
// A longer marker is not read; recovery looks at every snapshot instead.
constexpr size_t k_nMaxMarkerBytes = size_t(64) << 20;

bool ParseRecord(const uint8_t* pRecord, uint64_t& hContent)
{
    hContent = 0;
    for (size_t i = 0; i < k_nRecordBytes - 1; ++i) {
        const char ch = char(pRecord[i]);
        const int nDigit = ch >= '0' && ch <= '9'   ? ch - '0'
                           : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                                    : -1;
        if (nDigit < 0)
            return false;
        hContent = hContent << 4 | uint64_t(nDigit);
    }
    return pRecord[k_nRecordBytes - 1] == '\n';
}

} // namespace

bool CSessionMarker::Open(const std::string& strPath)
{
    m_File = CFileDescriptor(
        open(strPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat st;
    if (!m_File.IsOpen() || fstat(m_File.Get(), &st) != 0 ||
        (st.st_size == 0 && !CAtomicWriter::WriteToTemporary(m_File, k_szHeader, k_nHeaderBytes))) {
        m_File = CFileDescriptor();
        return false;
    }
    m_strPath = strPath;
    return true;
}

void CSessionMarker::Remove()
{
    if (!m_strPath.empty())
        unlink(m_strPath.c_str());
    m_strPath.clear();
    m_File = CFileDescriptor();
    m_strQueued.clear();
}

void CSessionMarker::Note(uint64_t hContent)
{
    char szRecord[k_nRecordBytes + 1];
    snprintf(szRecord, sizeof(szRecord), "%016" PRIx64 "\n", hContent);
    m_strQueued.append(szRecord, k_nRecordBytes);
}

bool CSessionMarker::Flush()
{
    if (m_strQueued.empty())
        return true;
    const bool bOk =
        CAtomicWriter::WriteToTemporary(m_File, m_strQueued.data(), m_strQueued.size()) &&
        fdatasync(m_File.Get()) == 0;
    m_strQueued.clear();
    return bOk;
}

bool CSessionMarker::Read(const std::string& strPath, std::vector<uint64_t>& handles)
{
    std::vector<uint8_t> data;
    if (!ReadWholeFile(strPath, data, k_nMaxMarkerBytes) || data.size() < k_nHeaderBytes ||
        memcmp(data.data(), k_szHeader, k_nHeaderBytes) != 0 ||
        (data.size() - k_nHeaderBytes) % k_nRecordBytes != 0)
        return false;
    for (size_t i = k_nHeaderBytes; i < data.size(); i += k_nRecordBytes) {
        uint64_t hContent = 0;
        if (!ParseRecord(&data[i], hContent))
            return false;
        handles.push_back(hContent);
    }
    return true;
}

} // namespace plovik
