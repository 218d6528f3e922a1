// The local service: entries in SQLite, cloud files and content snapshots on disk.
#include "plovikservice.h"

#include "kelm0/dbg.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>
#include <unordered_set>

namespace plovik {

namespace {

// Keeps published entries and their content snapshots: rows in SQLite, files in folders under the
// same root. A change takes the store's write lock through Begin, puts snapshots and rows in place
// and commits; replaced files go after that, new ones when it fails. The session marker lists a
// snapshot before it is made or dropped, so recovery at a later Open can find leftovers. Cloud
// files use the same lock just to count the quota. Reads share one read transaction, which the
// next write ends, and a cached id order that is dropped when another connection commits.
constexpr int k_nSchemaVersion = 1;
// Used while a counter has no row yet: 2^32 + 1 = 4294967297 for entries and 3 * 2^31 + 1 =
// 6442450945 for content, so neither fits a 32-bit variable.
constexpr uint64_t k_nFirstEntryId = (uint64_t(1) << 32) + 1;
constexpr uint64_t k_nFirstContentHandle = (uint64_t(3) << 31) + 1;

// The index serves the listing query, which filters on owner and sorts by seq. A change to these
// tables needs a new k_nSchemaVersion, because CreateSchema runs this text in a store of version 0
// and nowhere else.
const char* const k_pszSchema = R"SQL(
CREATE TABLE entries(
    id INTEGER PRIMARY KEY,
    owner INTEGER NOT NULL,
    creator_app INTEGER NOT NULL,
    consumer_app INTEGER NOT NULL,
    title TEXT NOT NULL,
    description TEXT NOT NULL,
    tags TEXT NOT NULL,
    file_name TEXT NOT NULL,
    file_handle INTEGER NOT NULL,
    file_size INTEGER NOT NULL,
    preview_name TEXT NOT NULL,
    preview_handle INTEGER NOT NULL,
    preview_size INTEGER NOT NULL,
    time_created INTEGER NOT NULL,
    time_updated INTEGER NOT NULL,
    visibility INTEGER NOT NULL,
    publish_flag INTEGER NOT NULL,
    seq INTEGER NOT NULL);
CREATE INDEX entries_by_owner ON entries(owner, seq);
CREATE TABLE content(
    handle INTEGER PRIMARY KEY,
    owner INTEGER NOT NULL,
    app INTEGER NOT NULL,
    name TEXT NOT NULL,
    size INTEGER NOT NULL,
    entry INTEGER NOT NULL);
CREATE TABLE counters(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)SQL";

// The order is a contract: ReadEntryRow reads columns 0 to 17 by position and WriteEntry binds
// parameters 1 to 18 in the same order, so file_handle is column 8 when read and ?9 when written.
#define PLOVIK_ENTRY_COLUMNS                                                                       \
    "id, owner, creator_app, consumer_app, title, description, tags, file_name, file_handle, "     \
    "file_size, preview_name, preview_handle, preview_size, time_created, time_updated, "          \
    "visibility, publish_flag, seq"

// Each value before k_StatementCount is an index into k_rgpszStatements and into the cache
// m_Statements, so a new statement goes in at the same place in both lists.
enum StatementId {
    k_SelectUserIds,
    k_SelectEntry,
    k_InsertEntry,
    k_ReplaceEntry,
    k_DeleteEntry,
    k_InsertContent,
    k_SelectContent,
    k_DeleteContent,
    k_SelectCounter,
    k_StoreCounter,
    k_Begin,
    k_BeginRead,
    k_Commit,
    k_Rollback,
    k_DataVersion,
    k_StatementCount
};

// BEGIN IMMEDIATE takes the write lock at once, so a writer waits there and not halfway through
// its work. Plain BEGIN locks nothing until the first SELECT, which then fixes the state that the
// reads see.
const char* const k_rgpszStatements[k_StatementCount] = {
    "SELECT id FROM entries WHERE owner = ?1 ORDER BY seq",
    "SELECT " PLOVIK_ENTRY_COLUMNS " FROM entries WHERE id = ?1",
    "INSERT INTO entries(" PLOVIK_ENTRY_COLUMNS ") VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)",
    "UPDATE entries SET owner = ?2, creator_app = ?3, consumer_app = ?4, title = ?5, "
    "description = ?6, tags = ?7, file_name = ?8, file_handle = ?9, file_size = ?10, "
    "preview_name = ?11, preview_handle = ?12, preview_size = ?13, time_created = ?14, "
    "time_updated = ?15, visibility = ?16, publish_flag = ?17, seq = ?18 WHERE id = ?1",
    "DELETE FROM entries WHERE id = ?1",
    "INSERT INTO content(handle, owner, app, name, size, entry) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
    "SELECT owner, app, name, size FROM content WHERE handle = ?1",
    "DELETE FROM content WHERE handle = ?1",
    "SELECT value FROM counters WHERE name = ?1",
    "INSERT OR REPLACE INTO counters(name, value) VALUES (?1, ?2)",
    "BEGIN IMMEDIATE",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
    "PRAGMA data_version",
};

// Binds and resets a statement for the duration of one use; a statement that did not prepare
// (null) binds nothing and steps to SQLITE_MISUSE.
class CUse
{
  public:
    explicit CUse(sqlite3_stmt* pStmt) : m_pStmt(pStmt) {}
    // Without the reset, a SELECT left on a row would keep its read open and the cached statement
    // could not be bound again. One statement serves one CUse at a time: a second on the same id
    // would reset the first.
    ~CUse()
    {
        if (!m_pStmt)
            return;
        sqlite3_reset(m_pStmt);
        sqlite3_clear_bindings(m_pStmt);
    }
    CUse(const CUse&) = delete;
    CUse& operator=(const CUse&) = delete;

