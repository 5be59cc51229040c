#include "editor/ui/view/EditStateDocument.h"

#include "editor/audio/EditStateSnapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/audio/Renderer.h"
#include "editor/processing/ComponentRef.h"

namespace quen::ui::view {

namespace {

constexpr std::int32_t kRenderBlock = 16384;

// Joins the extremes of channel pairs into column k of out.
void Merge(std::vector<float>& out, std::vector<bool>& set, std::size_t k, int channels, const float* pairs)
{
    float* column = out.data() + k * static_cast<std::size_t>(channels) * 2;
    for (int c = 0; c < channels; ++c) {
        const float lo = pairs[c * 2];
        const float hi = pairs[c * 2 + 1];
        column[c * 2] = set[k] ? std::min(column[c * 2], lo) : lo;
        column[c * 2 + 1] = set[k] ? std::max(column[c * 2 + 1], hi) : hi;
    }
    set[k] = true;
}

bool HasActiveEffects(const audio::CPiece& piece)
{
    return std::any_of(piece.chain.begin(), piece.chain.end(),
        [](const audio::CEffectInstance* effect) { return !effect->bypassed; });
}

} // namespace

EditStateDocument::EditStateDocument(audio::CEditState state)
    : m_state(std::move(state))
{
}

EditStateDocument::EditStateDocument(std::unique_ptr<audio::TempFolderSetting> folder,
    std::unique_ptr<audio::CTempStore> store, audio::CEditState state, audio::CEditStepList undo,
    audio::CEditStepList redo)
    : m_folder(std::move(folder))
    , m_store(std::move(store))
    , m_state(std::move(state))
    , m_undo(std::move(undo))
    , m_redo(std::move(redo))
{
}

EditStateDocument::~EditStateDocument()
{
    // What reads from the store goes before the store.
    m_peaks.clear();
    m_undo.clear();
    m_redo.clear();
    m_state.Clear();
}

std::vector<EditStateDocument::Placed> EditStateDocument::Place() const
{
    std::vector<Placed> placed;
    placed.reserve(m_state.pieces.size());
    std::int64_t sum = 0;
    for (const audio::CPiece& piece : m_state.pieces) {
        Placed at;
        try {
            at.ratio = piece.Ratio();
        } catch (const processing::CClassComException&) {
            at.ratio = 1.0; // an instance that cannot tell its ratio is shown as keeping the length
        }
        const FrameRange out = piece.OutputRange(at.ratio);
        at.docStart = sum;
        at.outStart = out.start;
        at.length = static_cast<std::int64_t>(out.end) - out.start;
        sum += at.length;
        placed.push_back(at);
    }
    return placed;
}

FramePos EditStateDocument::Length() const
{
    const std::vector<Placed> placed = Place();
    const std::int64_t length = placed.empty() ? 0 : placed.back().docStart + placed.back().length;
    return static_cast<FramePos>(std::min<std::int64_t>(length, std::numeric_limits<FramePos>::max()));
}

audio::WaveFormat EditStateDocument::Format() const
{
    if (m_state.format.channels != 0)
        return m_state.format.FloatView();
    return m_state.sources.empty() ? audio::WaveFormat{} : m_state.sources.front()->GetFormat();
}

bool EditStateDocument::ReadSamples(FrameRange range, std::vector<float>& out)
{
    const int channels = Channels();
    out.assign(static_cast<std::size_t>(std::max(range.Length(), 0)) * static_cast<std::size_t>(channels), 0.0f);
    if (range.Length() <= 0 || channels == 0)
        return channels != 0;
    try {
        audio::CRenderer renderer(m_state);
        if (!renderer.Begin(range, kRenderBlock) || renderer.Channels() != channels)
            return false;
        std::size_t at = 0;
        while (const std::int32_t got = renderer.Next(out.data() + at, kRenderBlock))
            at += static_cast<std::size_t>(got) * static_cast<std::size_t>(channels);
        return !renderer.Failed();
    } catch (const processing::CClassComException&) {
        std::fill(out.begin(), out.end(), 0.0f);
        return false;
    }
}

void EditStateDocument::ColumnExtremes(const std::vector<FramePos>& bounds, std::vector<float>& out)
{
    const int channels = Channels();
    const std::size_t columns = bounds.size() > 1 ? bounds.size() - 1 : 0;
    out.assign(columns * static_cast<std::size_t>(channels) * 2, 0.0f);
    if (columns == 0 || channels == 0)
        return;
    std::vector<bool> set(columns, false);
    const std::int64_t front = bounds.front();
    const std::int64_t back = bounds.back();
    const std::int64_t perColumn = (back - front) / static_cast<std::int64_t>(columns);
    if (perColumn < SourceDocument::PeakFrames) {
        FromRender(bounds, 0, columns, front, back, out, set);
        return;
    }
    const std::vector<Placed> placed = Place();
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& at = placed[i];
        const std::int64_t from = std::max(front, at.docStart);
        const std::int64_t to = std::min(back, at.docStart + at.length);
        if (from >= to)
            continue;
        // The columns that the piece's frames [from, to) fall in.
        const auto first = static_cast<std::size_t>(
            std::max<std::ptrdiff_t>(std::upper_bound(bounds.begin(), bounds.end(), from) - bounds.begin() - 1, 0));
        const auto last = std::min(columns,
            static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), to) - bounds.begin()));
        const audio::CPiece& piece = m_state.pieces[i];
        if (HasActiveEffects(piece) && to - from <= kRenderedFrames)
            FromRender(bounds, first, last, from, to, out, set);
        else if (piece.source)
            FromPeaks(piece, at, bounds, first, last, out, set);
    }
}

