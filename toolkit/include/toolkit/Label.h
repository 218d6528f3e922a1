// tesk::Label: a text, optionally with further images in one row, aligned in the label's area. It
// can carry a hot key that moves the focus to an associated control, follow dialog variables
// ("%name%" texts) and size itself to its content. The base of every button. The label owns its
// text image; the other images are borrowed. UI thread only.
#pragma once

#include "corelib/color.h"
#include "corelib/utlgrowarray.h"
#include "toolkit/Panel.h"

#include <cstdint>

namespace tesk {

class IImage;
class TextImage;

// One image of the row: drawn after m_nPreOffset pixels, at m_nXPos when it is 0 or more (else
// where the row has got to), no wider than m_nWidth when that is 0 or more.
struct LabelImageEntry
{
    IImage* m_pImage;
    int16_t m_nPreOffset;
    int16_t m_nXPos;
    int16_t m_nWidth;
};

class Label : public Panel
{
    DECLARE_TESK_PANEL(Label, Panel);

  public:
    enum Alignment {
        ALIGN_NORTHWEST = 0,
        ALIGN_NORTH,
        ALIGN_NORTHEAST,
        ALIGN_WEST,
        ALIGN_CENTER,
        ALIGN_EAST,
        ALIGN_SOUTHWEST,
        ALIGN_SOUTH,
        ALIGN_SOUTHEAST,
    };
    enum ColorState {
        CS_NORMAL = 0,
        CS_DULL,
        CS_BRIGHT,
    };

    // The layout names of the nine alignments ("north-west" .. "south-east"): the name of one
    // (null outside them) and the alignment of a name, ignoring case (-1 for any other text).
    static const char* GetAlignmentName(int nAlignment);
    static int FindAlignment(const char* pszName);

    Label(Panel* pParent, const char* pszName, const char* pszText);
    Label(Panel* pParent, const char* pszName, const kchar* pwszText);
    ~Label() override;

    // ---- Panel ----
    const PanelFieldTable* GetFieldDescriptions() override;
    void SetEnabled(bool bEnabled) override;
    void SetFgColor(Color color) override;
    Color GetFgColor() override;
    Panel* FindHotkeyPanel(kchar hotkey) override;
    void ApplyScheme(ITeskScheme* pScheme) override;
    void ApplyResourceSettings(KeyValues* pBlock) override;
    void WriteResourceSettings(KeyValues* pBlock) override;
    const char* DescribeResourceSettings() override;
    void OnMousePressed(MouseCode nCode) override;
    void OnFrameUpdate() override;
    void Paint() override;
    void PerformLayout() override;
    void OnRequestFocus(PanelHandle hSubFocus, PanelHandle hDefaultPanel) override;
    void GetLayoutMinimumSize(int& nWide, int& nTall) override;
    void OnSizeChanged(int nNewWide, int nNewTall) override;
    // "GetText" sets "text" to the label's text (at most 255 characters).
    bool QueryInfo(KeyValues* pOutData) override;

    // ---- Text ----
    // Sets the text unless it equals the current one; the auto sizes are armed either way.
    virtual void SetTextWide(const kchar* pwszText, bool bClearUnlocalizedSymbol = false);
    // Null is the empty text; "#name" is a localisation token.
    virtual void SetText(const char* pszText);
    virtual void GetTextWide(kchar* pwszBuffer, int nBufferBytes);
    virtual void GetText(char* pszBuffer, int nBufferBytes);
    // The extent of every image and the insets, as PerformLayout would place them.
    virtual void GetContentSize(int& nWide, int& nTall);
    // One of Alignment; stored as given.
    virtual void SetContentAlignment(int nAlignment);
    virtual void SetTextInset(int x, int y);
    virtual void GetTextInset(int& x, int& y);
    virtual void SetDisabledFgColor1(Color color);
    virtual void SetDisabledFgColor2(Color color);
    virtual Color GetDisabledFgColor1();
    virtual Color GetDisabledFgColor2();
    virtual void SetTextColorState(int nState);
    virtual void SetFont(HFont hFont);
    virtual HFont GetFont();
    virtual void SetHotkey(kchar chHotkey);
    virtual kchar GetHotkey();
    // The control that gets the focus for the label's hot key; the label itself means none.
    virtual void SetAssociatedControl(Panel* pControl);

