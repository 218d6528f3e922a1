// tesk::FileOpenDialog: the toolkit's modal window for choosing a file to open or a name to save
// under: a look-in box with the root and the look-in folder's ancestors, buttons for the parent
// folder, a new folder and the desktop's file manager, a sortable list of the folder's files and
// sub-folders, a file-name box with a history and a file-type box whose filters decide which
// files are listed. An accepted file is posted as "FileSelected" {"fullpath"} (its spelling on
// disk, '/' separators) to the action-signal targets; any other close posts
// "FileSelectionCancelled". Exactly one of the two is posted per dialog. The dialog owns its
// entries, the caller's context until it is posted, and its children; it deletes itself when it
// closes. Paths are absolute with '/' separators; the look-in folder always ends in '/'. UI
// thread only.
#pragma once

#include "corelib/utlgrowarray.h"
#include "corelib/utlheapstring.h"
#include "toolkit/Frame.h"
#include "toolkit/SafePanelHandle.h"

#include <cstdint>

class KeyValues;

namespace tesk {

class Button;
class ComboBox;
class FileListPanel;
class FileNameComboBox;
class Label;
class ListPanel;

// One file or sub-folder of the look-in folder. Its name and type text live in the dialog's
// listing memory until the folder is read again.
struct FileOpenDialogEntry
{
    const char* m_pszFileName = ""; // as on disk
    // For sorting: the place of the name in the order of the dialog's names (names of one place
    // share it).
    int m_nNameRank = 0;
    bool m_bIsFolder = false;
    int64_t m_nSize = 0;         // bytes; 0 for folders
    const char* m_pszType = "";  // "<EXT> File" or "File"; "" for folders
    char m_szAttributes[4] = {}; // "R" for a file that cannot be written
    // Seconds since 1970 UTC; -1 for folders and unread files. Its text is made when its row is
    // first shown. A file's size, attributes and time are read then, or when the list is sorted
    // by one of them.
    int64_t m_nModified = 0;
};

class FileOpenDialog : public Frame
{
    DECLARE_TESK_PANEL(FileOpenDialog, Frame);

  public:
    // bOpenFile: open mode (else save mode). The context (null none) is owned and sent along
    // with "FileSelected". Starts in the process's current folder.
    FileOpenDialog(Panel* pParent, const char* pszTitle, bool bOpenFile,
                   KeyValues* pContext = nullptr);
    ~FileOpenDialog() override;

    // Adds a file type: patterns separated by ',', ';' or blanks ("*.jpg, *.png"), the text the
    // type box shows, and a description copied to "FileSelected" as "filterinfo" (null none).
    void AddFilter(const char* pszFilter, const char* pszFilterText, bool bActive,
                   const char* pszFilterInfo = nullptr);
    // A folder that does not exist (or does not fit) keeps the look-in folder as it was.
    void SetStartDirectory(const char* pszPath);
    // Clears the answer, focuses the file-name box and shows the dialog modally.
    void ShowModal() override;

    // ---- Message handlers ----
    void OnOpen();
    void SelectFolder();
    void OnFolderUp();
    void OnNewFolder();
    void OpenInExplorer();
    // Reads the look-in folder again, then refreshes the list.
    void PopulateFileList();
    // Lists the look-in folder unless it has been listed since the dialog was made.
    void ListFolderOnce();
    void PopulateDriveList();
    void PopulateFileNameSearchHistory();
    void MoveUpFolder();
    // Takes the look-in box's text as the look-in folder when it names an existing folder; the
    // box then shows the look-in folder either way.
    void ValidateLookInPath();
    void OnItemSelected();
    void OnListItemSelected();
    void OnTextChanged(KeyValues* pMessage);
    void OnInputCanceled();
    void OnInputCompleted(KeyValues* pMessage);
    void OnMatchStringSelected();

    // ---- Frame ----
    void ApplyScheme(ITeskScheme* pScheme) override;
    void PerformLayout() override;
    void OnFrameUpdate() override;
    void OnCommand(const char* pszCommand) override;
    void OnClose() override;