    CUse& Int(int nIndex, int64_t nValue)
    {
        if (m_pStmt)
            sqlite3_bind_int64(m_pStmt, nIndex, nValue);
        return *this;
    }
    // SQLite integers are signed. The cast keeps the 64 bits and ColumnId turns them back, so an
    // id of 2^63 or more survives, although SQLite sorts it as negative.
    CUse& Id(int nIndex, uint64_t nValue) { return Int(nIndex, int64_t(nValue)); }
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes, so the string must
    // live unchanged for as long as the statement is stepped.
    CUse& Text(int nIndex, const std::string& strValue)
    {
        if (m_pStmt)
            sqlite3_bind_text(m_pStmt, nIndex, strValue.data(), int(strValue.size()),
                              SQLITE_STATIC);
        return *this;
    }
    int Step() { return m_pStmt ? sqlite3_step(m_pStmt) : SQLITE_MISUSE; }
    sqlite3_stmt* Get() const { return m_pStmt; }

  private:
    sqlite3_stmt* m_pStmt;
};

uint64_t ColumnId(sqlite3_stmt* pStmt, int nColumn)
{
    return uint64_t(sqlite3_column_int64(pStmt, nColumn));
}

void ColumnText(sqlite3_stmt* pStmt, int nColumn, std::string& strValue)
{
    // The text is asked for before its length: sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then counts the converted bytes. A NULL gives a null pointer and length
    // 0, hence an empty string.
    const unsigned char* pText = sqlite3_column_text(pStmt, nColumn);
    strValue.assign(
        reinterpret_cast<const char*>(pText ? pText : reinterpret_cast<const unsigned char*>("")),
        size_t(sqlite3_column_bytes(pStmt, nColumn)));
}

void ReadEntryRow(sqlite3_stmt* p, Entry& e)
{
    e.nId = ColumnId(p, 0);
    e.nOwner = ColumnId(p, 1);
    e.nCreatorApp = uint32_t(sqlite3_column_int64(p, 2));
    e.nConsumerApp = uint32_t(sqlite3_column_int64(p, 3));
    ColumnText(p, 4, e.strTitle);
    ColumnText(p, 5, e.strDescription);
    ColumnText(p, 6, e.strTags);
    ColumnText(p, 7, e.strFileName);
    e.hFile = ColumnId(p, 8);
    e.nFileSize = int32_t(sqlite3_column_int64(p, 9));
    ColumnText(p, 10, e.strPreviewName);
    e.hPreview = ColumnId(p, 11);
    e.nPreviewSize = int32_t(sqlite3_column_int64(p, 12));
    e.nCreated = uint32_t(sqlite3_column_int64(p, 13));
    e.nUpdated = uint32_t(sqlite3_column_int64(p, 14));
    e.nVisibility = int32_t(sqlite3_column_int64(p, 15));
    e.bPublishFlag = sqlite3_column_int64(p, 16) != 0;
    e.nSeq = sqlite3_column_int64(p, 17);
}

// {"map", "coop"} becomes "map,coop". The comma depends on what is joined so far, so an empty
// first tag leaves no leading comma.
std::string JoinTags(const std::vector<std::string>& tags)
{
    std::string strTags;
    for (const std::string& strTag : tags) {
        if (!strTags.empty())
            strTags += ',';
        strTags += strTag;
    }
    return strTags;
}

uint32_t Now()
{
    return uint32_t(time(nullptr));
}

bool IsProcessAlive(long nPid)
{
    // Signal 0 sends nothing and just tests the process. A failure other than ESRCH, such as EPERM
    // for another user's process, means that it exists, so its marker is left alone. A process id
    // in use again counts as alive too.
    return nPid == long(getpid()) || kill(pid_t(nPid), 0) == 0 || errno != ESRCH;
}

} // namespace

CLocalService::~CLocalService()
{
    Close();
}

bool CLocalService::Open(const std::string& strRoot, const Settings& settings)
{
    Close();
    m_Settings = settings;
    m_strRoot = strRoot;
    m_strCloudFolder = strRoot + "/cloud/" + std::to_string(settings.nUserId);
    m_strContentFolder = strRoot + "/content";
    const std::string strTemp = strRoot + "/tmp";
    const std::string strSessions = strRoot + "/sessions";
    if (!MakeFolders(m_strCloudFolder) || !MakeFolders(m_strContentFolder) ||
        !MakeFolders(strTemp) || !MakeFolders(strSessions)) {
        Warning("Plovik: cannot create the state folders under %s\n", strRoot.c_str());
        return false;
    }
    // Nothing of the state is reached through a symbolic link below the root.
    for (const std::string& strFolder :
         {m_strCloudFolder, m_strContentFolder, strTemp, strSessions}) {
        if (!IsPlainPathBelow(strRoot, strFolder, EntryKind::Folder)) {
            Warning("Plovik: %s is not a folder of its own; the state is not used\n",
                    strFolder.c_str());
            return false;
        }
    }
    // Checked before SQLite gets the path, since it opens the file by name and would follow a link
    // there. A missing file passes, because OpenStore creates it.
    if (!IsPlainPathBelow(strRoot, strRoot + "/plovik.db", EntryKind::File)) {
        Warning("Plovik: %s/plovik.db is not a file of its own; the state is not used\n",
                strRoot.c_str());
        return false;
    }
    m_pWriter = std::make_unique<CAtomicWriter>(strTemp);
    m_pWriter->RemoveStaleTemporaries();
    m_pWriter->SetFailWrites(settings.bFailDiskWrites);

    const std::string strDb = strRoot + "/plovik.db";
    if (!OpenStore(strDb, false)) {
        // A full disk cannot take the store's shared-memory index, but a store that exists can
        // still be read, without one; every write then fails as the disk does.
        const bool bDiskFull = IsDiskError();
        // Comes after IsDiskError, which needs the open handle. The second try wants a store with
        // bytes in it, because read-only mode makes no schema.
        CloseStore();
        if (!bDiskFull || FileSize(strDb) <= 0 || !OpenStore(strDb, true)) {
            Close();
            return false;
        }
        Warning("Plovik: the disk is full; the store at %s is open for reading only\n",
                strRoot.c_str());
    }
    m_nDataVersion = DataVersion();

    // The marker is made by the first write (Begin): a session that has written nothing leaves
    // nothing to recover, and a start that only reads creates no file.
    m_strSessionMarker = strSessions + "/" + std::to_string(long(getpid()));
    m_bMarkerPending = !settings.bFailDiskWrites;
    // Its outcome does not decide Open: when the write lock cannot be had, the dead sessions'
    // markers stay and a later Open tries again.
    RecoverAfterCrash();
    return true;
}

// A false return may leave m_pDb set, because SQLite hands out a handle even when opening fails;
// the caller reads the error from it and then closes it. With bReadOnly the connection is still
// opened for reading and writing, without creating the file: m_bReadOnly is what makes CanWrite
// refuse.
bool CLocalService::OpenStore(const std::string& strDb, bool bReadOnly)
{
    m_bReadOnly = bReadOnly;
    const int nFlags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (bReadOnly ? 0 : SQLITE_OPEN_CREATE);
    if (sqlite3_open_v2(strDb.c_str(), &m_pDb, nFlags, nullptr) != SQLITE_OK) {
        Warning("Plovik: cannot open %s: %s\n", strDb.c_str(),
                m_pDb ? sqlite3_errmsg(m_pDb) : "out of memory");
        return false;
    }
    sqlite3_busy_timeout(m_pDb, 5000);
    // The store's own page cache holds the pages that one statement walks: a details request
    // reads one row by its key, the system keeps the file's pages, and a client holds no copy
    // of the entries. The setting belongs to the connection and writes nothing, but reads the
    // store as any statement does: it comes after the locking mode and the schema check.
    constexpr const char* kCacheSize = "PRAGMA cache_size=-128";
    if (bReadOnly) {
        // Exclusive locking keeps the write-ahead log's index in memory instead of in a file.
        return Exec("PRAGMA locking_mode=EXCLUSIVE") && HasCurrentSchema() && Exec(kCacheSize);
    }
    // The schema is checked (and made, in a new store) before anything else writes: a store
    // that is refused, another program's for one, stays as it was, journal mode included.
    // The write-ahead log and its index stay on disk, the log emptied, when the last connection
    // closes: made again at every start, they cost two creations and two removals a session.
    int nPersist = 1;
    sqlite3_file_control(m_pDb, "main", SQLITE_FCNTL_PERSIST_WAL, &nPersist);
    // The chain stops at the first failure. CreateSchema has to end its transaction before the
    // journal mode changes, which SQLite does not allow inside one. A journal_size_limit of 0 cuts
    // the log to nothing when it is reset, and a cache_size of -128 means 128 KiB, not 128 pages.
    return Exec("PRAGMA synchronous=FULL") && CreateSchema() && Exec("PRAGMA journal_mode=WAL") &&
           Exec("PRAGMA journal_size_limit=0") && Exec(kCacheSize);
}

bool CLocalService::IsDiskError() const
{
    if (!m_pDb)
        return false;
    // The low byte is the primary code: the extended code 266 (SQLITE_IOERR_READ) gives 266 & 0xFF
    // = 10, SQLITE_IOERR. The code belongs to the latest call on the connection, so ask before
    // making another.
    const int nCode = sqlite3_errcode(m_pDb) & 0xFF;
    return nCode == SQLITE_IOERR || nCode == SQLITE_FULL;
}

bool CLocalService::HasCurrentSchema()
{
    // Stays -1 when the version cannot be read, so a failed read refuses the store just as a wrong
    // version does.
    int nVersion = -1;
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v2(m_pDb, "PRAGMA user_version", -1, &pStmt, nullptr) == SQLITE_OK &&
        sqlite3_step(pStmt) == SQLITE_ROW)
        nVersion = sqlite3_column_int(pStmt, 0);
    sqlite3_finalize(pStmt);
    if (nVersion != k_nSchemaVersion)
        Warning("Plovik: the store has schema version %d; this client reads version %d\n", nVersion,
                k_nSchemaVersion);
    return nVersion == k_nSchemaVersion;
}

