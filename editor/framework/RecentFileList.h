#pragma once
// The recent-file list (MFC's CRecentFileList): the last files opened, newest first, kept in
// the profile under the system's standard section "Recent File List" as "File1".."FileN", and
// shown in the File menu in place of the first recent-file command (ID_FILE_MRU_FILE1):
// "&1 path", "&2 path" ... with commands ID_FILE_MRU_FILE1 + index.
//
// Paths are made absolute and compared as paths after normalising "." and ".." (a path that
// differs only in letter case is another file here).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/registry/Profile.h"

namespace quen::framework {

class CCmdUI;

class CRecentFileList {
public:
    static constexpr const char* DefaultSection = "Recent File List";
    static constexpr const char* DefaultEntryFormat = "File%d";

    // nStart: the first menu command (ID_FILE_MRU_FILE1); nSize entries; display names are
    // shortened to nMaxDispLen bytes (keeping the file name).
    CRecentFileList(std::uint32_t nStart, std::string section, std::string entryFormat, int nSize,
                    int nMaxDispLen = 30);

    int GetSize() const { return static_cast<int>(m_names.size()); }
    // The entry at an index ("" past the used entries).
    const std::string& operator[](int index) const;
    int Count() const; // used entries

    // Puts the path at the top (moving it up when it is there already, dropping the oldest
    // when the list is full).
    void Add(const std::string& path);
    void Remove(int index);

    void ReadList(const registry::Profile& profile);
    void WriteList(const registry::Profile& profile) const;

    // The menu text of an entry ("" when there is none).
    std::string GetDisplayName(int index) const;
    // The update handler of ID_FILE_MRU_FILE1: puts the entries into the menu (or the
    // original, disabled item when the list is empty).
    void UpdateMenu(CCmdUI* pCmdUI);

    // Path normalisation and comparison.
    static std::string FullPath(const std::string& path);
    static bool ComparePath(const std::string& a, const std::string& b);
    static std::string AbbreviateName(const std::string& path, int maxLength);

private:
    std::string entryName(int index) const;

    std::uint32_t m_nStart;
    std::string m_section;
    std::string m_entryFormat;
    std::vector<std::string> m_names;
    int m_nMaxDisplayLength;
    // The text of the item the entries stand in for, per menu (frames may differ in language).
    std::map<std::uint64_t, std::string> m_originalTexts;
};

} // namespace quen::framework
