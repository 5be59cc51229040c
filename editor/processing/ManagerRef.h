#pragma once
// ManagerRef<T>: one counted reference of an interface of the audio file plug-in manager
// (or of any object with the manager's QueryInterface / AddRef / Release slots), released
// when the holder goes. Copies add a reference, moves hand it over.

#include <utility>

#include "components/filemgr/AudioPluginMgr.h"

namespace quen::processing {

template <typename T>
class ManagerRef {
public:
    ManagerRef() = default;
    ~ManagerRef() { reset(); }

    // Takes over the reference the caller holds (what QueryInterface and GetItem hand out).
    static ManagerRef adopt(T* object)
    {
        ManagerRef ref;
        ref.m_object = object;
        return ref;
    }
    // Adds a reference of its own.
    static ManagerRef share(T* object)
    {
        if (object)
            object->AddRef();
        return adopt(object);
    }

    ManagerRef(const ManagerRef& other) : m_object(other.m_object)
    {
        if (m_object)
            m_object->AddRef();
    }
    ManagerRef(ManagerRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ManagerRef& operator=(ManagerRef other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    void reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            object->Release();
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // The slot an interface is delivered into (whatever was held is released first).
    T** out()
    {
        reset();
        return &m_object;
    }

private:
    T* m_object = nullptr;
};

// The interface iid of object, or an empty reference when the object does not offer it.
// A pointer written by a QueryInterface that reported failure carries no reference and is
// dropped, not released.
template <typename T, typename From>
ManagerRef<T> QueryManagerInterface(From* object, const apm::Guid& iid)
{
    void* raw = nullptr;
    if (!object || !apm::succeeded(object->QueryInterface(iid, &raw)) || !raw)
        return {};
    return ManagerRef<T>::adopt(static_cast<T*>(raw));
}

} // namespace quen::processing