void CLocalService::CloseStore()
{
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is left, and the
    // handle would leak once m_pDb is cleared. Emptying the cache lets Statement prepare afresh on
    // the next connection.
    for (sqlite3_stmt* pStmt : m_Statements)
        sqlite3_finalize(pStmt);
    m_Statements.clear();
    if (m_pDb)
        sqlite3_close(m_pDb);
    m_pDb = nullptr;
}

// The order matters. The remover finishes before the marker goes, because the marker names the
// files still to be removed and a crash in between would otherwise leave them unnoticed. EndReads
// needs the store still open. On a closed service the steps find nothing to do.
void CLocalService::Close()
{
    for (const auto& stream : m_Streams)
        unlink(stream.second.strTemp.c_str());
    m_Streams.clear();
    m_Remover.Finish();
    EndReads();
    CloseStore();
    m_Marker.Remove();
    m_strSessionMarker.clear();
    m_bMarkerPending = false;
    m_pWriter.reset();
    m_Order.clear();
    m_bOrderValid = false;
}

bool CLocalService::Exec(const char* pszSql)
{
    char* pszError = nullptr;
    if (sqlite3_exec(m_pDb, pszSql, nullptr, nullptr, &pszError) == SQLITE_OK)
        return true;
    Warning("Plovik: store statement failed: %s\n", pszError ? pszError : "?");
    sqlite3_free(pszError);
    return false;
}

bool CLocalService::CreateSchema()
{
    // The write lock is taken before the version is read: of two processes that open a new store
    // together, the second waits here and then finds version 1, so the tables are made once.
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    int nVersion = -1;
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v2(m_pDb, "PRAGMA user_version", -1, &pStmt, nullptr) == SQLITE_OK &&
        sqlite3_step(pStmt) == SQLITE_ROW)
        nVersion = sqlite3_column_int(pStmt, 0);
    sqlite3_finalize(pStmt);
    bool bOk = true;
    // SQLite gives a new database user_version 0. The tables and the version number are committed
    // together, so a crash in between leaves neither.
    if (nVersion == 0) {
        char szVersion[64];
        snprintf(szVersion, sizeof(szVersion), "PRAGMA user_version=%d", k_nSchemaVersion);
        bOk = Exec(k_pszSchema) && Exec(szVersion);
    } else if (nVersion != k_nSchemaVersion) {
        Warning("Plovik: the store has schema version %d; this client reads version %d\n", nVersion,
                k_nSchemaVersion);
        bOk = false;
    }
    if (!bOk) {
        Exec("ROLLBACK");
        return false;
    }
    return Exec("COMMIT");
}

