// The scheme manager behind ITeskSchemeManager: schemes read from key-value text with the
// blocks "Colors", "BaseSettings", "Fonts" and "Borders", their borders and the shared scheme
// images. It owns everything it hands out; reloading keeps every handle, font id and border
// object. Frame-loop thread only.
#pragma once

#include "names.h"
#include "tesk/iimage.h"
#include "tesk/iteskscheme.h"

#include <memory>
#include <string>
#include <vector>

class KeyValues;

namespace tesk2 {

class CTeskSurface;

// One line of a border side: its colour and how far it stays off the side's two ends.
struct BorderLine
{
    Color m_Color;
    int m_nStartOffset = 0;
    int m_nEndOffset = 0;
};

class CTeskBorder final : public ITeskBorder
{
  public:
    explicit CTeskBorder(const std::string& name) : m_Name(name) {}

    void PaintAround(PanelHandle hPanel) override;
    void Paint(int x0, int y0, int x1, int y1, int nBreakSide, int nBreakStart,
               int nBreakEnd) override;
    void GetInset(int& nLeft, int& nTop, int& nRight, int& nBottom) override;
    void SetInset(int nLeft, int nTop, int nRight, int nBottom) override;
    const char* GetName() override { return m_Name.c_str(); }
    int GetBackgroundType() override { return m_nBackgroundType; }
    bool PaintsFirst() override { return m_bPaintFirst; }
    void GetPaintedDepth(int& nLeft, int& nTop, int& nRight, int& nBottom) override;

    // Sides: 0 left, 1 top, 2 right, 3 bottom.
    std::vector<BorderLine> m_Sides[4];
    int m_Inset[4] = {0, 0, 0, 0}; // left, top, right, bottom
    int m_nBackgroundType = 0;
    bool m_bPaintFirst = false;

  private:
    std::string m_Name;
};

class CTeskScheme final : public ITeskScheme
{
  public:
    CTeskScheme(const std::string& file, const std::string& tag) : m_File(file), m_Tag(tag) {}

    Color GetColor(const char* pszName, Color defaultColor) override;
    HFont GetFont(const char* pszName, bool bProportional) override;
    const char* GetFontName(HFont hFont) override;
    ITeskBorder* GetBorder(const char* pszName) override;
    const char* GetResourceString(const char* pszName) override;
    const char* GetName() override { return m_Tag.c_str(); }

    // Reads the file's blocks into this scheme; false when the file cannot be read.
    bool Load(KeyValues* pRoot);
    const std::string& GetFile() const { return m_File; }

  private:
    struct FontEntry
    {
        std::string m_Name;
        std::string m_Family;
        int m_nTall = 0, m_nWeight = 400;
        bool m_bItalic = false, m_bUnderline = false, m_bAntialias = true;
        HFont m_hFont = 0;           // as designed
        HFont m_hProportional = 0;   // scaled with the screen
        int m_nProportionalTall = 0; // the tall it was made for
    };
    bool LookupColor(const char* pszName, Color& out, int nDepth);
    void LoadBorders(KeyValues* pBorders);
    HFont MakeFont(FontEntry& entry, bool bProportional, HFont hExisting);

    std::string m_File, m_Tag;
    // Looked up each time a panel takes its scheme, for its colours and border.
    CNameMap<Color> m_Colors;
    CNameMap<std::string> m_Settings;
    // GetColor's answers by the name asked for (spelt as asked), until the scheme is loaded
    // again: every panel asks for its colours by the same few names, each a walk through the
    // settings.
    struct ColorAnswer
    {
        bool m_bFound = false;
        Color m_Color;
    };
    CNameMap<ColorAnswer, false> m_ColorAnswers;
    std::vector<FontEntry> m_Fonts;
    CNameMap<size_t> m_FontIndex; // into m_Fonts, which only grows
    CNameMap<std::unique_ptr<CTeskBorder>> m_Borders;
};

// A shared picture of a texture file, painted stretched to its size in its colour.
class CSchemeImage final : public tesk::IImage
{
  public:
    CSchemeImage(int nTextureId, int nWide, int nTall)
        : m_nTextureId(nTextureId), m_nWide(nWide), m_nTall(nTall), m_nContentWide(nWide),
          m_nContentTall(nTall)
    {
    }
    void Paint() override;
    void SetPos(int x, int y) override { m_nX = x, m_nY = y; }
    void GetContentSize(int& nWide, int& nTall) override
    {
        nWide = m_nContentWide;
        nTall = m_nContentTall;
    }
    void GetSize(int& nWide, int& nTall) override
    {
        nWide = m_nWide;
        nTall = m_nTall;
    }
    void SetSize(int nWide, int nTall) override { m_nWide = nWide, m_nTall = nTall; }
    void SetColor(Color color) override { m_Color = color; }
    bool Evict() override { return false; }
    int GetNumFrames() override { return 1; }
    void SetFrame(int) override {}
    int GetRotation() override { return 0; }
    void SetRotation(int) override {}

  private:
    int m_nTextureId;
    int m_nX = 0, m_nY = 0;
    int m_nWide, m_nTall, m_nContentWide, m_nContentTall;
    Color m_Color{255, 255, 255, 255};
};

class CTeskSchemeManager final : public ITeskSchemeManager
{
  public:
    SchemeHandle LoadSchemeFromFile(const char* pszFileName, const char* pszTag) override;
    void ReloadSchemes() override;
    SchemeHandle GetDefaultScheme() override { return m_Schemes.empty() ? 0 : 1; }
    SchemeHandle GetSchemeByName(const char* pszTag) override;
    ITeskScheme* GetSchemeData(SchemeHandle hScheme) override;
    tesk::IImage* GetImage(const char* pszImageName, bool bFiltered) override;
    int ScaleProportional(SchemeHandle hScheme, int nValue) override;
    int UnscaleProportional(SchemeHandle hScheme, int nValue) override;
    const char* GetLanguage() override { return "english"; }

  private:
    bool ReadScheme(CTeskScheme& scheme);

    std::vector<std::unique_ptr<CTeskScheme>> m_Schemes; // handle = index + 1
    // [0] as loaded, [1] filtered; null: the file is missing.
    CNameMap<std::unique_ptr<CSchemeImage>> m_Images[2];
};

CTeskSchemeManager& GetSchemeManagerObject();

} // namespace tesk2
