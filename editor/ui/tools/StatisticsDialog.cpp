#include "editor/ui/tools/StatisticsDialog.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "editor/audio/DocumentReader.h"
#include "editor/audio/EditStateSnapshot.h"
#include "editor/audio/WaveFormat.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/base/Thread.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/ProgressDialog.h"

namespace quen::ui::tools {

using namespace winsys;
using platform::ProgressTask;

// ---- Measuring ------------------------------------------------------------------------

CStatisticsTask::CStatisticsTask(audio::CEditState document, audio::FrameRange range, std::uint32_t rate)
    : m_document(std::move(document)), m_range(range), m_rate(rate)
{
}

namespace {

// One part of the measured range read in chunks and measured; shared by the task's threads
// only through the atomics.
class PartMeasure {
public:
    PartMeasure(audio::CDocumentReader& reader, CSignalStatistics& statistics)
        : m_reader(reader), m_statistics(statistics)
    {
    }

    // Reads and measures until the reader's range is done; false when cancelled.
    bool run(const ProgressTask& task, std::atomic<std::int64_t>& done, const std::function<void(std::int64_t)>& progress)
    {
        for (;;) {
            if (task.cancelRequested())
                return false;
            // Read straight into the statistics' chunk.
            std::int64_t room = 0;
            float* into = m_statistics.FillBuffer(room);
            const std::int32_t frames = m_reader.Next(into, static_cast<std::int32_t>(std::min<std::int64_t>(room, CStatisticsTask::BlockFrames)));
            if (frames <= 0)
                return true;
            m_statistics.Filled(frames);
            progress(done.fetch_add(frames, std::memory_order_relaxed) + frames);
        }
    }

private:
    audio::CDocumentReader& m_reader;
    CSignalStatistics& m_statistics;
};

} // namespace

ProgressTask::Outcome CStatisticsTask::run()
{
    audio::CDocumentReader reader(m_document);
    if (!reader.Begin(m_range, BlockFrames))
        return Outcome::Failed;
    CSignalStatistics statistics(reader.Channels(), m_rate);
    if (!statistics.Valid())
        return Outcome::Failed;
    const double total = std::max<double>(m_range.Length(), 1.0);
    std::atomic<std::int64_t> done{0};
    const auto progress = [&](std::int64_t frames) { setProgress(static_cast<double>(frames) / total); };

    // A range read from stored samples alone, long enough, is measured in two halves on two
    // threads: the second half primed with what precedes it, then appended to the first.
    const std::int64_t length = m_range.Length();
    const std::int64_t cut = m_range.start + length / 2 / statistics.BlockFrames() * statistics.BlockFrames();
    if (!reader.Plain() || length < 2 * statistics.ChunkFrames()) {
        if (!PartMeasure(reader, statistics).run(*this, done, progress))
            return Outcome::Cancelled;
        m_renderFailed = reader.Failed();
        m_figures = statistics.Figures();
        return Outcome::Completed;
    }
    const std::int64_t primed = std::min<std::int64_t>(m_rate / 2, cut - m_range.start);
    audio::CDocumentReader first(m_document);
    audio::CDocumentReader second(m_document);
    CSignalStatistics later(reader.Channels(), m_rate);
    if (!first.Begin({m_range.start, static_cast<audio::FramePos>(cut)}, BlockFrames)
        || !second.Begin({static_cast<audio::FramePos>(cut - primed), m_range.end}, BlockFrames))
        return Outcome::Failed;
    {
        std::vector<float> before(static_cast<std::size_t>(primed) * reader.Channels());
        std::int64_t filled = 0;
        while (filled < primed) {
            const std::int32_t frames = second.Next(before.data() + static_cast<std::size_t>(filled) * reader.Channels(),
                static_cast<std::int32_t>(std::min<std::int64_t>(BlockFrames, primed - filled)));
            if (frames <= 0)
                return Outcome::Failed;
            filled += frames;
        }
        later.Prime(before.data(), primed);
    }
    bool secondDone = false;
    bool secondFailed = false;
    {
        platform::Thread worker([&] {
            try {
                secondDone = PartMeasure(second, later).run(*this, done, progress);
            } catch (const std::exception&) {
                secondFailed = true;
                requestCancel(); // ends the first half early
            }
            return 0u;
        });
        const bool firstDone = PartMeasure(first, statistics).run(*this, done, progress);
        worker.wait();
        if (secondFailed)
            return Outcome::Failed;
        if (!firstDone || !secondDone)
            return Outcome::Cancelled;
    }
    if (!statistics.Append(later))
        return Outcome::Failed;
    m_renderFailed = first.Failed() || second.Failed();
    m_figures = statistics.Figures();
    return Outcome::Completed;
}

namespace {

// Stands for a task already running on its own thread inside the progress dialog: passes
// Stop on and mirrors the progress until the thread has ended.
class WaitingTask final : public ProgressTask {
public:
    WaitingTask(ProgressTask& task, const platform::Thread& worker) : m_task(task), m_worker(worker) {}
    Outcome run() override
    {
        while (!m_worker.wait(20)) {
            if (cancelRequested())
                m_task.requestCancel();
            setProgress(m_task.progress());
        }
        return Outcome::Completed;
    }

private:
    ProgressTask& m_task;
    const platform::Thread& m_worker;
};

} // namespace

ProgressTask::Outcome RunWithDelayedProgress(WindowHandle owner, ProgressTask& task, const std::string& caption,
    std::uint32_t delayMs)
{
    ProgressTask::Outcome outcome = ProgressTask::Outcome::Failed;
    platform::Thread worker([&] {
        try {
            outcome = task.run();
        } catch (const std::exception&) {
            outcome = ProgressTask::Outcome::Failed;
        }
        return 0u;
    });
    if (!worker.wait(delayMs)) {
        WaitingTask waiting(task, worker);
        ProgressDialogTexts texts;
        texts.stop = framework::AfxTranslate("Стоп");
        runProgressDialog(owner, waiting, caption, texts);
        worker.wait();
    }
    return outcome;
}

// ---- The table ------------------------------------------------------------------------

namespace {

std::string number(const char* format, double value)
{
    if (!std::isfinite(value))
        return "- Inf.";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    // No "-0.00" for a value that rounds to zero.
    if (text[0] == '-' && std::string(text).find_first_not_of("-0.,") == std::string::npos)
        return text + 1;
    return text;
}

std::string level(double db)
{
    return db <= SilenceDb ? "- Inf." : number("%.2f", db);
}

std::string channelName(int channel, int channels)
{
    if (channels == 1)
        return framework::AfxLoadString(resources::IDS_STAT_MONO);
    if (channels == 2)
        return framework::AfxLoadString(channel == 0 ? resources::IDS_STAT_LEFT : resources::IDS_STAT_RIGHT);
    std::string format = framework::AfxLoadString(resources::IDS_STAT_CHANNEL);
    const auto at = format.find("%d");
    if (at != std::string::npos)
        format.replace(at, 2, std::to_string(channel + 1));
    return format;
}

} // namespace

StatisticsTable MakeStatisticsTable(const SignalFigures& figures, audio::FramePos rangeStart, std::uint32_t rate)
{
    using namespace resources;
    StatisticsTable table;
    const int channels = static_cast<int>(figures.channels.size());
    std::vector<const ChannelFigures*> columns;
    table.header.push_back(framework::AfxLoadString(IDS_STAT_MEASURE));
    for (int c = 0; c < channels; ++c) {
        table.header.push_back(channelName(c, channels));
        columns.push_back(&figures.channels[static_cast<std::size_t>(c)]);
    }
    if (channels > 1) {
        table.header.push_back(framework::AfxLoadString(IDS_STAT_ALL_CHANNELS));
        columns.push_back(&figures.all);
    }
    const auto row = [&](std::uint32_t name, auto cell) {
        std::vector<std::string> cells{framework::AfxLoadString(name)};
        for (std::size_t i = 0; i < columns.size(); ++i)
            cells.push_back(cell(*columns[i], i + 1 == columns.size()));
        table.rows.push_back(std::move(cells));
    };
    row(IDS_STAT_PEAK, [](const ChannelFigures& f, bool) { return level(f.peakDb); });
    row(IDS_STAT_PEAK_POSITION, [&](const ChannelFigures& f, bool) {
        return f.peakDb <= SilenceDb ? std::string("-") : audio::FormatDuration(rangeStart + f.peakFrame, rate);
    });
    row(IDS_STAT_RMS, [](const ChannelFigures& f, bool) { return level(f.rmsDb); });
    row(IDS_STAT_DC_OFFSET, [](const ChannelFigures& f, bool) { return number("%.3f", f.dcPercent); });
    row(IDS_STAT_CLIPPED, [](const ChannelFigures& f, bool) { return std::to_string(f.clippedSamples); });
    // Loudness is a measure of the channels heard together: it fills the last column only.
    row(IDS_STAT_LOUDNESS, [&](const ChannelFigures&, bool last) {
        return last ? number("%.1f", figures.loudnessLufs) : std::string();
    });
    row(IDS_STAT_LOUDNESS_RANGE, [&](const ChannelFigures&, bool last) {
        return last ? number("%.1f", figures.loudnessRangeLu) : std::string();
    });
    return table;
}

std::string StatisticsText(const StatisticsTable& table)
{
    std::string text;
    const auto line = [&](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            text += (i ? "\t" : "") + cells[i];
        text += '\n';
    };
    line(table.header);
    for (const auto& cells : table.rows)
        line(cells);
    return text;
}

namespace {

void fillList(WindowHandle list, const StatisticsTable& table)
{
    const Rect client = getClientRect(list);
    const int width = client.right - client.left;
    const int columns = static_cast<int>(table.header.size());
    const int first = std::max(width * 2 / 5, 120);
    const int rest = columns > 1 ? std::max((width - first - 2) / (columns - 1), 60) : 0;
    for (int i = 0; i < columns; ++i) {
        std::string text = table.header[static_cast<std::size_t>(i)];
        LVCOLUMN column;
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = i == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
        column.cx = i == 0 ? first : rest;
        column.pszText = text.data();
        column.iSubItem = i;
        sendMessage(list, LVM_INSERTCOLUMNA, static_cast<WParam>(i), reinterpret_cast<LParam>(&column));
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto& cells = table.rows[r];
        for (std::size_t c = 0; c < cells.size(); ++c) {
            std::string text = cells[c];
            LVITEM item;
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(r);
            item.iSubItem = static_cast<int>(c);
            item.pszText = text.data();
            sendMessage(list, c == 0 ? LVM_INSERTITEMA : LVM_SETITEMTEXTA, c == 0 ? 0 : r,
                reinterpret_cast<LParam>(&item));
        }
    }
}

} // namespace

bool ShowStatisticsTable(WindowHandle owner, const StatisticsTable& table)
{
    const auto* dialog = resources::findDialog(resources::IDD_STATISTICS);
    if (!dialog)
        return false;
    const auto result = dialogBoxIndirect(resources::translatedDialog(*dialog, framework::AfxGetLanguage()), owner,
        [&table](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> std::intptr_t {
            if (message == WM_INITDIALOG) {
                fillList(getDlgItem(hwnd, static_cast<int>(resources::IDC_STATISTICS_LIST)), table);
                return 1;
            }
            if (message == WM_COMMAND && (loWord(wParam) == IDOK || loWord(wParam) == IDCANCEL)) {
                endDialog(hwnd, static_cast<std::intptr_t>(loWord(wParam)));
                return 1;
            }
            return 0;
        });
    return result != -1;
}

bool ShowStatistics(WindowHandle owner, const audio::CEditState& state, audio::FrameRange range, std::uint32_t rate)
{
    const std::int64_t length = state.Length();
    if (range.Length() <= 0)
        range = {0, static_cast<audio::FramePos>(std::min<std::int64_t>(length, INT32_MAX))};
    range.start = std::max<audio::FramePos>(range.start, 0);
    range.end = static_cast<audio::FramePos>(std::min<std::int64_t>(range.end, length));
    if (range.Length() <= 0 || rate == 0)
        return false;
    std::unique_ptr<CStatisticsTask> task;
    try {
        task = std::make_unique<CStatisticsTask>(audio::CopyWithOwnEffects(state), range, rate);
    } catch (const std::exception&) {
        return false;
    }
    const auto outcome =
        RunWithDelayedProgress(owner, *task, framework::AfxLoadString(resources::IDS_STAT_PROGRESS));
    if (outcome != ProgressTask::Outcome::Completed)
        return false;
    return ShowStatisticsTable(owner, MakeStatisticsTable(task->Figures(), range.start, rate));
}

} // namespace quen::ui::tools
