// Publishing an entry with a 200 MiB map, and updating an entry of an older map with that map
// and a preview chosen anew, in this process through the tool's request code, the real file-system
// module and the local service: from the call until its result has arrived. Beside them the floor
// in the same run: one streamed copy of the map into the service's cloud folder (read and written
// in blocks that stay in cache, synced and renamed in, as a store that keeps its files must) and
// one JPEG encode of the thumbnail. Wall time, and "rss_growth_MiB": how far the peak resident
// memory rose over what the process held before the call (goals: 1.5x the floor, under 16 MiB).

#include "BenchPictures.h"
#include "EntryDraft.h"
#include "EntryPublisher.h"
#include "GeneratedMap.h"
#include "PublishSettings.h"
#include "ToolBenchSupport.h"
#include "corelib/interface.h"
#include "maplib/cmdlib.h"
#include "testsupport/CallResultCapture.h"
#include "testsupport/ModuleLoading.h"
#include "testsupport/TempFolder.h"
#include "trovash/ifilesystem.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <jpeglib.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tool_bench;

namespace {
constexpr int64_t kMapSize = 200ll << 20;
constexpr int kPictureSide = 1024;
constexpr size_t kCopyBlockBytes = 256 << 10;
constexpr int kThumbnailQuality = 100;
constexpr uint64_t kUserId = 5000000001ull;
// A request whose result has not arrived after this long counts as a failed run.
constexpr double kMaxSeconds = 60.0;

class CSilentHost final : public CEntryPublisher::IHost
{
  public:
    void ShowMessage(const char* pszText) override { m_strMessage = pszText; }
    void ShowWaitBox(const char*) override {}
    void CloseWaitBox() override {}
    void OpenWebPage(const char*) override {}
    void OnEntryChanged(PublishedFileId_t nId) override { m_nChanged = nId; }

    std::string m_strMessage;
    PublishedFileId_t m_nChanged = 0;
};

// The resident memory (VmRSS) or its peak (VmHWM) of this process in KiB.
double StatusKiB(const char* pszField)
{
    FILE* pStatus = fopen("/proc/self/status", "r");
    double flKiB = 0;
    char szLine[256];
    const size_t nField = strlen(pszField);
    while (pStatus && fgets(szLine, sizeof(szLine), pStatus)) {
        if (strncmp(szLine, pszField, nField) == 0)
            flKiB = atof(szLine + nField);
    }
    if (pStatus)
        fclose(pStatus);
    return flKiB;
}

// Starts a new peak at the present resident memory; its KiB.
double RestartPeak()
{
    FILE* pClear = fopen("/proc/self/clear_refs", "w");
    if (pClear) {
        fputs("5", pClear);
        fclose(pClear);
    }
    return StatusKiB("VmRSS:");
}

// The map (made for sharing), the picture and the tool's draft of them, made once; the file
// system with the folder as "LOCAL" and "MOD". Each run gets an empty service state.
struct Fixture
{
    CTempFolder m_Folder{"qelmap-upload-bench"};
    CTempFolder m_StateRoot{"qelmap-upload-bench-state"};
    std::string m_strMap;
    CPublishSettings m_Settings;
    std::unique_ptr<CEntryDraft> m_pDraft;
    std::vector<uint8_t> m_ThumbnailRGB;
    bool m_bReady = false;

    Fixture()
    {
        IKFileSystem* pFileSystem = testsupport::LoadModuleInterface<IKFileSystem>(
            BinFolder(), "trovash.so", KFILESYSTEM_INTERFACE_VERSION);
        if (!pFileSystem || m_Folder.Path().empty() || m_StateRoot.Path().empty())
            return;
        pFileSystem->AddSearchPath(m_Folder.Path().c_str(), "LOCAL");
        pFileSystem->AddSearchPath(m_Folder.Path().c_str(), "MOD");
        g_pFileSystem = pFileSystem;
        g_pCmdLibFileAccess = pFileSystem;
        m_strMap = m_Folder.File("harbour.bsp");
        const std::string strPicture = m_Folder.File("harbour.jpg");
        const std::vector<uint8_t> rgb = MakePhoto(kPictureSide);
        WriteJPEG(strPicture, rgb.data(), kPictureSide, kPictureSide, 90);
        const std::string strEntities = "{\n\"classname\" \"worldspawn\"\n}\n"
                                        "{\n\"classname\" \"logic_relay\"\n\"targetname\" "
                                        "\"@relay_kvo_level_end\"\n}\n";
        m_Settings.LoadFromText("\"S\" { \"ConsumerAppId\" \"97101\" }");
        m_pDraft = std::make_unique<CEntryDraft>("");
        char szMessage[512];
        if (!WriteGeneratedMap(m_strMap, strEntities, kMapSize) ||
            !m_pDraft->ChooseMap(m_strMap.c_str(), szMessage, sizeof(szMessage)) ||
            !m_pDraft->ChoosePreview(strPicture.c_str(), szMessage, sizeof(szMessage)))
            return;
        const uint8_t* pRGBA = m_pDraft->GetPreviewPixels();
        const size_t nPixels = size_t(CEntryDraft::k_nPreviewWide) * CEntryDraft::k_nPreviewTall;
        for (size_t i = 0; i < nPixels; ++i)
            m_ThumbnailRGB.insert(m_ThumbnailRGB.end(), pRGBA + i * 4, pRGBA + i * 4 + 3);
        m_bReady = true;
    }

