#include "editor/processing/ManualMarkersDialog.h"

#include <algorithm>
#include <utility>

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::processing {

using namespace winsys;
namespace res = resources;

namespace {

// One group's edits and spins in the order hours, minutes, seconds, milliseconds, with the
// spins' ranges.
struct Group {
    int edits[4];
    int spins[4];
};
constexpr Group kStart = {
    {res::IDC_MARK_START_HOURS, res::IDC_MARK_START_MINUTES, res::IDC_MARK_START_SECONDS,
        res::IDC_MARK_START_MILLISECONDS},
    {res::IDC_MARK_START_HOURS_SPIN, res::IDC_MARK_START_MINUTES_SPIN, res::IDC_MARK_START_SECONDS_SPIN,
        res::IDC_MARK_START_MILLISECONDS_SPIN}};
constexpr Group kEnd = {
    {res::IDC_MARK_END_HOURS, res::IDC_MARK_END_MINUTES, res::IDC_MARK_END_SECONDS, res::IDC_MARK_END_MILLISECONDS},
    {res::IDC_MARK_END_HOURS_SPIN, res::IDC_MARK_END_MINUTES_SPIN, res::IDC_MARK_END_SECONDS_SPIN,
        res::IDC_MARK_END_MILLISECONDS_SPIN}};
constexpr int kSpinMax[4] = {10, 59, 59, 999};

void showGroup(WindowHandle dialog, const Group& group, const TimeFields& fields)
{
    const std::int32_t values[4] = {fields.hours, fields.minutes, fields.seconds, fields.milliseconds};
    for (int i = 0; i < 4; ++i) {
        const WindowHandle spin = getDlgItem(dialog, group.spins[i]);
        // The spin writes its position into the edit beside it; the arrows stay inside its
        // range, what is typed is taken as it is.
        setWindowLongPtr(spin, GWL_STYLE, getWindowLongPtr(spin, GWL_STYLE) | UDS_SETBUDDYINT | UDS_NOTHOUSANDS | UDS_ARROWKEYS);
        sendMessage(spin, UDM_SETBUDDY, getDlgItem(dialog, group.edits[i]).wParam(), 0);
        sendMessage(spin, UDM_SETRANGE32, 0, kSpinMax[i]);
        sendMessage(spin, UDM_SETPOS32, 0, values[i]);
        // After the spin: a value beyond its range is shown as it is, not as the spin's end.
        setDlgItemInt(dialog, group.edits[i], values[i]);
    }
}

TimeFields readGroup(WindowHandle dialog, const Group& group)
{
    std::int32_t values[4] = {};
    for (int i = 0; i < 4; ++i)
        values[i] = static_cast<std::int32_t>(getDlgItemInt(dialog, group.edits[i]));
    return {values[0], values[1], values[2], values[3]};
}

} // namespace

TimeFields FieldsOfPosition(std::int64_t position, std::uint32_t rate)
{
    const std::int64_t r = rate;
    return {static_cast<std::int32_t>(position / (r * 3600)), static_cast<std::int32_t>(position / (r * 60) % 60),
        static_cast<std::int32_t>(position / r % 60), static_cast<std::int32_t>(position * 1000 / r % 1000)};
}

std::int64_t PositionOfFields(const TimeFields& fields, std::uint32_t rate)
{
    const std::int64_t r = rate;
    const std::int64_t seconds = std::int64_t{fields.seconds} + std::int64_t{fields.minutes} * 60
        + std::int64_t{fields.hours} * 3600;
    return r * seconds + r * fields.milliseconds / 1000;
}

audio::FrameRange FitTypedRange(std::int64_t start, std::int64_t end, std::int64_t length)
{
    if (end < start)
        std::swap(start, end);
    length = std::max<std::int64_t>(length, 0);
    const std::int64_t span = end - start;
    if (span >= length) {
        start = 0;
        end = length;
    } else if (end > length) {
        start = length - span;
        end = length;
    } else if (start < 0) {
        start = 0;
        end = span;
    }
    return {static_cast<audio::FramePos>(start), static_cast<audio::FramePos>(end)};
}

std::optional<audio::FrameRange> RunManualMarkersDialog(WindowHandle owner, audio::FrameRange selection,
    std::uint32_t rate, std::int64_t length)
{
    const DialogResource* resource = res::findDialog(res::IDD_MANUAL_MARKERS);
    if (!resource || rate == 0)
        return std::nullopt;
    const std::string language = framework::CKelvoWinApp::ResourceLanguageOf(framework::AfxGetLanguage());
    std::optional<audio::FrameRange> typed;
    dialogBoxIndirect(res::translatedDialog(*resource, language), owner,
        [&](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> LResult {
            if (message == WM_INITDIALOG) {
                showGroup(hwnd, kStart, FieldsOfPosition(selection.start, rate));
                showGroup(hwnd, kEnd, FieldsOfPosition(selection.end, rate));
                return 1;
            }
            if (message != WM_COMMAND)
                return 0;
            if (loWord(wParam) == IDOK) {
                // A group left as it was shown keeps its exact frame: the milliseconds shown
                // are truncated, and counting them back would move the mark by a frame.
                const auto position = [&](const Group& group, audio::FramePos shown) {
                    const TimeFields fields = readGroup(hwnd, group);
                    return fields == FieldsOfPosition(shown, rate) ? std::int64_t{shown} : PositionOfFields(fields, rate);
                };
                typed = FitTypedRange(position(kStart, selection.start), position(kEnd, selection.end), length);
                endDialog(hwnd, IDOK);
                return 1;
            }
            if (loWord(wParam) == IDCANCEL) {
                endDialog(hwnd, IDCANCEL);
                return 1;
            }
            return 0;
        });
    return typed;
}

} // namespace quen::processing
