#include "platform/base/Paths.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quen::platform {

namespace {

std::string envValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isDirectory(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads NAME="value" from the user-dirs.dirs file, expanding a leading $HOME.
std::string userDirFromFile(const std::string& name)
{
    std::ifstream in(configFolder() + "user-dirs.dirs");
    std::string line;
    const std::string prefix = name + "=";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = homeFolder() + value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
        return value;
    }
    return {};
}

std::string userDir(const char* name, const char* fallback)
{
    std::string value = envValue(name);
    if (value.empty())
        value = userDirFromFile(name);
    if (value.empty())
        value = homeFolder() + fallback;
    return withTrailingSlash(value);
}

} // namespace

std::string withTrailingSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string homeFolder()
{
    std::string home = envValue("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
        else
            home = "/";
    }
    return withTrailingSlash(home);
}

std::string tempFolder()
{
    const std::string tmp = envValue("TMPDIR");
    return withTrailingSlash(isDirectory(tmp) ? tmp : std::string("/tmp"));
}

std::string runtimeFolder()
{
    const std::string runtime = envValue("XDG_RUNTIME_DIR");
    return isDirectory(runtime) ? withTrailingSlash(runtime) : tempFolder();
}

std::string configFolder()
{
    const std::string config = envValue("XDG_CONFIG_HOME");
    return withTrailingSlash(config.empty() ? homeFolder() + ".config" : config);
}

std::string documentsFolder() { return userDir("XDG_DOCUMENTS_DIR", "Documents"); }
std::string musicFolder() { return userDir("XDG_MUSIC_DIR", "Music"); }

std::string modulePathOf(const void* address)
{
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

} // namespace quen::platform
