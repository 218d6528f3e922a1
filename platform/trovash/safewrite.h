// Replacing files safely: the new contents go to a temporary file in the target's folder, which
// is synced and renamed over the target only after every write and the close succeeded, so a
// failed write leaves the old file as it was. Safe on any thread (each call has its own file).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace trovash {

// A temporary file beside the target, open for writing ("w+" gives read access too). The
// target's permissions are kept; a new file gets 0666 less the umask.
class CReplacingFile
{
  public:
    CReplacingFile() = default;
    ~CReplacingFile(); // discards an uncommitted temporary file
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    bool Begin(const std::string& target, bool bReadToo);
    FILE* GetFile() const { return m_pFile; }
    // Flushes, syncs, closes and renames; false (and the temporary file removed) on any failure.
    bool Commit();
    void Discard();

  private:
    FILE* m_pFile = nullptr;
    std::string m_Target;
    std::string m_Temp;
};

// The target of a write: the file a symbolic link points at, else the path itself.
std::string FollowLink(const std::string& path);

// Whole-file writes; false on any failure, the old file then unchanged (append: as far as the
// system allows).
bool WriteFileReplacing(const std::string& target, const void* pData, size_t nSize);
bool AppendToFile(const std::string& target, const void* pData, size_t nSize);

} // namespace trovash
