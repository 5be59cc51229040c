/*
 * Runs open and save file dialogs and a folder chooser on the winsys dialog layer, using
 * common-dialog style CDM_/CDN_ messages and OFN_ flags. runFileDialog builds a FileDialog, which
 * parses the caller's filter string, builds the dialog template, and answers messages through proc
 * while runModalDialog drives the loop. The list view and m_entries are rebuilt together by fill:
 * each row's lParam is its index into m_entries, which selection and activation read back. accept
 * validates the typed name, lets the hook veto it, and then writes the result into the caller's
 * OpenFileName. browseForFolder is a separate, lambda-driven dialog that lists only subfolders.
 */
#include "platform/winsys/dialogs/FileDialog.h"

#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/winsys/controls/ControlBase.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/DialogInternal.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::winsys {

namespace {

namespace fs = std::filesystem;

// One file type from the filter string: the text shown in the type combo and the glob patterns it
// admits.
struct FilterEntry {
    std::string description;
    std::vector<std::string> patterns;
};

// Splits on '|' into alternating description and pattern-list parts, then splits each list on ';'.
// For example "Audio|*.flac; *.wav|All|*" gives {"Audio", ["*.flac", "*.wav"]} and {"All", ["*"]}.
// An empty filter gives no entries.
std::vector<FilterEntry> parseFilter(const std::string& filter)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < filter.size()) {
        const std::size_t bar = filter.find('|', start);
        // A part with no further bar runs to the end of the string. A trailing bar ends the loop
        // because start then equals the size.
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::vector<FilterEntry> entries;
    // Parts are taken in pairs, so a final description with no pattern list is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FilterEntry entry{parts[i], {}};
        std::size_t p = 0;
        const std::string& list = parts[i + 1];
        // The <= lets a list ending in ';' run one more pass on an empty piece, which is then
        // discarded.
        while (p <= list.size()) {
            const std::size_t semi = list.find(';', p);
            std::string pattern = list.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            // Only leading spaces are trimmed. An all-spaces piece gives npos here, so erase
            // clears it and it is dropped.
            pattern.erase(0, pattern.find_first_not_of(' '));
            if (!pattern.empty())
                entry.patterns.push_back(pattern);
            if (semi == std::string::npos)
                break;
            p = semi + 1;
        }
        // An entry is kept even with no patterns, and matches() then admits every file.
        entries.push_back(entry);
    }
    return entries;
}

// An empty pattern list matches everything. "*" and "*.*" match any name, including names without
// a dot, which fnmatch on "*.*" would reject. Other patterns are compared case-insensitively
// through FNM_CASEFOLD.
bool matches(const std::string& name, const std::vector<std::string>& patterns)
{
    if (patterns.empty())
        return true;
    for (const std::string& pattern : patterns) {
        if (pattern == "*.*" || pattern == "*")
            return true;
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    }
    return false;
}

