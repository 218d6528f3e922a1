// Schemes: named sets of colours, fonts, borders, resource strings and images, loaded from
// key-value text files. The scheme manager owns every scheme, border and image it hands out;
// callers borrow them for the life of the module (ReloadSchemes keeps handles, HFont ids and
// border objects valid). Frame-loop thread only.
#pragma once

#include "corelib/color.h"
#include "tesk/tesktypes.h"

namespace tesk {
class IImage;
}

constexpr const char* TESK_SCHEME_INTERFACE_VERSION = "TESK_Scheme010";

// Background types of borders and panels.
enum TeskBackgroundType : int {
    TESK_BACKGROUND_FILLED = 0,
    TESK_BACKGROUND_TEXTURED = 1,
    TESK_BACKGROUND_BOX = 2,
    TESK_BACKGROUND_BOX_FADE = 3,
};

class ITeskBorder
{
  public:
    // Paints around the panel's own area; call inside the panel's paint context.
    virtual void PaintAround(PanelHandle hPanel) = 0;
    // Paints in the current paint context. nBreakSide -1 means no break in the lines.
    virtual void Paint(int x0, int y0, int x1, int y1, int nBreakSide = -1, int nBreakStart = 0,
                       int nBreakEnd = 0) = 0;
    virtual void GetInset(int& nLeft, int& nTop, int& nRight, int& nBottom) = 0;
    virtual void SetInset(int nLeft, int nTop, int nRight, int nBottom) = 0;
    virtual const char* GetName() = 0;
    virtual int GetBackgroundType() = 0; // a TeskBackgroundType
    // True when the border is drawn under the panel's background, false after the children.
    virtual bool PaintsFirst() = 0;
    // How far in from each edge of its rectangle Paint draws (its lines); the inset, a
    // layout value, may be less.
    virtual void GetPaintedDepth(int& nLeft, int& nTop, int& nRight, int& nBottom) = 0;

  protected:
    virtual ~ITeskBorder() = default;
};

class ITeskScheme
{
  public:
    // The colour of that name ("Colors" names, "BaseSettings" keys, or a literal "r g b a"
    // text); the default when it is none of these.
    virtual Color GetColor(const char* pszName, Color defaultColor) = 0;
    // The font of that name (0 when unknown); proportional fonts scale with the screen height.
    virtual HFont GetFont(const char* pszName, bool bProportional = false) = 0;
    virtual const char* GetFontName(HFont hFont) = 0;        // "" for a font not of this scheme
    virtual ITeskBorder* GetBorder(const char* pszName) = 0; // null when missing
    // A "BaseSettings" value as text; "" when missing.
    virtual const char* GetResourceString(const char* pszName) = 0;
    virtual const char* GetName() = 0; // the tag it was loaded under

  protected:
    virtual ~ITeskScheme() = default;
};

class ITeskSchemeManager
{
  public:
    // Loads (or, for a tag already known, returns) a scheme; 0 on failure. The first scheme
    // loaded becomes the default one.
    virtual SchemeHandle LoadSchemeFromFile(const char* pszFileName, const char* pszTag) = 0;
    // Reads every scheme file again; handles, HFont ids and border objects stay valid.
    virtual void ReloadSchemes() = 0;
    virtual SchemeHandle GetDefaultScheme() = 0;
    virtual SchemeHandle GetSchemeByName(const char* pszTag) = 0; // 0 when unknown
    virtual ITeskScheme* GetSchemeData(SchemeHandle hScheme) = 0; // null when unknown
    // A shared image of a texture file (name without extension, relative to "tesk/"), cached
    // and never freed by callers; null when the file cannot be loaded.
    virtual tesk::IImage* GetImage(const char* pszImageName, bool bFiltered) = 0;
    // v x screen tall / proportional base tall, and the inverse.
    virtual int ScaleProportional(SchemeHandle hScheme, int nValue) = 0;
    virtual int UnscaleProportional(SchemeHandle hScheme, int nValue) = 0;
    virtual const char* GetLanguage() = 0; // "english"

  protected:
    virtual ~ITeskSchemeManager() = default;
};
