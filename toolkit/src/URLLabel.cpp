/*
 * A label that opens its address through the system shell when pressed with the left button. The
 * address comes from the constructor, SetURL or the URLText resource key, and an empty one makes
 * presses do nothing.
 */
#include "toolkit/URLLabel.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/ilocalize.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksystem.h"

namespace tesk {

void URLLabel::DeclareClassMaps(ClassMapBuilder<URLLabel>&) {}

URLLabel::URLLabel(Panel* pParent, const char* pszName, const char* pszText, const char* pszURL)
    : Label(pParent, pszName, pszText)
{
    RegisterClassMapsOnce();
    if (pszURL && *pszURL)
        SetURL(pszURL);
}

URLLabel::~URLLabel() = default;

void URLLabel::SetURL(const char* pszURL)
{
    m_URL.SetText(pszURL);
}

void URLLabel::ApplyScheme(ITeskScheme* pScheme)
{
    SetFont(pScheme->GetFont("DefaultUnderline", IsProportional()));
    Label::ApplyScheme(pScheme);
    SetCursor(CURSOR_HAND);
}

void URLLabel::OnMousePressed(MouseCode nCode)
{
    if (nCode == MOUSE_LEFT && !m_URL.IsEmpty() && g_pTeskSystem)
        g_pTeskSystem->ShellOpen("open", m_URL.Text());
}

void URLLabel::ApplyResourceSettings(KeyValues* pBlock)
{
    Label::ApplyResourceSettings(pBlock);
    const char* pszURL = pBlock->ReadString("URLText", "");
    // Plain text is taken as the address itself, and an empty value keeps the current one.
    if (*pszURL != '#') {
        if (*pszURL)
            SetURL(pszURL);
        return;
    }
    // A localisation token; a missing one leaves the address as it was.
    const kchar* pwszURL = g_pLocalize ? g_pLocalize->Find(pszURL + 1) : nullptr;
    if (!pwszURL)
        return;
    // The lookup skips the leading #, so #Home searches for Home. The result is converted into
    // this fixed buffer before it is stored.
    char szURL[512];
    g_pLocalize->ConvertUnicodeToAnsi(pwszURL, szURL, sizeof(szURL));
    SetURL(szURL);
}

void URLLabel::WriteResourceSettings(KeyValues* pBlock)
{
    Label::WriteResourceSettings(pBlock);
    // Writes the address in use, so one that came from a token is saved as its resolved text.
    if (!m_URL.IsEmpty())
        pBlock->WriteString("URLText", m_URL.Text());
}

const char* URLLabel::DescribeResourceSettings()
{
    // The buffer is shared by all labels, and the next call overwrites the returned text.
    static char s_szDescription[1024];
    K_Format(s_szDescription, sizeof(s_szDescription), "%s, string URLText",
             Label::DescribeResourceSettings());
    return s_szDescription;
}

} // namespace tesk