    // ---- Images (the row is drawn left to right) ----
    virtual int AddImage(IImage* pImage, int nPreOffset);
    virtual void SetImage(IImage* pImage, int nPreOffset);
    // Negative indexes are ignored.
    virtual void SetImageAtIndex(int nIndex, IImage* pImage, int nPreOffset);
    virtual void SetImagePreOffset(int nIndex, int nPreOffset);
    virtual IImage* GetImageAtIndex(int nIndex);
    virtual int GetImageCount();
    virtual void ClearImages();
    virtual void ResetToSimpleTextImage();
    virtual void SetImageBounds(int nIndex, int x, int nWide);
    virtual TextImage* GetTextImage();
    // Moves the text image to that entry (-1 drops it from the row).
    virtual int SetTextImageIndex(int nIndex);
    virtual void SizeToContents();

    // The first '&' before a letter or digit gives it, lower-cased; "&&" is a plain '&'. 0 none.
    virtual kchar CalculateHotkey(const kchar* pwszText);
    virtual kchar CalculateHotkey(const char* pszText);
    // Where the row starts and ends inside the label, by the content alignment.
    virtual void ComputeAlignment(int& tx0, int& ty0, int& tx1, int& ty1);
    virtual void OnSetText(KeyValues* pParams);
    // Dashes along the longer side from (x0, y0) to (x1, y1); returns the dash length. A dash and
    // gap that do not add up to more than 0 draw nothing.
    virtual int DrawDashedLine(int x0, int y0, int x1, int y1, int nDashLen, int nGapLen);
    virtual void OnHotkey();
    virtual void EnsureImageCapacity(int nIndex);
    virtual void OnDialogVariables(KeyValues* pVariables);
    // Called right before the text image is drawn; may move it.
    virtual void AdjustTextImagePos(int& x, int& y, TextImage* pTextImage);

    int GetContentAlignment() const { return m_nContentAlignment; }
    int GetTextColorState() const { return m_nColorState; }
    int GetTextImageIndex() const { return m_iTextImageIndex; }

  protected:
    // The focus goes to the associated control unless build mode is on.
    void FocusAssociatedControl();
    // The frame update has work while the associated control's focus differs from what shows.
    bool HasOwnFrameWork() override;

  private:
    void Init();
    void PaintTextImage(int x, int y);
    void ApplyTextSetting(KeyValues* pBlock);
    void ApplyFontSetting(KeyValues* pBlock);
    void ApplyTextSwitches(KeyValues* pBlock);
    void ApplyPendingAutoSizes();
    // Arms the auto sizes from their switches.
    void ArmAutoSizes();
    Panel* GetAssociatedControl();
    // The key focus is in the associated control: the text shows in the selected colour.
    bool IsAssociateFocused();
    void SetNameString(char*& pszField, const char* pszValue);

    int m_nContentAlignment = ALIGN_WEST;
    TextImage* m_pTextImage = nullptr;
    CUtlGrowArray<LabelImageEntry> m_Images;
    int m_nTextInsetX = 0;
    int m_nTextInsetY = 0;
    Color m_DisabledFgColor1;
    Color m_DisabledFgColor2;
    Color m_SelectedTextColor;
    int m_iTextImageIndex = -1;
    int m_nColorState = CS_NORMAL;
    SafePanelHandle m_hAssociate;
    char* m_pszAssociateName = nullptr; // owned
    char* m_pszFontName = nullptr;      // owned
    kchar m_chHotKey = 0;
    bool m_bWrap = false;
    bool m_bCenterWrap = false;
    bool m_bAllCaps = false;
    bool m_bAutoWideToContents = false;
    bool m_bAutoWidePending = false;
    bool m_bAutoTallToContents = false;
    bool m_bAutoTallPending = false;
    bool m_bNoShortcutSyntax = false;
    bool m_bUseProportionalInsets = false;
    bool m_bShownAssociateFocused = false; // as the text was last painted
};

} // namespace tesk
