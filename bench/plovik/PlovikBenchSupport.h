// What the client library's benchmarks share: a state root filled with a user's entries, and
// the browser window's way of listing them (a page by start index, then one details request at
// a time, each started by the previous result's handler).
#pragma once

#include "plovik/plovik_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

// Writes the settings (the user, no latency) into the state root, starts the library there and
// publishes nEntries entries with the same map, thumbnail, tags and a description of
// nDescriptionBytes (at most the service's 7,999). Aborts when the library does not start.
inline void FillBenchState(const std::string& strRoot, uint64_t nUserId, int nEntries,
                           size_t nDescriptionBytes = 300)
{
    if (strRoot.empty())
        abort();
    FILE* pFile = fopen((strRoot + "/settings.txt").c_str(), "wb");
    fprintf(pFile, "\"PlovikLocal\" { \"UserId\" \"%llu\" \"LatencyMs\" \"0\" }\n",
            static_cast<unsigned long long>(nUserId));
    fclose(pFile);
    setenv("PLOVIK_LOCAL_ROOT", strRoot.c_str(), 1);
    if (!PlovikAPI_Init())
        abort();
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    const std::string strMap(4096, 'm');
    pStorage->WriteCloudFile("mymaps\\level.bsp", strMap.data(), int32_t(strMap.size()));
    pStorage->WriteCloudFile("mymaps\\level_thumb.jpg", strMap.data(), 1000);
    const char* rgpszTags[] = {"Singleplayer", "Custom Visuals"};
    PublishTagList tags = {rgpszTags, 2};
    // Words of seven letters, as a text that a multi-line entry wraps at its spaces.
    std::string strDescription(nDescriptionBytes, 'd');
    for (size_t i = 7; i < nDescriptionBytes; i += 8)
        strDescription[i] = ' ';
    for (int i = 0; i < nEntries; ++i) {
        const std::string strTitle = "Level number " + std::to_string(i);
        pStorage->PublishFile("mymaps\\level.bsp", "mymaps\\level_thumb.jpg", 1, strTitle.c_str(),
                              strDescription.c_str(), 0, &tags, false);
        if (i % 500 == 499)
            PlovikAPI_RunCallbacks();
    }
    PlovikAPI_RunCallbacks();
}

// Lists every entry as the browser window does: one page request, then one details request at
// a time, each started by the previous handler; pages follow each other. onDetails, when given,
// sees each entry's details as they arrive.
class CLister
{
  public:
    using DetailsFn = std::function<void(const RemoteStorageGetPublishedFileDetailsResult_t&)>;
    explicit CLister(IPlovikRemoteStorage* pStorage, DetailsFn onDetails = nullptr)
        : m_pStorage(pStorage), m_OnDetails(std::move(onDetails))
    {
        RequestPage();
    }
    bool IsDone() const { return m_bDone; }
    // Every entry listed, the library's callbacks run back to back; the count of details.
    static int ListAll(IPlovikRemoteStorage* pStorage, DetailsFn onDetails = nullptr)
    {
        CLister lister(pStorage, std::move(onDetails));
        while (!lister.IsDone())
            PlovikAPI_RunCallbacks();
        return lister.m_nDetails;
    }
    int m_nDetails = 0;
    int m_nPages = 0;
    size_t m_nTextBytes = 0;

  private:
    void RequestPage()
    {
        m_Enumerate.Attach(m_pStorage->EnumerateUserPublishedFiles(m_nStart), this,
                           &CLister::OnEnumerate);
    }
    void OnEnumerate(RemoteStorageEnumerateUserPublishedFilesResult_t* pRecord, bool bIOFailure)
    {
        if (bIOFailure || pRecord->m_eResult != k_EPlovikResultOK)
            abort();
        ++m_nPages;
        m_nPageCount = pRecord->m_nResultsReturned;
        m_nPageNext = 0;
        memcpy(m_rgPage, pRecord->m_rgPublishedFileId, sizeof(m_rgPage));
        m_nStart += uint32_t(m_nPageCount);
        m_nTotal = pRecord->m_nTotalResultCount;
        Next();
    }
    void OnDetails(RemoteStorageGetPublishedFileDetailsResult_t* pRecord, bool bIOFailure)
    {
        if (bIOFailure || pRecord->m_eResult != k_EPlovikResultOK)
            abort();
        ++m_nDetails;
        m_nTextBytes += strlen(pRecord->m_rgchTitle) + strlen(pRecord->m_rgchDescription) +
                        strlen(pRecord->m_pchFileName);
        if (m_OnDetails)
            m_OnDetails(*pRecord);
        Next();
    }
    void Next()
    {
        if (m_nPageNext < m_nPageCount) {
            m_Details.Attach(m_pStorage->GetPublishedFileDetails(m_rgPage[m_nPageNext++]), this,
                             &CLister::OnDetails);
            return;
        }
        if (m_nPageCount == 0 || int(m_nStart) >= m_nTotal)
            m_bDone = true;
        else
            RequestPage();
    }

    IPlovikRemoteStorage* m_pStorage;
    DetailsFn m_OnDetails;
    uint32_t m_nStart = 0;
    int m_nTotal = 0;
    PublishedFileId_t m_rgPage[k_unEnumeratePublishedFilesMaxResults] = {};
    int m_nPageCount = 0;
    int m_nPageNext = 0;
    bool m_bDone = false;
    CCallResult<CLister, RemoteStorageEnumerateUserPublishedFilesResult_t> m_Enumerate;
    CCallResult<CLister, RemoteStorageGetPublishedFileDetailsResult_t> m_Details;
};
