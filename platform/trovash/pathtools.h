// Path helpers of the file-system module: normalising names that may use '\', joining, and
// finding existing names component by component while ignoring ASCII case. Functions over
// std::string, safe on any thread (the folder listings that lookups keep are locked).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace trovash {

bool EqualNoCase(const char* pszA, const char* pszB);
// The name with every '\' as '/' and runs of '/' merged; a trailing '/' is kept.
std::string NormalizeSlashes(const char* pszName);
bool IsAbsolute(const std::string& path);
// Folder and name joined by one '/'; an empty folder gives the name.
std::string JoinPath(const std::string& folder, const std::string& name);
// Removes "." components, folds "name/.." pairs and drops a trailing '/' (except the root).
std::string CollapseDots(const std::string& path);
// Splits a relative or absolute path into its components (no empty ones).
std::vector<std::string> SplitComponents(const std::string& path);
// Folder part without the trailing '/' ("" for a bare name, "/" for a root entry).
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);

enum class EntryKind {
    Missing,
    File, // a regular file
    Folder,
    Other, // a named pipe, a device or a socket: it exists, but is never read as a file
};
EntryKind GetEntryKind(const std::string& path);

// Resolves the relative name under the folder to an existing path: exactly first, then each
// component in turn exactly or, when missing, as the entry of that folder whose name matches
// ignoring ASCII case (the first in byte order when several do). Returns the number of leading
// components that exist; *pResolved gets the folder joined with the resolved components and then
// the remaining ones as given. With pKind, the entry's kind when the exact name exists and is no
// symbolic link (the look that found it told it), else nothing: GetEntryKind tells it then.
size_t ResolveCase(const std::string& folder, const std::string& relative, std::string* pResolved,
                   std::optional<EntryKind>* pKind = nullptr);

// Copies the text into the buffer when it fits; otherwise the buffer gets "" and false.
bool CopyOut(const std::string& text, char* pszBuffer, int nBufferSize);

} // namespace trovash
