/*
 * Lists the user's published entries through a chain of asynchronous service calls. RefreshList
 * requests pages of ids, each page's result fills a queue, and RequestNextDetails then asks for
 * one entry at a time, with each result triggering the next request until the queue is empty.
 * Results go to the host as rows and into a tree of packed records that FindDetails unpacks.
 * RefreshEntry runs the same details step for a single id. A time budget covers each run, and
 * OnTick reports when it is spent, so the host has to keep calling it.
 */
#include "PublishedFileListing.h"

#include "corelib/strtools.h"
#include "kelm0/dbg.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace {
constexpr const char* kRetrievalErrorText =
    "An error occurred while retrieving file information.\nSome files will not be shown!";

using DetailsRecord = RemoteStorageGetPublishedFileDetailsResult_t;

// "Downloading (n of m)" without the formatter: a listing makes one title per details request.
void FormatProgressTitle(char (&szTitle)[64], int nDone, int nCount)
{
    // One byte stays reserved for the terminator. Two counts of at most 11 characters make a title
    // of at most 40, so the 64 bytes hold it uncut.
    char* pEnd = szTitle + sizeof(szTitle) - 1;
    const auto append = [&](char* pAt, const char* pszText) {
        const size_t nLength = std::min(strlen(pszText), size_t(pEnd - pAt));
        memcpy(pAt, pszText, nLength);
        return pAt + nLength;
    };
    char* pAt = append(szTitle, "Downloading (");
    pAt = std::to_chars(pAt, pEnd, nDone).ptr;
    pAt = append(pAt, " of ");
    pAt = std::to_chars(pAt, pEnd, nCount).ptr;
    pAt = append(pAt, ")");
    *pAt = '\0';
}

// The text arrays of a details record, in record order.
struct TextField
{
    size_t m_nOffset;
    size_t m_nSize;
};
// The offsets must ascend without overlap: WalkRecord subtracts the end of one text from the start
// of the next, and a wrong order would wrap the unsigned length.
constexpr TextField kTextFields[] = {
    {offsetof(DetailsRecord, m_rgchTitle), sizeof(DetailsRecord::m_rgchTitle)},
    {offsetof(DetailsRecord, m_rgchDescription), sizeof(DetailsRecord::m_rgchDescription)},
    {offsetof(DetailsRecord, m_rgchTags), sizeof(DetailsRecord::m_rgchTags)},
    {offsetof(DetailsRecord, m_pchFileName), sizeof(DetailsRecord::m_pchFileName)},
    {offsetof(DetailsRecord, m_rgchPreviewFileName), sizeof(DetailsRecord::m_rgchPreviewFileName)},
};

// Walks the record's bytes in order: copy(offset, bytes) for the stretches between the texts,
// text(offset, array size) for each text array.
template <typename CopyFn, typename TextFn> void WalkRecord(CopyFn&& copy, TextFn&& text)
{
    size_t nAt = 0;
    for (const TextField& field : kTextFields) {
        copy(nAt, field.m_nOffset - nAt);
        text(field.m_nOffset, field.m_nSize);
        nAt = field.m_nOffset + field.m_nSize;
    }
    copy(nAt, sizeof(DetailsRecord) - nAt);
}

// The record with each text cut after its end: a text that fills its array is kept whole, one
// that ends earlier with its terminator.
char* PackDetails(const DetailsRecord& details)
{
    const char* pRecord = reinterpret_cast<const char*>(&details);
    size_t nBytes = 0;
    // The first walk only measures and the second writes, so both must use the same length rule.
    // In an array of 8 bytes "abc" takes min(4, 8) = 4, while eight characters without a
    // terminator take min(9, 8) = 8.
    WalkRecord([&](size_t, size_t n) { nBytes += n; },
               [&](size_t nOffset, size_t nSize) {
                   nBytes += std::min(strnlen(pRecord + nOffset, nSize) + 1, nSize);
               });
    char* pPacked = new char[nBytes];
    char* pOut = pPacked;
    auto put = [&](size_t nOffset, size_t n) {
        memcpy(pOut, pRecord + nOffset, n);
        pOut += n;
    };
    WalkRecord(put, [&](size_t nOffset, size_t nSize) {
        put(nOffset, std::min(strnlen(pRecord + nOffset, nSize) + 1, nSize));
    });
    return pPacked;
}

