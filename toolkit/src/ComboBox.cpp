/*
 * Combines a text entry with a drop-down menu and an arrow button. Item commands, menu choices and
 * highlight moves all end in OnSetText, which updates the entry, posts "TextChanged" if the text
 * differs, and hides the list. OpenList is a toggle shared by the button, the mouse and the
 * keyboard. When the list closes, OnMenuClose decides where the focus goes, using the flag that
 * OnMenuItemSelected sets, so the selection has to be reported before the close.
 */
#include "toolkit/ComboBox.h"

#include "corelib/interface.h"
#include "corelib/keyvalues.h"
#include "corelib/strtools.h"
#include "tesk/ilocalize.h"
#include "tesk/iteskinput.h"
#include "tesk/iteskscheme.h"
#include "tesk/itesksurface.h"
#include "toolkit/ComboBoxButton.h"
#include "toolkit/Menu.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tesk {

namespace {

// UTF-8 of a wide text, whole.
std::vector<char> ToNarrow(const kchar* pwszText)
{
    // Three bytes per 16-bit unit is enough for UTF-8: a single unit needs at most three, and a
    // surrogate pair needs four for two units. The extra byte holds the terminator, so "ab" gets 7
    // bytes.
    std::vector<char> narrow(static_cast<size_t>(K_WideStringLength(pwszText)) * 3 + 1, 0);
    const int nBytes = static_cast<int>(narrow.size());
    if (g_pLocalize)
        g_pLocalize->ConvertUnicodeToAnsi(pwszText, narrow.data(), nBytes);
    else
        K_UnicodeToUTF8(pwszText, narrow.data(), nBytes);
    return narrow;
}

// The whole text of a menu item, however long: the buffer grows until it fits.
std::u16string ItemText(Menu* pMenu, int nItemId)
{
    std::vector<kchar> buffer(256);
    for (;;) {
        pMenu->GetItemText(nItemId, buffer.data(), static_cast<int>(buffer.size() * sizeof(kchar)));
        const size_t nLength = static_cast<size_t>(K_WideStringLength(buffer.data()));
        // A text that fills the buffer may have been cut, so it is read again with more room. With
        // 256 units, a length of 254 is accepted, while 255 leads to a retry with 1024.
        if (nLength + 1 < buffer.size())
            return std::u16string(buffer.data(), nLength);
        buffer.resize(buffer.size() * 4);
    }
}

// The whole text of an entry.
std::u16string EntryText(TextEntry* pEntry)
{
    // The length leaves out the terminator, hence the extra unit; the size passed on the next line
    // is in bytes.
    std::vector<kchar> buffer(static_cast<size_t>(pEntry->GetTextLength()) + 1);
    pEntry->GetTextWide(buffer.data(), static_cast<int>(buffer.size() * sizeof(kchar)));
    return std::u16string(buffer.data());
}

bool IsListKey(KeyCode nCode)
{
    return nCode == KEY_HOME || nCode == KEY_END || nCode == KEY_PAGEUP || nCode == KEY_PAGEDOWN ||
           nCode == KEY_UP || nCode == KEY_DOWN;
}

} // namespace

void ComboBox::DeclareClassMaps(ClassMapBuilder<ComboBox>& maps)
{
    maps.Message<&ComboBox::ActivateItem>("ActivateItem", "itemID");
    maps.Message<&ComboBox::OnMenuClose>("MenuClose");
    maps.Message<&ComboBox::OnMenuItemSelected>("MenuItemSelected");
    maps.Message<&ComboBox::OnSetText>("SetText", "text");
}

ComboBox::ComboBox(Panel* pParent, const char* pszName, int nVisibleLines, bool bAllowEdit)
    : TextEntry(pParent, pszName)
{
    RegisterClassMapsOnce();
    SetEditable(bAllowEdit);
    SetHorizontalScrolling(false);
    m_pDropDown = new Menu(this, nullptr);
    // Without this target the menu's close and selection messages would not reach the handlers
    // mapped above.
    m_pDropDown->AddActionSignalTarget(this);
    m_pDropDown->SetTypeAheadMode(Menu::TYPE_PREFIX);
    m_pButton = new ComboBoxButton(this, "Button", "u");
    // Acting on the press, not the release, opens the list as soon as the button goes down. The
    // command then comes back through OnCommand.
    m_pButton->SetButtonActivationType(Button::ACTIVATE_ONPRESSED);
    m_pButton->SetCommand("ButtonClicked");
    m_pButton->AddActionSignalTarget(this);
    SetNumberOfEditLines(nVisibleLines);
}

