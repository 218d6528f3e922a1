// CEntryDraft: what the publish dialog holds of the entry being published or updated, apart
// from its controls: the chosen map with its tags, the fitted preview pixels, and which of them
// the player chose anew. A choice that fails its check changes nothing; the dialog shows the
// message it gets back. Owned by the dialog; UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utlheapstring.h"
#include "plovik/plovik_api.h"

#include <cstdint>

class CEntryDraft
{
  public:
    static constexpr int k_nPreviewWide = 555;
    static constexpr int k_nPreviewTall = 312;

    // Change flags: what the player chose anew in the dialog (the update sends only these).
    enum ChangeFlags : int {
        k_EChangedMap = 4,
        k_EChangedPreview = 8,
    };

    // The map help page is quoted when a map is not made for sharing. A preview is fitted to the
    // thumbnail's size, or to the box given (a smaller one costs less to fit).
    explicit CEntryDraft(const char* pszMapHelpPage, int nPreviewWide = k_nPreviewWide,
                         int nPreviewTall = k_nPreviewTall);
    ~CEntryDraft();
    CEntryDraft(const CEntryDraft&) = delete;
    CEntryDraft& operator=(const CEntryDraft&) = delete;

    // Scans the map's tags; it is taken (with its tags, valid, chosen anew) only when it loads
    // and has the tag "Fabrion Enabled". False with the message for the player otherwise.
    bool ChooseMap(const char* pszPath, char* pszMessage, int nMessageSize);
    // Loads and fits the picture; it replaces the preview (valid; chosen anew with
    // bChosenAnew, not for the edited entry's stored preview) only when both work. False with
    // the message for the player otherwise.
    bool ChoosePreview(const char* pszPath, char* pszMessage, int nMessageSize,
                       bool bChosenAnew = true);
    // Writes the preview as the JPEG thumbnail; false with the message when there is no
    // preview or the file cannot be written.
    bool WriteThumbnail(const char* pszPath, char* pszMessage, int nMessageSize) const;

    // A new entry needs a valid map, a valid preview and the agreement; an edited one the
    // agreement alone.
    bool CanPublish(bool bNewEntry, bool bAgreed) const;

    // The map the entry is published from: the chosen file, or the edited entry's file name.
    void SetMapPath(const char* pszPath) { m_MapPath = pszPath; }
    const char* GetMapPath() const { return m_MapPath.Text(); }
    const char* GetPreviewPath() const { return m_PreviewPath.Text(); }
    bool IsMapValid() const { return m_bMapValid; }
    bool IsPreviewValid() const { return m_bPreviewValid; }
    // The change flags above.
    int GetChangeFlags() const { return m_nChangeFlags; }
    // The tags of the chosen map, valid while the draft lives and no other map is chosen.
    PublishTagList GetTags() const;
    // The preview's box (the thumbnail's size unless the draft was made with another one) and
    // its RGBA pixels, null before a preview was chosen.
    int GetPreviewWide() const { return m_nPreviewWide; }
    int GetPreviewTall() const { return m_nPreviewTall; }
    const uint8_t* GetPreviewPixels() const { return m_pPreview; }

  private:
    CUtlHeapString m_MapHelpPage;
    CUtlHeapString m_MapPath;
    CUtlHeapString m_PreviewPath;
    CUtlGrowArray<const char*> m_Tags;
    uint8_t* m_pPreview = nullptr; // owned, g_pMemAlloc
    int m_nPreviewWide;
    int m_nPreviewTall;
    bool m_bMapValid = false;
    bool m_bPreviewValid = false;
    int m_nChangeFlags = 0;
};
