#include "platform/base/DynamicLibrary.h"

#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace quen::platform {

namespace {

std::string lastLoaderError()
{
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string("unknown loader error");
}

// Something other than a regular file at path (a FIFO, a device, a folder); a missing path
// is left for the loader to explain.
bool isSomethingElse(const std::string& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

std::mutex g_foldersMutex;
std::vector<std::string>& searchFolders()
{
    static std::vector<std::string> folders; // guarded by g_foldersMutex
    return folders;
}

} // namespace

void addLibrarySearchFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    std::lock_guard lock(g_foldersMutex);
    searchFolders().push_back(folder.back() == '/' ? folder : folder + "/");
}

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
    m_path = path;
    // The loader's plain open of a FIFO waits for a writer for ever: only regular files (or
    // links to them) are handed to it. A bare name is the loader's to find.
    if (path.find('/') != std::string::npos && isSomethingElse(path)) {
        m_error = path + ": not a regular file";
        return false;
    }
    ::dlerror();
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    m_error = m_handle ? std::string() : lastLoaderError();
    if (!m_handle && path.find('/') == std::string::npos) {
        std::vector<std::string> folders;
        {
            std::lock_guard lock(g_foldersMutex);
            folders = searchFolders();
        }
        for (const auto& folder : folders) {
            if (isSomethingElse(folder + path))
                continue;
            m_handle = ::dlopen((folder + path).c_str(), RTLD_NOW | RTLD_LOCAL);
            if (m_handle) {
                m_path = folder + path;
                m_error.clear();
                break;
            }
        }
    }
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