ComboBox::~ComboBox()
{
    delete m_pDropDown;
}

// ---- Texts ----

void ComboBox::OnSetText(const kchar* pwszText)
{
    std::u16string text = pwszText ? pwszText : u"";
    // A text such as "#Name" is looked up as "Name", without the mark. If there is no entry for
    // it, the text is shown as it stands.
    if (!text.empty() && text[0] == '#' && g_pLocalize) {
        const std::vector<char> token = ToNarrow(text.c_str());
        const StringIndex_t nIndex = g_pLocalize->FindIndex(token.data() + 1);
        const kchar* pwszLocalized = nIndex != INVALID_LOCALIZE_STRING_INDEX
                                         ? g_pLocalize->GetValueByIndex(nIndex)
                                         : nullptr;
        if (pwszLocalized)
            text = pwszLocalized;
    }
    // Comparing first keeps a repeated choice from posting "TextChanged" twice, as an item's own
    // command and OnMenuItemSelected can both arrive here with the same text. The message carries
    // the localized text, not the token.
    if (text != EntryText(this)) {
        SetTextWide(text.c_str());
        KeyValues* pMessage = new KeyValues("TextChanged");
        pMessage->WriteWideString("text", text.c_str());
        PostActionSignal(pMessage);
        Repaint();
    }
    // The list closes even when the text did not change, so picking the current item still
    // dismisses it.
    HideMenu();
}

// ---- Items ----

int ComboBox::AddItem(const kchar* pwszText, const KeyValues* pUserData)
{
    if (!pwszText)
        pwszText = u"";
    // Each item carries a "SetText" message addressed to this combo box, so activating it leads to
    // OnSetText.
    KeyValues* pCommand = new KeyValues("SetText");
    pCommand->WriteWideString("text", pwszText);
    const std::vector<char> name = ToNarrow(pwszText);
    return m_pDropDown->AddMenuItem(name.data(), pwszText, pCommand, this, pUserData);
}

int ComboBox::AddItem(const char* pszText, const KeyValues* pUserData)
{
    if (!pszText)
        pszText = "";
    KeyValues* pCommand = new KeyValues("SetText", "text", pszText);
    return m_pDropDown->AddMenuItem(pszText, pCommand, this, pUserData);
}

int ComboBox::GetItemCount()
{
    return m_pDropDown->GetItemCount();
}

bool ComboBox::UpdateItem(int nItemId, const kchar* pwszText, const KeyValues* pUserData)
{
    // The id is checked before the command is allocated, so a refused update leaves nothing to
    // free.
    if (!m_pDropDown->IsValidMenuID(nItemId))
        return false;
    if (!pwszText)
        pwszText = u"";
    KeyValues* pCommand = new KeyValues("SetText");
    pCommand->WriteWideString("text", pwszText);
    m_pDropDown->UpdateMenuItem(nItemId, pwszText, pCommand, pUserData);
    InvalidateLayout();
    return true;
}

bool ComboBox::UpdateItem(int nItemId, const char* pszText, const KeyValues* pUserData)
{
    if (!m_pDropDown->IsValidMenuID(nItemId))
        return false;
    if (!pszText)
        pszText = "";
    m_pDropDown->UpdateMenuItem(nItemId, pszText, new KeyValues("SetText", "text", pszText),
                                pUserData);
    InvalidateLayout();
    return true;
}

bool ComboBox::IsItemIDValid(int nItemId)
{
    return m_pDropDown->IsValidMenuID(nItemId);
}

void ComboBox::SetItemEnabled(int nItemId, bool bState)
{
    m_pDropDown->SetItemEnabled(nItemId, bState);
}

void ComboBox::SetItemEnabled(const char* pszItemName, bool bState)
{
    m_pDropDown->SetItemEnabled(pszItemName, bState);
}

