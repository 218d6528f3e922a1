// CPublishedFileListing: the browser window's requests, apart from its controls. It lists the
// player's entries (every page of ids by start index, then one details request at a time within
// a time budget), keeps the details of every listed entry by id, refreshes one entry after a
// change and deletes entries. Everything the player sees goes through its host (the browser
// window): the wait box and its progress title, rows, error boxes and the end of a listing.
// Owned by its host; UI thread only, results arrive through PlovikAPI_RunCallbacks.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utlrbtree.h"
#include "plovik/plovik_api.h"

class CPublishedFileListing
{
  public:
    class IHost
    {
      public:
        // A modal box without buttons that shows the text until it is closed.
        virtual void OpenWaitBox(const char* pszText) = 0;
        virtual void SetWaitBoxTitle(const char* pszTitle) = 0;
        // Closes an open wait box; nothing when none is open.
        virtual void CloseWaitBox() = 0;
        virtual bool IsWaitBoxOpen() = 0;
        // A message box titled "Error".
        virtual void ShowError(const char* pszText) = 0;
        virtual void AddRow(const RemoteStorageGetPublishedFileDetailsResult_t& details) = 0;
        virtual void RemoveRow(PublishedFileId_t nId) = 0;
        // Every queued entry was asked for; bError when a details request failed.
        virtual void OnListingComplete(bool bError) = 0;
        // The UI core's clock in milliseconds.
        virtual int GetTimeMillis() = 0;

      protected:
        ~IHost() = default;
    };

    explicit CPublishedFileListing(IHost* pHost);
    ~CPublishedFileListing();
    CPublishedFileListing(const CPublishedFileListing&) = delete;
    CPublishedFileListing& operator=(const CPublishedFileListing&) = delete;

    // Starts a listing of every entry with the wait box "Retrieving files from Plovik Cloud,
    // please wait...". Fatal when the service gives no call handle; nothing without a service.
    void RefreshList();
    // After a change of the entry: its row and details are dropped and asked for again, with
    // the wait box "Updating file, please wait...".
    void RefreshEntry(PublishedFileId_t nId);
    // Deletes the entry; on success its row and details go. Fatal without a call handle.
    void DeleteEntry(PublishedFileId_t nId);
    // Every frame: ends a listing that ran out of time with one error box.
    void OnTick();

    // The stored details of a listed entry, or null. The record is the listing's: it stays as
    // it is until the next FindDetails or the next change of the listing.
    const RemoteStorageGetPublishedFileDetailsResult_t* FindDetails(PublishedFileId_t nId) const;
    // Drops the row and the details of a listed entry; false for an entry that is not listed.
    bool RemoveEntry(PublishedFileId_t nId);
    int GetEntryCount() const { return m_Details.Count(); }
    // -map mode: a row's file is the map's when it is not empty and its name without folders
    // equals the map path's, ignoring ASCII case ("mymaps\MyLevel.bsp" and "/maps/mylevel.bsp").
    static bool IsEntryOfMap(const char* pszEntryFile, const char* pszMapPath);
    bool IsListing() const;

    static constexpr int k_nBudgetMs = 15000;        // for a listing
    static constexpr int k_nBudgetPerEntryMs = 5000; // added for each details request

  private:
    // An entry's details as they are kept: the record with each text cut after its end (a
    // whole record is nearly 10 KB, mostly the empty rest of the description).
    struct StoredDetails
    {
        PublishedFileId_t m_nId;
        char* m_pPacked; // owned (new[])
    };
    static bool IsLess(const StoredDetails& a, const StoredDetails& b) { return a.m_nId < b.m_nId; }

    void ClearQueue();
    int QueuedCount() const { return m_Queue.Count() - m_nQueueHead; } // ids still to ask for
    void StartTimer();
    int64_t ElapsedMillis();
    void RequestPage();
    void RequestNextDetails();
    void OnEnumerateResult(RemoteStorageEnumerateUserPublishedFilesResult_t* pRecord,
                           bool bIOFailure);
    void OnDetailsResult(RemoteStorageGetPublishedFileDetailsResult_t* pRecord, bool bIOFailure);
    void OnDeleteResult(RemoteStorageDeletePublishedFileResult_t* pRecord, bool bIOFailure);
    void StoreDetails(const RemoteStorageGetPublishedFileDetailsResult_t& details);
    void ClearDetails();

    IHost* m_pHost;
    CCallResult<CPublishedFileListing, RemoteStorageEnumerateUserPublishedFilesResult_t>
        m_EnumerateCall;
    CCallResult<CPublishedFileListing, RemoteStorageGetPublishedFileDetailsResult_t> m_DetailsCall;
    CCallResult<CPublishedFileListing, RemoteStorageDeletePublishedFileResult_t> m_DeleteCall;
    CUtlGrowArray<PublishedFileId_t> m_Queue; // ids of the listing in order, from m_nQueueHead
    int m_nQueueHead = 0;                     // the first id not asked for yet
    int m_nListingCount = 0;                  // ids of the current listing
    uint32_t m_nNextPageStart = 0;
    CUtlRBTree<StoredDetails, int> m_Details{&CPublishedFileListing::IsLess};
    mutable RemoteStorageGetPublishedFileDetailsResult_t m_Found{}; // FindDetails' record
    bool m_bError = false;
    int m_nStartMillis = 0;
    int64_t m_nBudgetMillis = 0;
};
