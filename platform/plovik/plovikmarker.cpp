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

// The first line of a marker that lists its handles is this, the boot's id and a line end; one
// line of 16 hex digits per handle follows.
constexpr char k_szHeaderStart[] = "plovik session 1 ";
constexpr size_t k_nRecordBytes = 17;
constexpr size_t k_nMaxBootIdBytes = 64;
// A longer marker is not read; recovery looks at every snapshot instead.
constexpr size_t k_nMaxMarkerBytes = size_t(64) << 20;

// The system's id of this boot; "" when the system does not tell it.
const std::string& BootId()
{
    static const std::string s_BootId = [] {
        char szId[k_nMaxBootIdBytes] = {};
        const CFileDescriptor file(open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC));
        const ssize_t nRead = file.IsOpen() ? read(file.Get(), szId, sizeof(szId)) : -1;
        std::string strId(szId, size_t(nRead > 0 ? nRead : 0));
        if (!strId.empty() && strId.back() == '\n')
            strId.pop_back();
        const bool bPlain = !strId.empty() && strId.find_first_of(" \n") == std::string::npos;
        return bPlain ? strId : std::string();
    }();
    return s_BootId;
}

// The first line of this boot's markers; "" when the boot is not known, so that a marker lists
// nothing (an empty one makes recovery look at every snapshot).
std::string Header()
{
    return BootId().empty() ? std::string() : k_szHeaderStart + BootId() + "\n";
}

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
    const std::string strHeader = Header();
    struct stat st;
    if (!m_File.IsOpen() || fstat(m_File.Get(), &st) != 0 ||
        (st.st_size == 0 &&
         !CAtomicWriter::WriteToTemporary(m_File, strHeader.data(), strHeader.size()))) {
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
        CAtomicWriter::WriteToTemporary(m_File, m_strQueued.data(), m_strQueued.size());
    m_strQueued.clear();
    return bOk;
}

bool CSessionMarker::Read(const std::string& strPath, std::vector<uint64_t>& handles)
{
    const std::string strHeader = Header();
    std::vector<uint8_t> data;
    if (strHeader.empty() || !ReadWholeFile(strPath, data, k_nMaxMarkerBytes) ||
        data.size() < strHeader.size() ||
        memcmp(data.data(), strHeader.data(), strHeader.size()) != 0 ||
        (data.size() - strHeader.size()) % k_nRecordBytes != 0)
        return false;
    for (size_t i = strHeader.size(); i < data.size(); i += k_nRecordBytes) {
        uint64_t hContent = 0;
        if (!ParseRecord(&data[i], hContent))
            return false;
        handles.push_back(hContent);
    }
    return true;
}

} // namespace plovik