sqlite3_stmt* CLocalService::Statement(int nId)
{
    // Statements are prepared at first use and kept until CloseStore. A failed prepare leaves the
    // slot null: the CUse around it fails its Step, and the next call prepares again.
    if (m_Statements.empty())
        m_Statements.assign(k_StatementCount, nullptr);
    sqlite3_stmt*& pStmt = m_Statements[size_t(nId)];
    if (!pStmt && sqlite3_prepare_v3(m_pDb, k_rgpszStatements[nId], -1, SQLITE_PREPARE_PERSISTENT,
                                     &pStmt, nullptr) != SQLITE_OK) {
        Warning("Plovik: cannot prepare a store statement: %s\n", sqlite3_errmsg(m_pDb));
        sqlite3_finalize(pStmt);
        pStmt = nullptr;
    }
    return pStmt;
}

// A session that ended without closing (a crash) may have left snapshots that no committed row
// names: snapshots of an uncommitted request, or of replaced content whose removal it did not
// reach. Its marker lists every snapshot it touched; one of an older client lists nothing, and
// the whole content folder is looked at. They are removed under the write lock, so no other
// writer is half-way through; a marker goes once its session has been looked at.
void CLocalService::RecoverAfterCrash()
{
    const std::string strSessions = m_strRoot + "/sessions";
    std::vector<std::string> deadMarkers;
    if (DIR* pDir = opendir(strSessions.c_str())) {
        while (dirent* pEntry = readdir(pDir)) {
            char* pEnd = nullptr;
            const long nPid = strtol(pEntry->d_name, &pEnd, 10);
            if (pEnd != pEntry->d_name && *pEnd == '\0' && !IsProcessAlive(nPid))
                deadMarkers.push_back(strSessions + "/" + pEntry->d_name);
        }
        closedir(pDir);
    }
    // Removing makes nothing that a later crash could leave, so no marker of this session.
    if (deadMarkers.empty() || !LockForWrites())
        return;
    std::vector<uint64_t> touched;
    bool bListed = true;
    // Read stands before the && so that it runs for each marker; a single one that is no whole
    // list turns bListed false, and the full scan is used instead of the handles.
    for (const std::string& strMarker : deadMarkers)
        bListed = CSessionMarker::Read(strMarker, touched) && bListed;
    if (bListed)
        RemoveUnnamedContent(touched);
    else
        RemoveUnnamedContent();
    // No row changed, so the rollback just gives up the lock. The markers go last: a crash before
    // that leaves them in place, and the next Open repeats the work.
    Rollback();
    for (const std::string& strMarker : deadMarkers)
        unlink(strMarker.c_str());
}

void CLocalService::RemoveUnnamedContent()
{
    std::unordered_set<uint64_t> handles;
    sqlite3_stmt* pStmt = nullptr;
    if (sqlite3_prepare_v2(m_pDb, "SELECT handle FROM content", -1, &pStmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(pStmt) == SQLITE_ROW)
            handles.insert(ColumnId(pStmt, 0));
    }
    sqlite3_finalize(pStmt);
    if (DIR* pDir = opendir(m_strContentFolder.c_str())) {
        while (dirent* pEntry = readdir(pDir)) {
            char* pEnd = nullptr;
            const unsigned long long h = strtoull(pEntry->d_name, &pEnd, 16);
            // ContentPath writes 16 hex digits, so handle 6442450945 is the file 0000000180000001.
            // A name of another length, or one that does not parse to its end, is left alone.
            if (strlen(pEntry->d_name) == 16 && *pEnd == '\0' && !handles.count(uint64_t(h)))
                unlink((m_strContentFolder + "/" + pEntry->d_name).c_str());
        }
        closedir(pDir);
    }
}

// A handle may be listed twice, or its snapshot may never have been made: unlink then finds no
// file and nothing happens. A handle whose request was committed has its row and stays.
void CLocalService::RemoveUnnamedContent(const std::vector<uint64_t>& handles)
{
    for (uint64_t hContent : handles) {
        if (!HasContentRow(hContent))
            unlink(ContentPath(hContent).c_str());
    }
}

bool CLocalService::HasContentRow(uint64_t hContent)
{
    CUse use(Statement(k_SelectContent));
    use.Id(1, hContent);
    // A failed look-up keeps the file: it may be named.
    return use.Step() != SQLITE_DONE;
}

// The handle is just queued here. It reaches the marker with the next Flush, which has to come
// before the snapshot is made or the commit drops its row.
void CLocalService::NoteTouched(uint64_t hContent)
{
    if (hContent != k_UGCHandleInvalid)
        m_Marker.Note(hContent);
}

bool CLocalService::Begin()
{
    // Every write that can leave content behind begins here: from now on a crash must find the
    // marker after a restart. Making and syncing it here, not at the start, keeps a file's
    // creation and a folder sync (one journal commit, slow on a busy disk) out of every start of
    // a client that only reads, and out of the start after a crash, which only removes.
    if (m_bMarkerPending && CanWrite()) {
        // Cleared first, so the marker is tried once per Open; a failure is logged and Begin goes
        // on. The folder sync makes the marker's name durable, which CSessionMarker::Open leaves
        // to its caller. It runs before the write lock is taken, so other processes do not wait
        // for it.
        m_bMarkerPending = false;
        if (!m_Marker.Open(m_strSessionMarker) ||
            !CAtomicWriter::SyncFolder(m_strRoot + "/sessions"))
            DevWarning("Plovik: cannot write the session marker %s\n", m_strSessionMarker.c_str());
    }
    return LockForWrites();
}

bool CLocalService::CanWrite() const
{
    return !m_Settings.bFailDiskWrites && !m_bReadOnly; // the (simulated or full) disk takes none
}

