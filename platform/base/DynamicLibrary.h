#pragma once
// A loaded shared library, unloaded when the object goes. The loader's error text of the
// last failed load or lookup stays readable.

#include <string>

namespace quen::platform {

// Adds a folder that load() searches for a library given by bare name (no "/") when the
// loader's own search does not find it. The process's library search folders are shared
// by all threads; the system's loader search is not changed.
void addLibrarySearchFolder(const std::string& folder);

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    explicit DynamicLibrary(const std::string& path) { load(path); }
    ~DynamicLibrary() { free(); }
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    bool load(const std::string& path);
    void free();
    bool isLoaded() const { return m_handle != nullptr; }

    // The address of an exported symbol, or null (errorText says why).
    void* symbol(const char* name);
    template <typename Function>
    Function function(const char* name) { return reinterpret_cast<Function>(symbol(name)); }

    const std::string& path() const { return m_path; }
    const std::string& errorText() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::string m_path;
    std::string m_error;
};

} // namespace quen::platform
