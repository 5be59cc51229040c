#pragma once
// Helpers for dialog tests: a responder that runs a script of steps (one step per call, so
// injected input is processed between steps), scoped responder and timeout settings, and the
// folder where tests leave the pictures they take.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/winsys/core/Modal.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/platform/winsys/core/WinsysTestSupport.h"

namespace quen::test {

// Installs a responder for one scope; the default answers come back at its end.
class ScopedResponder {
public:
    explicit ScopedResponder(std::function<void(const ModalLoop&)> respond)
    {
        headless::setModalResponder(std::move(respond));
    }
    ~ScopedResponder() { headless::setModalResponder(std::shared_ptr<headless::ModalResponder>()); }
    ScopedResponder(const ScopedResponder&) = delete;
    ScopedResponder& operator=(const ScopedResponder&) = delete;
};

class ScopedModalTimeout {
public:
    explicit ScopedModalTimeout(std::uint32_t ms) : m_old(headless::modalTimeout()) { headless::setModalTimeout(ms); }
    ~ScopedModalTimeout() { headless::setModalTimeout(m_old); }
    ScopedModalTimeout(const ScopedModalTimeout&) = delete;
    ScopedModalTimeout& operator=(const ScopedModalTimeout&) = delete;

private:
    std::uint32_t m_old;
};

// A responder that runs its steps in order, one per call; a step returning false is asked
// again at the next call. Steps after the last are not asked for (the dialog should end).
class Script {
public:
    using Step = std::function<bool(const ModalLoop&)>;
    Script& then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }
    // The responder function (the script must outlive the modal loops it answers).
    std::function<void(const ModalLoop&)> responder()
    {
        return [this](const ModalLoop& loop) {
            if (m_next < m_steps.size() && m_steps[m_next](loop))
                ++m_next;
        };
    }
    std::size_t done() const { return m_next; }
    std::size_t size() const { return m_steps.size(); }

private:
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
};

// Where tests leave the pictures they take: $QUEN_TEST_PICTURES, else the temporary folder.
inline std::string picturePath(const std::string& name)
{
    const char* dir = std::getenv("QUEN_TEST_PICTURES");
    const std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return (folder / name).string();
}

} // namespace quen::test