// The whole record back; the texts' unused rest is zero.
void UnpackDetails(const char* pPacked, DetailsRecord& details)
{
    char* pRecord = reinterpret_cast<char*>(&details);
    // FindDetails unpacks into the same record each time, so without this the tail of a longer
    // earlier text would remain behind a shorter one.
    memset(pRecord, 0, sizeof(details));
    auto take = [&](size_t nOffset, size_t n) {
        memcpy(pRecord + nOffset, pPacked, n);
        pPacked += n;
    };
    // No lengths are stored. The terminator marks where a packed text ends, and a text without one
    // fills exactly nSize bytes, so strnlen stops at the right place in both cases.
    WalkRecord(take, [&](size_t nOffset, size_t nSize) {
        take(nOffset, std::min(strnlen(pPacked, nSize) + 1, nSize));
    });
}
} // namespace

CPublishedFileListing::CPublishedFileListing(IHost* pHost) : m_pHost(pHost) {}

CPublishedFileListing::~CPublishedFileListing()
{
    ClearDetails();
}

void CPublishedFileListing::StartTimer()
{
    m_nStartMillis = m_pHost->GetTimeMillis();
    m_nBudgetMillis = k_nBudgetMs;
}

int64_t CPublishedFileListing::ElapsedMillis()
{
    // Both values are widened before the subtraction, so the difference cannot overflow an int.
    return int64_t(m_pHost->GetTimeMillis()) - int64_t(m_nStartMillis);
}

bool CPublishedFileListing::IsListing() const
{
    // Also true while RefreshEntry's request is out; a running deletion does not count.
    return m_EnumerateCall.IsActive() || m_DetailsCall.IsActive();
}

void CPublishedFileListing::ClearQueue()
{
    // The head is an index into this array, so the two are reset together; a head left behind
    // would skip the ids queued next.
    m_Queue.RemoveAll();
    m_nQueueHead = 0;
}

void CPublishedFileListing::RefreshList()
{
    if (!PlovikRemoteStorage())
        return;
    // A listing still running gives way: its rows are gone and its last result must not add one.
    m_DetailsCall.Cancel();
    ClearQueue();
    // Start index 0 also tells OnEnumerateResult that a new listing begins; the stored details and
    // the error mark are reset there, not here.
    m_nNextPageStart = 0;
    RequestPage();
    m_pHost->CloseWaitBox();
    m_pHost->OpenWaitBox("Retrieving files from Plovik Cloud, please wait...");
    StartTimer();
}

void CPublishedFileListing::RequestPage()
{
    const PlovikAPICall_t hCall =
        PlovikRemoteStorage()->EnumerateUserPublishedFiles(m_nNextPageStart);
    if (hCall == k_uAPICallInvalid)
        Error("Unable to retrieve your published files!");
    m_EnumerateCall.Attach(hCall, this, &CPublishedFileListing::OnEnumerateResult);
}

void CPublishedFileListing::OnEnumerateResult(
    RemoteStorageEnumerateUserPublishedFilesResult_t* pRecord, bool bIOFailure)
{
    // The record is read only when the call itself went through. Closing the wait box also keeps
    // OnTick from reporting a time-out later, and the host gets no OnListingComplete for this run.
    if (bIOFailure || pRecord->m_eResult != k_EPlovikResultOK) {
        Warning("Unable to enumerate user's subscribed puzzles!\n");
        ClearQueue();
        m_pHost->CloseWaitBox();
        m_pHost->ShowError(kRetrievalErrorText);
        return;
    }
    if (m_nNextPageStart == 0) {
        ClearQueue();
        ClearDetails();
        m_bError = false;
    }
    // The count comes from the service; the clamp keeps the loop within one page of ids and treats
    // a negative count as none.
    const int nCount =
        std::clamp<int>(pRecord->m_nResultsReturned, 0, k_unEnumeratePublishedFilesMaxResults);
    for (int i = 0; i < nCount; ++i)
        m_Queue.AddToTail(pRecord->m_rgPublishedFileId[i]);
    // With a total of 120 and 50 ids a page, the starts are 0, 50 and 100, and at 120 the details
    // begin. An empty page ends the paging even below the total, since the start index would no
    // longer advance.
    m_nNextPageStart += uint32_t(nCount);
    // Pages follow each other by start index until the service's total is reached.
    if (nCount > 0 && int64_t(m_nNextPageStart) < int64_t(pRecord->m_nTotalResultCount) &&
        PlovikRemoteStorage()) {
        RequestPage();
        return;
    }
    m_nListingCount = QueuedCount();
    RequestNextDetails();
}

