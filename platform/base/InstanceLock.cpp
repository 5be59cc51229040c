#include "platform/base/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/base/Paths.h"

namespace quen::platform {

namespace {

// Lock names may hold characters a file name cannot (the system allows backslashes).
std::string lockFileName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    return out + ".lock";
}

} // namespace

InstanceLock::InstanceLock(const std::string& name)
    : m_path(runtimeFolder() + lockFileName(name))
{
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_held = true;
    } else if (errno == EWOULDBLOCK) {
        m_heldByAnother = true;
    }
}

InstanceLock::~InstanceLock()
{
    // The file stays: removing it would race with a process that just opened it.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace quen::platform
