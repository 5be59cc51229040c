#pragma once
// The file open and save dialogs of our own (GetOpenFileName / GetSaveFileName) and the
// folder chooser (SHBrowseForFolder), after the system's protocol:
//
// - The filter is text of "description|patterns|" pairs ("Wave files (*.wav)|*.wav;*.wave|
//   All files (*.*)|*.*|"); filterIndex counts from 1 and comes back as chosen. The list shows
//   the folders and the files of the current folder that match the chosen patterns (case
//   does not matter; "*.*" matches every file).
// - A typed name without an extension gets one when defExt is set: the chosen filter's own
//   extension when its first pattern names one ("*.flac"), else defExt. A typed folder
//   is entered; a typed pattern filters the list.
// - OFN_OVERWRITEPROMPT asks before replacing an existing file (No keeps the dialog open);
//   OFN_FILEMUSTEXIST and OFN_PATHMUSTEXIST refuse names that are not there; OFN_HIDEREADONLY
//   hides the read-only check box, whose state comes back as OFN_READONLY.
// - OFN_ENABLETEMPLATE puts a child dialog of extra controls below the standard ones;
//   OFN_ENABLEHOOK gives it (or an empty child) a dialog procedure: WM_INITDIALOG with
//   lParam the OpenFileName, then WM_NOTIFY with an OFNOTIFY: CDN_INITDONE, CDN_SELCHANGE,
//   CDN_FOLDERCHANGE, CDN_TYPECHANGE (filterIndex already updated) and CDN_FILEOK (a nonzero
//   DWLP_MSGRESULT keeps the dialog open). The hook asks its parent, the file dialog, with
//   CDM_GETFILEPATH, CDM_GETFOLDERPATH, CDM_GETSPEC and changes it with CDM_SETCONTROLTEXT,
//   CDM_HIDECONTROL, CDM_SETDEFEXT.
//
// Paths use "/"; the chosen folder of browseForFolder has no trailing "/" (except "/").

#include <cstdint>
#include <optional>
#include <string>

#include "platform/winsys/ResourceTypes.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::winsys {

// ---- Flags (the system's OFN_* bits) -----------------------------------------------------
constexpr std::uint32_t OFN_READONLY = 0x1;
constexpr std::uint32_t OFN_OVERWRITEPROMPT = 0x2;
constexpr std::uint32_t OFN_HIDEREADONLY = 0x4;
constexpr std::uint32_t OFN_NOCHANGEDIR = 0x8;
constexpr std::uint32_t OFN_SHOWHELP = 0x10;
constexpr std::uint32_t OFN_ENABLEHOOK = 0x20;
constexpr std::uint32_t OFN_ENABLETEMPLATE = 0x40;
constexpr std::uint32_t OFN_NOVALIDATE = 0x100;
constexpr std::uint32_t OFN_EXTENSIONDIFFERENT = 0x400;
constexpr std::uint32_t OFN_PATHMUSTEXIST = 0x800;
constexpr std::uint32_t OFN_FILEMUSTEXIST = 0x1000;
constexpr std::uint32_t OFN_CREATEPROMPT = 0x2000;
constexpr std::uint32_t OFN_EXPLORER = 0x80000;
constexpr std::uint32_t OFN_ENABLESIZING = 0x800000;

// ---- Notifications to the hook and messages from it ------------------------------------------
constexpr std::uint32_t CDN_FIRST = 0u - 601u;
constexpr std::uint32_t CDN_INITDONE = CDN_FIRST - 0;
constexpr std::uint32_t CDN_SELCHANGE = CDN_FIRST - 1;
constexpr std::uint32_t CDN_FOLDERCHANGE = CDN_FIRST - 2;
constexpr std::uint32_t CDN_HELP = CDN_FIRST - 4;
constexpr std::uint32_t CDN_FILEOK = CDN_FIRST - 5;
constexpr std::uint32_t CDN_TYPECHANGE = CDN_FIRST - 6;
constexpr std::uint32_t CDM_GETSPEC = WM_USER + 100;       // wParam size, lParam buffer: the typed name
constexpr std::uint32_t CDM_GETFILEPATH = WM_USER + 101;   // the full path of the typed or selected file
constexpr std::uint32_t CDM_GETFOLDERPATH = WM_USER + 102; // the current folder
constexpr std::uint32_t CDM_SETCONTROLTEXT = WM_USER + 104; // wParam id, lParam text
constexpr std::uint32_t CDM_HIDECONTROL = WM_USER + 105;   // wParam id
constexpr std::uint32_t CDM_SETDEFEXT = WM_USER + 106;     // lParam text

// Ids of the standard controls (the system's).
constexpr int FileNameEditId = 0x480;   // edt1
constexpr int FileTypeComboId = 0x470;  // cmb1
constexpr int ReadOnlyCheckId = 0x410;  // chx1
constexpr int FileListId = 0x460;       // lst1
constexpr int FolderEditId = 0x471;     // the current folder
constexpr int FolderUpId = 0x4A0;       // one folder up

// OPENFILENAME: the fields that mean something here.
struct OpenFileName {
    WindowHandle owner;
    std::string filter;          // "description|patterns|" pairs
    int filterIndex = 1;         // in and out
    std::string file;            // in: the initial name (may hold a folder); out: the full path
    std::string initialDir;      // default: the current directory
    std::string title;           // default: "Open" / "Save As"
    std::uint32_t flags = 0;     // OFN_*; OFN_READONLY and OFN_EXTENSIONDIFFERENT come back
    std::string defExt;          // without the dot
    LParam custData = 0;
    DialogProc hook;                             // OFN_ENABLEHOOK
    std::optional<DialogResource> extraControls; // OFN_ENABLETEMPLATE: a child template
    std::uint16_t fileOffset = 0;                // out: where the name starts in file
    std::uint16_t fileExtension = 0;             // out: where the extension starts (0: none)
};

// WM_NOTIFY lParam of CDN_* codes.
struct OFNOTIFY {
    NMHDR hdr;
    OpenFileName* lpOFN = nullptr;
    const char* pszFile = nullptr;
};

// True with ofn.file set when a file was chosen; false for Cancel (or nobody answered).
bool getOpenFileName(OpenFileName& ofn);
bool getSaveFileName(OpenFileName& ofn);

// ---- Folder chooser --------------------------------------------------------------------------
constexpr int FolderPathEditId = 0x3744;
constexpr int FolderListId = 0x3741;
constexpr int FolderParentId = 0x3745;

struct BrowseFolderOptions {
    WindowHandle owner;
    std::string title = "Browse for Folder";
    std::string instruction;   // the text above the folders
    std::string initialFolder; // default: the current directory
};
// The chosen folder; nothing for Cancel.
std::optional<std::string> browseForFolder(const BrowseFolderOptions& options);

} // namespace quen::winsys