bool CLocalService::LockForWrites()
{
    // SQLite allows no BEGIN inside an open transaction, so the shared read transaction ends
    // first.
    EndReads();
    if (!CanWrite())
        return false;
    CUse use(Statement(k_Begin));
    if (use.Step() != SQLITE_DONE) {
        Warning("Plovik: cannot start a store transaction: %s\n", sqlite3_errmsg(m_pDb));
        return false;
    }
    // Forced, because another process may have committed while this one waited for the lock, and
    // OrderAdd and OrderErase would then go on changing an outdated m_Order.
    NoticeOutsideChanges(true);
    return true;
}

// Enumerate, Details and Download start this transaction and leave it open, so a run of them sees
// one state of the store until EndReads. When BEGIN fails, m_bInReads stays false and each SELECT
// reads on its own.
void CLocalService::BeginReads()
{
    // Inside a write transaction the reads are its own.
    if (m_bInReads || !sqlite3_get_autocommit(m_pDb))
        return;
    CUse use(Statement(k_BeginRead));
    m_bInReads = use.Step() == SQLITE_DONE;
}

void CLocalService::EndReads()
{
    if (!m_bInReads)
        return;
    m_bInReads = false;
    CUse use(Statement(k_Commit));
    use.Step();
}

bool CLocalService::Commit()
{
    CUse use(Statement(k_Commit));
    if (use.Step() == SQLITE_DONE)
        return true;
    Warning("Plovik: store commit failed: %s\n", sqlite3_errmsg(m_pDb));
    // A failed COMMIT can leave the transaction open, for example with SQLITE_BUSY, so it ends
    // here; a second Rollback by the caller then does nothing.
    Rollback();
    return false;
}

void CLocalService::Rollback()
{
    // Autocommit is on when no transaction is open. SQLite itself rolls back after some errors,
    // such as a full disk, and a ROLLBACK would then be an error of its own.
    if (sqlite3_get_autocommit(m_pDb))
        return;
    CUse use(Statement(k_Rollback));
    use.Step();
}

// createdFiles holds the request's new snapshots. After the rollback no row names them, and a
// session that closes normally leaves no marker by which recovery would find them, so they are
// removed here.
EPlovikResult CLocalService::Abandon(EPlovikResult eResult,
                                     const std::vector<std::string>& createdFiles)
{
    Rollback();
    for (const std::string& strFile : createdFiles)
        unlink(strFile.c_str());
    return eResult;
}

// SQLite changes this number when another connection commits, not for commits of this one, so a
// session's own writes keep the cached order. A failed read gives -1, which differs from the last
// good value and makes the order load again.
int64_t CLocalService::DataVersion()
{
    CUse use(Statement(k_DataVersion));
    return use.Step() == SQLITE_ROW ? sqlite3_column_int64(use.Get(), 0) : -1;
}

void CLocalService::NoticeOutsideChanges(bool bForce)
{
    if (!m_pDb)
        return;
    const int64_t nNow = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    if (!bForce && nNow - m_nLastOutsideCheck < k_nOutsideCheckMicros)
        return;
    m_nLastOutsideCheck = nNow;
    const int64_t nVersion = DataVersion();
    if (nVersion != m_nDataVersion) {
        m_nDataVersion = nVersion;
        m_bOrderValid = false;
    }
}

bool CLocalService::LoadOrder()
{
    if (m_bOrderValid)
        return true;
    m_Order.clear();
    CUse use(Statement(k_SelectUserIds));
    use.Id(1, m_Settings.nUserId);
    int nStep;
    while ((nStep = use.Step()) == SQLITE_ROW)
        m_Order.push_back(ColumnId(use.Get(), 0));
    // A list cut short by an error is thrown away, since Enumerate would report its length as the
    // total.
    if (nStep != SQLITE_DONE) {
        Warning("Plovik: cannot read the entries: %s\n", sqlite3_errmsg(m_pDb));
        m_Order.clear();
        return false;
    }
    m_bOrderValid = true;
    return true;
}

void CLocalService::OrderAdd(const Entry& entry)
{
    // New entries have the highest sequence number.
    if (m_bOrderValid && entry.nOwner == m_Settings.nUserId)
        m_Order.push_back(entry.nId);
}

void CLocalService::OrderErase(uint64_t nId)
{
    if (!m_bOrderValid)
        return;
    const auto it = std::find(m_Order.begin(), m_Order.end(), nId);
    if (it != m_Order.end())
        m_Order.erase(it);
}

// Hands out a counter's next number and stores the one after it. Without a row, default 4294967297
// and minimum 0 give 4294967297 and store 4294967298; a stored 10 with minimum 50 gives 50 and
// stores 51. It must run inside a write transaction, or two processes could get the same number. A
// rollback takes the number back, and it is handed out again.
bool CLocalService::AllocateCounter(const char* pszName, uint64_t nDefault, uint64_t nMinimum,
                                    uint64_t& nValue)
{
    const std::string strName = pszName;
    nValue = nDefault;
    {
        CUse use(Statement(k_SelectCounter));
        use.Text(1, strName);
        // SQLITE_DONE means that the counter has no row yet. Another code is an error, and going
        // on with the default could hand out numbers already in use.
        const int nStep = use.Step();
        if (nStep == SQLITE_ROW)
            nValue = ColumnId(use.Get(), 0);
        else if (nStep != SQLITE_DONE)
            return false;
    }
    nValue = std::max(nValue, nMinimum);
    // 0 and 2^64 - 1 are not handed out; after the latter, nValue + 1 would wrap to 0.
    if (nValue == 0 || nValue == ~uint64_t(0)) {
        Warning("Plovik: the %s range is used up\n", pszName);
        return false;
    }
    CUse use(Statement(k_StoreCounter));
    use.Text(1, strName).Id(2, nValue + 1);
    return use.Step() == SQLITE_DONE;
}

// Gives SQLite's step code, so a caller can tell an absent row (SQLITE_DONE) from a failed read.
// The entry is filled on SQLITE_ROW alone.
int CLocalService::ReadEntry(uint64_t nId, Entry& entry)
{
    CUse use(Statement(k_SelectEntry));
    use.Id(1, nId);
    const int nStep = use.Step();
    if (nStep == SQLITE_ROW)
        ReadEntryRow(use.Get(), entry);
    return nStep;
}