    // An empty service state for the next run, the library started on it; its cloud folder.
    std::string FreshState() const
    {
        PlovikAPI_Shutdown();
        const std::string strState = m_StateRoot.File("state");
        CTempFolder::Remove(strState);
        mkdir(strState.c_str(), 0700);
        FILE* pFile = fopen((strState + "/settings.txt").c_str(), "wb");
        if (!pFile)
            return std::string();
        fprintf(pFile, "\"PlovikLocal\" { \"UserId\" \"%llu\" \"QuotaBytes\" \"1500000000\" }\n",
                static_cast<unsigned long long>(kUserId));
        fclose(pFile);
        setenv("PLOVIK_LOCAL_ROOT", strState.c_str(), 1);
        if (!PlovikAPI_Init())
            return std::string();
        const std::string strCloud = strState + "/cloud";
        mkdir(strCloud.c_str(), 0700);
        return strCloud;
    }
};

const Fixture* Files(benchmark::State& state)
{
    static const Fixture s_Fixture;
    if (!s_Fixture.m_bReady) {
        state.SkipWithError("the map, the picture or the file system could not be set up");
        return nullptr;
    }
    return &s_Fixture;
}

// Runs the callbacks until the publisher's request has its result; false after kMaxSeconds.
bool WaitForResult(const CEntryPublisher& publisher)
{
    const double flStart = WallSeconds();
    while (publisher.IsPending()) {
        if (WallSeconds() - flStart > kMaxSeconds)
            return false;
        PlovikAPI_RunCallbacks();
    }
    return true;
}

// Times one request (send starts it) to its result, with the growth of the peak memory.
template <class Send>
bool TimeRequest(benchmark::State& state, const Fixture& files, Send send, double& flPeakMiB)
{
    CSilentHost host;
    CEntryPublisher publisher(&host, files.m_Settings);
    const double flBefore = RestartPeak();
    const double flStart = WallSeconds();
    const bool bSent = send(publisher);
    const bool bDone = bSent && WaitForResult(publisher) && host.m_nChanged != 0;
    state.SetIterationTime(WallSeconds() - flStart);
    flPeakMiB = std::max(flPeakMiB, (StatusKiB("VmHWM:") - flBefore) / 1024.0);
    if (!bDone)
        state.SkipWithError(("the request failed: " + host.m_strMessage).c_str());
    return bDone;
}

void BM_PublishMap_Tool(benchmark::State& state)
{
    const Fixture* pFiles = Files(state);
    if (!pFiles)
        return;
    double flPeakMiB = 0;
    for (auto _ : state) {
        if (pFiles->FreshState().empty() ||
            !TimeRequest(
                state, *pFiles,
                [&](CEntryPublisher& publisher) {
                    return publisher.PublishEntry(*pFiles->m_pDraft, "Harbour", "A big map");
                },
                flPeakMiB))
            break;
    }
    state.counters["rss_growth_MiB"] = flPeakMiB;
}
BENCHMARK(BM_PublishMap_Tool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// An entry of an older map and thumbnail, published through the service directly; its id, 0
// on failure.
PublishedFileId_t PublishOlderEntry()
{
    IPlovikRemoteStorage* pStorage = PlovikRemoteStorage();
    const std::string strOld = "an older map";
    if (!pStorage->WriteCloudFile("mymaps\\old.bsp", strOld.data(), int32_t(strOld.size())) ||
        !pStorage->WriteCloudFile("mymaps\\old_thumb.jpg", strOld.data(), int32_t(strOld.size())))
        return 0;
    testsupport::CCallResultCapture<RemoteStoragePublishFileResult_t> capture;
    capture.Attach(pStorage->PublishFile("mymaps\\old.bsp", "mymaps\\old_thumb.jpg", 97101,
                                         "Harbour", "A big map", 0, nullptr, false));
    return capture.Wait(10000) && capture.IsOk() ? capture.m_Record.m_nPublishedFileId : 0;
}

void BM_UpdateMap_Tool(benchmark::State& state)
{
    const Fixture* pFiles = Files(state);
    if (!pFiles)
        return;
    double flPeakMiB = 0;
    for (auto _ : state) {
        // The entry to update is published first with an older, small map, outside the time
        // (right after a 200 MiB write the disk would slow the next one, plain copy or not).
        const PublishedFileId_t nId = pFiles->FreshState().empty() ? 0 : PublishOlderEntry();
        if (nId == 0) {
            state.SkipWithError("the entry to update could not be published");
            break;
        }
        testsupport::CCallResultCapture<RemoteStorageGetPublishedFileDetailsResult_t> details;
        details.Attach(PlovikRemoteStorage()->GetPublishedFileDetails(nId));
        if (!details.Wait(10000) || !details.IsOk()) {
            state.SkipWithError("the entry's details did not arrive");
            break;
        }
        if (!TimeRequest(
                state, *pFiles,
                [&](CEntryPublisher& publisher) {
                    publisher.UpdateEntry(details.m_Record, *pFiles->m_pDraft, "Harbour II",
                                          "A bigger map");
                    return publisher.IsPending();
                },
                flPeakMiB))
            break;
    }
    state.counters["rss_growth_MiB"] = flPeakMiB;
}
BENCHMARK(BM_UpdateMap_Tool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One streamed copy of the file into the folder: a new file written in cache-sized blocks,
// synced, renamed over the target and the folder synced. False on any failure.
bool CopyStreamed(const std::string& strFrom, const std::string& strFolder, const char* pszName)
{
    const std::string strTemp = strFolder + "/.copy.tmp";
    const int fdIn = open(strFrom.c_str(), O_RDONLY | O_CLOEXEC);
    const int fdOut = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::unique_ptr<uint8_t[]> block(new uint8_t[kCopyBlockBytes]);
    bool bOk = fdIn >= 0 && fdOut >= 0;
    ssize_t nRead = 0;
    while (bOk && (nRead = read(fdIn, block.get(), kCopyBlockBytes)) > 0)
        bOk = write(fdOut, block.get(), size_t(nRead)) == nRead;
    bOk = bOk && nRead == 0 && fdatasync(fdOut) == 0;
    if (fdIn >= 0)
        close(fdIn);
    if (fdOut >= 0)
        bOk = close(fdOut) == 0 && bOk;
    bOk = bOk && rename(strTemp.c_str(), (strFolder + "/" + pszName).c_str()) == 0;
    const int fdFolder = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bOk = bOk && fdFolder >= 0 && fsync(fdFolder) == 0;
    if (fdFolder >= 0)
        close(fdFolder);
    return bOk;
}

// One encode of the thumbnail with libjpeg alone, into memory.
size_t EncodeThumbnail(const Fixture& files)
{
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    CompressJPEG(files.m_ThumbnailRGB.data(), CEntryDraft::k_nPreviewWide,
                 CEntryDraft::k_nPreviewTall, kThumbnailQuality,
                 [&](jpeg_compress_struct& info) { jpeg_mem_dest(&info, &pOut, &nOut); });
    free(pOut);
    return nOut;
}

void BM_PublishOrUpdateMap_Floor(benchmark::State& state)
{
    const Fixture* pFiles = Files(state);
    if (!pFiles)
        return;
    double flPeakMiB = 0;
    for (auto _ : state) {
        const std::string strCloud = pFiles->FreshState();
        const double flBefore = RestartPeak();
        const double flStart = WallSeconds();
        const bool bCopied = !strCloud.empty() && CopyStreamed(pFiles->m_strMap, strCloud, "map");
        const size_t nEncoded = EncodeThumbnail(*pFiles);
        state.SetIterationTime(WallSeconds() - flStart);
        flPeakMiB = std::max(flPeakMiB, (StatusKiB("VmHWM:") - flBefore) / 1024.0);
        if (!bCopied || nEncoded == 0) {
            state.SkipWithError("the copy or the encode failed");
            break;
        }
    }
    state.counters["rss_growth_MiB"] = flPeakMiB;
}
BENCHMARK(BM_PublishOrUpdateMap_Floor)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
} // namespace
