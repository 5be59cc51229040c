#pragma once
// The editor's side of the component protocol as a server: the process's class table and
// the component objects it makes. The four exports (ccGetMatchCount, ccCreateInterfaces,
// ccCallMethod, ccDeleteInterface) answer from this table.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "include/quen_component.h"

namespace quen::host {

// A component object: its call dispatcher answers CC_OK, CC_UNKNOWN_METHOD or CC_WRONG_SIZE
// and never throws.
class CComponent {
public:
    virtual ~CComponent() = default;
    virtual std::int32_t CallMethod(std::int32_t method, void* data, std::int32_t size) = 0;
};

using ComponentFactory = std::function<std::unique_ptr<CComponent>(std::uint32_t extra)>;

bool operator==(const CcClassKey& a, const CcClassKey& b);

// A class key from its text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (the GUID's
// in-memory layout); all zero for a malformed text.
CcClassKey classKeyFromText(std::string_view text);

class CClassTable {
public:
    static CClassTable& instance();

    void Register(const CcClassKey& key, ComponentFactory factory, std::uint32_t extra = 0);
    int MatchCount(const CcClassKey& key) const;
    // The index-th entry (zero-based, registration order) with the key, made by its
    // factory; null when there is no such entry or the factory made nothing.
    std::unique_ptr<CComponent> Create(const CcClassKey& key, int index) const;
    void Clear();

private:
    struct ClassEntry {
        CcClassKey key;
        ComponentFactory factory;
        std::uint32_t extra;
    };
    // Registration happens at library start; the lock only guards against a host that
    // creates components from several threads while a test registers more.
    mutable std::mutex m_mutex;
    std::vector<ClassEntry> m_entries;
};

// A reference for an object of the editor's own that is handed to a plug-in (callbacks):
// calls go through ccCallMethod, and the plug-in must not delete it.
CcComponentRef MakeLocalRef(CComponent* object, const CcClassKey& key);

} // namespace quen::host
