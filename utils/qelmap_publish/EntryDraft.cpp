/*
 * Holds the map, tags and preview picked for one entry and answers whether they may be published.
 * Both Choose methods work on local data first and change the members only after the last check,
 * so a failure leaves the earlier choice in place. Change flags are added and not cleared, and
 * they decide which files an update sends.
 */
#include "EntryDraft.h"

#include "MapTags.h"
#include "PreviewPicture.h"
#include "corelib/strtools.h"
#include "imagelib/imageloader.h"
#include "kelm0/memalloc.h"

CEntryDraft::CEntryDraft(const char* pszMapHelpPage, int nPreviewWide, int nPreviewTall)
    : m_MapHelpPage(pszMapHelpPage), m_nPreviewWide(nPreviewWide), m_nPreviewTall(nPreviewTall)
{
}

CEntryDraft::~CEntryDraft()
{
    if (m_pPreview)
        g_pMemAlloc->Free(m_pPreview);
}

bool CEntryDraft::ChooseMap(const char* pszPath, char* pszMessage, int nMessageSize)
{
    // Scanned into a list of its own: a refused map leaves the chosen one as it was.
    CUtlGrowArray<const char*> tags;
    if (!ScanMapTags(pszPath, tags, pszMessage, nMessageSize))
        return false;
    if (!HasMapTag(tags, kTagFabrionEnabled)) {
        K_Format(pszMessage, nMessageSize,
                 "This map does not have proper support for Fabrion.\nPlease visit %s for more "
                 "information.",
                 m_MapHelpPage.Text());
        return false;
    }
    m_Tags.RemoveAll();
    // Only pointers are copied, so the tag texts must outlive the local list they came from.
    for (int i = 0; i < tags.Count(); ++i)
        m_Tags.AddToTail(tags[i]);
    m_MapPath = pszPath;
    m_bMapValid = true;
    // Flags add up: a new map (4) and a new preview (8) give 12.
    m_nChangeFlags |= k_EChangedMap;
    return true;
}

bool CEntryDraft::ChoosePreview(const char* pszPath, char* pszMessage, int nMessageSize,
                                bool bChosenAnew)
{
    int nWidth = 0;
    int nHeight = 0;
    int nResult = kImageLoadOK;
    uint8_t* pPixels =
        pszPath ? LoadImageByExtension(pszPath, &nWidth, &nHeight, &nResult) : nullptr;
    if (!pPixels) {
        K_CopyString(pszMessage,
                     "Unable to parse preview image!\nPlease check your file type and try again.",
                     nMessageSize);
        return false;
    }
    uint8_t* pFitted = nullptr;
    // The int64_t comes first to make the whole product 64-bit: 40000 by 40000 at 4 bytes is
    // 6,400,000,000, more than an int holds.
    const bool bFitted = FitPreviewImage(pPixels, int64_t(nWidth) * nHeight * 4, nWidth, nHeight,
                                         m_nPreviewWide, m_nPreviewTall, &pFitted);
    // The loaded pixels are done with whether fitting worked or not; freeing them before the test
    // covers both ways out.
    g_pMemAlloc->Free(pPixels);
    if (!bFitted) {
        K_CopyString(pszMessage,
                     "Unable to convert preview image!\n\nPlease check your file type and try "
                     "again.",
                     nMessageSize);
        return false;
    }
    if (m_pPreview)
        g_pMemAlloc->Free(m_pPreview);
    m_pPreview = pFitted;
    m_PreviewPath = pszPath;
    m_bPreviewValid = true;
    if (bChosenAnew)
        m_nChangeFlags |= k_EChangedPreview;
    return true;
}

bool CEntryDraft::WriteThumbnail(const char* pszPath, char* pszMessage, int nMessageSize) const
{
    if (m_pPreview && SaveJPEGFile(m_pPreview, m_nPreviewWide, m_nPreviewTall, pszPath))
        return true;
    K_Format(pszMessage, nMessageSize,
             "Failed to write JPEG file %s to disk!\nPlease verify the filename and format, then "
             "try again.",
             pszPath);
    return false;
}

bool CEntryDraft::CanPublish(bool bNewEntry, bool bAgreed) const
{
    return bAgreed && (!bNewEntry || (m_bMapValid && m_bPreviewValid));
}

PublishTagList CEntryDraft::GetTags() const
{
    // An empty list has no first element to point at, so it gives a null pointer with a count of
    // 0.
    return PublishTagList{m_Tags.Count() > 0 ? const_cast<const char**>(&m_Tags[0]) : nullptr,
                          m_Tags.Count()};
}
