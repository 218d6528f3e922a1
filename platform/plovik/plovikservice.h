// The local service behind the client library: published entries and content snapshots in
// SQLite (WAL mode, parameterised statements only), cloud files under cloud/<user id>/, content
// snapshots under content/, all written through temporary files and renames. 64-bit ids and
// handles are stored as their int64 bit pattern. An entry's details are read from the store when
// they are asked for; only the ids of the user's entries, in listing order, are kept in memory,
// and dropped when another connection commits. Not thread-safe: the client serialises calls.
#pragma once

#include "plovik/plovik_api.h"
#include "plovikfiles.h"
#include "plovikmarker.h"
#include "ploviksettings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace plovik {

constexpr int64_t k_nOutsideCheckMicros = 50000;

struct Entry
{
    uint64_t nId = 0;
    uint64_t nOwner = 0;
    uint32_t nCreatorApp = 0;
    uint32_t nConsumerApp = 0;
    std::string strTitle;
    std::string strDescription;
    std::string strTags; // comma-separated
    std::string strFileName;
    uint64_t hFile = k_UGCHandleInvalid;
    int32_t nFileSize = 0;
    std::string strPreviewName;
    uint64_t hPreview = k_UGCHandleInvalid;
    int32_t nPreviewSize = 0;
    uint32_t nCreated = 0;
    uint32_t nUpdated = 0;
    int32_t nVisibility = 0;
    bool bPublishFlag = false;
    int64_t nSeq = 0;
};

// What a publish or an update asks for (copied at call time). For an update only the fields
// whose flag is set change.
struct EntryChange
{
    bool bFile = false, bPreview = false, bTitle = false, bDescription = false, bTags = false;
    std::string strFile, strPreview, strTitle, strDescription;
    std::vector<std::string> tags;
    uint32_t nConsumerApp = 0;
    int32_t nVisibility = 0;
    bool bPublishFlag = false;
};

struct DownloadedContent
{
    uint64_t nOwner = 0;
    uint32_t nApp = 0;
    std::string strName;
    std::vector<uint8_t> data;
};

class CLocalService
{
  public:
    CLocalService() = default;
    ~CLocalService();
    CLocalService(const CLocalService&) = delete;
    CLocalService& operator=(const CLocalService&) = delete;

    // Opens (creating on first use) the state under strRoot. False with a warning on failure.
    bool Open(const std::string& strRoot, const Settings& settings);
    void Close();

    // Drops the ids of the user's entries when another connection has committed since the last
    // look; the next listing reads them again. Looking takes the store's file locks, so reads
    // look at most every k_nOutsideCheckMicros; writes always look first.
    void NoticeOutsideChanges(bool bForce);
    // Ends the read transaction that the reads since the last call shared. The client calls it
    // at the end of each pass of its callbacks: a pass reads one state of the store and takes
    // the store's file locks once, not twice per statement (most of what reading one entry by
    // its key costs). A write ends it first.
    void EndReads();

    bool WriteCloudFile(const char* pszName, const void* pvData, int32_t nSize);
    // A cloud file written in parts; 0 when the name is refused or nothing can be written.
    uint64_t OpenWriteStream(const char* pszName);
    bool WriteStreamChunk(uint64_t hStream, const void* pvData, int32_t nSize);
    bool CloseWriteStream(uint64_t hStream);
    bool CancelWriteStream(uint64_t hStream);
    bool GetCloudQuota(int32_t* pnTotal, int32_t* pnAvailable) const;

    EPlovikResult Publish(const EntryChange& change, uint64_t& nNewId);
    EPlovikResult Update(uint64_t nId, const EntryChange& change);
    EPlovikResult Delete(uint64_t nId);
    // Ids of the user's entries from nStart (at most nMax), and how many there are in all.
    EPlovikResult Enumerate(uint32_t nStart, int nMax, uint64_t* pIds, int32_t& nReturned,
                            int32_t& nTotal);
    // The entry as the store holds it; *ppEntry stays valid until the next call of the service.
    EPlovikResult Details(uint64_t nId, const Entry** ppEntry);
    EPlovikResult Download(uint64_t hContent, DownloadedContent& content);

