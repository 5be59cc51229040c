#pragma once
// A long operation (peak building, format conversion, saving tracks) that runs on a worker
// thread with a cancel flag and a progress fraction. A runner starts it and waits: in the
// editor the modal progress dialog polls it every 100 ms and offers Stop; tests and
// non-interactive callers use the direct runner.

#include <atomic>
#include <string>

namespace quen::platform {

class ProgressTask {
public:
    enum class Outcome { Completed, Cancelled, Failed };

    virtual ~ProgressTask() = default;

    // The work itself, on the worker thread. Polls cancelRequested() and reports
    // setProgress() as it goes; returns Cancelled when it stopped on request.
    virtual Outcome run() = 0;

    void requestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool cancelRequested() const { return m_cancel.load(std::memory_order_relaxed); }

    // 0.0 .. 1.0; values outside are clamped.
    void setProgress(double fraction)
    {
        m_progress.store(fraction < 0.0 ? 0.0 : fraction > 1.0 ? 1.0 : fraction, std::memory_order_relaxed);
    }
    double progress() const { return m_progress.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancel{false};
    std::atomic<double> m_progress{0.0};
};

class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    // Runs the task to its end and says how it ended. caption names the operation to the
    // user (a progress dialog's title).
    virtual ProgressTask::Outcome run(ProgressTask& task, const std::string& caption) = 0;
};

// Runs the task on a worker thread and waits for it, showing nothing.
class DirectTaskRunner : public TaskRunner {
public:
    ProgressTask::Outcome run(ProgressTask& task, const std::string& caption) override;
};

} // namespace quen::platform
