#pragma once
// The client side of the component protocol: the server libraries the editor has loaded
// (the "*.wpl" plug-in libraries and those the registry names) and the joint numbering of
// the components they make for a class key.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/processing/ComponentRef.h"
#include "include/quen_component.h"
#include "platform/base/DynamicLibrary.h"

namespace quen::processing {

// The machine key that lists the servers to load ("ServerCount", "Server1", ...).
inline constexpr const char* ServersKey = "Software\\Kelvo\\Quen Wave Editor\\Servers";
inline constexpr const char* ServerExtension = "wpl";

// One loaded server library with its two entry points resolved.
class CServerLib {
public:
    // The library at the path when it loads and exports both ccCreateInterfaces and
    // ccGetMatchCount; null otherwise (a library missing an entry point is freed again).
    static std::unique_ptr<CServerLib> Load(const std::string& path);

    // The server's match count for the key; a negative answer counts as none.
    // At most MaxMatchesPerServer: a server's count is data like any other, and every
    // client walks the indices it claims.
    std::int32_t MatchCount(const CcClassKey& key) const;
    static constexpr std::int32_t MaxMatchesPerServer = 4096;
    // 1 when the server made the index-th matching component into out.
    std::int32_t CreateInterfaces(const CcClassKey& key, std::int32_t index, CcComponentRef* out) const;

    // The loader's handle of the library: the same for every path that names the same file.
    void* Handle() const { return m_handle; }
    const std::string& Path() const { return m_library.path(); }

private:
    CServerLib() = default;
    platform::DynamicLibrary m_library;
    void* m_handle = nullptr;
    CcCreateInterfacesFunction m_createInterfaces = nullptr;
    CcGetMatchCountFunction m_getMatchCount = nullptr;
};

// The servers of the process in load order. Servers stay loaded until the set goes.
class CServerSet {
public:
    CServerSet() = default;
    CServerSet(const CServerSet&) = delete;
    CServerSet& operator=(const CServerSet&) = delete;

    // The process's one set, loaded at library start and freed at process end.
    static CServerSet& Process();

    // True when the library is a server of the set, newly loaded or already there. Paths
    // are compared as canonical paths (symbolic links, "." and ".." resolved), so one
    // library file loads once whatever path names it.
    bool LoadServer(const std::string& path);
    // Loads the non-empty values "Server1" ... "Server<ServerCount>" of the machine key.
    void LoadServersFromRegistry(const std::string& keyPath);
    // The files "*.<extension>" of the folder; returns how many of them are servers of the set.
    int LoadServersFromFolder(const std::string& folder, const std::string& extension = ServerExtension);

    int TotalMatchCount(const CcClassKey& key) const;
    // The n-th component (zero-based) of the joint numbering: each server, in load order,
    // covers as many indices as it has matches. Raises CClassComException with
    // CC_ERROR_NO_COMPONENT when no server covers n or the covering server makes nothing.
    ComponentHolder CreateComponent(const CcClassKey& key, int n) const;

    std::size_t ServerCount() const;
    std::vector<void*> ServerHandles() const;

    // A reference for an object of the editor itself, passed to plug-ins as a callback:
    // calls go through the editor's ccCallMethod and the receiver must not delete it.
    static CcComponentRef MakeLocalRef(void* object, const CcClassKey& key)
    {
        return CcComponentRef{object, key, &ccCallMethod, nullptr};
    }

private:
    std::vector<const CServerLib*> snapshot() const;

    // Loading happens at start; the lock lets editor threads read while a host's late
    // start (service method 101) adds servers.
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CServerLib>> m_servers; // guarded by m_mutex
    std::vector<std::string> m_loadedNames;             // guarded by m_mutex
};

} // namespace quen::processing