bool hasWildcard(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

// The extension a pattern names ("*.flac" -> "flac"), empty for "*.*" and the like.
std::string patternExtension(const std::string& pattern)
{
    // At least one character must follow "*.", and it must contain no wildcard. So "*.*" gives
    // empty and "*.tar.gz" gives "tar.gz".
    if (pattern.size() > 2 && pattern[0] == '*' && pattern[1] == '.' && !hasWildcard(pattern.substr(2)))
        return pattern.substr(2);
    return {};
}

// An empty name yields the folder itself, and an absolute name replaces the folder. Otherwise
// exactly one slash separates the two: ("/home/a", "b") gives "/home/a/b".
std::string joinPath(const std::string& folder, const std::string& name)
{
    if (name.empty())
        return folder;
    if (name[0] == '/')
        return name;
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// weakly_canonical resolves "." and ".." and any existing prefix. If it fails, the raw text is
// used. Trailing slashes are stripped except for the root, and an empty result becomes "/".
std::string normalFolder(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::path(path), ec);
    std::string text = ec ? path : p.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text.empty() ? "/" : text;
}

std::string expandHome(const std::string& text)
{
    // Only a bare "~" or a "~/" prefix is expanded. "~name" is left as is, and so is everything
    // when HOME is unset.
    if (text.size() >= 1 && text[0] == '~' && (text.size() == 1 || text[1] == '/')) {
        const char* home = std::getenv("HOME");
        if (home)
            return std::string(home) + text.substr(1);
    }
    return text;
}

// The error_code overload makes failures read as false instead of throwing.
bool isDirectory(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Like isDirectory, a failed check counts as not existing.
bool exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// Rounds up at each step. 1500 bytes gives (1500+1023)/1024 = 2 KB. Below 10240 KB the size stays
// in KB. 20,000,000 bytes gives 19532 KB, then (19532+1023)/1024 = 20 MB.
std::string sizeText(std::uintmax_t bytes)
{
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    const std::uintmax_t kb = (bytes + 1023) / 1024;
    if (kb < 10240)
        return std::to_string(kb) + " KB";
    return std::to_string((kb + 1023) / 1024) + " MB";
}

std::string timeText(const fs::file_time_type& time)
{
    // file_time_type's clock need not be system_clock, so the time is moved across by the
    // difference between the two clocks' current readings.
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        time - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    const std::time_t t = std::chrono::system_clock::to_time_t(system);
    std::tm local{};
    // localtime_r fills a local struct rather than a shared static one.
    localtime_r(&t, &local);
    char buffer[32];
    // "YYYY-MM-DD HH:MM" is 16 characters plus the terminator, well within 32.
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
    return buffer;
}

// Copies into a caller buffer of size bytes, truncating to size-1 and always terminating. With
// size 5, "hello.txt" becomes "hell". A null buffer or zero size writes nothing.
void copyOut(const std::string& text, WParam size, LParam buffer)
{
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0)
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Holds a reference to the caller's OpenFileName. It reads the struct while building and
// initialising, and writes it on CDM_SETDEFEXT, on a type change and on OK. The struct must
// outlive the modal loop.
class FileDialog {
public:
    // The filter string is parsed once, before the combo is filled in init.
    FileDialog(OpenFileName& ofn, bool save) : m_ofn(ofn), m_save(save), m_filters(parseFilter(ofn.filter)) {}

    // Must run before the dialog starts, because it sets m_standardHeight, which init uses to
    // place the extra controls.
    DialogResource makeTemplate()
    {
        const std::uint32_t base = style::Child | style::Visible;
        const std::uint32_t focusable = base | style::TabStop | style::Group;
        // The read-only box exists only when opening without OFN_HIDEREADONLY. It adds 17 units of
        // height (354 instead of 337).
        const bool readOnly = !m_save && !(m_ofn.flags & OFN_HIDEREADONLY);
        m_standardHeight = readOnly ? 354 : 337;
        // The caller's extra template counts only when both the flag and the pointer are set. It
        // widens the dialog beyond 560 if needed and adds its height below the standard controls.
        const bool extra = (m_ofn.flags & OFN_ENABLETEMPLATE) && m_ofn.extraControls;
        const int extraHeight = extra ? m_ofn.extraControls->rect.height : 0;
        const int width = std::max(560, extra ? m_ofn.extraControls->rect.width : 0);
        DialogResource d{0, m_ofn.title.empty() ? (m_save ? "Save As" : "Open") : m_ofn.title,
                         {0, 0, width, m_standardHeight + extraHeight}};
        // Controls are placed against an 11-unit right margin. At width 560, right is 549, Up sits
        // at x 475, and the folder edit is 549-105-80 = 364 wide.
        const int right = width - 11;
        d.items = {
            {IDC_STATIC, controlclass::Static, "Look &in:", {11, 14, 90, 13}, base},
            {static_cast<std::uint32_t>(FolderEditId), controlclass::Edit, "", {105, 11, right - 105 - 80, 21},
             focusable | style::Border | style::EditAutoHScroll},
            {static_cast<std::uint32_t>(FolderUpId), controlclass::Button, "&Up", {right - 74, 10, 74, 23}, focusable},
            {static_cast<std::uint32_t>(FileListId), controlclass::ListView, "", {11, 41, right - 11, 218},
             focusable | style::Border | style::ListViewReport | style::ListViewSingleSel | LVS_SHOWSELALWAYS},
            {IDC_STATIC, controlclass::Static, "File &name:", {11, 273, 90, 13}, base},
            {static_cast<std::uint32_t>(FileNameEditId), controlclass::Edit, "", {105, 270, right - 105 - 94, 21},
             focusable | style::Border | style::EditAutoHScroll},
            {IDOK, controlclass::Button, m_save ? "&Save" : "&Open", {right - 88, 269, 88, 23}, focusable | style::DefPushButton},
            {IDC_STATIC, controlclass::Static, "Files of &type:", {11, 301, 90, 13}, base},
            {static_cast<std::uint32_t>(FileTypeComboId), controlclass::ComboBox, "", {105, 298, right - 105 - 94, 21},
             focusable | style::VScroll | style::ComboDropDownList},
            {IDCANCEL, controlclass::Button, "Cancel", {right - 88, 297, 88, 23}, focusable},
        };
        if (readOnly)
            d.items.push_back({static_cast<std::uint32_t>(ReadOnlyCheckId), controlclass::Button, "Open as &read-only",
                               {105, 326, 250, 17}, focusable | style::AutoCheckBox});
        return d;
    }

    std::intptr_t proc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
    {
        switch (message) {
        case WM_INITDIALOG:
            init(hwnd);
            return 0;
        case WM_COMMAND:
            // command reports whether the id is one of its own, which becomes the message result.
            return command(loWord(wParam), hiWord(wParam)) ? 1 : 0;
        case WM_NOTIFY: {
            const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
            // Notifications from controls other than the file list are left unhandled.
            if (static_cast<int>(hdr->idFrom) != FileListId)
                return 0;
            if (hdr->code == LVN_ITEMCHANGED) {
                const auto* info = reinterpret_cast<const NMLISTVIEW*>(lParam);
                // Fires only on a transition into the selected state, so deselection and repeated
                // state updates are ignored. info->lParam is the m_entries index stored by fill,
                // not the row number.
                if ((info->uChanged & LVIF_STATE) && (info->uNewState & LVIS_SELECTED) && !(info->uOldState & LVIS_SELECTED))
                    selected(static_cast<int>(info->lParam));
            } else if (hdr->code == LVN_ITEMACTIVATE) {
                const auto* info = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
                // The row is mapped back to its entry through its stored lParam.
                if (info->iItem >= 0)
                    activated(itemEntry(info->iItem));
            }
            return 1;
        }
        // The raw file-name text is copied, and the full length plus terminator goes into
        // DWLP_MSGRESULT, so a caller can detect truncation.
        case CDM_GETSPEC:
            copyOut(getDlgItemText(hwnd, FileNameEditId), wParam, lParam);
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, static_cast<LParam>(getDlgItemText(hwnd, FileNameEditId).size() + 1));
            return 1;
        case CDM_GETFILEPATH: {
            // Resolved like accept does, but without trimming or adding an extension.
            const std::string path = joinPath(m_folder, expandHome(getDlgItemText(hwnd, FileNameEditId)));
            copyOut(path, wParam, lParam);
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, static_cast<LParam>(path.size() + 1));
            return 1;
        }
        case CDM_GETFOLDERPATH:
            copyOut(m_folder, wParam, lParam);
            setWindowLongPtr(hwnd, DWLP_MSGRESULT, static_cast<LParam>(m_folder.size() + 1));
            return 1;
        case CDM_SETCONTROLTEXT:
            // wParam is the control id. A null lParam clears the control.
            setDlgItemText(hwnd, static_cast<int>(wParam), lParam ? reinterpret_cast<const char*>(lParam) : "");
            return 1;
        case CDM_HIDECONTROL:
            showWindow(getDlgItem(hwnd, static_cast<int>(wParam)), SW_HIDE);
            return 1;
        case CDM_SETDEFEXT:
            // The new default extension is written into the caller's struct, where accept reads
            // it.
            m_ofn.defExt = lParam ? reinterpret_cast<const char*>(lParam) : "";
            return 1;
        default:
            return 0;
        }
    }

    // Enter in the folder field enters the typed folder instead of pressing OK.
    bool preTranslate(WindowHandle hwnd, const Message& msg)
    {
        // Only Enter pressed while the folder field has focus is handled. Returning true consumes
        // the key so the default button is not pressed.
        if (msg.message != WM_KEYDOWN || msg.wParam != static_cast<WParam>(VK_RETURN) ||
            getFocus() != getDlgItem(hwnd, FolderEditId))
            return false;
        const std::string typed = expandHome(getDlgItemText(hwnd, FolderEditId));
        // A relative entry is taken against the current folder, while an absolute or ~ entry
        // stands alone.
        if (isDirectory(joinPath(m_folder, typed)))
            navigate(joinPath(m_folder, typed));
        else
            messageBox(hwnd, "The folder \"" + typed + "\" does not exist.", m_title, MB_OK | MB_ICONWARNING);
        return true;
    }

private:
    // One listed item. size stays 0 for folders, and modified stays empty when the time could not
    // be read.
    struct Entry {
        std::string name;
        bool folder = false;
        std::uintmax_t size = 0;
        std::string modified;
    };

    // Runs on WM_INITDIALOG. Columns and filters are set up first, then the starting folder is
    // listed without notifying, because the hook child does not exist yet. The hook child is
    // created next, and CDN_INITDONE is sent last.
    void init(WindowHandle hwnd)
    {
        m_hwnd = hwnd;
        m_title = getWindowText(hwnd);
        const WindowHandle list = getDlgItem(hwnd, FileListId);
        sendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        const Rect area = getClientRect(list);
        // The Name column gets whatever is left after the fixed Size (90) and Modified (140)
        // columns.
        const int nameWidth = area.width() - 230;
        const char* columns[] = {"Name", "Size", "Modified"};
        const int widths[] = {nameWidth, 90, 140};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMN column;
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            column.fmt = c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
            column.cx = widths[c];
            column.pszText = const_cast<char*>(columns[c]);
            sendMessage(list, LVM_INSERTCOLUMN, static_cast<WParam>(c), reinterpret_cast<LParam>(&column));
        }
        // The combo is filled before the fallback below is added, so "All files" exists only in
        // m_filters and never appears in the combo.
        for (const FilterEntry& filter : m_filters)
            sendDlgItemMessage(hwnd, FileTypeComboId, CB_ADDSTRING, 0, reinterpret_cast<LParam>(filter.description.c_str()));
        if (m_filters.empty())
            m_filters.push_back({"All files", {"*"}});
        // m_filters is now non-empty, so the clamp bounds are valid. A filterIndex of 0 becomes 1,
        // and 5 with two filters becomes 2, which keeps patterns() in range.
        m_filterIndex = std::clamp(m_ofn.filterIndex, 1, static_cast<int>(m_filters.size()));
        sendDlgItemMessage(hwnd, FileTypeComboId, CB_SETCURSEL, static_cast<WParam>(m_filterIndex - 1), 0);
        checkDlgButton(hwnd, ReadOnlyCheckId, (m_ofn.flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
        // The initial folder: the folder part of the initial name, else initialDir, else here.
        std::string folder = m_ofn.initialDir;
        std::string name = m_ofn.file;
        if (!name.empty()) {
            const std::string full = expandHome(name);
            const std::size_t slash = full.rfind('/');
            // When the initial name has a folder part that exists relative to initialDir, it is
            // split off. For example, initialDir "/music" with "albums/x.flac" gives folder
            // "/music/albums/" and name "x.flac". Otherwise the name stays whole.
            if (slash != std::string::npos && isDirectory(joinPath(folder, full.substr(0, slash + 1)))) {
                folder = joinPath(folder, full.substr(0, slash + 1));
                name = full.substr(slash + 1);
            }
        }
        if (folder.empty() || !isDirectory(folder)) {
            std::error_code ec;
            folder = fs::current_path(ec).string();
        }
        setDlgItemText(hwnd, FileNameEditId, name);
        navigate(folder, false);
        // The extra controls below the standard ones, with the hook as their procedure.
        const bool extra = (m_ofn.flags & OFN_ENABLETEMPLATE) && m_ofn.extraControls;
        if (extra || (m_ofn.flags & OFN_ENABLEHOOK)) {
            // With only OFN_ENABLEHOOK, an empty child is still created so the hook has a window
            // to receive notifications. Its style is stripped of popup and frame bits, and it is
            // placed as a child at m_standardHeight.
            DialogResource child = extra ? *m_ofn.extraControls : DialogResource{0, "", {0, 0, 0, 0}};
            child.style = (child.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)) | WS_CHILD | WS_VISIBLE;
            child.rect.left = 0;
            child.rect.top = m_standardHeight;
            DialogProc hook = (m_ofn.flags & OFN_ENABLEHOOK) ? m_ofn.hook : DialogProc();
            // The hook child receives a pointer to the caller's OpenFileName as its creation
            // parameter.
            m_hook = dialogs::createDialog(child, hwnd, hook, reinterpret_cast<LParam>(&m_ofn), false, nullptr);
        }
        notifyHook(CDN_INITDONE);
        // Focus is set to the file-name field, and EM_SETSEL 0..-1 selects all of its text.
        if (dialogs::DialogState* state = dialogs::stateOf(hwnd))
            state->focusSaved = getDlgItem(hwnd, FileNameEditId);
        sendDlgItemMessage(hwnd, FileNameEditId, EM_SETSEL, 0, -1);
    }

    // Returns 0 without a hook window. Otherwise it returns the hook's answer, which accept treats
    // as a veto on CDN_FILEOK when non-zero. pszFile is null when no file is given.
    LResult notifyHook(std::uint32_t code, const std::string& file = {})
    {
        if (!isWindow(m_hook))
            return 0;
        OFNOTIFY info;
        info.hdr.hwndFrom = m_hwnd;
        info.hdr.idFrom = 0;
        info.hdr.code = code;
        info.lpOFN = &m_ofn;
        info.pszFile = file.empty() ? nullptr : file.c_str();
        return sendMessage(m_hook, WM_NOTIFY, 0, reinterpret_cast<LParam>(&info));
    }

    // Relies on m_filterIndex staying 1-based and in range, which init's clamp and typeChanged
    // maintain.
    const std::vector<std::string>& patterns() const { return m_filters[static_cast<std::size_t>(m_filterIndex - 1)].patterns; }

    // Does not clear m_typedPatterns, so callers clear it themselves when a new folder should show
    // the full type filter.
    void navigate(const std::string& folder, bool notify = true)
    {
        m_folder = normalFolder(folder);
        setDlgItemText(m_hwnd, FolderEditId, m_folder);
        fill();
        if (notify)
            notifyHook(CDN_FOLDERCHANGE);
    }

    // Skips dot-files. Folders are always listed, while files must pass the typed pattern if one
    // is set, or else the current type's patterns. The first iteration error ends the listing,
    // while a per-entry error only leaves size 0 or modified empty.
    void fill()
    {
        m_entries.clear();
        std::error_code ec;
        for (fs::directory_iterator it(m_folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.')
                continue;
            std::error_code entryError;
            Entry entry;
            entry.name = name;
            // is_directory follows symlinks, so a link to a folder is listed and entered as a
            // folder.
            entry.folder = it->is_directory(entryError);
            if (!entry.folder) {
                if (!matches(name, m_typedPatterns.empty() ? patterns() : m_typedPatterns))
                    continue;
                entry.size = it->file_size(entryError);
            }
            const auto time = it->last_write_time(entryError);
            if (!entryError)
                entry.modified = timeText(time);
            m_entries.push_back(entry);
        }
        // Folders come first, then names in case-insensitive order. std::sort is not stable, so
        // names equal after lowering may come in either order.
        std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
            if (a.folder != b.folder)
                return a.folder;
            std::string x = a.name;
            std::string y = b.name;
            for (char& c : x)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : y)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return x < y;
        });
        const WindowHandle list = getDlgItem(m_hwnd, FileListId);
        sendMessage(list, LVM_DELETEALLITEMS);
        // Each row's lParam carries its m_entries index, which itemEntry and selected read back
        // instead of relying on row positions.
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries[i];
            // The trailing slash marks folders in the Name column.
            std::string name = entry.folder ? entry.name + "/" : entry.name;
            LVITEM item;
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = static_cast<int>(i);
            item.pszText = name.data();
            item.lParam = static_cast<LParam>(i);
            // Subitem text goes to the index LVM_INSERTITEM returned, rather than to i.
            const auto index = static_cast<int>(sendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LParam>(&item)));
            std::string size = entry.folder ? std::string("Folder") : sizeText(entry.size);
            std::string modified = entry.modified;
            LVITEM sub;
            sub.iSubItem = 1;
            sub.pszText = size.data();
            sendMessage(list, LVM_SETITEMTEXT, static_cast<WParam>(index), reinterpret_cast<LParam>(&sub));
            sub.iSubItem = 2;
            sub.pszText = modified.data();
            sendMessage(list, LVM_SETITEMTEXT, static_cast<WParam>(index), reinterpret_cast<LParam>(&sub));
        }
    }

    // Returns null if the row cannot be read or its stored index no longer fits m_entries.
    const Entry* itemEntry(int item) const
    {
        LVITEM lv;
        lv.mask = LVIF_PARAM;
        lv.iItem = item;
        if (!sendDlgItemMessage(m_hwnd, FileListId, LVM_GETITEM, 0, reinterpret_cast<LParam>(&lv)))
            return nullptr;
        const auto index = static_cast<std::size_t>(lv.lParam);
        return index < m_entries.size() ? &m_entries[index] : nullptr;
    }

    // Selecting a folder leaves the file-name field alone, but CDN_SELCHANGE is sent either way.
    void selected(int entryIndex)
    {
        if (entryIndex < 0 || static_cast<std::size_t>(entryIndex) >= m_entries.size())
            return;
        const Entry& entry = m_entries[static_cast<std::size_t>(entryIndex)];
        if (!entry.folder)
            setDlgItemText(m_hwnd, FileNameEditId, entry.name);
        notifyHook(CDN_SELCHANGE);
    }

    // Activating a folder drops any typed pattern and enters the folder. Activating a file puts
    // its name in the field and runs the same validation as OK.
    void activated(const Entry* entry)
    {
        if (!entry)
            return;
        if (entry->folder) {
            m_typedPatterns.clear();
            navigate(joinPath(m_folder, entry->name));
            return;
        }
        setDlgItemText(m_hwnd, FileNameEditId, entry->name);
        accept();
    }

    // Known ids report handled even for notification codes they ignore.
    bool command(int id, int code)
    {
        switch (id) {
        case IDOK:
            if (code == BN_CLICKED)
                accept();
            return true;
        case IDCANCEL:
            if (code == BN_CLICKED)
                endDialog(m_hwnd, IDCANCEL);
            return true;
        case FolderUpId:
            if (code == BN_CLICKED) {
                // The parent of "/" is "/", so Up at the root stays there. An empty parent from a
                // relative folder also becomes "/".
                const std::string parent = fs::path(m_folder).parent_path().string();
                navigate(parent.empty() ? "/" : parent);
            }
            return true;
        case FileTypeComboId:
            if (code == CBN_SELCHANGE)
                typeChanged();
            return true;
        default:
            return false;
        }
    }

    // CB_GETCURSEL gives -1 with no selection, which leaves everything unchanged.
    void typeChanged()
    {
        const auto sel = static_cast<int>(sendDlgItemMessage(m_hwnd, FileTypeComboId, CB_GETCURSEL));
        if (sel < 0)
            return;
        m_filterIndex = sel + 1;
        m_ofn.filterIndex = m_filterIndex;
        m_typedPatterns.clear();
        // Saving: a typed name takes the new type's extension.
        const std::string ext = patterns().empty() ? std::string() : patternExtension(patterns().front());
        std::string name = getDlgItemText(m_hwnd, FileNameEditId);
        // When saving, a typed name takes the new type's concrete extension. Switching to "*.flac"
        // turns "song.wav" into "song.flac" and "notes" into "notes.flac". A dot before the last
        // slash is not an extension: "a.b/c" becomes "a.b/c.flac".
        if (m_save && !ext.empty() && !name.empty() && !hasWildcard(name)) {
            const std::size_t dot = name.rfind('.');
            const std::size_t slash = name.rfind('/');
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                name = name.substr(0, dot);
            setDlgItemText(m_hwnd, FileNameEditId, name + "." + ext);
        }
        fill();
        notifyHook(CDN_TYPECHANGE);
    }

    // OK: enters a typed folder, filters by a typed pattern, or takes the file.
    void accept()
    {
        // Surrounding spaces are trimmed before ~ is expanded, so " ~/x " works.
        std::string typed = getDlgItemText(m_hwnd, FileNameEditId);
        typed.erase(0, typed.find_first_not_of(' '));
        while (!typed.empty() && typed.back() == ' ')
            typed.pop_back();
        typed = expandHome(typed);
        // An empty name enters a selected folder if there is one. Otherwise nothing happens.
        if (typed.empty()) {
            const auto item = static_cast<int>(sendDlgItemMessage(m_hwnd, FileListId, LVM_GETNEXTITEM, static_cast<WParam>(-1), LVNI_SELECTED));
            const Entry* entry = item >= 0 ? itemEntry(item) : nullptr;
            if (entry && entry->folder)
                navigate(joinPath(m_folder, entry->name));
            return;
        }
        if (hasWildcard(typed)) {
            // The typed text is wrapped as a one-entry filter so that ';'-separated patterns work:
            // "*.mp3;*.ogg" gives two patterns. "x|...|" always yields at least one entry, so
            // front() has something to return.
            m_typedPatterns = parseFilter("x|" + typed + "|").front().patterns;
            fill();
            return;
        }
        std::string path = joinPath(m_folder, typed);
        // An existing directory clears the name and any typed pattern, then is entered.
        if (isDirectory(path)) {
            setDlgItemText(m_hwnd, FileNameEditId, "");
            m_typedPatterns.clear();
            navigate(path);
            return;
        }
        // The extension: the chosen type's, else the default one.
        const std::size_t slash = path.rfind('/');
        const std::string name = path.substr(slash + 1);
        bool extensionAdded = false;
        // Only a name without a dot gets an extension, and only when defExt is set. The current
        // type's concrete extension wins, otherwise defExt without its leading dot is used. With
        // defExt "txt", "song" under "*.flac" becomes "song.flac", and under "*.*" becomes
        // "song.txt".
        if (name.find('.') == std::string::npos && !m_ofn.defExt.empty()) {
            std::string ext = patterns().empty() ? std::string() : patternExtension(patterns().front());
            if (ext.empty())
                ext = m_ofn.defExt[0] == '.' ? m_ofn.defExt.substr(1) : m_ofn.defExt;
            path += "." + ext;
            extensionAdded = true;
        }
        // Keeps the trailing slash. An empty folder part is checked as "/".
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        const std::uint32_t flags = m_ofn.flags;
        // OFN_NOVALIDATE skips all three checks.
        if (!(flags & OFN_NOVALIDATE)) {
            if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !isDirectory(folder.empty() ? "/" : folder)) {
                messageBox(m_hwnd, path + "\nThe path does not exist. Check the path and try again.", m_title,
                           MB_OK | MB_ICONWARNING);
                return;
            }
            if (!m_save && (flags & OFN_FILEMUSTEXIST) && !exists(path)) {
                messageBox(m_hwnd, path + "\nFile not found. Check the file name and try again.", m_title,
                           MB_OK | MB_ICONWARNING);
                return;
            }
            // MB_DEFBUTTON2 makes No the default, and any answer but Yes keeps the dialog open.
            if (m_save && (flags & OFN_OVERWRITEPROMPT) && exists(path) &&
                messageBox(m_hwnd, path + " already exists.\nDo you want to replace it?", m_title,
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
                return;
        }
        // The hook sees the final path, extension included, and a non-zero reply keeps the dialog
        // open.
        if (notifyHook(CDN_FILEOK, path) != 0)
            return;
        m_ofn.file = path;
        m_ofn.filterIndex = m_filterIndex;
        // Both fields are offsets into path. For "/tmp/a.txt", fileOffset is 5 and fileExtension
        // is 7. fileExtension is 0 when the name has no dot.
        m_ofn.fileOffset = static_cast<std::uint16_t>(path.rfind('/') + 1);
        const std::size_t dot = path.rfind('.');
        m_ofn.fileExtension = dot != std::string::npos && dot > path.rfind('/') ? static_cast<std::uint16_t>(dot + 1) : 0;
        // Both flags are cleared and then recomputed from this acceptance.
        m_ofn.flags &= ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
        if (isDlgButtonChecked(m_hwnd, ReadOnlyCheckId) == BST_CHECKED)
            m_ofn.flags |= OFN_READONLY;
        // Set only when the user typed an extension that differs, case-sensitively, from defExt.
        // It is never set for an extension added above.
        if (!m_ofn.defExt.empty() && !extensionAdded && m_ofn.fileExtension &&
            path.substr(m_ofn.fileExtension) != (m_ofn.defExt[0] == '.' ? m_ofn.defExt.substr(1) : m_ofn.defExt))
            m_ofn.flags |= OFN_EXTENSIONDIFFERENT;
        endDialog(m_hwnd, IDOK);
    }

    OpenFileName& m_ofn;
    bool m_save;
    std::vector<FilterEntry> m_filters;
    // When non-empty, overrides the type filter in fill until a folder change or type change
    // clears it.
    std::vector<std::string> m_typedPatterns;
    // 1-based index into m_filters, matching OpenFileName's filterIndex.
    int m_filterIndex = 1;
    int m_standardHeight = 0;
    WindowHandle m_hwnd;
    // The child dialog holding the extra controls and the hook. notifyHook tests it with isWindow
    // before use.
    WindowHandle m_hook;
    std::string m_folder;
    std::string m_title;
    // Parallel to the list rows through each row's lParam, and rebuilt only by fill.
    std::vector<Entry> m_entries;
};