void ComboBox::ClearItems()
{
    m_pDropDown->ClearItems();
}

KeyValues* ComboBox::ActiveItemData()
{
    return m_pDropDown->GetItemUserData(m_pDropDown->GetActiveItem());
}

void ComboBox::ActivateItem(int nItemId)
{
    m_pDropDown->ActivateItem(nItemId);
}

void ComboBox::ActivateItemByRow(int nRow)
{
    // Rows are positions in the list and ids are handles; the two need not be equal, so callers
    // must not swap this with ActivateItem.
    m_pDropDown->ActivateItemByRow(nRow);
}

void ComboBox::SetNumberOfEditLines(int nLines)
{
    // Despite the name, this sets how many items the open list shows; the entry's own line count
    // is untouched.
    m_pDropDown->SetNumberOfVisibleItems(nLines);
}

void ComboBox::SetDropDownButtonVisible(bool bState)
{
    m_pButton->SetVisible(bState);
}

bool ComboBox::IsDropdownVisible()
{
    return m_pDropDown->IsVisible();
}

void ComboBox::SetMenu(Menu* pMenu)
{
    // The old menu is only marked for deletion, not deleted on the spot. The new one is just given
    // a parent here: the signal target and type-ahead mode set in the constructor are not
    // repeated, so the caller has to provide them.
    if (m_pDropDown)
        m_pDropDown->MarkForDeletion();
    m_pDropDown = pMenu;
    if (m_pDropDown)
        m_pDropDown->SetParent(this);
}

Menu* ComboBox::GetMenu()
{
    return m_pDropDown;
}

void ComboBox::SetOpenDirection(int nDirection)
{
    m_nOpenDirection = nDirection;
}

void ComboBox::SetUseFallbackFont(bool bState, HFont hFallback)
{
    TextEntry::SetUseFallbackFont(bState, hFallback);
    m_pDropDown->SetUseFallbackFont(bState, hFallback);
}

// ---- Opening and closing ----

void ComboBox::OnShowMenu(Menu*) {}

void ComboBox::OnHideMenu(Menu*) {}

void ComboBox::ShowMenu()
{
    // OpenList closes a visible list, so it is hidden first to make sure that this call ends with
    // opening.
    m_pDropDown->SetVisible(false);
    OpenList();
}

void ComboBox::HideMenu()
{
    if (!m_pDropDown)
        return;
    m_pDropDown->SetVisible(false);
    Repaint();
    // The hook runs on each call, even if the list was hidden already, so an override must
    // tolerate repeats.
    OnHideMenu(m_pDropDown);
}

void ComboBox::OpenList()
{
    if (!m_pDropDown)
        return;
    if (m_pDropDown->IsVisible()) {
        HideMenu();
        return;
    }
    if (!m_pDropDown->IsEnabled())
        return;
    m_pDropDown->InvalidateLayout(true);
    const std::u16string text = EntryText(this);
    // The walk goes by row until GetMenuID returns a negative id, and highlights the first item
    // whose text equals the entry's. If none matches, the highlight is left alone.
    for (int nRow = 0; m_pDropDown->GetMenuID(nRow) >= 0; ++nRow) {
        const int nItemId = m_pDropDown->GetMenuID(nRow);
        if (ItemText(m_pDropDown, nItemId) == text) {
            m_pDropDown->HighlightItem(nItemId);
            break;
        }
    }
    m_pDropDown->PositionRelativeToPanel(this, m_nOpenDirection, m_nOpenOffset, false);
    m_pDropDown->SetFixedWidth(GetWide());
    m_pDropDown->RecalculateWidthAndLayout();
    MoveToFront();
    Color background = m_pDropDown->GetBgColor();
    // Full alpha keeps whatever lies under the list from showing through it.
    background[3] = 255;
    m_pDropDown->SetBgColor(background);
    OnShowMenu(m_pDropDown);
    m_pDropDown->SetVisible(true);
    // The focus moves to the menu, so the entry's selection is cleared, while the armed button
    // marks the list as open.
    m_pDropDown->RequestFocus();
    SelectNone();
    m_pButton->SetArmed(true);
    Repaint();
}

