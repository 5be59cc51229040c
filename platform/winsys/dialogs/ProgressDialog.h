#pragma once
// The modal progress dialog that runs a task on a worker thread (platform/base/ProgressTask.h):
// the dialog polls the task every 100 ms with a timer, shows its fraction on a 0 .. 100
// progress bar with the percentage, and offers a Stop button that sets the task's cancel
// flag (the dialog stays until the task has returned). It returns how the task ended; a task
// that throws has failed. ProgressDialogRunner is the platform::TaskRunner that editor code
// passes where tests pass the direct runner.
//
// In headless mode the dialog needs no answer: it ends when the task does, and a responder
// may press Stop (IDCANCEL). The modal timeout only counts while the task makes no progress:
// a task whose fraction stays the same for the whole timeout is asked to cancel.

#include <string>

#include "platform/base/ProgressTask.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys {

// Control ids of the dialog, for responders.
constexpr int ProgressDialogTextId = 100;    // the operation (the caption)
constexpr int ProgressDialogBarId = 101;     // the bar, range 0 .. 100
constexpr int ProgressDialogPercentId = 102; // "45 %"
constexpr int ProgressDialogRemainingId = 103; // "1:05 remaining", once it can be told
// The Stop button is IDCANCEL.

struct ProgressDialogTexts {
    std::string stop = "Stop";
    std::string stopping = "Stopping...";
    std::string remaining = "%s remaining"; // %s: m:ss or h:mm:ss
};

// The time a task still needs at its pace so far; empty until a second has passed and a
// percent is done (an estimate before that would only jump about).
std::string remainingTimeText(double elapsedSeconds, double fraction, const std::string& format);

platform::ProgressTask::Outcome runProgressDialog(WindowHandle owner, platform::ProgressTask& task,
                                                  const std::string& caption, const ProgressDialogTexts& texts = {});

class ProgressDialogRunner : public platform::TaskRunner {
public:
    explicit ProgressDialogRunner(WindowHandle owner = {}, ProgressDialogTexts texts = {})
        : m_owner(owner), m_texts(std::move(texts))
    {
    }
    platform::ProgressTask::Outcome run(platform::ProgressTask& task, const std::string& caption) override
    {
        return runProgressDialog(m_owner, task, caption, m_texts);
    }

private:
    WindowHandle m_owner;
    ProgressDialogTexts m_texts;
};

} // namespace quen::winsys