void CPublishedFileListing::RequestNextDetails()
{
    // The wait box stays open here because OnTick reports only while it is open.
    if (ElapsedMillis() > m_nBudgetMillis) {
        ClearQueue(); // the tick reports the time-out
        return;
    }
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    if (QueuedCount() > 0) {
        // The budget grows with each request but is measured from one start, so time left over by
        // quick entries is available to slow ones. At the tenth request it is k_nBudgetMs plus ten
        // times k_nBudgetPerEntryMs.
        m_nBudgetMillis += k_nBudgetPerEntryMs;
        // Taken from the front by index: removing it would move every id after it.
        const PublishedFileId_t nId = m_Queue[m_nQueueHead++];
        const PlovikAPICall_t hCall =
            pStorage ? pStorage->GetPublishedFileDetails(nId) : k_uAPICallInvalid;
        if (hCall == k_uAPICallInvalid)
            return; // the listing stops here; the time-out ends it
        m_DetailsCall.Attach(hCall, this, &CPublishedFileListing::OnDetailsResult);
        if (m_pHost->IsWaitBoxOpen()) {
            char szTitle[64];
            // The current id has already left the queue, so the first of 5 entries gives 5 - 4 = 1
            // and the title reads "Downloading (1 of 5)".
            FormatProgressTitle(szTitle, m_nListingCount - QueuedCount(), m_nListingCount);
            m_pHost->SetWaitBoxTitle(szTitle);
        }
        return;
    }
    ClearQueue(); // every id was asked for: the array goes too
    // The wait box goes before the host shows an error or opens something of its own.
    // RefreshEntry's run ends here too, so OnListingComplete also follows the update of a single
    // entry.
    m_pHost->CloseWaitBox();
    if (m_bError)
        m_pHost->ShowError(kRetrievalErrorText);
    m_pHost->OnListingComplete(m_bError);
    DevMsg("Completed query in %f seconds\n", double(ElapsedMillis()) * 0.001);
}

void CPublishedFileListing::OnDetailsResult(RemoteStorageGetPublishedFileDetailsResult_t* pRecord,
                                            bool bIOFailure)
{
    // One failed entry does not stop the run: it is only marked, the next id is requested, and the
    // user gets a single message at the end.
    if (bIOFailure || pRecord->m_eResult != k_EPlovikResultOK) {
        Msg("Failed to retrieve file details for published file!\n");
        m_bError = true;
    } else {
        StoreDetails(*pRecord);
        m_pHost->AddRow(*pRecord);
    }
    RequestNextDetails();
}

void CPublishedFileListing::OnTick()
{
    // This also ends a run that stopped because a details request could not be made. A result
    // arriving after the time-out finds the budget spent in RequestNextDetails and requests
    // nothing more.
    if (!m_pHost->IsWaitBoxOpen() || ElapsedMillis() <= m_nBudgetMillis)
        return;
    DevMsg("Timeout on file requests!\n");
    ClearQueue();
    m_pHost->CloseWaitBox();
    m_pHost->ShowError(
        "File retrieval has timed out!\nSome files may be missing from the list. Please try "
        "again.");
}

