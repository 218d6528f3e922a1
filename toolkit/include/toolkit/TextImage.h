// An image that draws one text: hot keys ('&' underlines the next character, "&&" is one '&'),
// a "..." cut when the text is wider than the draw width, an optional smaller fallback font,
// word wrapping and centred wrapping, all capitals, and texts from localisation tokens ("#name").
// It owns its text buffer (16-bit characters, at most MAX_TEXT_LENGTH of them; longer texts are
// cut) and its layout arrays. Painting, measuring, cutting and wrapping walk the text by the same
// rules, so what GetTextSize reports is what Paint draws; each painted line (or its part between
// hot-key marks) is drawn as one run, so the surface shapes it and puts right-to-left words in
// display order. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "tesk/ilocalize.h"
#include "tesk/itesksurface.h"
#include "toolkit/Image.h"

#include <cstdint>

namespace tesk {

class TextImage : public Image
{
  public:
    // The length and capacity counters are 16-bit: one character is kept for the terminator.
    static constexpr int MAX_TEXT_LENGTH = 0xFFFE;

    explicit TextImage(const kchar* pwszText);
    explicit TextImage(const char* pszText);
    ~TextImage() override;
    TextImage(const TextImage&) = delete;
    TextImage& operator=(const TextImage&) = delete;

    // Image.
    void Paint() override;
    // Also makes the draw width the new width; the same size and draw width again change
    // nothing.
    void SetSize(int nWide, int nTall) override;
    void GetContentSize(int& nWide, int& nTall) override; // GetTextSize

    // Copies the text (null = empty). bClearToken forgets the localisation token the text came
    // from.
    virtual void SetText(const kchar* pwszText, bool bClearToken = false);
    // "#name" shows the token's text when the token is known, otherwise the text as it stands
    // ('#' included); any other text (UTF-8) is shown as it stands and forgets the token.
    virtual void SetText(const char* pszText);
    // Copy at most nBufferBytes / 2 - 1 characters and a terminator; upper-cased with all
    // capitals.
    virtual void GetText(kchar* pwszBuffer, int nBufferBytes);
    virtual void GetText(char* pszBuffer, int nBufferBytes); // UTF-8
    // "#" and the token name when the text came from a token, else GetText.
    virtual void GetUnlocalizedText(char* pszBuffer, int nBufferBytes);
    virtual StringIndex_t GetUnlocalizedTextSymbol(); // -1 when not from a token
    virtual void SetFont(HFont hFont);
    // The fallback font once it is in use, else the font.
    virtual HFont GetFont();
    // The extent of the text as painted: the widest line and the height of all lines, with the
    // rows that letters from another font than the text's own reach above the first line and
    // below the last (the lines then start that far down the image).
    virtual void GetTextSize(int& nWide, int& nTall);

    // The width that cutting and wrapping work against (0 = the image's width).
    void SetDrawWidth(int nWidth);
    void ResizeImageToContent();
    void SetWrap(bool bWrap);
    void SetCenterWrap(bool bWrap);
    void SetNoShortcutSyntax(bool bNoShortcuts); // '&' is an ordinary character
    // When the text does not fit, try the fallback font before cutting; once taken, the fallback
    // font stays in use.
    void SetUseFallbackFont(bool bFallback, HFont hFallback);
    void SetAllCaps(bool bAllCaps);

    void RecalculateEllipsesPosition();
    void RecalculateNewLinePositions();
    void RecalculateCenterWrapIndents();

    // Text positions of the wrapped line starts and the centring indents, one per line.
    const CUtlGrowArray<int>& GetLineBreaks() const { return m_LineBreaks; }
    const CUtlGrowArray<int>& GetLineIndents() const { return m_LineXIndent; }
    int GetEllipsesPosition() const { return m_nEllipsesPosition; } // -1 none

  private:
    // One step of the walk over the text as it is painted: the character shown, where it starts
    // in the text and how many text characters it takes ("&&" takes two). A hot-key mark is the
    // single '&' that underlines the next character: it has no width.
    struct TextStep
    {
        int m_nStart;
        int m_nLength;
        kchar m_ch;
        bool m_bHotkeyMark;
    };
    TextStep StepAt(int nIndex) const;
    // A step's width: its shown character's part of the shown text as the surface lays it
    // out (shaped, so joined letters and clusters measure as they are drawn).
    int StepWidth(const TextStep& step, HFont hFont) const;
    // Rebuilds the shown text and its layout in the font when the text, a switch or the font
    // changed.
    void UpdateShownText(HFont hFont) const;
    bool IsWrapping() const;
    // Whether the step begins a painted line: a '\n', or the next wrap break (then passed).
    bool StartsLine(const TextStep& step, int& nNextBreak) const;
    // Calls onLine(width) for each painted line in turn, the last one included.
    template <class OnLine> void WalkLineWidths(HFont hFont, OnLine onLine) const;
    // Whether the font cuts the text; sets the ellipsis position when it does.
    bool FindEllipsesPosition(HFont hFont);
    void InvalidateLayout()
    {
        m_nFlags |= FLAG_LAYOUT_PENDING;
        m_bShownValid = false;
    }
    void SetFlag(uint8_t nFlag, bool bOn);
    void TurnOnWrapping(uint8_t nFlag);

    static constexpr uint8_t FLAG_LAYOUT_PENDING = 0x01;
    static constexpr uint8_t FLAG_WRAP = 0x02;
    static constexpr uint8_t FLAG_CENTER_WRAP = 0x04;
    static constexpr uint8_t FLAG_USE_FALLBACK = 0x08;
    static constexpr uint8_t FLAG_FALLBACK_IN_USE = 0x10;
    static constexpr uint8_t FLAG_ALL_CAPS = 0x20;
    static constexpr uint8_t FLAG_NO_SHORTCUTS = 0x40;
    static constexpr uint8_t FLAG_IDEOGRAPH_BREAKS = 0x80;

    kchar* m_pwszText = nullptr;
    uint16_t m_nTextBufferSize = 0; // characters, terminator included
    uint16_t m_nTextLength = 0;
    HFont m_hFont = INVALID_FONT;
    HFont m_hFallbackFont = INVALID_FONT;
    int m_nDrawWidth = 0;
    StringIndex_t m_nUnlocalizedTextSymbol = INVALID_LOCALIZE_STRING_INDEX;
    int m_nEllipsesPosition = -1;
    uint8_t m_nFlags = FLAG_LAYOUT_PENDING;
    CUtlGrowArray<int> m_LineBreaks;
    CUtlGrowArray<int> m_LineXIndent;
    // The text as the walk shows it (hot-key marks and '\r' left out, "&&" as one '&', capitals
    // with all capitals), its layout in m_hShownFont, and for each text position the shown unit
    // its step shows (-1 for none). Painting draws runs of it, so a line is shaped whole.
    mutable CUtlGrowArray<kchar> m_ShownText;
    mutable CUtlGrowArray<TeskTextUnit> m_ShownUnits;
    mutable CUtlGrowArray<int> m_ShownIndex;
    mutable HFont m_hShownFont = INVALID_FONT;
    // Rows of the shown text's ink beyond its lines, as the surface reports it for the text
    // as one line (so the marks of any line count above the first and below the last).
    mutable int m_nShownInkAbove = 0, m_nShownInkBelow = 0;
    mutable bool m_bShownValid = false;
};

} // namespace tesk
