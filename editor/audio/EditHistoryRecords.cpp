#include "editor/audio/EditHistoryRecords.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/base/FileSystem.h"

namespace quen::audio {

namespace {

constexpr char kStampsTag[4] = {'S', 'T', 'M', 'P'};
constexpr char kStepLabelsTag[4] = {'L', 'B', 'L', 'S'};
constexpr std::size_t kMinStampRecord = 1;

void writeU64(StoreWriter& out, std::uint64_t value)
{
    out.WriteU32(static_cast<std::uint32_t>(value));
    out.WriteU32(static_cast<std::uint32_t>(value >> 32));
}

bool readU64(StoreReader& in, std::uint64_t& value)
{
    std::uint32_t low = 0, high = 0;
    if (!in.ReadU32(low) || !in.ReadU32(high))
        return false;
    value = (static_cast<std::uint64_t>(high) << 32) | low;
    return true;
}

// The user's file a source reads, empty for every other source.
std::string userFileOf(const std::shared_ptr<CMediaStream>& source)
{
    auto* pcm = dynamic_cast<CPCMAudio*>(source.get());
    return pcm ? pcm->UserFileName() : std::string();
}

} // namespace

CDocumentDirectory::CDocumentDirectory(CEditState& state, CEditStepList& undo, CEditStepList& redo,
    EditServices services, const CTempStore* store)
    : state(state)
    , undo(undo)
    , redo(redo)
    , services(std::move(services))
    , store(store)
{
}

void CDocumentDirectory::Clear()
{
    // The steps first: their pieces point into the edit state's lists.
    undo.clear();
    redo.clear();
    state.Clear();
}

bool CDocumentDirectory::WriteEditState(StoreWriter& out, std::uint32_t sections)
{
    return state.WriteRecord(out, sections, store);
}

bool CDocumentDirectory::ReadEditState(StoreReader& in, std::uint32_t sections)
{
    if (!state.ReadRecord(in, sections, services))
        return false;
    // Divider positions come from the file: only those inside the document, in order, count.
    state.NormaliseLabels();
    return true;
}

std::uint32_t CDocumentDirectory::HistoryCount(HistoryList list)
{
    return static_cast<std::uint32_t>(List(list).size());
}

HistoryEntryHeader CDocumentDirectory::HistoryEntry(HistoryList list, std::uint32_t index)
{
    const CEditStep& step = List(list).at(index);
    return HistoryEntryHeader{step.name, step.viewRange, step.selection, state.EffectIndex(step.effect.get())};
}

bool CDocumentDirectory::WriteHistoryPieces(HistoryList list, std::uint32_t index, StoreWriter& out, std::uint32_t sections)
{
    const CEditStep& step = List(list).at(index);
    // A step's instance that the document no longer holds cannot be named by an index.
    if (step.effect && state.EffectIndex(step.effect.get()) < 0)
        return false;
    if (!(sections & kSectionPieces))
        return true;
    return state.WritePieces(out, step.pieces);
}

bool CDocumentDirectory::ReadHistoryEntry(HistoryList list, HistoryEntryHeader header, StoreReader& in, std::uint32_t sections)
{
    CEditStep step;
    if (header.effectIndex < -1 || header.effectIndex >= static_cast<std::int64_t>(state.effects.size()))
        return false;
    if (header.effectIndex >= 0)
        step.effect = state.effects[static_cast<std::size_t>(header.effectIndex)];
    if ((sections & kSectionPieces) && !state.ReadPieces(in, step.pieces))
        return false;
    step.name = std::move(header.name);
    step.viewRange = header.first;
    step.selection = header.second;
    List(list).push_back(std::move(step));
    return true;
}

bool CDocumentDirectory::WriteTrailer(StoreWriter& out)
{
    out.WriteBytes(kStampsTag, sizeof kStampsTag);
    out.WriteU32(static_cast<std::uint32_t>(state.sources.size()));
    for (const auto& source : state.sources) {
        const std::string path = userFileOf(source);
        const auto info = path.empty() ? std::nullopt : platform::fileInfo(path);
        if (!info) {
            out.WriteU8(0);
            continue;
        }
        out.WriteU8(1);
        writeU64(out, static_cast<std::uint64_t>(info->size));
        writeU64(out, static_cast<std::uint64_t>(info->lastWriteTimeNs));
    }
    // The history steps' track dividers: "LBLS", the undo and redo counts, then per step
    // its divider count and positions.
    out.WriteBytes(kStepLabelsTag, sizeof kStepLabelsTag);
    out.WriteU32(static_cast<std::uint32_t>(undo.size()));
    out.WriteU32(static_cast<std::uint32_t>(redo.size()));
    for (const CEditStepList* list : {&undo, &redo})
        for (const CEditStep& step : *list) {
            out.WriteU32(static_cast<std::uint32_t>(step.labels.size()));
            for (const CLabel& label : step.labels)
                out.WriteI32(label.position);
        }
    return out.Ok();
}

void CDocumentDirectory::ReadStepLabels(StoreReader& in)
{
    // Taken only when the whole section reads and matches the lists.
    char tag[sizeof kStepLabelsTag];
    std::uint32_t undoCount = 0;
    std::uint32_t redoCount = 0;
    if (in.Remaining() < static_cast<std::int64_t>(sizeof tag + 8) || !in.ReadBytes(tag, sizeof tag)
        || std::memcmp(tag, kStepLabelsTag, sizeof tag) != 0 || !in.ReadU32(undoCount) || !in.ReadU32(redoCount)
        || undoCount != undo.size() || redoCount != redo.size())
        return;
    std::vector<CLabelList> read;
    for (std::size_t i = 0; i < std::size_t{undoCount} + redoCount; ++i) {
        std::uint32_t count = 0;
        if (!in.ReadCount(count, 4))
            return;
        CLabelList labels(count);
        for (CLabel& label : labels)
            if (!in.ReadI32(label.position))
                return;
        read.push_back(std::move(labels));
    }
    std::size_t next = 0;
    for (CEditStepList* list : {&undo, &redo})
        for (CEditStep& step : *list)
            step.labels = std::move(read[next++]);
}

void CDocumentDirectory::ReadTrailer(StoreReader& in)
{
    // Nothing is reported unless the whole section reads and names as many sources as the
    // record rebuilt.
    char tag[sizeof kStampsTag];
    std::uint32_t count = 0;
    if (in.Remaining() < static_cast<std::int64_t>(sizeof tag) || !in.ReadBytes(tag, sizeof tag)
        || std::memcmp(tag, kStampsTag, sizeof tag) != 0 || !in.ReadCount(count, kMinStampRecord)
        || count != state.sources.size())
        return;
    struct Stamp {
        bool present = false;
        std::uint64_t size = 0;
        std::uint64_t time = 0;
    };
    std::vector<Stamp> stamps(count);
    for (Stamp& stamp : stamps) {
        std::uint8_t present = 0;
        if (!in.ReadU8(present) || present > 1)
            return;
        stamp.present = present == 1;
        if (stamp.present && (!readU64(in, stamp.size) || !readU64(in, stamp.time)))
            return;
    }
    ReadStepLabels(in);
    std::vector<std::string> reported;
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        if (!stamps[i].present)
            continue;
        const std::string path = userFileOf(state.sources[i]);
        if (path.empty())
            continue;
        const auto info = platform::fileInfo(path);
        const bool same = info && static_cast<std::uint64_t>(info->size) == stamps[i].size
            && static_cast<std::uint64_t>(info->lastWriteTimeNs) == stamps[i].time;
        if (same || std::find(reported.begin(), reported.end(), path) != reported.end())
            continue;
        reported.push_back(path);
        if (services.showMessage)
            services.showMessage(AudioMessage{msg::SourceChanged, path});
    }
}

} // namespace quen::audio
