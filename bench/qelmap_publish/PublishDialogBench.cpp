// Starting the tool with "-map" (a generated 200 MiB map) and "-preview" (a 4096 x 4096 JPEG),
// headless with a local service, until the publish dialog has been painted with the map's tags
// and the fitted thumbnail; beside it the floor in the same run: a bare program that reads the
// map file, decodes the picture with libjpeg, starts SDL and paints one frame (goal: 1.5x).

#include "AppPanel.h"
#include "BenchPictures.h"
#include "CFilePublishDialog.h"
#include "GeneratedMap.h"
#include "JPGImagePanel.h"
#include "QelMapPublishApp.h"
#include "ToolBenchSupport.h"
#include "tesk/itesk.h"
#include "testsupport/TempFolder.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tool_bench;

namespace {
constexpr int64_t kMapSize = 200ll << 20;
constexpr int kPictureSide = 4096;
constexpr int kPictureQuality = 90;
constexpr int kPropEntities = 4000;
// A dialog not painted after this many passes (about 30 s) counts as a failed run.
constexpr int kMaxPasses = 3000;

// A map made for sharing, with tagged entities and a crowd of props.
std::string EntityText()
{
    std::string strText = "{\n\"classname\" \"worldspawn\"\n}\n"
                          "{\n\"classname\" \"logic_relay\"\n\"targetname\" "
                          "\"@relay_kvo_level_end\"\n}\n"
                          "{\n\"classname\" \"info_coop_spawn\"\n}\n"
                          "{\n\"classname\" \"prop_glorp_bomb\"\n\"GlorpType\" \"2\"\n}\n";
    char szEntity[256];
    for (int i = 0; i < kPropEntities; ++i) {
        snprintf(szEntity, sizeof(szEntity),
                 "{\n\"classname\" \"prop_static\"\n\"origin\" \"%d %d 64\"\n"
                 "\"model\" \"models/props/crate%d.mdl\"\n}\n",
                 i, -i, i % 17);
        strText += szEntity;
    }
    return strText;
}

// The map, the picture and an empty service state, made once and removed at exit.
struct Fixture
{
    CTempFolder m_Folder{"qelmap-dialog-bench"};
    CTempFolder m_StateRoot{"qelmap-dialog-bench-state"};
    std::string m_strMap;
    std::string m_strPicture;
    bool m_bReady = false;

    Fixture()
    {
        if (m_Folder.Path().empty() || m_StateRoot.Path().empty())
            return;
        m_strMap = m_Folder.File("harbour.bsp");
        m_strPicture = m_Folder.File("harbour.jpg");
        const std::vector<uint8_t> rgb = MakePhoto(kPictureSide);
        WriteJPEG(m_strPicture, rgb.data(), kPictureSide, kPictureSide, kPictureQuality);
        m_bReady = WriteGeneratedMap(m_strMap, EntityText(), kMapSize);
    }
};

const Fixture& Files()
{
    static const Fixture s_Fixture;
    return s_Fixture;
}

// The files and the headless environment; null (the run skipped) when the files are missing.
const Fixture* PrepareRun(benchmark::State& state)
{
    const Fixture& files = Files();
    if (!files.m_bReady) {
        state.SkipWithError("the map or the picture could not be written");
        return nullptr;
    }
    SetHeadlessEnvironment(files.m_StateRoot.Path());
    return &files;
}

CFilePublishDialog* FindDialog(const CBenchApp& app)
{
    tesk::Panel* pRoot = app.GetRootPanel();
    return pRoot
               ? dynamic_cast<CFilePublishDialog*>(pRoot->FindChildNamed("PublishFileDialog", true))
               : nullptr;
}

bool IsPaintedWithTagsAndThumbnail(const CFilePublishDialog* pDialog)
{
    return pDialog && pDialog->GetDraft().IsMapValid() &&
           pDialog->GetDraft().GetTags().m_nNumStrings > 0 &&
           pDialog->GetDraft().GetPreviewPixels() &&
           pDialog->GetPreviewPanel()->GetTextureId() != -1;
}

void BM_StartWithMapToPaintedDialog_Tool(benchmark::State& state)
{
    const Fixture* pFiles = PrepareRun(state);
    if (!pFiles)
        return;
    const Fixture& files = *pFiles;
    for (auto _ : state) {
        CBenchApp app;
        app.m_nFramesWanted = kMaxPasses;
        bool bPainted = false;
        const double flStart = WallSeconds();
        // The browser window lists the entries, then opens the dialog for the options.
        app.m_OnFrame = [&](int) {
            CFilePublishDialog* pDialog = FindDialog(app);
            // The pass that applied the dialog's files has painted it too.
            if (IsPaintedWithTagsAndThumbnail(pDialog)) {
                state.SetIterationTime(WallSeconds() - flStart);
                bPainted = true;
                g_pTeskCore->Stop();
            }
        };
        const int nExit = RunTool(app, {"-map", files.m_strMap, "-preview", files.m_strPicture});
        if (nExit != 0 || !bPainted) {
            state.SkipWithError("the tool did not paint the dialog with its map and preview");
            break;
        }
    }
}
BENCHMARK(BM_StartWithMapToPaintedDialog_Tool)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_StartWithMapToPaintedDialog_Floor(benchmark::State& state)
{
    const Fixture* pFiles = PrepareRun(state);
    if (!pFiles)
        return;
    const Fixture& files = *pFiles;
    for (auto _ : state) {
        const double flStart = WallSeconds();
        struct stat st;
        const size_t nSize = stat(files.m_strMap.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
        std::unique_ptr<uint8_t[]> map(new uint8_t[nSize + 1]);
        FILE* pFile = fopen(files.m_strMap.c_str(), "rb");
        const size_t nRead = pFile ? fread(map.get(), 1, nSize, pFile) : 0;
        if (pFile)
            fclose(pFile);
        PixelBlock picture;
        if (nSize == 0 || nRead != nSize || !DecodeJPEGPlain(files.m_strPicture, picture)) {
            state.SkipWithError("the files could not be read");
            break;
        }
        PaintBareFrame();
        state.SetIterationTime(WallSeconds() - flStart);
        benchmark::DoNotOptimize(map.get());
        benchmark::DoNotOptimize(picture.get());
    }
}
BENCHMARK(BM_StartWithMapToPaintedDialog_Floor)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
} // namespace
