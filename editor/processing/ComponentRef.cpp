#include "editor/processing/ComponentRef.h"

#include <utility>

namespace quen::processing {

namespace {

constexpr CcComponentRef EmptyRef{nullptr, {{0, 0, 0, 0}}, nullptr, nullptr};

std::string describe(std::int32_t code, const std::string& what)
{
    std::string text = "component error " + std::to_string(code);
    return what.empty() ? text : text + ": " + what;
}

} // namespace

CClassComException::CClassComException(std::int32_t code, const std::string& what)
    : std::runtime_error(describe(code, what))
    , m_code(code)
{
}

ComponentHolder::ComponentHolder() noexcept : m_ref(EmptyRef) {}

ComponentHolder::ComponentHolder(ComponentHolder&& other) noexcept : m_ref(other.release()) {}

ComponentHolder& ComponentHolder::operator=(ComponentHolder&& other) noexcept
{
    if (this != &other) {
        reset();
        m_ref = other.release();
    }
    return *this;
}

std::int32_t ComponentHolder::Call(std::int32_t method, void* data, std::int32_t size) noexcept
{
    if (!m_ref.call)
        return CC_UNKNOWN_METHOD;
    return m_ref.call(&m_ref, method, data, size);
}

void ComponentHolder::Invoke(std::int32_t method, void* data, std::int32_t size)
{
    const std::int32_t result = Call(method, data, size);
    if (result != CC_OK)
        throw CClassComException(result, "method " + std::to_string(method));
}

CcComponentRef ComponentHolder::release() noexcept
{
    return std::exchange(m_ref, EmptyRef);
}

void ComponentHolder::reset() noexcept
{
    CcComponentRef gone = release();
    if (gone.destroy)
        gone.destroy(&gone);
}

} // namespace quen::processing
