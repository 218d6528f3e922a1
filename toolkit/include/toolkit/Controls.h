// The control library's state and its control factory registry. Every control class joins the
// registry by name before the entry point runs (from the table in ControlFactory.cpp), so layout
// files and the build-mode editor can create controls by class name. This header names no
// control, so the panel base and every control may include it. UI thread only, after static
// initialisation.
#pragma once

#include "corelib/utlgrowarray.h"
#include "tesk/tesktypes.h"

class ConVar;
class CUtlNameTable;

namespace tesk {

class Panel;

// Creates a new control with no parent.
using PanelCreateFn = Panel* (*)();

// One registered control class, in a list whose head is the last registered. Records are never
// removed; a class name registered twice (ignoring case) is fatal.
class CBuildFactoryHelper
{
  public:
    CBuildFactoryHelper(const char* pszClassName, PanelCreateFn pfnCreate);
    CBuildFactoryHelper(const CBuildFactoryHelper&) = delete;
    CBuildFactoryHelper& operator=(const CBuildFactoryHelper&) = delete;

    static CBuildFactoryHelper* GetHead();
    CBuildFactoryHelper* GetNext() const { return m_pNext; }
    const char* GetClassName() const { return m_pszClassName; }
    Panel* CreatePanel() const { return m_pfnCreate(); }

  private:
    CBuildFactoryHelper* m_pNext;
    PanelCreateFn m_pfnCreate;
    const char* m_pszClassName;
};

// A new control of that class (ignoring case), or null for an unknown name.
Panel* InstancePanel(const char* pszClassName);
// Every registered name, from the last registered to the first.
void GetFactoryNames(CUtlGrowArray<const char*>& names);

// Records that the library started, under the module name given (null counts as "");
// InitTeskControls calls it.
void MarkControlsStarted(const char* pszModuleName);
// The module name given to InitTeskControls ("" before).
const char* GetControlsModuleName();
// A joystick code of joysticks 2-4 becomes the same code of joystick 1; others are unchanged.
int FoldJoystickButton(int nCode);

// "panel_test_title_safe": layouts indent by the title-safe margin when non-zero.
ConVar& GetPanelTestTitleSafe();
// The class name tables: the animation controller's (128, case ignored) and Button's (16, case
// kept). Panel's resource names are GetPanelResourceNames (Panel.h).
CUtlNameTable& GetAnimationControllerNames();
CUtlNameTable& GetButtonNames();

} // namespace tesk