bool CLocalService::WriteEntry(const Entry& e, bool bInsert)
{
    CUse use(Statement(bInsert ? k_InsertEntry : k_ReplaceEntry));
    use.Id(1, e.nId).Id(2, e.nOwner).Int(3, e.nCreatorApp).Int(4, e.nConsumerApp);
    use.Text(5, e.strTitle).Text(6, e.strDescription).Text(7, e.strTags);
    use.Text(8, e.strFileName).Id(9, e.hFile).Int(10, e.nFileSize);
    use.Text(11, e.strPreviewName).Id(12, e.hPreview).Int(13, e.nPreviewSize);
    use.Int(14, e.nCreated).Int(15, e.nUpdated).Int(16, e.nVisibility);
    use.Int(17, e.bPublishFlag ? 1 : 0).Int(18, e.nSeq);
    // An UPDATE that matches no row still ends in SQLITE_DONE, so the change count is what shows
    // that the row was there.
    return use.Step() == SQLITE_DONE && sqlite3_changes(m_pDb) == 1;
}

std::string CLocalService::ContentPath(uint64_t hContent) const
{
    char szName[32];
    snprintf(szName, sizeof(szName), "/%016" PRIx64, hContent);
    return m_strContentFolder + szName;
}

std::string CLocalService::CloudPath(const std::string& strName) const
{
    return ResolveNoCase(m_strCloudFolder, CloudNameToPath(strName.c_str()));
}

// Runs inside the caller's write transaction in a fixed order: number, marker, file, row. The
// caller still has to sync the content folder and commit, and on failure to pass createdFiles to
// Abandon. hContent may be set even when the result is a failure.
EPlovikResult CLocalService::AddContent(const std::string& strCloudName, uint64_t nEntry,
                                        uint64_t& hContent, int32_t& nSize,
                                        std::vector<std::string>& createdFiles)
{
    const std::string strSource = CloudPath(strCloudName);
    const int64_t nBytes = FileSize(strSource);
    if (nBytes < 0 || !IsPlainPathBelow(m_strCloudFolder, strSource, EntryKind::File))
        return k_EPlovikResultFileNotFound;
    if (nBytes > INT32_MAX)
        return k_EPlovikResultLimitExceeded;
    if (!AllocateCounter("next_content_handle", k_nFirstContentHandle,
                         m_Settings.nFirstContentHandle, hContent))
        return k_EPlovikResultLimitExceeded;
    // A crash from here on may leave the snapshot without its row: the marker lists it first.
    NoteTouched(hContent);
    if (!m_Marker.Flush())
        return k_EPlovikResultIOFailure;
    const std::string strPath = ContentPath(hContent);
    if (!m_pWriter->SnapshotFile(m_strCloudFolder, strSource, strPath))
        return k_EPlovikResultIOFailure;
    // Listed before the row is inserted, so that a failed INSERT still gets the file removed.
    createdFiles.push_back(strPath);
    nSize = int32_t(nBytes);
    CUse use(Statement(k_InsertContent));
    use.Id(1, hContent).Id(2, m_Settings.nUserId).Int(3, m_Settings.nAppId);
    use.Text(4, strCloudName).Int(5, nSize).Id(6, nEntry);
    return use.Step() == SQLITE_DONE ? k_EPlovikResultOK : k_EPlovikResultIOFailure;
}

bool CLocalService::RemoveContentRow(uint64_t hContent)
{
    if (hContent == k_UGCHandleInvalid)
        return true;
    CUse use(Statement(k_DeleteContent));
    use.Id(1, hContent);
    return use.Step() == SQLITE_DONE;
}

std::string CLocalService::CloudWritePath(const char* pszName) const
{
    if (!m_pDb || !IsValidCloudName(pszName))
        return std::string();
    // When Save.dat exists, a write to save.DAT resolves to Save.dat and replaces it instead of
    // adding a second file. An empty result stands for a closed service, a refused name or a path
    // that is not plain.
    const std::string strPath = ResolveNoCase(m_strCloudFolder, CloudNameToPath(pszName));
    return IsPlainPathBelow(m_strCloudFolder, strPath, EntryKind::File) ? strPath : std::string();
}

template <class Write>
bool CLocalService::ReplaceWithinQuota(const std::string& strPath, int64_t nSize, Write pfnWrite)
{
    // The quota is counted under the store's write lock: every process that writes cloud files
    // takes it, so two processes together never store more than the quota.
    if (!Begin())
        return false;
    const int64_t nOld = std::max<int64_t>(FileSize(strPath), 0);
    const int64_t nUsed = FolderBytes(m_strCloudFolder);
    // The replaced file gives its bytes back: with a quota of 100 and 90 used, 30 of them by the
    // old file, a new size of 40 fits (90 - 30 + 40 = 100) and 41 does not. The callback runs just
    // when the size fits.
    const bool bOk = nUsed - nOld + nSize <= m_Settings.nQuotaBytes && pfnWrite();
    Rollback(); // the store itself did not change
    return bOk;
}

bool CLocalService::WriteCloudFile(const char* pszName, const void* pvData, int32_t nSize)
{
    // A size of 0 needs no data and gives an empty file. A negative size is caught before the cast
    // to size_t would make it huge.
    if (nSize < 0 || (nSize > 0 && !pvData))
        return false;
    const std::string strPath = CloudWritePath(pszName);
    return !strPath.empty() && ReplaceWithinQuota(strPath, nSize, [&] {
        return m_pWriter->WriteFileBelow(m_strCloudFolder, strPath, pvData, size_t(nSize));
    });
}

// The chunks collect in a temporary file outside the cloud folder, so an open stream does not
// count towards the quota and readers keep seeing the old file. The quota is checked at the close.
// A result of 0 reports failure.
uint64_t CLocalService::OpenWriteStream(const char* pszName)
{
    WriteStream stream;
    stream.strPath = CloudWritePath(pszName);
    if (stream.strPath.empty())
        return 0;
    stream.file = m_pWriter->CreateTemporary(stream.strTemp);
    if (!stream.file.IsOpen())
        return 0;
    const uint64_t hStream = ++m_nLastStream;
    m_Streams.emplace(hStream, std::move(stream));
    return hStream;
}