// dialog lives on this stack frame through runModalDialog, so the lambdas may capture it by
// reference. Only IDOK counts as success.
bool runFileDialog(OpenFileName& ofn, bool save)
{
    FileDialog dialog(ofn, save);
    dialogs::ModalOptions options;
    options.preTranslate = [&dialog](WindowHandle hwnd, Message& msg) { return dialog.preTranslate(hwnd, msg); };
    const DialogResource d = dialog.makeTemplate();
    options.description = d.caption + (ofn.file.empty() ? std::string() : ": " + ofn.file);
    const std::intptr_t result = dialogs::runModalDialog(
        d, ofn.owner,
        [&dialog](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
            return dialog.proc(hwnd, message, wParam, lParam);
        },
        0, nullptr, options);
    return result == IDOK;
}

} // namespace

// Open mode shows the read-only box unless hidden, and checks OFN_FILEMUSTEXIST against the file
// itself.
bool getOpenFileName(OpenFileName& ofn)
{
    return runFileDialog(ofn, false);
}

// Save mode applies OFN_OVERWRITEPROMPT and rewrites the typed extension on a type change.
bool getSaveFileName(OpenFileName& ofn)
{
    return runFileDialog(ofn, true);
}

// ---- Folder chooser ----------------------------------------------------------------------------

