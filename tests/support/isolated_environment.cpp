// Linked into every test program: before any test runs, the program gets a home, settings,
// data, runtime and temporary folder and a registry of its own, inside one fresh folder that
// goes when the program ends. Nothing a test does (or a program it starts, which inherits the
// environment) reaches the settings of whoever runs the tests. A test that needs other
// folders sets its own on top (RegistryFixture, ScopedEnv).
//
// Caches stay shared (fonts are not scanned again by every program), the X authority file is
// still found where it was, and the build tree's machine registry (the installed components'
// folders) comes along as a copy.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string envOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

class IsolatedFolders {
public:
    IsolatedFolders()
    {
        const std::string home = envOr("HOME", "");
        std::string pattern = envOr("TMPDIR", "/tmp") + "/quen-test-env-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            return; // the tests run as they are; the first file test will say why
        m_base = pattern;
        m_owner = ::getpid();
        // Open to others as far as the temporary folder goes, as /tmp is: a test may run a
        // child as another user on files it made there.
        ::chmod(m_base.c_str(), 0755);
        if (!home.empty()) {
            ::setenv("XDG_CACHE_HOME", envOr("XDG_CACHE_HOME", home + "/.cache").c_str(), 1);
            if (!std::getenv("XAUTHORITY"))
                ::setenv("XAUTHORITY", (home + "/.Xauthority").c_str(), 1);
        }
        const struct {
            const char* variable;
            const char* folder;
            mode_t mode;
        } folders[] = {
            {"HOME", "home", 0700},
            {"XDG_CONFIG_HOME", "config", 0700},
            {"XDG_DATA_HOME", "data", 0700},
            {"XDG_RUNTIME_DIR", "runtime", 0700},
            {"TMPDIR", "tmp", 01777},
            {"QUEN_REGISTRY_DIR", "registry", 0700},
        };
        for (const auto& f : folders) {
            const std::string path = m_base + "/" + f.folder;
            ::mkdir(path.c_str(), 0700);
            ::chmod(path.c_str(), f.mode); // past the umask
            ::setenv(f.variable, path.c_str(), 1);
        }
#ifdef QUEN_TEST_MACHINE_HIVE
        std::error_code ignored;
        std::filesystem::copy_file(QUEN_TEST_MACHINE_HIVE, m_base + "/registry/machine-registry.db", ignored);
#endif
    }
    ~IsolatedFolders()
    {
        // Only the program that made the folder removes it, not a forked child ending.
        if (m_base.empty() || ::getpid() != m_owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_base, ignored);
    }
    IsolatedFolders(const IsolatedFolders&) = delete;
    IsolatedFolders& operator=(const IsolatedFolders&) = delete;

private:
    std::string m_base;
    pid_t m_owner = 0;
};

// Made while the program starts, before main runs any test.
const IsolatedFolders g_folders;

} // namespace