// The total may reach INT32_MAX: a stream at 2147483640 bytes takes 7 more, not 8. A failed stream
// keeps its place in m_Streams, and its temporary file, until it is closed or cancelled or the
// service closes.
bool CLocalService::WriteStreamChunk(uint64_t hStream, const void* pvData, int32_t nSize)
{
    const auto it = m_Streams.find(hStream);
    if (it == m_Streams.end())
        return false;
    WriteStream& stream = it->second;
    // A stream that failed once stays failed: its file would miss a part.
    stream.bFailed = stream.bFailed || nSize < 0 || (nSize > 0 && !pvData) ||
                     stream.nBytes + nSize > INT32_MAX ||
                     !CAtomicWriter::WriteToTemporary(stream.file, pvData, size_t(nSize));
    if (!stream.bFailed)
        stream.nBytes += nSize;
    return !stream.bFailed;
}

bool CLocalService::CloseWriteStream(uint64_t hStream)
{
    const auto it = m_Streams.find(hStream);
    if (it == m_Streams.end())
        return false;
    // Taken out of the map before the file is committed, so the handle is used up whatever the
    // result. When the quota refuses the file, the callback has not run and the descriptor closes
    // with this local object.
    WriteStream stream = std::move(it->second);
    m_Streams.erase(it);
    const bool bOk = !stream.bFailed && ReplaceWithinQuota(stream.strPath, stream.nBytes, [&] {
        return m_pWriter->CommitTemporaryBelow(std::move(stream.file), stream.strTemp,
                                               m_strCloudFolder, stream.strPath);
    });
    if (!bOk)
        unlink(stream.strTemp.c_str()); // a commit that ran has removed or renamed it
    return bOk;
}

bool CLocalService::CancelWriteStream(uint64_t hStream)
{
    const auto it = m_Streams.find(hStream);
    if (it == m_Streams.end())
        return false;
    // Unlinked before the erase, which destroys the path and closes the descriptor.
    unlink(it->second.strTemp.c_str());
    m_Streams.erase(it);
    return true;
}

bool CLocalService::GetCloudQuota(int32_t* pnTotal, int32_t* pnAvailable) const
{
    if (!m_pDb || !pnTotal || !pnAvailable)
        return false;
    // Both numbers are clamped: 1200 bytes used under a quota of 1000 give 0 available, not -200,
    // and a larger quota than INT32_MAX is reported as 2147483647.
    const int64_t nAvailable =
        std::max<int64_t>(m_Settings.nQuotaBytes - FolderBytes(m_strCloudFolder), 0);
    *pnTotal = int32_t(std::min<int64_t>(m_Settings.nQuotaBytes, INT32_MAX));
    *pnAvailable = int32_t(std::min<int64_t>(nAvailable, INT32_MAX));
    return true;
}

EPlovikResult CLocalService::Publish(const EntryChange& change, uint64_t& nNewId)
{
    nNewId = 0;
    if (!Begin())
        return k_EPlovikResultIOFailure;
    Entry e;
    uint64_t nSeq = 0;
    std::vector<std::string> createdFiles;
    EPlovikResult eResult = k_EPlovikResultLimitExceeded;
    if (AllocateCounter("next_entry_id", k_nFirstEntryId, m_Settings.nFirstPublishedFileId,
                        e.nId) &&
        AllocateCounter("next_seq", 1, 0, nSeq)) {
        e.nOwner = m_Settings.nUserId;
        e.nCreatorApp = m_Settings.nAppId;
        e.nConsumerApp = change.nConsumerApp;
        e.strTitle = change.strTitle;
        e.strDescription = change.strDescription;
        e.strTags = JoinTags(change.tags);
        e.strFileName = change.strFile;
        e.nCreated = e.nUpdated = Now();
        e.nVisibility = change.nVisibility;
        e.bPublishFlag = change.bPublishFlag;
        e.nSeq = int64_t(nSeq);
        eResult = AddContent(change.strFile, e.nId, e.hFile, e.nFileSize, createdFiles);
        if (eResult == k_EPlovikResultOK && !change.strPreview.empty()) {
            e.strPreviewName = change.strPreview;
            eResult =
                AddContent(change.strPreview, e.nId, e.hPreview, e.nPreviewSize, createdFiles);
        }
        // The folder is synced before the commit, because after a power failure a committed row
        // must still find its snapshot's name. A crash between the two leaves a file without a
        // row, which recovery looks for.
        if (eResult == k_EPlovikResultOK &&
            (!CAtomicWriter::SyncFolder(m_strContentFolder) || !WriteEntry(e, true)))
            eResult = k_EPlovikResultIOFailure;
    }
    if (eResult == k_EPlovikResultOK && !Commit())
        eResult = k_EPlovikResultIOFailure;
    if (eResult != k_EPlovikResultOK)
        return Abandon(eResult, createdFiles);
    OrderAdd(e);
    nNewId = e.nId;
    return k_EPlovikResultOK;
}

