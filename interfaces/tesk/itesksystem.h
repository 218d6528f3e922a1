// The UI core's operating-system services ("TESK_System010"): the millisecond clock, the
// clipboard, opening web addresses and folders in the desktop's handler, per-dialog settings kept
// in a user file, and the drive list. UI thread only.
#pragma once

#include "tesk/tesktypes.h"

class KeyValues;

constexpr const char* TESK_SYSTEM_INTERFACE_VERSION = "TESK_System010";

class ITeskSystem
{
  public:
    // Milliseconds of a monotonic clock. It starts far from 0, so "time 0" never looks recent.
    virtual int GetTimeMillis() = 0;

    // Opens an "http://" or "https://" address, or an existing folder, with the desktop's handler
    // (no shell involved). The only verb is "open". False for anything else or when it could not
    // be started.
    virtual bool ShellOpen(const char* pszVerb, const char* pszTarget) = 0;

    // The clipboard. Texts the application gives have CR LF line ends; the system's clipboard
    // gets LF, and CR LF comes back. Without a system clipboard an in-process copy serves.
    virtual void SetClipboardText(const char* pszText, int nTextBytes) = 0;
    virtual void SetClipboardTextWide(const kchar* pwszText, int nTextChars) = 0;
    // Characters of the clipboard text including the terminator (0 when it is empty).
    virtual int GetClipboardTextCount() = 0;
    // Copies characters from nOffset into the buffer, cut to fit and always terminated; returns
    // the characters copied (without the terminator).
    virtual int GetClipboardText(int nOffset, kchar* pwszBuffer, int nBufferBytes) = 0;

    // The settings block of one dialog in the user configuration file (created when missing);
    // owned by the system, written back by SaveUserConfigFile and at shutdown. Null without a name.
    virtual KeyValues* GetUserConfigData(const char* pszDialogName, int nDialogID) = 0;
    virtual bool SaveUserConfigFile() = 0;

    // Drives, 4 characters each ("x:\" and a NUL); on Linux the single entry "/". Returns the
    // count.
    virtual int GetAvailableDrives(char* pszBuffer, int nBufferBytes) = 0;

  protected:
    ~ITeskSystem() = default;
};
