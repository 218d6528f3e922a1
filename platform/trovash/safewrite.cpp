/*
 * Replaces a file by writing a temporary one in the same folder and renaming it over the target.
 * CReplacingFile carries the state: Begin settles the real target and opens the temporary file,
 * the caller writes through GetFile, and Commit or Discard ends the round. A non-empty m_Temp
 * means a file on disk that still has to be renamed or removed. WriteFileReplacing runs the whole
 * sequence for one buffer, while AppendToFile writes straight to the target.
 */
#include "safewrite.h"

#include "pathtools.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trovash {

// The process's umask, read without changing it (umask() itself would race other threads).
static mode_t ReadUmask()
{
    FILE* pStatus = fopen("/proc/self/status", "r");
    // Stays in force when the status file cannot be opened or has no Umask line; a new file then
    // gets 0666 & ~022 = 0644.
    mode_t mask = 022;
    if (!pStatus)
        return mask;
    char line[256];
    while (fgets(line, sizeof(line), pStatus)) {
        if (strncmp(line, "Umask:", 6) == 0) {
            mask = static_cast<mode_t>(strtoul(line + 6, nullptr, 8)) & 0777;
            break;
        }
    }
    fclose(pStatus);
    return mask;
}

std::string FollowLink(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    // Fails for a link whose target does not exist; the link's own path is then the one written.
    if (!realpath(path.c_str(), resolved))
        return path;
    return resolved;
}

// "." + name + ".XXXXXX", the name cut (at a character) so that the whole fits the folder's
// limit for one entry: any name the folder can hold has a temporary beside it.
static std::string TemporaryName(const std::string& folder, const std::string& name)
{
    static constexpr size_t kAddedBytes = 8; // the dot before and ".XXXXXX" after
    const long nLimit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // With a limit of 255 bytes, 247 bytes of the name are kept.
    const size_t nMax = nLimit > long(kAddedBytes) ? size_t(nLimit) : size_t(NAME_MAX);
    size_t nKeep = std::min(name.size(), nMax - kAddedBytes);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to where that
    // character starts.
    while (nKeep > 0 && nKeep < name.size() &&
           (static_cast<unsigned char>(name[nKeep]) & 0xC0) == 0x80)
        --nKeep;
    return "." + name.substr(0, nKeep) + ".XXXXXX";
}

CReplacingFile::~CReplacingFile()
{
    Discard();
}

bool CReplacingFile::Begin(const std::string& target, bool bReadToo)
{
    Discard();
    m_Target = FollowLink(target);
    std::string folder = FolderOf(m_Target);
    m_Temp = JoinPath(folder.empty() ? "." : folder, TemporaryName(folder, FileNameOf(m_Target)));
    // Fills in the X's inside m_Temp itself, which then holds the real name.
    const int fd = mkostemp(&m_Temp[0], O_CLOEXEC);
    if (fd < 0) {
        m_Temp.clear();
        return false;
    }
    struct stat st;
    const mode_t mode =
        stat(m_Target.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~ReadUmask());
    fchmod(fd, mode); // a failure keeps the private 0600 of the temporary file
    m_pFile = fdopen(fd, bReadToo ? "w+b" : "wb");
    if (!m_pFile) {
        close(fd);
        unlink(m_Temp.c_str());
        m_Temp.clear();
        return false;
    }
    return true;
}

bool CReplacingFile::Commit()
{
    if (!m_pFile)
        return false;
    // The stdio buffer must reach the system before fsync can put it on disk.
    bool bOk = fflush(m_pFile) == 0 && !ferror(m_pFile);
    bOk = bOk && fsync(fileno(m_pFile)) == 0;
    // The close stands on the left of && so that it runs even after an earlier failure.
    bOk = (fclose(m_pFile) == 0) && bOk;
    m_pFile = nullptr;
    bOk = bOk && rename(m_Temp.c_str(), m_Target.c_str()) == 0;
    if (!bOk)
        unlink(m_Temp.c_str());
    m_Temp.clear();
    return bOk;
}

void CReplacingFile::Discard()
{
    if (m_pFile)
        fclose(m_pFile);
    m_pFile = nullptr;
    if (!m_Temp.empty())
        unlink(m_Temp.c_str());
    m_Temp.clear();
}

bool WriteFileReplacing(const std::string& target, const void* pData, size_t nSize)
{
    CReplacingFile file;
    if (!file.Begin(target, false))
        return false;
    if (nSize > 0 && fwrite(pData, 1, nSize, file.GetFile()) != nSize)
        return false;
    return file.Commit();
}

bool AppendToFile(const std::string& target, const void* pData, size_t nSize)
{
    FILE* pFile = fopen(target.c_str(), "ab");
    if (!pFile)
        return false;
    bool bOk = nSize == 0 || fwrite(pData, 1, nSize, pFile) == nSize;
    bOk = fflush(pFile) == 0 && bOk;
    bOk = (fclose(pFile) == 0) && bOk;
    return bOk;
}

} // namespace trovash
