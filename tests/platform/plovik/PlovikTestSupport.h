// Test support for the Plovik client library: a state root in a temporary folder with a
// settings file, and the calls the tests make through it.
#pragma once

#include "plovik/plovik_api.h"
#include "testsupport/CallResultCapture.h"
#include "testsupport/TempFolder.h"
#include "testsupport/WholeFile.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace plovik_test {

// Counts the entries of a folder (all but "." and ".."; 0 when it cannot be read).
inline int CountEntries(const std::string& strFolder)
{
    int nCount = 0;
    if (DIR* pDir = opendir(strFolder.c_str())) {
        while (dirent* pEntry = readdir(pDir))
            nCount += strcmp(pEntry->d_name, ".") != 0 && strcmp(pEntry->d_name, "..") != 0;
        closedir(pDir);
    }
    return nCount;
}

using testsupport::CCallResultCapture;

// A state root of its own with the given settings lines; the library is initialised by Start.
class PlovikFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_strRoot = m_Folder.Path();
        ASSERT_FALSE(m_strRoot.empty());
        setenv("PLOVIK_LOCAL_ROOT", m_strRoot.c_str(), 1);
    }
    void TearDown() override
    {
        PlovikAPI_Shutdown();
        unsetenv("PLOVIK_LOCAL_ROOT");
    }

    // Writes the settings ("key" "value" lines inside the root block) and starts the library.
    bool Start(const std::string& strSettings = std::string())
    {
        WriteSettings(strSettings);
        return PlovikAPI_Init();
    }
    void WriteSettings(const std::string& strSettings)
    {
        EXPECT_TRUE(testsupport::WriteWholeFile(m_strRoot + "/settings.txt",
                                                "\"PlovikLocal\"\n{\n" + strSettings + "}\n"));
    }
    bool Restart(const std::string& strSettings = std::string())
    {
        PlovikAPI_Shutdown();
        return Start(strSettings);
    }

    IPlovikRemoteStorage* Storage() { return PlovikRemoteStorage(); }

    bool WriteCloud(const std::string& strName, const std::string& strData)
    {
        return Storage()->WriteCloudFile(strName.c_str(), strData.data(), int32_t(strData.size()));
    }

    // Writes the map and preview to the cloud and publishes them; 0 on any failure.
    PublishedFileId_t Publish(const std::string& strTitle,
                              const std::string& strMap = "mymaps\\a.bsp",
                              const std::string& strMapData = "map bytes",
                              const std::string& strPreview = "mymaps\\a_thumb.jpg",
                              const std::string& strPreviewData = "jpeg bytes")
    {
        if (!WriteCloud(strMap, strMapData) ||
            (!strPreview.empty() && !WriteCloud(strPreview, strPreviewData)))
            return 0;
        const char* rgpszTags[] = {"Singleplayer", "Custom Visuals"};
        PublishTagList tags = {rgpszTags, 2};
        CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
        capture.Attach(Storage()->PublishFile(strMap.c_str(), strPreview.c_str(), 1234,
                                              strTitle.c_str(), "a description", 0, &tags, false));
        if (!capture.IsActive() || !capture.Wait() ||
            capture.m_Record.m_eResult != k_EPlovikResultOK)
            return 0;
        return capture.m_Record.m_nPublishedFileId;
    }

    RemoteStorageGetPublishedFileDetailsResult_t Details(PublishedFileId_t nId)
    {
        CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t> capture;
        capture.Attach(Storage()->GetPublishedFileDetails(nId));
        EXPECT_TRUE(capture.Wait());
        return capture.m_Record;
    }

    std::vector<PublishedFileId_t> EnumerateAll()
    {
        std::vector<PublishedFileId_t> ids;
        for (;;) {
            CCallResultCapture<RemoteStorageEnumerateUserPublishedFilesResult_t> capture;
            capture.Attach(Storage()->EnumerateUserPublishedFiles(uint32_t(ids.size())));
            EXPECT_TRUE(capture.Wait());
            const auto& r = capture.m_Record;
            EXPECT_EQ(r.m_eResult, k_EPlovikResultOK);
            EXPECT_LE(r.m_nResultsReturned, k_unEnumeratePublishedFilesMaxResults);
            for (int i = 0; i < r.m_nResultsReturned; ++i)
                ids.push_back(r.m_rgPublishedFileId[i]);
            if (r.m_nResultsReturned == 0 || int(ids.size()) >= r.m_nTotalResultCount)
                return ids;
        }
    }

    // Downloads content and reads it whole; "<failed>" when that does not work.
    std::string DownloadContent(UGCHandle_t hContent)
    {
        CCallResultCapture<RemoteStorageDownloadUGCResult_t> capture;
        capture.Attach(Storage()->DownloadUGC(hContent));
        if (!capture.IsActive() || !capture.Wait() ||
            capture.m_Record.m_eResult != k_EPlovikResultOK)
            return "<failed>";
        int32_t nApp = 0, nSize = 0;
        char* pszName = nullptr;
        PlovikUserId_t nOwner = 0;
        if (!Storage()->GetUGCFileInfo(hContent, &nApp, &pszName, &nSize, &nOwner))
            return "<failed>";
        std::string strData(size_t(nSize), '\0');
        if (nSize > 0 && Storage()->UGCRead(hContent, &strData[0], nSize) != nSize)
            return "<failed>";
        return strData;
    }

    CTempFolder m_Folder{"plovik"}; // removed after TearDown
    std::string m_strRoot;
};

} // namespace plovik_test
