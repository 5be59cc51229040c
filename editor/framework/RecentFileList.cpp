#include "editor/framework/RecentFileList.h"

#include <filesystem>
#include <system_error>

#include "editor/framework/CmdTarget.h"
#include "platform/registry/Registry.h"
#include "platform/winsys/menus/Menu.h"

namespace quen::framework {

using namespace winsys;

CRecentFileList::CRecentFileList(std::uint32_t nStart, std::string section, std::string entryFormat, int nSize,
                                 int nMaxDispLen)
    : m_nStart(nStart), m_section(std::move(section)), m_entryFormat(std::move(entryFormat)),
      m_names(static_cast<std::size_t>(std::max(1, nSize))), m_nMaxDisplayLength(nMaxDispLen)
{
}

const std::string& CRecentFileList::operator[](int index) const
{
    static const std::string empty;
    if (index < 0 || index >= GetSize())
        return empty;
    return m_names[static_cast<std::size_t>(index)];
}

int CRecentFileList::Count() const
{
    int n = 0;
    while (n < GetSize() && !m_names[static_cast<std::size_t>(n)].empty())
        ++n;
    return n;
}

std::string CRecentFileList::FullPath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error)
        full = path;
    return full.lexically_normal().string();
}

bool CRecentFileList::ComparePath(const std::string& a, const std::string& b)
{
    return FullPath(a) == FullPath(b);
}

void CRecentFileList::Add(const std::string& path)
{
    const std::string full = FullPath(path);
    if (full.empty())
        return;
    // The matching entry (or the last one) makes room; the ones before it move down.
    int at = 0;
    while (at < GetSize() - 1 && !ComparePath(m_names[static_cast<std::size_t>(at)], full))
        ++at;
    for (; at > 0; --at)
        m_names[static_cast<std::size_t>(at)] = m_names[static_cast<std::size_t>(at - 1)];
    m_names[0] = full;
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= GetSize())
        return;
    m_names.erase(m_names.begin() + index);
    m_names.emplace_back();
}

std::string CRecentFileList::entryName(int index) const
{
    std::string name = m_entryFormat;
    if (const auto at = name.find("%d"); at != std::string::npos)
        name.replace(at, 2, std::to_string(index + 1));
    return name;
}

void CRecentFileList::ReadList(const registry::Profile& profile)
{
    const std::size_t size = m_names.size();
    for (int i = 0; i < GetSize(); ++i)
        m_names[static_cast<std::size_t>(i)] = profile.getString(m_section, entryName(i));
    // Entries follow each other without gaps.
    std::erase(m_names, std::string());
    m_names.resize(size);
}

void CRecentFileList::WriteList(const registry::Profile& profile) const
{
    // The section holds exactly the used entries.
    if (auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser, profile.sectionKey(m_section), true)) {
        for (int i = Count(); i < GetSize(); ++i)
            key->deleteValue(entryName(i));
    }
    for (int i = 0; i < Count(); ++i)
        profile.writeString(m_section, entryName(i), m_names[static_cast<std::size_t>(i)]);
}

std::string CRecentFileList::AbbreviateName(const std::string& path, int maxLength)
{
    if (maxLength <= 0 || static_cast<int>(path.size()) <= maxLength)
        return path;
    const std::size_t lastSlash = path.rfind('/');
    if (lastSlash == std::string::npos)
        return path;
    const std::string name = path.substr(lastSlash + 1);
    // The root part: "/" and the first folder ("/home/").
    std::size_t rootEnd = path.find('/', path[0] == '/' ? 1 : 0);
    if (rootEnd == std::string::npos || rootEnd >= lastSlash)
        return path;
    const std::string root = path.substr(0, rootEnd + 1);
    if (static_cast<int>(root.size() + 4 + name.size()) > maxLength)
        return name; // at least the file name
    // Folders go from the left until it fits: "/home/.../music/take.wav".
    std::string rest = path.substr(rootEnd + 1);
    while (static_cast<int>(root.size() + 4 + rest.size()) > maxLength) {
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos)
            break;
        rest = rest.substr(slash + 1);
    }
    return root + ".../" + rest;
}

std::string CRecentFileList::GetDisplayName(int index) const
{
    const std::string& path = (*this)[index];
    if (path.empty())
        return {};
    std::string shown = AbbreviateName(path, m_nMaxDisplayLength);
    // "&" in a file name is no mnemonic.
    std::string doubled;
    for (char c : shown) {
        doubled.push_back(c);
        if (c == '&')
            doubled.push_back('&');
    }
    const int number = index + 1;
    const std::string prefix = number < 10 ? "&" + std::to_string(number) + " "
                               : number == 10 ? std::string("1&0 ")
                                              : std::to_string(number) + " ";
    return prefix + doubled;
}

void CRecentFileList::UpdateMenu(CCmdUI* pCmdUI)
{
    if (!pCmdUI)
        return;
    const int count = Count();
    std::string original;
    if (pCmdUI->m_pMenu) {
        // Seen first, the item still has its own text.
        auto [it, added] = m_originalTexts.try_emplace(pCmdUI->m_pMenu.value);
        if (added)
            it->second = getMenuString(pCmdUI->m_pMenu, pCmdUI->m_nID, MF_BYCOMMAND);
        original = it->second;
    }
    if (count == 0) {
        // Entries shown before (the list was emptied) go, the original item comes back greyed.
        if (pCmdUI->m_pMenu) {
            for (int i = 1; i < GetSize(); ++i)
                deleteMenu(pCmdUI->m_pMenu, m_nStart + static_cast<std::uint32_t>(i), MF_BYCOMMAND);
            pCmdUI->m_nIndexMax = static_cast<std::uint32_t>(getMenuItemCount(pCmdUI->m_pMenu));
        }
        if (!original.empty())
            pCmdUI->SetText(original);
        pCmdUI->Enable(false);
        return;
    }
    if (!pCmdUI->m_pMenu)
        return;
    for (int i = 0; i < GetSize(); ++i)
        deleteMenu(pCmdUI->m_pMenu, m_nStart + static_cast<std::uint32_t>(i), MF_BYCOMMAND);
    for (int i = 0; i < count; ++i) {
        insertMenu(pCmdUI->m_pMenu, pCmdUI->m_nIndex++, MF_STRING | MF_BYPOSITION, pCmdUI->m_nID++,
                   GetDisplayName(i));
    }
    // The caller goes on after the last item added.
    pCmdUI->m_nIndex--;
    pCmdUI->m_nIndexMax = static_cast<std::uint32_t>(getMenuItemCount(pCmdUI->m_pMenu));
    pCmdUI->m_bEnableChanged = true; // the items added are enabled
}

} // namespace quen::framework