void ComboBox::OnMenuClose()
{
    HideMenu();
    // If the entry already has the focus, its text is just selected. After a choice, the flag is
    // used up and the focus returns here. With the cursor still over the box, hover and focus are
    // restored; otherwise the user has gone elsewhere and only the button is disarmed.
    if (HasFocus()) {
        SelectAllText(false);
    } else if (m_bItemSelected) {
        m_bItemSelected = false;
        RequestFocus();
    } else if (IsCursorOver()) {
        SelectAllText(false);
        OnCursorEntered();
        RequestFocus();
    } else {
        m_pButton->SetArmed(false);
    }
}

void ComboBox::OnMenuItemSelected()
{
    m_bItemSelected = true;
    const int nActive = m_pDropDown->GetActiveItem();
    // The temporary string lives until the call ends, so passing its c_str() is valid here;
    // OnSetText makes its own copy.
    if (nActive >= 0)
        OnSetText(ItemText(m_pDropDown, nActive).c_str());
    Repaint();
}

void ComboBox::OnCommand(const char* pszCommand)
{
    if (K_CompareNoCase(pszCommand, "ButtonClicked") == 0) {
        OpenList();
        return;
    }
    TextEntry::OnCommand(pszCommand);
}

// ---- Mouse ----

void ComboBox::OnMousePressed(MouseCode nCode)
{
    if (!m_pDropDown || !IsEnabled())
        return;
    // A press can arrive while the cursor is outside the box, and it then only dismisses the list.
    if (!IsCursorOver()) {
        HideMenu();
        return;
    }
    // In an editable box the press belongs to the text, so it closes the list; opening is left to
    // the button or Alt with an arrow key. A read-only box opens from anywhere on its surface.
    if (IsEditable()) {
        TextEntry::OnMousePressed(nCode);
        HideMenu();
        return;
    }
    RequestFocus();
    OpenList();
}

void ComboBox::OnMouseDoublePressed(MouseCode nCode)
{
    if (IsEditable())
        TextEntry::OnMouseDoublePressed(nCode);
    else
        OnMousePressed(nCode);
}

void ComboBox::OnCursorEntered()
{
    m_pButton->OnCursorEntered();
    TextEntry::OnCursorEntered();
}

void ComboBox::OnCursorExited()
{
    // While the list is open the exit is ignored, so the button stays armed as the cursor moves
    // into the menu. OnMenuClose settles the state later.
    if (m_pDropDown && m_pDropDown->IsVisible())
        return;
    m_pButton->SetArmed(false);
    TextEntry::OnCursorExited();
}

// ---- Keys ----

// The item the highlight moved to, not the row of that number.
void ComboBox::TakeHighlightedItem(int nOldHighlight)
{
    const int nHighlight = m_pDropDown->GetHighlightedItem();
    // The caller must read the old highlight before passing the key to the menu. If it did not
    // move, or no valid item is highlighted, the text stays as it was.
    if (nHighlight == nOldHighlight || !m_pDropDown->IsValidMenuID(nHighlight))
        return;
    OnSetText(ItemText(m_pDropDown, nHighlight).c_str());
    SelectAllText(false);
}

void ComboBox::OnKeyCodeTyped(KeyCode nCode)
{
    const bool bAlt = g_pTeskInput->IsKeyDown(KEY_LALT) || g_pTeskInput->IsKeyDown(KEY_RALT);
    if (bAlt) {
        // Alt with Up or Down toggles the list; other Alt combinations go to the text entry.
        if (nCode == KEY_UP || nCode == KEY_DOWN)
            OpenList();
        else
            TextEntry::OnKeyCodeTyped(nCode);
        return;
    }
    if (nCode == KEY_ENTER) {
        const int nHighlight = m_pDropDown->GetHighlightedItem();
        if (m_pDropDown->IsValidMenuID(nHighlight))
            m_pDropDown->ActivateItem(nHighlight);
        else
            TextEntry::OnKeyCodeTyped(nCode);
        return;
    }
    // These keys drive the menu even while it is closed, so the arrows step through the items
    // without opening it. In an editable box this also means that Home and End, without Alt, do
    // not move the caret.
    if (IsListKey(nCode)) {
        const int nOldHighlight = m_pDropDown->GetHighlightedItem();
        m_pDropDown->OnKeyCodeTyped(nCode);
        TakeHighlightedItem(nOldHighlight);
        return;
    }
    TextEntry::OnKeyCodeTyped(nCode);
}

