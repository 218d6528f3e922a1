/*
 * A toggle button drawn as a single arrow from the Marlett font, pointing down while selected and
 * right while not. A change of state is announced with an "Expanded" action signal, and Paint
 * picks the arrow from the state the base class holds.
 */
#include "toolkit/ExpandButton.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"

namespace tesk {

namespace {

constexpr kchar GLYPH_EXPANDED = 54;  // "Marlett" arrow down
constexpr kchar GLYPH_COLLAPSED = 52; // arrow right

} // namespace

void ExpandButton::DeclareClassMaps(ClassMapBuilder<ExpandButton>& maps)
{
    maps.Message<&ExpandButton::OnExpanded>("Expanded", "panel");
}

ExpandButton::ExpandButton(Panel* pParent, const char* pszName) : ToggleButton(pParent, pszName, "")
{
    RegisterClassMapsOnce();
}

ExpandButton::~ExpandButton() = default;

void ExpandButton::ApplyScheme(ITeskScheme* pScheme)
{
    ToggleButton::ApplyScheme(pScheme);
    m_Color = GetSchemeColorOrWhite("ExpandButton.Color", pScheme);
    m_hFont = pScheme->GetFont("Marlett", IsProportional());
    SetPaintBackgroundEnabled(false);
}

void ExpandButton::SetSelected(bool bState)
{
    // Compared before the base call, while IsSelected still gives the old state; setting the same
    // state again sends no signal.
    if (bState != IsSelected())
        PostActionSignal(new KeyValues("Expanded", "state", bState ? 1 : 0));
    ToggleButton::SetSelected(bState);
}

void ExpandButton::Paint()
{
    const kchar glyph[2] = {IsSelected() ? GLYPH_EXPANDED : GLYPH_COLLAPSED, 0};
    int nGlyphWide = 0, nGlyphTall = 0;
    g_pTeskSurface->GetTextSize(m_hFont, glyph, nGlyphWide, nGlyphTall);
    g_pTeskSurface->SetTextFont(m_hFont);
    g_pTeskSurface->SetTextColor(m_Color);
    // Centres the glyph: one 16 wide in a button 24 wide starts at x = 4.
    g_pTeskSurface->SetTextPos((GetWide() - nGlyphWide) / 2, (GetTall() - nGlyphTall) / 2);
    g_pTeskSurface->PrintChar(glyph[0]);
}

ITeskBorder* ExpandButton::GetBorder(bool, bool, bool, bool)
{
    return nullptr;
}

void ExpandButton::OnExpanded(Panel*) {}

} // namespace tesk