  private:
    // Opens the store file; bReadOnly: an existing store, for reading only (on a full disk).
    bool OpenStore(const std::string& strDb, bool bReadOnly);
    void CloseStore();
    // Whether the last store call failed for the disk (full or broken).
    bool IsDiskError() const;
    bool HasCurrentSchema();
    bool Exec(const char* pszSql);
    bool CreateSchema();
    // The store's statement nId (a StatementId), prepared on its first use and kept until the
    // store closes: a start prepares only what it runs. Null, with a warning, when it does not
    // prepare.
    sqlite3_stmt* Statement(int nId);
    // Removes the snapshots that sessions which ended without closing may have left.
    void RecoverAfterCrash();
    // Removes every snapshot that no content row names (for a marker that lists nothing).
    void RemoveUnnamedContent();
    // Removes the listed snapshots that no content row names.
    void RemoveUnnamedContent(const std::vector<uint64_t>& handles);
    bool HasContentRow(uint64_t hContent);
    // Lists a snapshot in the session marker (written by its next Flush) unless it is no handle.
    void NoteTouched(uint64_t hContent);
    // Opens the write transaction; the session's first one makes its marker first.
    bool Begin();
    // Whether the disk takes writes (not simulated to fail, not full at the start).
    bool CanWrite() const;
    // Opens the write transaction without making the marker: for writes that only remove.
    bool LockForWrites();
    // Opens the read transaction that EndReads ends, unless a transaction is open.
    void BeginReads();
    bool Commit();
    void Rollback();
    // Rolls the transaction back, removes the content files it created, returns eResult.
    EPlovikResult Abandon(EPlovikResult eResult, const std::vector<std::string>& createdFiles);
    int64_t DataVersion();
    // Reads the ids of the user's entries unless they are current.
    bool LoadOrder();
    bool AllocateCounter(const char* pszName, uint64_t nDefault, uint64_t nMinimum,
                         uint64_t& nValue);
    // SQLITE_ROW with the entry read, SQLITE_DONE for no such entry, else the store's error.
    int ReadEntry(uint64_t nId, Entry& entry);
    bool WriteEntry(const Entry& entry, bool bInsert);
    std::string ContentPath(uint64_t hContent) const;
    std::string CloudPath(const std::string& strName) const;
    // Snapshots a cloud file of the user as new content of the entry; fills handle and size.
    EPlovikResult AddContent(const std::string& strCloudName, uint64_t nEntry, uint64_t& hContent,
                             int32_t& nSize, std::vector<std::string>& createdFiles);
    bool RemoveContentRow(uint64_t hContent);
    // The path of a cloud file of the user for a write; "" for a refused name.
    std::string CloudWritePath(const char* pszName) const;
    // Replaces the cloud file with the bytes that the store then holds (written by pfnWrite
    // while the store's write lock is held) when the quota holds for them.
    template <class Write>
    bool ReplaceWithinQuota(const std::string& strPath, int64_t nSize, Write pfnWrite);
    // The user's new entry, or one gone, in the ids (while they are current).
    void OrderAdd(const Entry& entry);
    void OrderErase(uint64_t nId);

    Settings m_Settings;
    std::string m_strRoot;
    std::string m_strCloudFolder;
    std::string m_strContentFolder;
    std::string m_strSessionMarker;
    CSessionMarker m_Marker;
    bool m_bMarkerPending = false; // the first write makes the marker and its name durable
    std::unique_ptr<CAtomicWriter> m_pWriter;
    CBackgroundRemover m_Remover; // replaced and deleted content
    sqlite3* m_pDb = nullptr;
    std::vector<sqlite3_stmt*> m_Statements; // by StatementId; null until first used
    bool m_bReadOnly = false;                // the disk was full at start: reads only
    bool m_bInReads = false;                 // BeginReads opened the transaction that is open

    bool m_bOrderValid = false;
    int64_t m_nDataVersion = -1;
    int64_t m_nLastOutsideCheck = 0; // microseconds of the monotonic clock
    std::vector<uint64_t> m_Order;   // the ids of the user's entries, oldest first
    // The entry the last Details call gave; its strings keep their room from call to call.
    Entry m_FoundEntry;

    // Cloud files being written in parts, by handle.
    struct WriteStream
    {
        std::string strPath; // the cloud file
        std::string strTemp; // its new contents so far
        CFileDescriptor file;
        int64_t nBytes = 0;
        bool bFailed = false;
    };
    std::unordered_map<uint64_t, WriteStream> m_Streams;
    uint64_t m_nLastStream = 0;
};

} // namespace plovik
