#include "platform/winsys/dialogs/ProgressDialog.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/base/Thread.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/DialogInternal.h"

namespace quen::winsys {

namespace {

using platform::ProgressTask;

constexpr std::uintptr_t PollTimer = 1;
constexpr std::uint32_t PollMs = 100;

struct WorkerResult {
    std::atomic<bool> done{false};
    ProgressTask::Outcome outcome = ProgressTask::Outcome::Failed; // written before done
};

DialogResource progressTemplate(const std::string& caption, const ProgressDialogTexts& texts)
{
    const std::uint32_t base = style::Child | style::Visible;
    DialogResource d{0, caption, {0, 0, 380, 98}};
    d.items = {
        {static_cast<std::uint32_t>(ProgressDialogTextId), controlclass::Static, caption, {11, 14, 290, 15},
         base | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS},
        {static_cast<std::uint32_t>(ProgressDialogPercentId), controlclass::Static, "0 %", {301, 14, 68, 15}, base | SS_RIGHT},
        {static_cast<std::uint32_t>(ProgressDialogBarId), controlclass::Progress, "", {11, 35, 358, 18}, base},
        {static_cast<std::uint32_t>(ProgressDialogRemainingId), controlclass::Static, "", {11, 68, 270, 15},
         base | SS_LEFT | SS_NOPREFIX},
        {static_cast<std::uint32_t>(IDCANCEL), controlclass::Button, texts.stop, {294, 64, 75, 23},
         base | style::TabStop | style::Group | style::DefPushButton},
    };
    return d;
}

} // namespace

std::string remainingTimeText(double elapsedSeconds, double fraction, const std::string& format)
{
    if (elapsedSeconds < 1.0 || fraction < 0.01 || fraction >= 1.0)
        return {};
    const auto left = static_cast<long long>(std::ceil(elapsedSeconds * (1.0 - fraction) / fraction));
    char text[32];
    if (left >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", left / 3600, left / 60 % 60, left % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", left / 60, left % 60);
    std::string out = format;
    if (const auto at = out.find("%s"); at != std::string::npos)
        out.replace(at, 2, text);
    return out;
}

platform::ProgressTask::Outcome runProgressDialog(WindowHandle owner, ProgressTask& task, const std::string& caption,
                                                  const ProgressDialogTexts& texts)
{
    auto result = std::make_shared<WorkerResult>();
    platform::Thread worker([&task, result] {
        ProgressTask::Outcome outcome = ProgressTask::Outcome::Failed;
        try {
            outcome = task.run();
        } catch (...) {
            outcome = ProgressTask::Outcome::Failed;
        }
        result->outcome = outcome;
        result->done.store(true, std::memory_order_release);
        return 0u;
    });

    int shownPercent = -1;
    std::string shownRemaining;
    const auto started = std::chrono::steady_clock::now();
    const auto update = [&](WindowHandle hwnd) {
        const double fraction = task.progress();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (std::string remaining = remainingTimeText(elapsed, fraction, texts.remaining); remaining != shownRemaining) {
            shownRemaining = std::move(remaining);
            setDlgItemText(hwnd, ProgressDialogRemainingId, shownRemaining);
        }
        const int percent = static_cast<int>(std::lround(fraction * 100.0));
        if (percent == shownPercent)
            return;
        shownPercent = percent;
        sendDlgItemMessage(hwnd, ProgressDialogBarId, PBM_SETPOS, static_cast<WParam>(percent), 0);
        setDlgItemText(hwnd, ProgressDialogPercentId, std::to_string(percent) + " %");
    };
    DialogProc proc = [&](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> std::intptr_t {
        switch (message) {
        case WM_INITDIALOG:
            sendDlgItemMessage(hwnd, ProgressDialogBarId, PBM_SETRANGE, 0, makeLParam(0, 100));
            update(hwnd);
            setTimer(hwnd, PollTimer, PollMs);
            return 1;
        case WM_TIMER:
            if (wParam != PollTimer)
                return 0;
            update(hwnd);
            if (result->done.load(std::memory_order_acquire)) {
                killTimer(hwnd, PollTimer);
                endDialog(hwnd, IDOK);
            }
            return 1;
        case WM_COMMAND:
            if (loWord(wParam) == IDCANCEL && hiWord(wParam) == BN_CLICKED && !task.cancelRequested()) {
                task.requestCancel();
                enableWindow(getDlgItem(hwnd, IDCANCEL), false);
                setDlgItemText(hwnd, ProgressDialogTextId, texts.stopping);
            }
            return 1;
        default:
            return 0;
        }
    };

    double lastProgress = -1.0;
    int idleTimeouts = 0;
    dialogs::ModalOptions options;
    options.description = caption + " [" + texts.stop + "]";
    options.noDefaultAnswer = true;
    options.onTimeout = [&](WindowHandle) {
        if (result->done.load(std::memory_order_acquire))
            return true; // the next poll ends the dialog
        const double progress = task.progress();
        if (progress != lastProgress) {
            lastProgress = progress;
            idleTimeouts = 0;
            return true;
        }
        if (++idleTimeouts == 1) {
            std::fprintf(stderr, "winsys: progress dialog \"%s\": the task made no progress, asking it to stop\n",
                         caption.c_str());
            task.requestCancel();
            return true;
        }
        return false;
    };
    std::string error;
    dialogs::runModalDialog(progressTemplate(caption, texts), owner, std::move(proc), 0, &error, options);
    worker.wait();
    return result->outcome;
}

} // namespace quen::winsys
