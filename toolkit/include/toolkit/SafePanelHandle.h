// A weak reference to a panel of this module: the panel's serial handle (ITesk::PanelToHandle),
// which resolves to null once the panel is gone or when it belongs to another module. Holds
// nothing; copying copies the reference.
#pragma once

#include "tesk/tesktypes.h"

namespace tesk {

class Panel;

class SafePanelHandle
{
  public:
    SafePanelHandle() = default;
    explicit SafePanelHandle(Panel* pPanel) { Set(pPanel); }

    // Null clears it.
    void Set(Panel* pPanel);
    void SetHandle(PanelHandle hPanel);
    void Clear() { m_hSerial = INVALID_HPANEL; }

    // The panel as a Panel of this module, or null.
    Panel* Get() const;
    // The live panel handle, 0 once the panel is gone.
    PanelHandle GetHandle() const;
    HPanel GetSerial() const { return m_hSerial; }
    bool IsSet() const { return m_hSerial != INVALID_HPANEL; }

    bool operator==(const SafePanelHandle& other) const { return m_hSerial == other.m_hSerial; }
    bool operator!=(const SafePanelHandle& other) const { return m_hSerial != other.m_hSerial; }

  private:
    HPanel m_hSerial = INVALID_HPANEL;
};

} // namespace tesk
