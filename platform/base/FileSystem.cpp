#include "platform/base/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/File.h"
#include "platform/base/FileError.h"
#include "platform/base/Paths.h"

namespace quen::platform {

namespace {

FileInfo infoFromStat(const std::string& name, const std::string& path, const struct stat& st)
{
    FileInfo info;
    info.name = name;
    info.path = path;
    info.size = st.st_size;
    info.lastWriteTimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000
        + st.st_mtim.tv_nsec;
    info.changeTimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    info.isDirectory = S_ISDIR(st.st_mode);
    return info;
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// A sibling name for a file being written, unique to this process and call.
std::string partialNameFor(const std::string& target)
{
    static std::uint32_t counter = 0;
    return target + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

} // namespace

bool matchesWildcard(const std::string& name, const std::string& pattern)
{
    if (pattern == "*.*" || pattern == "*")
        return true;
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

std::vector<FileInfo> findFiles(const std::string& folder, const std::string& pattern)
{
    std::vector<FileInfo> found;
    const std::string base = withTrailingSlash(folder.empty() ? std::string(".") : folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(base.c_str()));
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !matchesWildcard(name, pattern))
            continue;
        struct stat st{};
        const std::string path = base + name;
        if (::stat(path.c_str(), &st) != 0)
            continue; // a dangling link or a file removed meanwhile
        found.push_back(infoFromStat(name, path, st));
    }
    return found;
}

std::optional<FileInfo> fileInfo(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return infoFromStat(nameOf(path), path, st);
}

bool fileExists(const std::string& path)
{
    const auto info = fileInfo(path);
    return info && !info->isDirectory;
}

std::string canonicalPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool directoryExists(const std::string& path)
{
    const auto info = fileInfo(path);
    return info && info->isDirectory;
}

void createDirectory(const std::string& path)
{
    if (path.empty() || directoryExists(path))
        return;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string parent = folderOf(trimmed);
    if (!parent.empty() && parent != trimmed + "/")
        createDirectory(parent);
    if (::mkdir(trimmed.c_str(), 0755) != 0 && errno != EEXIST)
        throwFileError("Creating the folder", path);
}

void copyFile(const std::string& from, const std::string& to, bool overwrite)
{
    if (!overwrite && fileInfo(to))
        throw FileError(FileError::AlreadyExists, EEXIST, "Copying to", to);
    File source(from, File::Read);
    const std::string partial = partialNameFor(to);
    try {
        File target(partial, File::CreateNew);
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const std::size_t got = source.read(buffer.data(), buffer.size());
            if (got == 0)
                break;
            target.write(buffer.data(), got);
        }
        target.flush();
        target.close();
        if (overwrite) {
            if (::rename(partial.c_str(), to.c_str()) != 0)
                throwFileError("Copying to", to);
        } else {
            // link() fails when the target appeared meanwhile: never replace it.
            if (::link(partial.c_str(), to.c_str()) != 0)
                throwFileError("Copying to", to);
            ::unlink(partial.c_str());
        }
    } catch (...) {
        ::unlink(partial.c_str());
        throw;
    }
}

void moveFile(const std::string& from, const std::string& to)
{
    if (fileInfo(to))
        throw FileError(FileError::AlreadyExists, EEXIST, "Moving to", to);
    if (!fileInfo(from))
        throw FileError(FileError::NotFound, ENOENT, "Moving", from);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return;
    if (errno != EXDEV)
        throwFileError("Moving to", to);
    copyFile(from, to, false);
    deleteFile(from);
}

void deleteFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0)
        throwFileError("Deleting", path);
}

} // namespace quen::platform
