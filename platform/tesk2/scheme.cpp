// Scheme files, colours, fonts, borders, resource strings and scheme images.
#include "scheme.h"

#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "display.h"
#include "kelm0/dbg.h"
#include "names.h"
#include "surface.h"
#include "tesk/iteskpanel.h"

#include <cmath>
#include <cstdio>

namespace tesk2 {

namespace {
// "r g b" or "r g b a" with values 0..255 and nothing else; alpha 255 when left out.
bool ParseColorText(const char* pszText, Color& out)
{
    int v[4] = {0, 0, 0, 255};
    int nUsed = 0;
    // sscanf reaches %n only when all four numbers matched, so three numbers need the second scan
    // to learn where the text ends. "255 0 0" gives nUsed 7, the end of the text; "255 0 0 x"
    // stops at the x and is refused.
    int nCount = sscanf(pszText, " %d %d %d %d %n", &v[0], &v[1], &v[2], &v[3], &nUsed);
    if (nCount == 3) {
        nUsed = 0;
        sscanf(pszText, " %d %d %d %n", &v[0], &v[1], &v[2], &nUsed);
        v[3] = 255;
    }
    if (nCount < 3 || pszText[nUsed] != '\0')
        return false;
    for (int n : v)
        if (n < 0 || n > 255)
            return false;
    // Written only on success, so a caller's colour is untouched when the text does not parse.
    out = Color(v[0], v[1], v[2], v[3]);
    return true;
}

// Scales a height by screen height over the proportional base height: 12 with a base of 480 on a
// screen 1080 tall gives 27. The product is taken in 64 bits and the fraction is dropped; without
// a base height the value stays as it is.
int ScaledTall(int nTall)
{
    int w = 0, t = 0, bw = 0, bt = 0;
    GetSurfaceObject().GetScreenSize(w, t);
    GetSurfaceObject().GetProportionalBase(bw, bt);
    return bt > 0 ? static_cast<int>(static_cast<int64_t>(nTall) * t / bt) : nTall;
}
} // namespace

void CTeskBorder::PaintAround(PanelHandle hPanel)
{
    ITeskPanel* pPanels =
        GetSurfaceObject().GetHost() ? GetSurfaceObject().GetHost()->GetPanelStore() : nullptr;
    if (!pPanels)
        return;
    int w = 0, t = 0;
    pPanels->GetSize(hPanel, w, t);
    // The rectangle is in the panel's own coordinates, from 0, 0 to its size. Break side -1
    // matches no side, so all four are drawn whole.
    Paint(0, 0, w, t, -1, 0, 0);
}

// Sides are numbered left, top, right, bottom, as in LoadBorders. Line n of a side lies n pixels
// in from that edge: with x1 = 100, the right side's lines fall on x = 99, 98 and so on. The end
// coordinates are exclusive.
void CTeskBorder::Paint(int x0, int y0, int x1, int y1, int nBreakSide, int nBreakStart,
                        int nBreakEnd)
{
    CTeskSurface& surface = GetSurfaceObject();
    for (int nSide = 0; nSide < 4; ++nSide) {
        const auto& lines = m_Sides[nSide];
        for (size_t i = 0; i < lines.size(); ++i) {
            const BorderLine& line = lines[i];
            int n = static_cast<int>(i);
            surface.SetDrawColor(line.m_Color);
            bool bVertical = nSide == 0 || nSide == 2;
            int nFrom = (bVertical ? y0 : x0) + line.m_nStartOffset;
            int nTo = (bVertical ? y1 : x1) - line.m_nEndOffset;
            int nAt = nSide == 0   ? x0 + n
                      : nSide == 1 ? y0 + n
                      : nSide == 2 ? x1 - 1 - n
                                   : y1 - 1 - n;
            auto segment = [&](int a, int b) {
                if (b <= a)
                    return;
                if (bVertical)
                    surface.FillRect(nAt, a, nAt + 1, b);
                else
                    surface.FillRect(a, nAt, b, nAt + 1);
            };
            // The break leaves a gap in one side, measured from its top or left end: on a top side
            // from 0 to 100, a break from 10 to 40 draws 0 to 10 and 40 to 100. The min and max
            // keep the line's own offsets in force; a piece left empty is dropped by segment.
            if (nSide == nBreakSide) {
                int nBase = bVertical ? y0 : x0;
                segment(nFrom, std::min(nTo, nBase + nBreakStart));
                segment(std::max(nFrom, nBase + nBreakEnd), nTo);
            } else
                segment(nFrom, nTo);
        }
    }
}

void CTeskBorder::GetInset(int& nLeft, int& nTop, int& nRight, int& nBottom)
{
    nLeft = m_Inset[0];
    nTop = m_Inset[1];
    nRight = m_Inset[2];
    nBottom = m_Inset[3];
}

// Counts the lines drawn on each side, which is independent of the inset: that one is set apart
// from the lines by the scheme's "inset" key.
void CTeskBorder::GetPaintedDepth(int& nLeft, int& nTop, int& nRight, int& nBottom)
{
    // The n-th line of a side lies n pixels in from its edge.
    nLeft = static_cast<int>(m_Sides[0].size());
    nTop = static_cast<int>(m_Sides[1].size());
    nRight = static_cast<int>(m_Sides[2].size());
    nBottom = static_cast<int>(m_Sides[3].size());
}

void CTeskBorder::SetInset(int nLeft, int nTop, int nRight, int nBottom)
{
    m_Inset[0] = nLeft;
    m_Inset[1] = nTop;
    m_Inset[2] = nRight;
    m_Inset[3] = nBottom;
}

// Resolves a name through the settings first, then the colour table, then as written-out numbers.
// With the setting "Button.Text" = "White", the lookup goes on with "White" and finds it among the
// colours. A setting that leads nowhere falls through to the later steps.
bool CTeskScheme::LookupColor(const char* pszName, Color& out, int nDepth)
{
    // Ends settings that name each other in a circle; a lookup passes through at most nine names,
    // depth 0 to 8.
    if (nDepth > 8)
        return false;
    const std::string* pSetting = m_Settings.Find(pszName);
    // A setting whose value is its own name is passed over, so the colour table can answer for it.
    if (pSetting && K_CompareNoCase(pSetting->c_str(), pszName) != 0 &&
        LookupColor(pSetting->c_str(), out, nDepth + 1))
        return true;
    if (const Color* pColor = m_Colors.Find(pszName)) {
        out = *pColor;
        return true;
    }
    // A colour written out where a name is expected stands for itself.
    return ParseColorText(pszName, out);
}

Color CTeskScheme::GetColor(const char* pszName, Color defaultColor)
{
    if (!pszName || !*pszName)
        return defaultColor;
    // Answers are kept by name, misses included, so the settings chain is walked once per name
    // until Load clears them. The default is not stored, as callers may pass different ones for
    // the same missing name.
    const ColorAnswer* pAnswer = m_ColorAnswers.Find(pszName);
    if (!pAnswer) {
        ColorAnswer answer;
        answer.m_bFound = LookupColor(pszName, answer.m_Color, 0);
        pAnswer = &(m_ColorAnswers[pszName] = answer);
    }
    return pAnswer->m_bFound ? pAnswer->m_Color : defaultColor;
}

// With hExisting the font behind that id is redefined in place, so holders of the id see the new
// description; without it the font manager finds or creates a font for the description.
HFont CTeskScheme::MakeFont(FontEntry& entry, bool bProportional, HFont hExisting)
{
    FontDesc desc;
    desc.m_Family = entry.m_Family;
    desc.m_nTall = bProportional ? ScaledTall(entry.m_nTall) : entry.m_nTall;
    desc.m_nWeight = entry.m_nWeight;
    desc.m_bItalic = entry.m_bItalic;
    desc.m_bUnderline = entry.m_bUnderline;
    desc.m_bAntialias = entry.m_bAntialias;
    CFontManager& fonts = GetSurfaceObject().GetFonts();
    if (hExisting) {
        fonts.Redefine(hExisting, desc);
        return hExisting;
    }
    return fonts.FindOrCreate(desc);
}

// Fonts are made on first use, and the plain and proportional variants have separate handles. An
// unknown name gives 0.
HFont CTeskScheme::GetFont(const char* pszName, bool bProportional)
{
    const size_t* pIndex = m_FontIndex.Find(pszName);
    if (!pIndex)
        return 0;
    FontEntry& entry = m_Fonts[*pIndex];
    if (!bProportional) {
        if (!entry.m_hFont)
            entry.m_hFont = MakeFont(entry, false, 0);
        return entry.m_hFont;
    }
    int nTall = ScaledTall(entry.m_nTall);
    // The scaled height follows the screen size. With tall 12 and a base of 480, going from a
    // screen height of 480 to 960 changes it from 12 to 24, and a font is asked for at the new
    // height.
    if (!entry.m_hProportional || entry.m_nProportionalTall != nTall) {
        entry.m_hProportional = MakeFont(entry, true, 0);
        entry.m_nProportionalTall = nTall;
    }
    return entry.m_hProportional;
}

const char* CTeskScheme::GetFontName(HFont hFont)
{
    for (const FontEntry& entry : m_Fonts)
        if (hFont && (entry.m_hFont == hFont || entry.m_hProportional == hFont))
            return entry.m_Name.c_str();
    return "";
}

// The scheme keeps ownership. A reload refills the same border object, so a pointer given out here
// goes on working and shows the new lines.
ITeskBorder* CTeskScheme::GetBorder(const char* pszName)
{
    const std::unique_ptr<CTeskBorder>* pBorder = m_Borders.Find(pszName);
    return pBorder ? pBorder->get() : nullptr;
}

// A missing name gives an empty string, not null. The text lives in m_Settings, which Load clears,
// so the pointer must not be kept across a reload.
const char* CTeskScheme::GetResourceString(const char* pszName)
{
    const std::string* pSetting = m_Settings.Find(pszName);
    return pSetting ? pSetting->c_str() : "";
}

// Used for the first read and for reloads. Colours and settings are replaced outright, while fonts
// and borders are updated in place because callers hold their handles and pointers; those absent
// from the new file stay as they were.
bool CTeskScheme::Load(KeyValues* pRoot)
{
    m_Colors.Clear();
    m_Settings.Clear();
    m_ColorAnswers.Clear();
    if (KeyValues* pColors = pRoot->FindChild("Colors"))
        for (KeyValues* p = pColors->FirstChild(); p; p = p->NextSibling()) {
            Color color;
            if (ParseColorText(p->ReadString(), color))
                m_Colors[p->KeyName()] = color;
            else
                DevWarning("tesk2: scheme %s: colour %s is not \"r g b a\"\n", m_File.c_str(),
                           p->KeyName());
        }
    if (KeyValues* pSettings = pRoot->FindChild("BaseSettings"))
        for (KeyValues* p = pSettings->FirstChild(); p; p = p->NextSibling())
            m_Settings[p->KeyName()] = p->ReadString();
    if (KeyValues* pFonts = pRoot->FindChild("Fonts"))
        for (KeyValues* p = pFonts->FirstChild(); p; p = p->NextSibling()) {
            // A font block holds its keys directly or in numbered sub-blocks (the first wins).
            KeyValues* pDesc = p->FindChild("name") ? p : p->FirstChild();
            if (!pDesc)
                continue;
            FontEntry* pEntry = nullptr;
            if (const size_t* pIndex = m_FontIndex.Find(p->KeyName()))
                pEntry = &m_Fonts[*pIndex];
            else {
                // The index is stored before the entry is added, so the size at this point is the
                // new entry's position.
                m_FontIndex[p->KeyName()] = m_Fonts.size();
                m_Fonts.emplace_back();
                pEntry = &m_Fonts.back();
                pEntry->m_Name = p->KeyName();
            }
            pEntry->m_Family = pDesc->ReadString("name", "DejaVu Sans");
            pEntry->m_nTall = pDesc->ReadInt("tall", 12);
            pEntry->m_nWeight = pDesc->ReadInt("weight", 400);
            pEntry->m_bItalic = pDesc->ReadInt("italic", 0) != 0;
            pEntry->m_bUnderline = pDesc->ReadInt("underline", 0) != 0;
            pEntry->m_bAntialias = pDesc->ReadInt("antialias", 1) != 0;
            // Fonts already handed out keep their ids and take the new description.
            if (pEntry->m_hFont)
                MakeFont(*pEntry, false, pEntry->m_hFont);
            if (pEntry->m_hProportional) {
                MakeFont(*pEntry, true, pEntry->m_hProportional);
                // Must match the height just used, or the next GetFont would take the handle for
                // outdated and ask for another font.
                pEntry->m_nProportionalTall = ScaledTall(pEntry->m_nTall);
            }
        }
    // Borders come last because their line colours are resolved through GetColor, which needs the
    // new colours and settings and caches what it finds.
    if (KeyValues* pBorders = pRoot->FindChild("Borders"))
        LoadBorders(pBorders);
    return true;
}

void CTeskScheme::LoadBorders(KeyValues* pBorders)
{
    static const char* const kSides[4] = {"Left", "Top", "Right", "Bottom"};
    for (KeyValues* p = pBorders->FirstChild(); p; p = p->NextSibling()) {
        KeyValues* pSource = p;
        // A border given as the name of another border copies it.
        if (!p->FirstChild() && *p->ReadString())
            pSource = pBorders->FindChild(p->ReadString());
        // Copying goes one step only: a name that is not found, or whose border is itself just a
        // name, leaves no block to read and the entry is skipped.
        if (!pSource || !pSource->FirstChild())
            continue;
        std::unique_ptr<CTeskBorder>& pBorder = m_Borders[p->KeyName()];
        if (!pBorder)
            pBorder = std::make_unique<CTeskBorder>(p->KeyName());
        int l = 0, t = 0, r = 0, b = 0;
        // Numbers left out stay 0: "2 2" sets left and top to 2, right and bottom to 0.
        sscanf(pSource->ReadString("inset", "0 0 0 0"), "%d %d %d %d", &l, &t, &r, &b);
        pBorder->SetInset(l, t, r, b);
        pBorder->m_nBackgroundType = pSource->ReadInt("backgroundtype", 0);
        pBorder->m_bPaintFirst = pSource->ReadInt("paintfirst", 0) != 0;
        for (int nSide = 0; nSide < 4; ++nSide) {
            // On a reload the border still holds its former lines, and the new ones would be added
            // after them.
            pBorder->m_Sides[nSide].clear();
            KeyValues* pSide = pSource->FindChild(kSides[nSide]);
            for (KeyValues* pLine = pSide ? pSide->FirstChild() : nullptr; pLine;
                 pLine = pLine->NextSibling()) {
                BorderLine line;
                // A colour that cannot be resolved becomes fully transparent, but the line still
                // takes its place, so the lines after it keep their depth.
                line.m_Color = GetColor(pLine->ReadString("color"), Color(0, 0, 0, 0));
                sscanf(pLine->ReadString("offset", "0 0"), "%d %d", &line.m_nStartOffset,
                       &line.m_nEndOffset);
                pBorder->m_Sides[nSide].push_back(line);
            }
        }
    }
}

void CSchemeImage::Paint()
{
    CTeskSurface& surface = GetSurfaceObject();
    // Draw colour and texture are state of the shared surface, and borders change the colour too,
    // so both are set at each paint.
    surface.SetDrawColor(m_Color);
    surface.BindTexture(m_nTextureId);
    surface.DrawTexturedRect(m_nX, m_nY, m_nX + m_nWide, m_nY + m_nTall);
}

namespace {
// A scheme file holds at least one of the scheme's blocks.
bool HasSchemeBlock(KeyValues* pRoot)
{
    for (const char* pszBlock : {"Colors", "BaseSettings", "Fonts", "Borders"})
        if (KeyValues* pBlock = pRoot->FindChild(pszBlock))
            if (pBlock->FirstChild())
                return true;
    return false;
}
} // namespace

bool CTeskSchemeManager::ReadScheme(CTeskScheme& scheme)
{
    IDisplayHost* pHost = GetSurfaceObject().GetHost();
    IKFileSystem* pFileSystem = pHost ? pHost->GetFileSystem() : nullptr;
    const KeyValuesOwner pRoot(new KeyValues("Scheme"));
    bool bSyntaxError = false;
    // Without a host there is no file system, and this counts as a failed read. The checks come
    // before Load because Load clears the scheme's colours and settings first.
    bool bOk = pFileSystem && pRoot->LoadFile(pFileSystem, scheme.GetFile().c_str(), nullptr,
                                              nullptr, &bSyntaxError);
    if (!bOk)
        Warning("tesk2: cannot read scheme file %s\n", scheme.GetFile().c_str());
    else if (bSyntaxError || !HasSchemeBlock(pRoot.Get())) {
        // A damaged file (cut short, not text) must not become a scheme, nor replace the one
        // read before on a reload.
        Warning("tesk2: scheme file %s is damaged; it is not used\n", scheme.GetFile().c_str());
        bOk = false;
    } else
        scheme.Load(pRoot.Get());
    return bOk;
}

SchemeHandle CTeskSchemeManager::LoadSchemeFromFile(const char* pszFileName, const char* pszTag)
{
    if (!pszFileName || !pszTag)
        return 0;
    // A known tag returns the scheme already loaded, even when the file name differs.
    if (SchemeHandle hKnown = GetSchemeByName(pszTag))
        return hKnown;
    auto pScheme = std::make_unique<CTeskScheme>(pszFileName, pszTag);
    if (!ReadScheme(*pScheme))
        return 0;
    // Handles are positions counted from 1, so the size after adding is the new scheme's handle
    // and 0 is free to mean none. A failed read adds nothing, so a later call tries the file
    // again.
    m_Schemes.push_back(std::move(pScheme));
    return static_cast<SchemeHandle>(m_Schemes.size());
}

void CTeskSchemeManager::ReloadSchemes()
{
    // A scheme whose file fails to read keeps its former content, and all handles stay the same.
    for (auto& pScheme : m_Schemes)
        ReadScheme(*pScheme);
    // Any window may show a colour, font or border that changed.
    GetSurfaceObject().InvalidateAll();
}

SchemeHandle CTeskSchemeManager::GetSchemeByName(const char* pszTag)
{
    for (size_t i = 0; pszTag && i < m_Schemes.size(); ++i)
        if (K_CompareNoCase(m_Schemes[i]->GetName(), pszTag) == 0)
            return static_cast<SchemeHandle>(i + 1);
    return 0;
}

ITeskScheme* CTeskSchemeManager::GetSchemeData(SchemeHandle hScheme)
{
    if (hScheme == 0 || hScheme > m_Schemes.size())
        return nullptr;
    return m_Schemes[hScheme - 1].get();
}

// Images are cached by name, with one map for each scaling mode, and stay owned by the manager. A
// file that was not found is cached as null, so later calls for it return at once.
tesk::IImage* CTeskSchemeManager::GetImage(const char* pszImageName, bool bFiltered)
{
    if (!pszImageName || !*pszImageName)
        return nullptr;
    CNameMap<std::unique_ptr<CSchemeImage>>& images = m_Images[bFiltered ? 1 : 0];
    if (const std::unique_ptr<CSchemeImage>* pKnown = images.Find(pszImageName))
        return pKnown->get();
    CTeskSurface& surface = GetSurfaceObject();
    std::string file = std::string("tesk/") + pszImageName;
    std::unique_ptr<CSchemeImage> pImage;
    if (surface.LoadImageFile(file.c_str()) || surface.LoadImageFile(pszImageName)) {
        // Asked again to learn which path loaded: the one under "tesk/" wins over the bare name.
        const std::string& found =
            surface.LoadImageFile(file.c_str()) ? file : std::string(pszImageName);
        // A texture of that file is shared only when it scales the way this image asks.
        int nId = surface.FindTexture(found.c_str());
        if (nId < 0 || surface.IsTextureFiltered(nId) != bFiltered) {
            nId = surface.CreateTexture(false);
            surface.SetTextureFile(nId, found.c_str(), bFiltered ? 1 : 0, false);
        }
        int w = 0, t = 0;
        surface.GetTextureSize(nId, w, t);
        pImage = std::make_unique<CSchemeImage>(nId, w, t);
    }
    // Taken before the move, which leaves pImage empty.
    tesk::IImage* pResult = pImage.get();
    images[pszImageName] = std::move(pImage);
    return pResult;
}

// The handle is ignored, as the ratio of screen height to base height is the same for every
// scheme.
int CTeskSchemeManager::ScaleProportional(SchemeHandle, int nValue)
{
    int w = 0, t = 0, bw = 0, bt = 0;
    GetSurfaceObject().GetScreenSize(w, t);
    GetSurfaceObject().GetProportionalBase(bw, bt);
    return bt > 0 ? static_cast<int>(static_cast<int64_t>(nValue) * t / bt) : nValue;
}

// The inverse of ScaleProportional, but both drop fractions, so a round trip can lose one: with
// base 480 and screen 600, 5 scales to 6 and 6 goes back to 4.
int CTeskSchemeManager::UnscaleProportional(SchemeHandle, int nValue)
{
    int w = 0, t = 0, bw = 0, bt = 0;
    GetSurfaceObject().GetScreenSize(w, t);
    GetSurfaceObject().GetProportionalBase(bw, bt);
    return t > 0 ? static_cast<int>(static_cast<int64_t>(nValue) * bt / t) : nValue;
}

CTeskSchemeManager& GetSchemeManagerObject()
{
    // Created on first use and not deleted, so schemes, borders and images stay valid while other
    // static objects are destroyed at exit.
    static CTeskSchemeManager* s_pManager = new CTeskSchemeManager();
    return *s_pManager;
}

ITeskSchemeManager* Display_GetSchemeManager()
{
    return &GetSchemeManagerObject();
}

} // namespace tesk2
