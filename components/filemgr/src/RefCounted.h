#pragma once
// The reference count every object of the manager carries. A concrete object derives from
// its interfaces first and from RefCounted last, and forwards AddRef/Release to it.

#include <atomic>
#include <cstdint>

#include "components/filemgr/AudioPluginMgr.h"

namespace apm::impl {

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    virtual ~RefCounted() = default;

    std::uint32_t addRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t release()
    {
        const std::uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<std::uint32_t> m_refs{1};
};

#define APM_REFCOUNTED_METHODS                                   \
    std::uint32_t AddRef() override { return addRef(); }          \
    std::uint32_t Release() override { return release(); }

// Hands out an interface pointer with a new reference.
template <typename Interface, typename Object>
HResult hand(Object* object, void** result)
{
    Interface* pointer = static_cast<Interface*>(object);
    pointer->AddRef();
    *result = pointer;
    return S_Ok;
}

// Holds one reference and releases it.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopted) : m_p(adopted) {}
    ~Ref() { reset(); }
    Ref(const Ref& other) : m_p(other.m_p) { if (m_p) m_p->AddRef(); }
    Ref& operator=(const Ref& other)
    {
        if (other.m_p)
            other.m_p->AddRef();
        reset();
        m_p = other.m_p;
        return *this;
    }
    void reset(T* adopted = nullptr)
    {
        if (m_p)
            m_p->Release();
        m_p = adopted;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T** out() { reset(); return &m_p; }

private:
    T* m_p = nullptr;
};

} // namespace apm::impl
