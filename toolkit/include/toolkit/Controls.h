// Start-up of the control library and its control factory. Every control class is registered by
// name before the entry point runs (one table, in a fixed order), so layout files and the
// build-mode editor can create controls by class name; the application's pre-initialisation
// calls InitTeskControls. UI thread only, after static initialisation.
#pragma once

#include "appframework/iappsystem.h"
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

// Checks the UI core interfaces (already connected) and sets the locale; false with a warning
// when one is missing. Fatal when the allocator routing is not linked.
bool InitTeskControls(const char* pszModuleName, InterfaceFactoryFn* pFactoryList,
                      int nFactoryCount);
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