EPlovikResult CLocalService::Update(uint64_t nId, const EntryChange& change)
{
    if (!Begin())
        return k_EPlovikResultIOFailure;
    Entry e;
    if (ReadEntry(nId, e) != SQLITE_ROW) {
        Rollback();
        return k_EPlovikResultFileNotFound;
    }
    if (e.nOwner != m_Settings.nUserId) {
        Rollback();
        return k_EPlovikResultAccessDenied;
    }
    std::vector<std::string> createdFiles;
    std::vector<uint64_t> replaced;
    EPlovikResult eResult = k_EPlovikResultOK;
    // Replaced snapshots are removed after the commit: the marker lists them before it.
    if (change.bFile) {
        // Saved first, because AddContent writes the new handle over e.hFile.
        replaced.push_back(e.hFile);
        NoteTouched(e.hFile);
        e.strFileName = change.strFile;
        eResult = AddContent(change.strFile, nId, e.hFile, e.nFileSize, createdFiles);
    }
    if (eResult == k_EPlovikResultOK && change.bPreview) {
        replaced.push_back(e.hPreview);
        NoteTouched(e.hPreview);
        e.strPreviewName = change.strPreview;
        // An empty preview name with bPreview set drops the preview: the entry is stored with the
        // invalid handle and size 0.
        e.hPreview = k_UGCHandleInvalid;
        e.nPreviewSize = 0;
        if (!change.strPreview.empty())
            eResult = AddContent(change.strPreview, nId, e.hPreview, e.nPreviewSize, createdFiles);
    }
    if (change.bTitle)
        e.strTitle = change.strTitle;
    if (change.bDescription)
        e.strDescription = change.strDescription;
    if (change.bTags)
        e.strTags = JoinTags(change.tags);
    e.nUpdated = Now();
    for (uint64_t hOld : replaced) {
        if (eResult == k_EPlovikResultOK && !RemoveContentRow(hOld))
            eResult = k_EPlovikResultIOFailure;
    }
    // The order counts: new names durable, the marker with the old handles, the row, the commit. A
    // run of AddContent has already flushed the handles queued before it; this Flush covers a
    // preview dropped without a successor. A change of text alone makes no file and needs no
    // folder sync.
    if (eResult == k_EPlovikResultOK &&
        ((!createdFiles.empty() && !CAtomicWriter::SyncFolder(m_strContentFolder)) ||
         !m_Marker.Flush() || !WriteEntry(e, false) || !Commit()))
        eResult = k_EPlovikResultIOFailure;
    if (eResult != k_EPlovikResultOK)
        return Abandon(eResult, createdFiles);
    // No row names these files any more. Should the session die before the remover reaches them,
    // its marker still does.
    for (uint64_t hOld : replaced) {
        if (hOld != k_UGCHandleInvalid)
            m_Remover.Remove(ContentPath(hOld));
    }
    return k_EPlovikResultOK;
}

EPlovikResult CLocalService::Delete(uint64_t nId)
{
    if (!Begin())
        return k_EPlovikResultIOFailure;
    Entry e;
    EPlovikResult eResult = k_EPlovikResultOK;
    if (ReadEntry(nId, e) != SQLITE_ROW)
        eResult = k_EPlovikResultFileNotFound;
    else if (e.nOwner != m_Settings.nUserId)
        eResult = k_EPlovikResultAccessDenied;
    else {
        // The entry's snapshots are removed after the commit: the marker lists them before it.
        NoteTouched(e.hFile);
        NoteTouched(e.hPreview);
        CUse use(Statement(k_DeleteEntry));
        use.Id(1, nId);
        if (use.Step() != SQLITE_DONE || !RemoveContentRow(e.hFile) ||
            !RemoveContentRow(e.hPreview) || !m_Marker.Flush())
            eResult = k_EPlovikResultIOFailure;
    }
    if (eResult != k_EPlovikResultOK || !Commit()) {
        Rollback();
        return eResult == k_EPlovikResultOK ? k_EPlovikResultIOFailure : eResult;
    }
    if (e.hFile != k_UGCHandleInvalid)
        m_Remover.Remove(ContentPath(e.hFile));
    if (e.hPreview != k_UGCHandleInvalid)
        m_Remover.Remove(ContentPath(e.hPreview));
    OrderErase(nId);
    return k_EPlovikResultOK;
}

// pIds must have room for nMax ids. With 5 entries, nStart 3 and nMax 10 give 2 ids and a total of
// 5; an nStart past the end gives no ids, but still the total and k_EPlovikResultOK.
EPlovikResult CLocalService::Enumerate(uint32_t nStart, int nMax, uint64_t* pIds,
                                       int32_t& nReturned, int32_t& nTotal)
{
    nReturned = 0;
    nTotal = 0;
    BeginReads();
    if (!LoadOrder())
        return k_EPlovikResultIOFailure;
    nTotal = int32_t(std::min<size_t>(m_Order.size(), INT32_MAX));
    for (size_t i = nStart; i < m_Order.size() && nReturned < nMax; ++i)
        pIds[nReturned++] = m_Order[i];
    return k_EPlovikResultOK;
}

EPlovikResult CLocalService::Details(uint64_t nId, const Entry** ppEntry)
{
    *ppEntry = nullptr;
    BeginReads();
    // The caller gets a pointer to m_FoundEntry, which the next call overwrites, so it must copy
    // what it wants to keep.
    const int nStep = ReadEntry(nId, m_FoundEntry);
    if (nStep == SQLITE_DONE)
        return k_EPlovikResultFileNotFound;
    if (nStep != SQLITE_ROW) {
        Warning("Plovik: cannot read entry %" PRIu64 ": %s\n", nId, sqlite3_errmsg(m_pDb));
        return k_EPlovikResultIOFailure;
    }
    // The user's own entries are all theirs to see; another's only when it is not private.
    if (m_FoundEntry.nOwner != m_Settings.nUserId &&
        m_FoundEntry.nVisibility == k_EPublishedFileVisibilityPrivate)
        return k_EPlovikResultAccessDenied;
    *ppEntry = &m_FoundEntry;
    return k_EPlovikResultOK;
}

EPlovikResult CLocalService::Download(uint64_t hContent, DownloadedContent& content)
{
    int64_t nSize = 0;
    BeginReads();
    {
        CUse use(Statement(k_SelectContent));
        use.Id(1, hContent);
        if (use.Step() != SQLITE_ROW)
            return k_EPlovikResultFileNotFound;
        content.nOwner = ColumnId(use.Get(), 0);
        content.nApp = uint32_t(sqlite3_column_int64(use.Get(), 1));
        ColumnText(use.Get(), 2, content.strName);
        nSize = sqlite3_column_int64(use.Get(), 3);
    }
    // Opened from the root and not from the content folder, so that the folder itself may not be a
    // link either. A length that differs from the row's size, such as 9 bytes where the row says
    // 10, counts as unreadable; owner, app and name stay filled in then.
    if (!ReadWholeFileBelow(m_strRoot, ContentPath(hContent), content.data, size_t(INT32_MAX)) ||
        int64_t(content.data.size()) != nSize) {
        Warning("Plovik: content %016" PRIx64 " cannot be read\n", hContent);
        content.data.clear();
        return k_EPlovikResultIOFailure;
    }
    return k_EPlovikResultOK;
}

} // namespace plovik
