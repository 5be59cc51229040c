// The wave view's tool commands: the statistics of the selection (or of the whole document).

#include "editor/resources/ResourceIds.h"
#include "editor/ui/WaveView.h"
#include "editor/ui/tools/StatisticsDialog.h"

namespace quen::ui {

bool CWaveView::IsToolCommand(std::uint32_t id)
{
    return id == resources::ID_EDIT_STATISTICS;
}

void CWaveView::OnToolCommand(std::uint32_t id)
{
    if (id != resources::ID_EDIT_STATISTICS || !m_document || m_document->Length() <= 1)
        return;
    // Measured on a copy of its own: the statistics may take a while, and playback or paints
    // go on with the document's instances meanwhile.
    audio::CEditState copy;
    if (m_document->CopyForPlayback(copy))
        tools::ShowStatistics(m_hWnd, copy, m_selection.Range(), m_document->Format().samplesPerSec);
}

std::string CWaveView::StatisticsText() const
{
    audio::CEditState copy;
    if (!m_document || m_document->Length() <= 1 || !m_document->CopyForPlayback(copy))
        return {};
    const std::uint32_t rate = m_document->Format().samplesPerSec;
    audio::FrameRange range = m_selection.Range();
    if (range.end <= range.start)
        range = {0, static_cast<audio::FramePos>(m_document->Length())};
    tools::CStatisticsTask task(std::move(copy), range, rate);
    if (task.run() != platform::ProgressTask::Outcome::Completed)
        return {};
    return tools::StatisticsText(tools::MakeStatisticsTable(task.Figures(), range.start, rate));
}

} // namespace quen::ui
