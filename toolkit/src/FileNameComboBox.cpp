/*
 * A combo box that hands Enter to its parent while its list is closed, and tells the parent when a
 * list entry is picked.
 */
#include "toolkit/FileNameComboBox.h"

#include "corelib/keyvalues.h"

namespace tesk {

void FileNameComboBox::DeclareClassMaps(ClassMapBuilder<FileNameComboBox>&) {}

FileNameComboBox::FileNameComboBox(Panel* pParent, const char* pszName, int nVisibleLines,
                                   bool bAllowEdit)
    : ComboBox(pParent, pszName, nVisibleLines, bAllowEdit)
{
    RegisterClassMapsOnce();
}

FileNameComboBox::~FileNameComboBox() = default;

void FileNameComboBox::OnKeyCodeTyped(KeyCode nCode)
{
    if (nCode == KEY_ENTER && !IsDropdownVisible()) {
        ForwardToParent(new KeyValues("KeyCodeTyped", "code", nCode));
        return;
    }
    ComboBox::OnKeyCodeTyped(nCode);
}

void FileNameComboBox::OnMenuItemSelected()
{
    // The base class takes the pick first, because FileOpenDialog reads this box's text when the
    // message below arrives.
    ComboBox::OnMenuItemSelected();
    if (Panel* pParent = GetParent())
        PostMessage(pParent, new KeyValues("OnMatchStringSelected"));
}

} // namespace tesk