SourceDocument& EditStateDocument::PeaksOf(const audio::CMediaStream* source)
{
    // Summaries of sources the edit state no longer holds are let go.
    std::erase_if(m_peaks, [this](const auto& cached) {
        return std::none_of(m_state.sources.begin(), m_state.sources.end(),
            [&](const auto& held) { return held.get() == cached.first; });
    });
    auto& entry = m_peaks[source];
    if (!entry) {
        std::shared_ptr<audio::CMediaStream> owner;
        for (const auto& candidate : m_state.sources)
            if (candidate.get() == source)
                owner = candidate;
        entry = std::make_unique<SourceDocument>(std::move(owner));
    }
    return *entry;
}

void EditStateDocument::FromPeaks(const audio::CPiece& piece, const Placed& at, const std::vector<FramePos>& bounds,
    std::size_t first, std::size_t last, std::vector<float>& out, std::vector<bool>& set)
{
    const int channels = Channels();
    SourceDocument& peaks = PeaksOf(piece.source);
    if (peaks.Channels() != channels || first >= last)
        return;
    const std::int64_t end = at.docStart + at.length;
    std::vector<FramePos> sourceBounds;
    sourceBounds.reserve(last - first + 1);
    for (std::size_t k = first; k <= last; ++k) {
        const std::int64_t x = std::clamp<std::int64_t>(bounds[k], at.docStart, end) - at.docStart + at.outStart;
        const double frame = at.ratio == 1.0 ? static_cast<double>(x) : std::floor(static_cast<double>(x) / at.ratio);
        sourceBounds.push_back(static_cast<FramePos>(std::clamp<double>(frame, 0.0, std::numeric_limits<FramePos>::max())));
    }
    std::vector<float> extremes;
    peaks.ColumnExtremes(sourceBounds, extremes);
    for (std::size_t k = first; k < last; ++k) {
        if (sourceBounds[k - first + 1] <= sourceBounds[k - first] && set[k])
            continue; // the piece only touches this column's edge
        Merge(out, set, k, channels, extremes.data() + (k - first) * static_cast<std::size_t>(channels) * 2);
    }
}

void EditStateDocument::FromRender(const std::vector<FramePos>& bounds, std::size_t first, std::size_t last,
    std::int64_t from, std::int64_t to, std::vector<float>& out, std::vector<bool>& set)
{
    const int channels = Channels();
    if (from >= to || first >= last)
        return;
    try {
        audio::CRenderer renderer(m_state);
        if (!renderer.Begin({static_cast<FramePos>(from), static_cast<FramePos>(to)}, kRenderBlock)
            || renderer.Channels() != channels)
            return;
        std::vector<float> block(static_cast<std::size_t>(kRenderBlock) * static_cast<std::size_t>(channels));
        std::vector<float> pair(static_cast<std::size_t>(channels) * 2);
        // A column holds frame f when bounds[k] <= f < bounds[k + 1]; a column narrower than
        // a frame shows the frame it starts in.
        const auto holds = [&](std::size_t k, std::int64_t f) {
            return bounds[k] <= f && f < std::max<std::int64_t>(bounds[k + 1], std::int64_t{bounds[k]} + 1);
        };
        std::size_t k = first;
        std::int64_t frame = from;
        while (const std::int32_t got = renderer.Next(block.data(), kRenderBlock)) {
            for (std::int32_t i = 0; i < got; ++i, ++frame) {
                while (k < last && !holds(k, frame) && bounds[k] <= frame)
                    ++k;
                const float* samples = block.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels);
                for (int c = 0; c < channels; ++c)
                    pair[c * 2] = pair[c * 2 + 1] = samples[c];
                for (std::size_t j = k; j < last && holds(j, frame); ++j)
                    Merge(out, set, j, channels, pair.data());
            }
        }
    } catch (const processing::CClassComException&) {
        // The columns stay as they are: an effect that fails shows nothing of its own.
    }
}

std::vector<SpliceMark> EditStateDocument::SpliceMarks(FrameRange range) const
{
    std::vector<SpliceMark> marks;
    const std::vector<Placed> placed = Place();
    for (std::size_t i = 1; i < placed.size(); ++i) {
        const std::int64_t position = placed[i].docStart;
        if (position < range.start)
            continue;
        if (position > range.end)
            break;
        const audio::CPiece& before = m_state.pieces[i - 1];
        const std::int64_t fade = before.tailTrim > 0
            ? std::min<std::int64_t>(audio::CPiece::Scale(before.tailTrim, placed[i - 1].ratio), placed[i].length)
            : 0;
        marks.push_back(SpliceMark{static_cast<FramePos>(position), static_cast<FramePos>(fade)});
    }
    return marks;
}

} // namespace quen::ui::view

namespace quen::ui::view {

std::vector<FramePos> EditStateDocument::Dividers() const
{
    std::vector<FramePos> positions;
    for (const audio::CLabel& label : m_state.labels)
        positions.push_back(label.position);
    return positions;
}

bool EditStateDocument::CopyForPlayback(audio::CEditState& out) const
{
    try {
        out = audio::CopyWithOwnEffects(m_state);
    } catch (...) {
        // An effect whose class cannot be made again: nothing to play.
        out.Clear();
        return false;
    }
    return true;
}

} // namespace quen::ui::view
