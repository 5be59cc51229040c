#pragma once
// Statistics of the selection, or of the whole document when nothing is selected (command
// 32782, dialog 6034): the document is read on a worker thread from a copy with effect
// instances of its own (pieces without effects straight from their stored samples, the rest
// rendered through the effects), measured chunk by chunk (SignalStatistics.h; a long range
// read from stored samples alone in two halves on two threads),
// and shown in a read-only table with a row per measure and a column per channel (and one
// for all channels together where there are several). A progress dialog with Stop appears
// when the measuring takes longer than half a second.

#include <cstdint>
#include <string>
#include <vector>

#include "editor/audio/EditState.h"
#include "editor/ui/tools/SignalStatistics.h"
#include "platform/base/ProgressTask.h"
#include "platform/winsys/core/Types.h"

namespace quen::ui::tools {

// Reads range of document (a copy no other thread drives) and measures it.
class CStatisticsTask final : public platform::ProgressTask {
public:
    static constexpr std::int32_t BlockFrames = 65536;

    CStatisticsTask(audio::CEditState document, audio::FrameRange range, std::uint32_t rate);
    Outcome run() override;

    // Valid after run() has completed.
    const SignalFigures& Figures() const { return m_figures; }
    // Whether a source could not be read or an effect refused a block (rendered as silence).
    bool RenderFailed() const { return m_renderFailed; }

private:
    audio::CEditState m_document;
    audio::FrameRange m_range;
    std::uint32_t m_rate;
    SignalFigures m_figures;
    bool m_renderFailed = false;
};

// Runs task on a worker thread and waits; when it has not ended after delayMs, the modal
// progress dialog (Stop asks the task to cancel) shows until it has.
platform::ProgressTask::Outcome RunWithDelayedProgress(winsys::WindowHandle owner, platform::ProgressTask& task,
    const std::string& caption, std::uint32_t delayMs = 500);

// The table as texts in the current language: header (the measure column, then the
// columns), then a row per measure. Positions are shown as times of the document, the
// measured range starting at rangeStart.
struct StatisticsTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};
StatisticsTable MakeStatisticsTable(const SignalFigures& figures, audio::FramePos rangeStart, std::uint32_t rate);
// The table as lines of tab-separated cells (scripts print it).
std::string StatisticsText(const StatisticsTable& table);

// Shows a table in dialog 6034 (OK closes it); false when the dialog could not be shown.
bool ShowStatisticsTable(winsys::WindowHandle owner, const StatisticsTable& table);

// The whole command: measures range of state (the whole document when range is empty) and
// shows the table. False when nothing was shown: an empty document, an effect that could not
// be copied, a measurement stopped by the user or failed.
bool ShowStatistics(winsys::WindowHandle owner, const audio::CEditState& state, audio::FrameRange range,
    std::uint32_t rate);

} // namespace quen::ui::tools