    // ---- Accessors ----
    const char* GetLookInFolder() const { return m_szCurrentDir; }
    int GetEntryCount() const { return m_Entries.Count(); }
    // The entry with its size, attributes and time (a file's are read when first asked for).
    const FileOpenDialogEntry& GetEntry(int nIndex) const;
    ListPanel* GetFileList();
    FileNameComboBox* GetFileNameCombo() { return m_pFileNameCombo; }
    ComboBox* GetLookInCombo() { return m_pFullPathEdit; }
    ComboBox* GetFileTypeCombo() { return m_pFileTypeCombo; }
    Button* GetOpenButton() { return m_pOpenButton; }
    Button* GetFolderUpButton() { return m_pFolderUpButton; }
    Button* GetNewFolderButton() { return m_pNewFolderButton; }

    // The dialog's wildcard rule, letters compared ignoring case ('?', '*', "*.*", "*." and
    // "*.ext" as the dialog reads them).
    static bool MatchesWildcard(const char* pszName, const char* pszPattern);

  private:
    void CreateChildren(bool bOpenFile);
    void LayoutChildren();
    void FitLabelsToTheirTexts();
    void ShowToolButtonImages();
    bool ReadTypedName(char* pszName, int nSize, bool& bTrailingSeparator);
    // The look-in box's text, whole.
    void GetLookInText(CUtlHeapString& text);
    void ShowLookInFolder();
    // The active type's patterns ("*" without a type).
    void GetActiveFilter(CUtlHeapString& filter);
    struct ListingMemory;
    // Fills the entries from the look-in folder: folders first, each kind in the order of names.
    void FillEntries();
    // nRank: the name's place in the order of names.
    void AddEntry(const char* pszName, bool bIsFolder, int nRank);
    // Lists the entries that pass the match text, sorted.
    void RefreshFileList();
    bool PassesMatch(const FileOpenDialogEntry& entry) const;
    // Files (not folders) that pass the match text.
    int CountMatchingFiles() const;
    bool HasFileNamed(const char* pszName) const;
    // The name with the active type's extension when its own is not allowed.
    void ApplyFilterExtension(char* pszPath, int nSize);
    void AddToHistory(const char* pszName);
    // Posts "FileSelected" once and closes.
    void PostFileSelected(const char* pszFullPath);
    // Creates the first free name of name, name2 .. name998 in the look-in folder; false when
    // none was created.
    bool CreateNewFolder(const char* pszName);
    void ShowNewFolderError();

    int m_nDialogType = 1; // 0 save, 1 open
    char m_szCurrentDir[1024] = "/";
    KeyValues* m_pContext = nullptr; // owned until posted
    CUtlGrowArray<FileOpenDialogEntry> m_Entries;
    // Owned: the texts the entries point at, and their files' facts still to read.
    ListingMemory* m_pListingMemory;
    CUtlGrowArray<CUtlHeapString> m_History;
    CUtlHeapString m_MatchText;
    // The folder and filter of the entries listed now: a filter's change that the listing
    // already took (the one a dialog opens with) lists nothing again.
    CUtlHeapString m_ListedFolder;
    CUtlHeapString m_ListedFilter;
    CUtlHeapString m_DriveListFolder;    // the look-in folder the look-in list was filled for
    bool m_bFileSelected = false;        // an answer was posted
    bool m_bFirstListingPending = false; // the folder has not been listed since construction
    SafePanelHandle m_hNewFolderDialog;
    PanelHandle m_hSavedModal = 0;

    ComboBox* m_pFullPathEdit = nullptr;
    FileListPanel* m_pFileList = nullptr; // a ListPanel whose rows are completed when read
    FileNameComboBox* m_pFileNameCombo = nullptr;
    ComboBox* m_pFileTypeCombo = nullptr;
    Button* m_pOpenButton = nullptr;
    Button* m_pCancelButton = nullptr;
    Button* m_pFolderUpButton = nullptr;
    Button* m_pNewFolderButton = nullptr;
    Button* m_pOpenInExplorerButton = nullptr;
    Label* m_pLookInLabel = nullptr;
    Label* m_pFileNameLabel = nullptr;
    Label* m_pFileTypeLabel = nullptr;
};

} // namespace tesk