std::optional<std::string> browseForFolder(const BrowseFolderOptions& options)
{
    // The lambdas below share folder, chosen and dialog by reference. dialog is assigned on
    // WM_INITDIALOG before show first uses it.
    const std::uint32_t base = style::Child | style::Visible;
    const std::uint32_t focusable = base | style::TabStop | style::Group;
    DialogResource d{0, options.title, {0, 0, 420, 330}};
    d.items = {
        {IDC_STATIC, controlclass::Static, options.instruction, {11, 11, 398, 28}, base},
        {static_cast<std::uint32_t>(FolderPathEditId), controlclass::Edit, "", {11, 44, 316, 21},
         focusable | style::Border | style::EditAutoHScroll},
        {static_cast<std::uint32_t>(FolderParentId), controlclass::Button, "&Up", {333, 43, 76, 23}, focusable},
        {static_cast<std::uint32_t>(FolderListId), controlclass::ListBox, "", {11, 73, 398, 212},
         focusable | style::Border | style::VScroll | style::ListNotify | LBS_SORT},
        {IDOK, controlclass::Button, "OK", {253, 296, 75, 23}, focusable | style::DefPushButton},
        {IDCANCEL, controlclass::Button, "Cancel", {334, 296, 75, 23}, focusable},
    };
    std::string folder = options.initialFolder;
    // An empty or non-directory starting folder falls back to the current directory.
    if (folder.empty() || !isDirectory(folder)) {
        std::error_code ec;
        folder = fs::current_path(ec).string();
    }
    std::optional<std::string> chosen;
    WindowHandle dialog;
    // Lists only non-hidden subdirectories. LBS_SORT keeps them sorted, and folder is updated to
    // the normalized path.
    const auto show = [&](const std::string& path) {
        folder = normalFolder(path);
        setDlgItemText(dialog, FolderPathEditId, folder);
        sendDlgItemMessage(dialog, FolderListId, LB_RESETCONTENT);
        std::error_code ec;
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code entryError;
            const std::string name = it->path().filename().string();
            if (!name.empty() && name[0] != '.' && it->is_directory(entryError))
                sendDlgItemMessage(dialog, FolderListId, LB_ADDSTRING, 0, reinterpret_cast<LParam>(name.c_str()));
        }
    };
    // Returns empty with no selection. The buffer has room for the terminator, which is then
    // trimmed off by resize.
    const auto selectedName = [&]() -> std::string {
        const LResult sel = sendDlgItemMessage(dialog, FolderListId, LB_GETCURSEL);
        if (sel < 0)
            return {};
        const LResult length = sendDlgItemMessage(dialog, FolderListId, LB_GETTEXTLEN, static_cast<WParam>(sel));
        std::string name(static_cast<std::size_t>(std::max<LResult>(length, 0)) + 1, '\0');
        sendDlgItemMessage(dialog, FolderListId, LB_GETTEXT, static_cast<WParam>(sel), reinterpret_cast<LParam>(name.data()));
        name.resize(static_cast<std::size_t>(std::max<LResult>(length, 0)));
        return name;
    };
    DialogProc proc = [&](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> std::intptr_t {
        switch (message) {
        case WM_INITDIALOG:
            dialog = hwnd;
            show(folder);
            return 1;
        case WM_COMMAND: {
            const int id = loWord(wParam);
            const int code = hiWord(wParam);
            if (id == FolderListId && code == LBN_SELCHANGE) {
                // A single selection only fills the path field. The folder is entered on a
                // double-click.
                setDlgItemText(hwnd, FolderPathEditId, joinPath(folder, selectedName()));
            } else if (id == FolderListId && code == LBN_DBLCLK) {
                const std::string name = selectedName();
                if (!name.empty())
                    show(joinPath(folder, name));
            } else if (id == FolderParentId && code == BN_CLICKED) {
                const std::string parent = fs::path(folder).parent_path().string();
                show(parent.empty() ? "/" : parent);
            } else if (id == IDOK && code == BN_CLICKED) {
                // The edit text decides the result, so a typed relative, absolute or ~ path is
                // accepted if it names a directory.
                const std::string typed = expandHome(getDlgItemText(hwnd, FolderPathEditId));
                const std::string path = joinPath(folder, typed);
                if (!isDirectory(path)) {
                    messageBox(hwnd, "The folder \"" + typed + "\" does not exist.", options.title, MB_OK | MB_ICONWARNING);
                    return 1;
                }
                // chosen is set only here, just before ending with IDOK, so a successful result
                // always has a value.
                chosen = normalFolder(path);
                endDialog(hwnd, IDOK);
            } else if (id == IDCANCEL && code == BN_CLICKED) {
                endDialog(hwnd, IDCANCEL);
            }
            return 1;
        }
        default:
            return 0;
        }
    };
    dialogs::ModalOptions modal;
    // The description names the starting folder.
    modal.description = options.title + ": " + folder;
    const std::intptr_t result = dialogs::runModalDialog(d, options.owner, std::move(proc), 0, nullptr, modal);
    if (result != IDOK)
        return std::nullopt;
    return chosen;
}

} // namespace quen::winsys
