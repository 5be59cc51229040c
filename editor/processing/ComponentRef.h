#pragma once
// The client's hold on a component made by a server: the error a non-zero method result
// raises, and an owner of a component reference that calls its delete function once.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "include/quen_component.h"

namespace quen::processing {

// A component method that answered with a code other than CC_OK, or a component that no
// server could make (CC_ERROR_NO_COMPONENT).
class CClassComException : public std::runtime_error {
public:
    explicit CClassComException(std::int32_t code, const std::string& what = {});
    std::int32_t Code() const noexcept { return m_code; }

private:
    std::int32_t m_code;
};

// Owns one component reference: the object is deleted through the reference's own delete
// function exactly once, when the holder goes or is reset. A reference without a delete
// function (an object the caller must not delete) is only forgotten.
class ComponentHolder {
public:
    ComponentHolder() noexcept;
    explicit ComponentHolder(const CcComponentRef& ref) noexcept : m_ref(ref) {}
    ~ComponentHolder() { reset(); }
    ComponentHolder(ComponentHolder&& other) noexcept;
    ComponentHolder& operator=(ComponentHolder&& other) noexcept;
    ComponentHolder(const ComponentHolder&) = delete;
    ComponentHolder& operator=(const ComponentHolder&) = delete;

    explicit operator bool() const noexcept { return m_ref.call != nullptr; }
    // The reference as servers and plug-ins expect it (the address stays stable while held).
    CcComponentRef* get() noexcept { return &m_ref; }
    const CcComponentRef& ref() const noexcept { return m_ref; }

    // The method's own result code; CC_UNKNOWN_METHOD when nothing is held.
    std::int32_t Call(std::int32_t method, void* data, std::int32_t size) noexcept;
    // The same call; any result other than CC_OK raises CClassComException with that code.
    void Invoke(std::int32_t method, void* data, std::int32_t size);
    template <typename Record>
    void Invoke(std::int32_t method, Record& data)
    {
        Invoke(method, &data, static_cast<std::int32_t>(sizeof(Record)));
    }

    // Gives up ownership without deleting; the holder is empty afterwards.
    CcComponentRef release() noexcept;
    // Deletes the held object (when the reference says how) and empties the holder.
    void reset() noexcept;

private:
    CcComponentRef m_ref;
};

} // namespace quen::processing