void CPublishedFileListing::RefreshEntry(PublishedFileId_t nId)
{
    // The old row and details go first and come back with the new result. An id that is not stored
    // yet, such as a new entry's, is simply added.
    RemoveEntry(nId);
    m_Queue.AddToTail(nId);
    m_pHost->CloseWaitBox();
    m_pHost->OpenWaitBox("Updating file, please wait...");
    m_nListingCount = QueuedCount();
    // The clock must restart before RequestNextDetails, which would otherwise measure against the
    // previous run's budget and drop the id.
    StartTimer();
    m_bError = false;
    RequestNextDetails();
}

void CPublishedFileListing::DeleteEntry(PublishedFileId_t nId)
{
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    const PlovikAPICall_t hCall = pStorage ? pStorage->DeletePublishedFile(nId) : k_uAPICallInvalid;
    if (hCall == k_uAPICallInvalid)
        Error("Unable to delete the file from Plovik!");
    m_DeleteCall.Attach(hCall, this, &CPublishedFileListing::OnDeleteResult);
}

void CPublishedFileListing::OnDeleteResult(RemoteStorageDeletePublishedFileResult_t* pRecord,
                                           bool bIOFailure)
{
    // The row and the details stay until the service confirms the deletion, so a refusal leaves
    // the list as it was.
    if (bIOFailure || pRecord->m_eResult != k_EPlovikResultOK) {
        m_pHost->ShowError("Unable to delete the file from Plovik!");
        return;
    }
    RemoveEntry(pRecord->m_nPublishedFileId);
}

bool CPublishedFileListing::IsEntryOfMap(const char* pszEntryFile, const char* pszMapPath)
{
    // Folders and letter case do not count: "mymaps/Arena.map" matches "maps/arena.map". An empty
    // name on either side matches nothing.
    return pszEntryFile && pszEntryFile[0] && pszMapPath && pszMapPath[0] &&
           K_CompareNoCase(K_FileNamePart(pszEntryFile), K_FileNamePart(pszMapPath)) == 0;
}

const RemoteStorageGetPublishedFileDetailsResult_t*
CPublishedFileListing::FindDetails(PublishedFileId_t nId) const
{
    // The null pointer is enough for a search key because entries are found by id alone.
    const int nNode = m_Details.Find(StoredDetails{nId, nullptr});
    if (nNode == m_Details.InvalidIndex())
        return nullptr;
    // The result lives in one shared record that the next successful FindDetails overwrites, so a
    // caller that needs it longer has to copy it.
    UnpackDetails(m_Details[nNode].m_pPacked, m_Found);
    return &m_Found;
}

void CPublishedFileListing::StoreDetails(
    const RemoteStorageGetPublishedFileDetailsResult_t& details)
{
    char* pPacked = PackDetails(details);
    const int nNode = m_Details.Find(StoredDetails{details.m_nPublishedFileId, nullptr});
    if (nNode != m_Details.InvalidIndex()) {
        // The id stays the same, so replacing the pointer inside the node leaves the tree's order
        // intact.
        delete[] m_Details[nNode].m_pPacked; // listed twice: one copy
        m_Details[nNode].m_pPacked = pPacked;
        return;
    }
    m_Details.Insert(StoredDetails{details.m_nPublishedFileId, pPacked});
}

bool CPublishedFileListing::RemoveEntry(PublishedFileId_t nId)
{
    const int nNode = m_Details.Find(StoredDetails{nId, nullptr});
    if (nNode == m_Details.InvalidIndex())
        return false;
    m_pHost->RemoveRow(nId);
    // The tree holds plain pointers, so the packed record is freed while its node can still be
    // reached.
    delete[] m_Details[nNode].m_pPacked;
    m_Details.Remove(nNode);
    return true;
}

void CPublishedFileListing::ClearDetails()
{
    // RemoveAll would drop the pointers without freeing what they own, so every record is released
    // first, while the tree is still whole for Successor to walk.
    for (int nNode = m_Details.Leftmost(); nNode != m_Details.InvalidIndex();
         nNode = m_Details.Successor(nNode))
        delete[] m_Details[nNode].m_pPacked;
    m_Details.RemoveAll();
}
