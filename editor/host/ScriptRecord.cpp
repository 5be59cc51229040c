#include "editor/host/ScriptRecord.h"

#include "editor/processing/FormatConversionDialog.h"
#include "editor/ui/WaveView.h"

namespace quen::host {

std::string RunRecordCommand(ui::CWaveView& view, const ScriptCommand& command)
{
    const auto argc = command.args.size();
    if (argc < 1 || argc > 2 || (argc == 2 && command.args[1] != "insert" && command.args[1] != "overwrite"))
        return "wants SECONDS (seconds, h:m:s.ms or frames) and, if wanted, insert or overwrite";
    // The time is read at the rate the recording will have.
    const std::uint32_t rate = view.IsDocumentEmpty() || !view.Document()
        ? processing::FormatConversionSettings::Load().Target().rate
        : view.Document()->Format().samplesPerSec;
    const auto frames = ParseTime(command.args[0], rate);
    if (!frames)
        return "cannot read the time \"" + command.args[0] + "\"";
    if (*frames <= 0)
        return "the time must be above 0";
    std::string why;
    if (!view.RecordFor(static_cast<double>(*frames) / rate, argc == 2 && command.args[1] == "overwrite", why))
        return why.empty() ? std::string("nothing was recorded") : why;
    return {};
}

} // namespace quen::host
