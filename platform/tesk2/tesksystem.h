// ITeskSystem: the millisecond clock (monotonic, offset far from 0, pinnable by the test hooks),
// the clipboard (SDL's when a display is up, else an in-process copy), opening addresses and
// folders with xdg-open, the user configuration file and the drive list. Frame-loop thread only.
#pragma once

#include "corelib/keyvalues.h"
#include "tesk/itesksystem.h"

#include <cstdint>
#include <string>
#include <vector>

class IKFileSystem;

namespace tesk2 {

class CTeskSystem final : public ITeskSystem
{
  public:
    void SetFileSystem(IKFileSystem* pFileSystem) { m_pFileSystem = pFileSystem; }
    // The clock in 64 bits (due times of the queue and ticks).
    int64_t GetTime64();
    void PinClock(int64_t nMillis) { m_nPinnedClock = nMillis; }
    bool IsClockPinned() const { return m_nPinnedClock >= 0; }
    void ReleaseClock() { m_nPinnedClock = -1; }
    void SetUseSystemClipboard(bool bOn) { m_bUseSystemClipboard = bOn; }
    // Reaps finished xdg-open children; called once a frame.
    void ReapChildren();
    void Shutdown();

    // ITeskSystem
    int GetTimeMillis() override { return static_cast<int>(GetTime64()); }
    bool ShellOpen(const char* pszVerb, const char* pszTarget) override;
    void SetClipboardText(const char* pszText, int nTextBytes) override;
    void SetClipboardTextWide(const kchar* pwszText, int nTextChars) override;
    int GetClipboardTextCount() override;
    int GetClipboardText(int nOffset, kchar* pwszBuffer, int nBufferBytes) override;
    KeyValues* GetUserConfigData(const char* pszDialogName, int nDialogID) override;
    bool SaveUserConfigFile() override;
    int GetAvailableDrives(char* pszBuffer, int nBufferBytes) override;

  private:
    // The clipboard text as the application sees it (CR LF line ends).
    std::u16string ReadClipboard();
    void WriteClipboard(const std::u16string& text);
    void LoadUserConfig();

    IKFileSystem* m_pFileSystem = nullptr;
    int64_t m_nPinnedClock = -1;
    bool m_bUseSystemClipboard = true;
    std::u16string m_Clipboard; // the in-process copy, LF line ends
    KeyValuesOwner m_pUserConfig;
    bool m_bUserConfigLoaded = false;
    std::vector<int> m_Children; // pids of started openers
};

// Whether the target may be opened: an http or https address without spaces or control
// characters, or an existing folder. pOut receives what is passed to the opener.
bool IsOpenableTarget(const char* pszTarget, std::string* pOut);

} // namespace tesk2
