#include "editor/processing/ComponentServers.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <string_view>

#include "platform/base/FileSystem.h"
#include "platform/registry/Registry.h"

namespace quen::processing {

namespace {

// The loader's handle of an already loaded library, without keeping an extra reference.
void* loadedHandle(const std::string& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle); // the library's own DynamicLibrary still holds it
    return handle;
}

// "Server<number>" (letter case aside, as value names go) → number; 0 for other names.
std::uint32_t serverNumber(std::string_view name)
{
    constexpr std::string_view prefix = "server";
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 10)
        return 0;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i])
            return 0;
    }
    std::uint64_t number = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return 0;
        number = number * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    if (name[prefix.size()] == '0' || number > UINT32_MAX)
        return 0; // "Server01" is not how the values are named
    return static_cast<std::uint32_t>(number);
}

} // namespace

std::unique_ptr<CServerLib> CServerLib::Load(const std::string& path)
{
    std::unique_ptr<CServerLib> server(new CServerLib);
    if (!server->m_library.load(path))
        return nullptr;
    server->m_createInterfaces = server->m_library.function<CcCreateInterfacesFunction>("ccCreateInterfaces");
    server->m_getMatchCount = server->m_library.function<CcGetMatchCountFunction>("ccGetMatchCount");
    if (!server->m_createInterfaces || !server->m_getMatchCount)
        return nullptr; // not a server; the library is freed with the object
    server->m_handle = loadedHandle(server->m_library.path());
    return server;
}

std::int32_t CServerLib::MatchCount(const CcClassKey& key) const
{
    const std::int32_t count = m_getMatchCount(key.words[0], key.words[1], key.words[2], key.words[3]);
    return std::clamp<std::int32_t>(count, 0, MaxMatchesPerServer);
}

std::int32_t CServerLib::CreateInterfaces(const CcClassKey& key, std::int32_t index, CcComponentRef* out) const
{
    return m_createInterfaces(key.words[0], key.words[1], key.words[2], key.words[3], index, out);
}

CServerSet& CServerSet::Process()
{
    static CServerSet set;
    return set;
}

bool CServerSet::LoadServer(const std::string& path)
{
    if (path.empty())
        return false;
    // A bare library name (no folder) is found by the loader's search; it is its own name.
    const std::string canonical = path.find('/') == std::string::npos ? std::string() : platform::canonicalPath(path);
    const std::string name = canonical.empty() ? path : canonical;
    // Only a regular file is a server: the loader's open of a FIFO would wait for ever.
    if (name.find('/') != std::string::npos) {
        struct stat info{};
        if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_loadedNames.begin(), m_loadedNames.end(), name) != m_loadedNames.end())
            return true;
    }
    auto server = CServerLib::Load(name);
    if (!server)
        return false;
    std::lock_guard lock(m_mutex);
    // The same file under a name not seen before (a bare name, a hard link): the loader
    // handed out the handle it already had.
    const bool known = std::any_of(m_servers.begin(), m_servers.end(),
        [&](const auto& loaded) { return server->Handle() && loaded->Handle() == server->Handle(); });
    m_loadedNames.push_back(name);
    if (!known)
        m_servers.push_back(std::move(server));
    return true;
}

void CServerSet::LoadServersFromRegistry(const std::string& keyPath)
{
    const auto key = registry::RegistryKey::open(registry::HiveId::LocalMachine, keyPath);
    if (!key)
        return;
    const std::uint32_t count = key->readInt("ServerCount", 0);
    if (count == 0 || count > INT32_MAX)
        return;
    // The numbered values that exist, in number order: the same servers as asking for every
    // number up to the count, without walking a count that a damaged value made huge.
    std::map<std::uint32_t, std::string> listed;
    for (const auto& value : key->values()) {
        const std::uint32_t number = serverNumber(value.name);
        const auto* text = std::get_if<std::string>(&value.value);
        if (number >= 1 && number <= count && text && !text->empty())
            listed.emplace(number, *text);
    }
    for (const auto& [number, path] : listed)
        LoadServer(path);
}

int CServerSet::LoadServersFromFolder(const std::string& folder, const std::string& extension)
{
    if (folder.empty())
        return 0;
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    auto files = platform::findFiles(base, "*." + extension);
    // A stable load order, whatever order the folder lists its files in.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    int loaded = 0;
    for (const auto& file : files) {
        if (!file.isDirectory && LoadServer(base + file.name))
            ++loaded;
    }
    return loaded;
}

std::vector<const CServerLib*> CServerSet::snapshot() const
{
    std::lock_guard lock(m_mutex);
    std::vector<const CServerLib*> servers;
    servers.reserve(m_servers.size());
    for (const auto& server : m_servers)
        servers.push_back(server.get());
    return servers;
}

int CServerSet::TotalMatchCount(const CcClassKey& key) const
{
    std::int64_t total = 0;
    for (const auto* server : snapshot())
        total += server->MatchCount(key);
    return static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
}

ComponentHolder CServerSet::CreateComponent(const CcClassKey& key, int n) const
{
    if (n >= 0) {
        std::int64_t first = 0; // the first joint index the server covers
        for (const auto* server : snapshot()) {
            const std::int32_t count = server->MatchCount(key);
            if (n >= first + count) {
                first += count;
                continue;
            }
            CcComponentRef ref{nullptr, key, nullptr, nullptr};
            if (server->CreateInterfaces(key, static_cast<std::int32_t>(n - first), &ref) != 1)
                break;
            ComponentHolder component(ref);
            if (!component)
                break; // a reference nobody can call is no component; the holder deletes it
            return component;
        }
    }
    throw CClassComException(CC_ERROR_NO_COMPONENT, "no server makes component " + std::to_string(n));
}

std::size_t CServerSet::ServerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_servers.size();
}

std::vector<void*> CServerSet::ServerHandles() const
{
    std::vector<void*> handles;
    for (const auto* server : snapshot())
        handles.push_back(server->Handle());
    return handles;
}

} // namespace quen::processing
