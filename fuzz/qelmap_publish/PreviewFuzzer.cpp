// A picture chosen as an entry's preview: each input is a picture file, the first byte picking
// its extension (so its loader, as LoadImageByExtension picks it), loaded and fitted to the
// thumbnail as the publish dialog does. A preview that is taken is a whole thumbnail block; one
// that is refused leaves a message for the player and the draft without a preview. Pictures
// that declare more pixels than the picture targets decode are skipped, as there.
#include "DeclaredPicture.h"
#include "EntryDraft.h"
#include "ModuleLoading.h"
#include "corelib/interface.h"
#include "testsupport/FuzzSupport.h"
#include "trovash/ifilesystem.h"

#include <cstdint>
#include <sanitizer/asan_interface.h>
#include <string>

namespace {
// PNG pictures are read through the file system module, as in the tool.
bool ConnectFileSystem()
{
    auto* pFileSystem = static_cast<IKFileSystem*>(
        tesk2_support::FileSystemFactory(KFILESYSTEM_INTERFACE_VERSION, nullptr));
    if (!pFileSystem || !pFileSystem->Connect(tesk2_support::FileSystemFactory) ||
        pFileSystem->Init() != INIT_OK)
        return false;
    g_pFileSystem = pFileSystem;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    SilenceFuzzLog();
    static const bool s_bConnected = ConnectFileSystem();
    FuzzCheck(s_bConnected);
    if (nSize < 1 || nSize > (1 << 16))
        return 0;
    struct Name
    {
        const char* m_pszName;
        EDeclaredPicture m_eFormat; // the loader the extension picks
    };
    static const Name s_rgNames[] = {{"/preview.bmp", EDeclaredPicture::BMP},
                                     {"/preview.tga", EDeclaredPicture::TGA},
                                     {"/preview.png", EDeclaredPicture::PNG},
                                     {"/preview.jpg", EDeclaredPicture::JPEG},
                                     {"/preview.JPEG", EDeclaredPicture::JPEG}};
    const Name& name = s_rgNames[pData[0] % std::size(s_rgNames)];
    if (DeclaredPictureFill(name.m_eFormat, pData + 1, nSize - 1) > k_nDeclaredFillBudget)
        return 0;
    const std::string path = FuzzFolder() + name.m_pszName;
    WriteFuzzFile(path, pData + 1, nSize - 1);
    CEntryDraft draft("https://help.example/maps");
    char szMessage[256] = "";
    const bool bTaken = draft.ChoosePreview(path.c_str(), szMessage, sizeof(szMessage));
    FuzzCheck(bTaken == draft.IsPreviewValid());
    if (!bTaken) {
        FuzzCheck(szMessage[0] != '\0' && draft.GetPreviewPixels() == nullptr);
        return 0;
    }
    const size_t nBytes = size_t(CEntryDraft::k_nPreviewWide) * CEntryDraft::k_nPreviewTall * 4;
    if (void* pBad =
            __asan_region_is_poisoned(const_cast<uint8_t*>(draft.GetPreviewPixels()), nBytes)) {
        __asan_describe_address(pBad);
        abort();
    }
    return 0;
}
