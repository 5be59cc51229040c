#include "platform/base/DynamicLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace quen::platform {

namespace {

std::string lastLoaderError()
{
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string("unknown loader error");
}

} // namespace

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_path(std::move(other.m_path))
    , m_error(std::move(other.m_error))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        free();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool DynamicLibrary::load(const std::string& path)
{
    free();
    ::dlerror();
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    m_path = path;
    m_error = m_handle ? std::string() : lastLoaderError();
    return m_handle != nullptr;
}

void DynamicLibrary::free()
{
    if (m_handle)
        ::dlclose(std::exchange(m_handle, nullptr));
}

void* DynamicLibrary::symbol(const char* name)
{
    if (!m_handle) {
        m_error = "no library is loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    m_error = address ? std::string() : lastLoaderError();
    return address;
}

} // namespace quen::platform
