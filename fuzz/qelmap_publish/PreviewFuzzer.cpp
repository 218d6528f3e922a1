// A picture chosen as an entry's preview: each input is a picture file, the first byte picking
// its extension (so its loader, as LoadImageByExtension picks it), loaded and fitted as the
// publish dialog does, into a 16 x 9 box in place of the 555 x 312 thumbnail: the same code at a
// fraction of the pixels. A preview that is taken is a whole block of the box; one that is
// refused leaves a message for the player and the draft without a preview. Pictures that
// declare more than 64 KB of pixels, or whose fit would make more than that (a long thin one
// scales to millions of pixels), are skipped; fits over the tool's limit are refused before
// any pixel is made, so they are kept.
#include "DeclaredPicture.h"
#include "EntryDraft.h"
#include "ModuleLoading.h"
#include "PreviewPicture.h"
#include "corelib/interface.h"
#include "testsupport/FuzzSupport.h"
#include "trovash/ifilesystem.h"

#include <cstdint>
#include <sanitizer/asan_interface.h>
#include <string>

namespace {
constexpr int k_nBoxWide = 16;
constexpr int k_nBoxTall = 9;
constexpr int64_t k_nFillBudget = int64_t(1) << 16;

// Whether the declared picture is cheap to decode and to fit.
bool IsSmallEnough(EDeclaredPicture eFormat, const uint8_t* pData, size_t nSize)
{
    const declared_picture::Declared declared = DeclaredPicture(eFormat, pData, nSize);
    if (DeclaredPictureFill(eFormat, pData, nSize) > k_nFillBudget)
        return false;
    if (declared.m_nWide <= 0 || declared.m_nTall <= 0 ||
        declared_picture::PixelBlockBytes(declared.m_nWide, declared.m_nTall) == 0)
        return true; // refused before anything is fitted
    int64_t nFitWide = 0, nFitTall = 0;
    const int64_t nFitBytes = PreviewFitSize(int(declared.m_nWide), int(declared.m_nTall),
                                             k_nBoxWide, k_nBoxTall, &nFitWide, &nFitTall);
    return nFitBytes <= k_nFillBudget || nFitBytes > kPreviewMaxFitBytes;
}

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
    if (!IsSmallEnough(name.m_eFormat, pData + 1, nSize - 1))
        return 0;
    const std::string path = FuzzFolder() + name.m_pszName;
    WriteFuzzFile(path, pData + 1, nSize - 1);
    CEntryDraft draft("https://help.example/maps", k_nBoxWide, k_nBoxTall);
    char szMessage[256] = "";
    const bool bTaken = draft.ChoosePreview(path.c_str(), szMessage, sizeof(szMessage));
    FuzzCheck(bTaken == draft.IsPreviewValid());
    if (!bTaken) {
        FuzzCheck(szMessage[0] != '\0' && draft.GetPreviewPixels() == nullptr);
        return 0;
    }
    const size_t nBytes = size_t(k_nBoxWide) * k_nBoxTall * 4;
    if (void* pBad =
            __asan_region_is_poisoned(const_cast<uint8_t*>(draft.GetPreviewPixels()), nBytes)) {
        __asan_describe_address(pBad);
        abort();
    }
    return 0;
}
