// Where the panel base, and the containers just above it (EditablePanel and its build group), reach
// parts of the toolkit built on top of them that they cannot name: each seam is declared here and
// defined in the file of the part that owns it (named beside it), so the base's files include no
// control header and the containers none of the dialogs built from them. UI thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utlserialhandle.h"
#include "tesk/tesktypes.h"

class KeyValues;

namespace tesk {

class BaseTooltip;
class BuildGroup;
class IPanelBuildGroup;
class Panel;

// Menu.cpp. A press on pPressed: open menus that the press is not inside close. Called by the
// press receiver before the press reaches the panel.
void CloseMenusNotUnderPress(Panel* pPressed, MouseCode nCode);

// Menu.cpp. The drop menu of a drag hovering over pTarget: a "DropContext" menu under the
// target, filled by the target's CreateDropMenu and shown at the cursor with its first item
// highlighted. Null (and no menu left behind) when the target offers none.
Panel* OpenDropMenu(Panel* pTarget, CUtlGrowArray<KeyValues*>& data);
// Menu.cpp. Highlights the drop menu's item under the screen point; off any item no item is
// highlighted.
void TrackDropMenuItem(Panel* pDropMenu, int x, int y);
// Menu.cpp. The "command" of the drop menu's item under the screen point when its user data
// gives one, else "default"; copied, as the menu goes with the drop. A null menu gives "default".
void GetDropMenuCommand(Panel* pDropMenu, int x, int y, char* pszCommand, int nBytes);

// TextTooltip.cpp. The tooltip a panel makes for itself when it is first asked for one; the panel
// owns it.
BaseTooltip* CreateDefaultTooltip(Panel* pOwner);

// BuildGroup.cpp. The build group behind a serial handle, null when it is gone or the handle is
// invalid.
IPanelBuildGroup* FindPanelBuildGroup(CUtlSerialHandle hGroup);
// Whether any build group is enabled (in build mode) now.
bool IsAnyPanelBuildGroupEnabled();

// BuildModeDialog.cpp. A new build-mode dialog editing the group (a frame with no parent), which
// an editable panel hands out when its group asks for one.
Panel* CreateBuildModeDialog(BuildGroup* pGroup);

// MessageBox.cpp. Shows a modal message box with the title and text over no frame; it deletes
// itself when closed.
void ShowMessageBox(const char* pszTitle, const char* pszText);

} // namespace tesk
