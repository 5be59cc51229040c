#include "editor/host/ClassTable.h"

#include <cctype>
#include <string>

namespace quen::host {

bool operator==(const CcClassKey& a, const CcClassKey& b)
{
    for (int i = 0; i < 4; ++i) {
        if (a.words[i] != b.words[i])
            return false;
    }
    return true;
}

CcClassKey classKeyFromText(std::string_view text)
{
    // {Data1-Data2-Data3-Data4[0..1]-Data4[2..7]}
    CcClassKey key{};
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return key;
    std::string hex;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-')
                return CcClassKey{};
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex += c;
        } else {
            return CcClassKey{};
        }
    }
    const auto field = [&](std::size_t at, std::size_t digits) {
        return static_cast<std::uint32_t>(std::stoul(hex.substr(at, digits), nullptr, 16));
    };
    const std::uint32_t data1 = field(0, 8);
    const std::uint32_t data2 = field(8, 4);
    const std::uint32_t data3 = field(12, 4);
    std::uint8_t data4[8];
    for (int i = 0; i < 8; ++i)
        data4[i] = static_cast<std::uint8_t>(field(16 + 2 * static_cast<std::size_t>(i), 2));
    key.words[0] = data1;
    key.words[1] = data2 | (data3 << 16);
    key.words[2] = data4[0] | (data4[1] << 8) | (data4[2] << 16) | (static_cast<std::uint32_t>(data4[3]) << 24);
    key.words[3] = data4[4] | (data4[5] << 8) | (data4[6] << 16) | (static_cast<std::uint32_t>(data4[7]) << 24);
    return key;
}

CClassTable& CClassTable::instance()
{
    static CClassTable table;
    return table;
}

void CClassTable::Register(const CcClassKey& key, ComponentFactory factory, std::uint32_t extra)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(ClassEntry{key, std::move(factory), extra});
}

int CClassTable::MatchCount(const CcClassKey& key) const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto& entry : m_entries)
        count += entry.key == key;
    return count;
}

std::unique_ptr<CComponent> CClassTable::Create(const CcClassKey& key, int index) const
{
    ComponentFactory factory;
    std::uint32_t extra = 0;
    {
        std::lock_guard lock(m_mutex);
        int seen = 0;
        for (const auto& entry : m_entries) {
            if (!(entry.key == key))
                continue;
            if (seen++ == index) {
                factory = entry.factory;
                extra = entry.extra;
                break;
            }
        }
    }
    if (!factory || index < 0)
        return nullptr;
    try {
        return factory(extra);
    } catch (...) {
        return nullptr; // a factory that fails makes no component
    }
}

void CClassTable::Clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

CcComponentRef MakeLocalRef(CComponent* object, const CcClassKey& key)
{
    return CcComponentRef{object, key, &ccCallMethod, nullptr};
}

} // namespace quen::host

// ---- The component exports -----------------------------------------------------------------

using quen::host::CClassTable;
using quen::host::CComponent;

extern "C" {

int32_t ccGetMatchCount(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3)
{
    return CClassTable::instance().MatchCount(CcClassKey{{k0, k1, k2, k3}});
}

int32_t ccCreateInterfaces(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, int32_t index, CcComponentRef* out)
{
    if (!out)
        return 0;
    const CcClassKey key{{k0, k1, k2, k3}};
    auto object = CClassTable::instance().Create(key, index);
    if (!object)
        return 0; // the reference stays as the caller gave it
    *out = CcComponentRef{object.release(), key, &ccCallMethod, &ccDeleteInterface};
    return 1;
}

int32_t ccCallMethod(CcComponentRef* ref, int32_t method, void* data, int32_t size)
{
    if (!ref || !ref->object)
        return CC_UNKNOWN_METHOD;
    try {
        return static_cast<CComponent*>(ref->object)->CallMethod(method, data, size);
    } catch (...) {
        return CC_UNKNOWN_METHOD; // nothing escapes the protocol
    }
}

void ccDeleteInterface(CcComponentRef* ref)
{
    if (ref && ref->object) {
        delete static_cast<CComponent*>(ref->object);
        ref->object = nullptr;
    }
}

} // extern "C"
