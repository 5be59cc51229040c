#include "editor/ui/tracks/TrackSaving.h"

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"

namespace quen::ui::tracks {

std::vector<audio::FrameRange> TrackRanges(const audio::CEditState& state)
{
    std::vector<audio::FrameRange> ranges;
    const auto length = static_cast<audio::FramePos>(state.Length());
    for (std::size_t k = 0; k < state.labels.size(); ++k) {
        const audio::FramePos start = state.labels[k].position;
        const audio::FramePos end = k + 1 < state.labels.size() ? state.labels[k + 1].position : length;
        ranges.push_back({start, end});
    }
    return ranges;
}

std::string DefaultTrackName(int number)
{
    std::string pattern = framework::AfxLoadString(resources::IDS_TRACK_DEFAULT_NAME);
    const auto at = pattern.find("%d");
    return at == std::string::npos ? pattern : pattern.replace(at, 2, std::to_string(number));
}

std::string TrackFileName(const std::string& folder, const std::string& name, const std::string& extension)
{
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    if (name.find('.') == std::string::npos)
        path += "." + extension;
    return path;
}

std::vector<SaveFormat> SaveFormats(const std::string& saveFilter)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from < saveFilter.size()) {
        const auto bar = saveFilter.find('|', from);
        const auto end = bar == std::string::npos ? saveFilter.size() : bar;
        pieces.push_back(saveFilter.substr(from, end - from));
        from = end + 1;
    }
    std::vector<SaveFormat> formats;
    for (std::size_t i = 0; i < pieces.size(); i += 2) {
        SaveFormat format{pieces[i], {}};
        if (i + 1 < pieces.size()) {
            const std::string& pattern = pieces[i + 1];
            const auto dot = pattern.find("*.");
            if (dot != std::string::npos)
                format.extension = pattern.substr(dot + 2, pattern.find(';', dot) - (dot + 2));
        }
        formats.push_back(std::move(format));
    }
    return formats;
}

std::string PlaylistText(const std::vector<PlaylistEntry>& entries)
{
    std::string text = "#EXTM3U\n";
    for (const PlaylistEntry& entry : entries) {
        text += "#EXTINF:" + std::to_string(entry.seconds) + "," + entry.title + "\n";
        text += entry.path + "\n";
    }
    return text;
}

} // namespace quen::ui::tracks
