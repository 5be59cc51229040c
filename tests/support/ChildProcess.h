#pragma once
// Starts a program as another process with its standard output on a pipe, so a test can
// read what it says, kill it and collect its exit status.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quen::test {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> args;
        for (const auto& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = ::fdopen(fds[0], "r");
    }
    ~ChildProcess()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_out)
            std::fclose(m_out);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }

    // One line of the child's output without its newline; empty at the end.
    std::string readLine()
    {
        char line[512];
        if (!m_out || !std::fgets(line, sizeof line, m_out))
            return {};
        std::string text = line;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    void kill(int signal) { ::kill(m_pid, signal); }

    // The raw wait status.
    int wait()
    {
        if (m_reaped)
            return m_status;
        ::waitpid(m_pid, &m_status, 0);
        m_reaped = true;
        return m_status;
    }
    // Waits up to timeout for the child to end; false while it still runs.
    template <typename Duration>
    bool waitFor(Duration timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!m_reaped) {
            if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
                m_reaped = true;
            else if (std::chrono::steady_clock::now() >= until)
                return false;
            else
                ::usleep(10 * 1000);
        }
        return true;
    }
    int exitCode()
    {
        const int status = wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    int m_status = 0;
    bool m_reaped = false;
};

} // namespace quen::test