void ComboBox::OnKeyTyped(kchar unichar)
{
    // In a read-only box, typing searches the items by prefix. Tab is kept out of the search, and
    // a character that moves no highlight falls through to the entry.
    if (!IsEditable() && unichar != '\t') {
        const int nOldHighlight = m_pDropDown->GetHighlightedItem();
        m_pDropDown->OnKeyTyped(unichar);
        if (m_pDropDown->GetHighlightedItem() != nOldHighlight &&
            m_pDropDown->IsValidMenuID(m_pDropDown->GetHighlightedItem())) {
            TakeHighlightedItem(nOldHighlight);
            return;
        }
    }
    TextEntry::OnKeyTyped(unichar);
}

// ---- Focus ----

void ComboBox::OnSetFocus()
{
    TextEntry::OnSetFocus();
    GotoTextEnd();
    SelectAllText(false);
}

void ComboBox::OnKillFocus()
{
    ForgetSelection();
}

// ---- Layout and scheme ----

void ComboBox::PerformLayout()
{
    TextEntry::PerformLayout();
    int nWide = 0, nTall = 0;
    GetInsideSize(nWide, nTall);
    // With an inside area of 100 by 20, a font 16 high and content 12 wide, the button becomes 16
    // by 16 at x = 84, y = (20 - 16 - 1) / 2 = 1. The inner max keeps the height from going
    // negative in a tiny box.
    const int nArrowTall =
        std::min(g_pTeskSurface->GetFontHeight(m_pButton->GetFont()), std::max(nTall, 0));
    int nContentWide = 0, nContentTall = 0;
    m_pButton->GetContentSize(nContentWide, nContentTall);
    const int nArrowWide = std::max(nContentWide, nArrowTall);
    m_pButton->SetBounds(nWide - nArrowWide, (nTall - nArrowTall - 1) / 2, nArrowWide, nArrowTall);
    SetCursor(IsEditable() ? CURSOR_IBEAM : CURSOR_ARROW);
    m_pButton->SetEnabled(IsEnabled());
    if (!m_pDropDown)
        return;
    // Placing the menu again here keeps its position and width matched to the box after a change
    // of layout.
    m_pDropDown->PositionRelativeToPanel(this, m_nOpenDirection, m_nOpenOffset, false);
    m_pDropDown->SetFixedWidth(GetWide());
    m_pDropDown->RecalculateWidthAndLayout();
}

void ComboBox::OnSizeChanged(int nNewWide, int nNewTall)
{
    TextEntry::OnSizeChanged(nNewWide, nNewTall);
    // The layout runs at once because the next line needs the button's new width: a box 100 wide
    // with a button of 16 leaves 84 for the text.
    PerformLayout();
    SetDrawWidth(nNewWide - m_pButton->GetWide());
}

void ComboBox::SetFont(HFont hFont)
{
    TextEntry::SetFont(hFont);
    if (m_pDropDown)
        m_pDropDown->SetFont(hFont);
}

void ComboBox::ApplyScheme(ITeskScheme* pScheme)
{
    TextEntry::ApplyScheme(pScheme);
    SetBorder(pScheme->GetBorder(m_szBorderOverride[0] ? m_szBorderOverride : "ComboBoxBorder"));
}

void ComboBox::ApplyResourceSettings(KeyValues* pBlock)
{
    TextEntry::ApplyResourceSettings(pBlock);
    // A block without the key yields an empty string, which clears an earlier override and brings
    // back "ComboBoxBorder" at the next scheme step.
    K_CopyString(m_szBorderOverride, pBlock->ReadString("border_override", ""),
                 sizeof(m_szBorderOverride));
    if (KeyValues* pButton = pBlock->FindChild("Button"))
        m_pButton->ApplyResourceSettings(pButton);
}

} // namespace tesk
