// Functions for command-line tools: whole-file loading through the file-system module, opening
// files under a list of base folders, path prefixing, formatted writes, console colours, two
// logging listeners and a pause at exit. Process-wide state, main thread only.
#pragma once

#include "kelm0/dbg.h"
#include "trovash/ifilesystem.h"

#include <cstdint>

// The file-system module's file access; set by the application before any file is loaded.
extern IFileAccess* g_pCmdLibFileAccess;

constexpr int CMDLIB_MAX_BASE_PATHS = 20;
constexpr int CMDLIB_MAX_PATH = 260;

// Reads the whole file into a new block (size + 1 bytes, zero-terminated; the caller frees it
// with delete[]) and returns its size. Fatal: "Error opening %s", "File read failure".
int CmdLib_LoadFile(const char* pszFileName, uint8_t** ppBuffer);
// As CmdLib_LoadFile, but reports the failure text and returns -1 instead of ending the process.
int CmdLib_TryLoadFile(const char* pszFileName, uint8_t** ppBuffer, char* pszError, int nErrorSize);
// Opens for reading, trying the base folders when the path starts with one. Fatal on failure.
FileHandle_t CmdLib_OpenForRead(const char* pszFileName);
// True when the path (separators as '\', case ignored) starts with a base folder; its length.
bool CmdLib_MatchBasePath(const char* pszPath, int* pnLength);
// Adds a base folder (at most CMDLIB_MAX_BASE_PATHS); false when the list is full.
bool CmdLib_AddBasePath(const char* pszBasePath);
void CmdLib_ClearBasePaths();
// Sets the prefix that CmdLib_ResolveRelativePath puts before relative paths.
void CmdLib_SetBasePathPrefix(const char* pszPrefix);
// Absolute paths ('/' or '\' first, or a drive letter) come back unchanged; any other gets the
// prefix. The result lives in a static buffer that the next call overwrites.
const char* CmdLib_ResolveRelativePath(const char* pszPath);
// Heap copy (delete[]).
char* CmdLib_DupString(const char* pszText);
// Formats (any length) and writes through g_pCmdLibFileAccess; returns the bytes written.
int CmdLib_FPrintf(FileHandle_t hFile, const char* pszFormat, ...) KELM0_PRINTF(2, 3);
// Sets the console's text colour; returns the previous colour (bits red 4, green 2, blue 1,
// intensity 8).
uint16_t CmdLib_SetConsoleColor(bool bRed, bool bGreen, bool bBlue, bool bIntensity);
void CmdLib_RestoreConsoleColor(uint16_t nColor);
void CmdLib_SetQuiet(bool bQuiet);
// At exit, "\nPress any key to quit.\n" and a wait for a key.
void CmdLib_SetPauseAtExit(bool bPause);

// Prints every message in its severity's colour (white, yellow, red) unless quiet; errors are
// always printed.
class CCmdLibStandardLoggingListener final : public ILoggingListener
{
  public:
    void Log(const LoggingContext_t* pContext, const char* pszMessage) override;
};

// Appends every message not marked console-only to an open file, flushing after each.
class CCmdLibFileLoggingListener final : public ILoggingListener
{
  public:
    void Open(const char* pszFileName);
    void Close();
    void Log(const LoggingContext_t* pContext, const char* pszMessage) override;

  private:
    FileHandle_t m_hFile = FILESYSTEM_INVALID_HANDLE;
};
