// File-system start-up: the executable's bin folder, the file-system module's path, the
// "EXECUTABLE_PATH" search path, and the search for the Plovik client's install folder, which
// is put on PATH. Paths use '/'. Main thread, during start-up.
#pragma once

#include <string>

class IKFileSystem;
class CSavedEnvironmentVariable;

// Results of the start-up functions.
enum FSReturnCode_t : int {
    FS_OK = 0,
    FS_EXECUTABLE_DIR_MISSING = 3,
    FS_PLOVIK_NOT_FOUND = 5,
};

// Buffer size of the start-up paths; a path that does not fit is fatal, never cut.
constexpr int kFileSystemMaxPath = 260;
// The client library the install search looks for, and the file that disqualifies a folder.
constexpr const char* kPlovikClientLibrary = "libplovik_api.so";
constexpr const char* kPlovikAppConfig = "plovikapp.cfg";

// The bin folder of the running executable: its own folder when that is named "bin" (ignoring
// case), else that folder's "bin". False when the executable's path is unknown.
bool FileSystem_GetExecutableDir(char* pszBuffer, int nBufferSize);
// The same for a given executable path. A folder that does not fit the buffer is fatal.
bool FileSystem_BinFolderOfExecutable(const char* pszExecutable, char* pszBuffer, int nBufferSize);
// "<bin folder>/trovash.dll"; the flag is set false. 0, or FS_EXECUTABLE_DIR_MISSING through
// FileSystem_ReportError.
int FileSystem_GetModulePath(char* pszBuffer, int nBufferSize, bool* pbFlag);
// Mounts the bin folder as "EXECUTABLE_PATH" at the head, replacing older entries.
int FileSystem_AddExecutablePath(IKFileSystem* pFileSystem);
// Saves the service variables, puts the client's install folder on PATH, restores the service
// variables. The result of SetPlovikInstallPath.
int FileSystem_SetupPlovikEnvironment();
// Finds the client's install folder into the buffer and appends it to the PATH list (the name
// of pSavedVariables[3]) unless it is there. 0, FS_EXECUTABLE_DIR_MISSING or
// FS_PLOVIK_NOT_FOUND (warned only, or through FileSystem_ReportError).
int SetPlovikInstallPath(char* pszBuffer, int nBufferSize,
                         CSavedEnvironmentVariable* pSavedVariables, bool bWarnOnly);
// The first folder from the start folder upward (the start folder included, up to "/") that
// holds the client library and no plovikapp.cfg.
bool FileSystem_FindPlovikInstallFolder(const char* pszStartFolder, char* pszBuffer,
                                        int nBufferSize);
// The PATH list with the folder appended once with ':' (the folder alone for an empty list).
std::string FileSystem_AppendPathListFolder(const char* pszList, const char* pszFolder);

// Error mode 0 and 1 make FileSystem_ReportError fatal; other modes return the code.
void FileSystem_SetErrorMode(int nMode);
int FileSystem_ReportError(bool bLaunch, int nCode, const char* pszFormat, ...)
    __attribute__((format(printf, 3, 4)));

bool FileSystem_FolderHasFile(const char* pszFolder, const char* pszFileName);
// True when the list (':'-separated) holds the folder as a whole entry, with or without a
// trailing '/' on either side.
bool FileSystem_PathListHasFolder(const char* pszList, const char* pszFolder);
