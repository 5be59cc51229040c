// The edit state's record in a store file's directory (layout in EditState.h).

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_map>

#include "editor/audio/EditState.h"
#include "editor/processing/ComponentRef.h"

namespace quen::audio {

using processing::CClassComException;

namespace {

// The smallest record of each kind, for checking counts against the file.
constexpr std::size_t kMinSourceRecord = 1;
// A 16-byte class key, a 32-bit settings length and a bypass byte: 21 bytes for an effect with no
// settings, so a count of n needs at least 21·n bytes left.
constexpr std::size_t kMinEffectRecord = 16 + 4 + 1;
// Source index, start, end, scaled trim, 16-bit flags and chain count: 22 bytes for a piece with
// an empty chain.
constexpr std::size_t kMinPieceRecord = 4 + 4 + 4 + 4 + 2 + 4;
// Labels and chain entries are each one 32-bit value.
constexpr std::size_t kIndexRecord = 4;

constexpr std::uint16_t kFlagA = 0x1;
constexpr std::uint16_t kFlagB = 0x2;

} // namespace

// Sections always go out in the order sources, effects, pieces, labels, which the reader expects.
// A component exception raised while writing is turned into false, and any failure may leave a
// partly written record in out.
bool CEditState::WriteRecord(StoreWriter& out, std::uint32_t sections, const CTempStore* store) const
{
    try {
        if (sections & kSectionSources) {
            out.WriteU32(static_cast<std::uint32_t>(sources.size()));
            for (const auto& source : sources) {
                // Only PCM sources can describe themselves; a source of any other kind fails the
                // write. store lets a source refuse blocks that are held in a different store.
                auto* pcm = dynamic_cast<CPCMAudio*>(source.get());
                if (!pcm || !pcm->WriteToStore(out, store))
                    return false;
            }
        }
        if (sections & kSectionEffects) {
            out.WriteU32(static_cast<std::uint32_t>(effects.size()));
            for (const auto& effect : effects) {
                const CcClassKey key = effect->ClassKey();
                for (std::uint32_t word : key.words)
                    out.WriteU32(word);
                const std::vector<std::uint8_t> settings = effect->SaveSettings();
                // The length field is 32 bits, so settings longer than that cannot be written.
                if (settings.size() > std::numeric_limits<std::uint32_t>::max())
                    return false;
                out.WriteU32(static_cast<std::uint32_t>(settings.size()));
                out.WriteBytes(settings.data(), settings.size());
                out.WriteU8(effect->bypassed ? 1 : 0);
            }
        }
        if ((sections & kSectionPieces) && !WritePieces(out, pieces))
            return false;
        if (sections & kSectionLabels) {
            out.WriteU32(static_cast<std::uint32_t>(labels.size()));
            for (const CLabel& label : labels)
                out.WriteI32(label.position);
        }
    } catch (const CClassComException&) {
        return false;
    }
    // Write errors are collected by out and checked once here.
    return out.Ok();
}

// Serves both the document's own pieces and a history step's list; every piece must refer to
// sources and instances held by this state, because the indices are positions in its lists.
bool CEditState::WritePieces(StoreWriter& out, const CPieceList& list) const
{
    // Record indices are list positions, looked up here rather than kept in the shared
    // sources and instances.
    std::unordered_map<const CMediaStream*, std::uint32_t> sourceIndex;
    for (std::size_t i = 0; i < sources.size(); ++i)
        sourceIndex.emplace(sources[i].get(), static_cast<std::uint32_t>(i));
    std::unordered_map<const CEffectInstance*, std::uint32_t> effectIndex;
    for (std::size_t i = 0; i < effects.size(); ++i)
        effectIndex.emplace(effects[i].get(), static_cast<std::uint32_t>(i));

    try {
        out.WriteU32(static_cast<std::uint32_t>(list.size()));
        // Neighbouring pieces mostly share their source: the last lookup is kept.
        const CMediaStream* lastSource = nullptr;
        std::uint32_t lastIndex = 0;
        for (const CPiece& piece : list) {
            // The null check on lastSource forces a lookup for the first piece.
            if (piece.source != lastSource || !lastSource) {
                const auto source = sourceIndex.find(piece.source);
                if (source == sourceIndex.end())
                    return false;
                lastSource = piece.source;
                lastIndex = source->second;
            }
            const double ratio = piece.Ratio();
            const FrameRange effective = piece.EffectiveRange();
            out.WriteU32(lastIndex);
            // The effective range is written without the tail trim, which follows separately in
            // output frames.
            out.WriteI32(effective.start);
            out.WriteI32(effective.end);
            // Example: a tail trim of 3 frames under a chain ratio of 1.5 is written as trunc(4.5)
            // = 4.
            const double scaledTrim = std::trunc(ratio * piece.tailTrim);
            // The negated comparison also rejects NaN, which a bad ratio would produce.
            if (!(scaledTrim >= 0.0) || scaledTrim > std::numeric_limits<std::uint32_t>::max())
                return false;
            out.WriteU32(static_cast<std::uint32_t>(scaledTrim));
            out.WriteU16(static_cast<std::uint16_t>((piece.flagA ? kFlagA : 0) | (piece.flagB ? kFlagB : 0)));
            out.WriteU32(static_cast<std::uint32_t>(piece.chain.size()));
            for (const CEffectInstance* effect : piece.chain) {
                const auto index = effectIndex.find(effect);
                if (index == effectIndex.end())
                    return false;
                out.WriteU32(index->second);
            }
        }
    } catch (const CClassComException&) {
        return false;
    }
    return out.Ok();
}

// Any failure, returned or raised, clears all four lists, including what they held before the
// call. It also marks the reader failed, so a caller that goes on reading sees the failure.
bool CEditState::ReadRecord(StoreReader& in, std::uint32_t sections, const EditServices& services)
{
    bool ok = false;
    try {
        ok = ReadSections(in, sections, services) && !in.Failed();
    } catch (const CClassComException&) {
        ok = false; // a component that refuses its settings or the format: the record is unusable
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        in.Fail();
        Clear();
    }
    return ok;
}

// The order matters: effects take their format from sources read just before, pieces index into
// both lists, and section lengths come from the pieces.
bool CEditState::ReadSections(StoreReader& in, std::uint32_t sections, const EditServices& services)
{
    std::uint32_t count = 0;
    if (sections & kSectionSources) {
        // ReadCount rejects a count that the bytes left could not hold at one byte per source
        // record.
        if (!in.ReadCount(count, kMinSourceRecord))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::shared_ptr<CPCMAudio> source = CPCMAudio::ReadFromStore(in, services.sources);
            if (!source)
                return false;
            sources.push_back(std::move(source));
        }
    }
    if (sections & kSectionEffects) {
        if (!in.ReadCount(count, kMinEffectRecord))
            return false;
        // An empty document format falls back to the first source, which may have been read in the
        // section above.
        WaveFormat documentFormat = format;
        if (documentFormat.channels == 0 && !sources.empty())
            documentFormat = sources.front()->GetSourceFormat();
        for (std::uint32_t i = 0; i < count; ++i) {
            CcClassKey key{};
            for (std::uint32_t& word : key.words)
                if (!in.ReadU32(word))
                    return false;
            std::uint32_t length = 0;
            // The settings length is checked against what the file still holds before a buffer is
            // sized by it.
            if (!in.ReadU32(length) || !in.CanHold(length, 1))
                return false;
            std::vector<std::uint8_t> settings(length);
            std::uint8_t bypass = 0;
            if (!in.ReadBytes(settings.data(), settings.size()) || !in.ReadU8(bypass))
                return false;
            std::shared_ptr<CEffectInstance> effect;
            try {
                effect = CEffectInstance::CreateFromKey(key, services.servers);
            } catch (const CClassComException&) {
                // The message is shown only when the class cannot be made; the whole read then
                // fails.
                if (services.showMessage)
                    services.showMessage(AudioMessage{msg::UnknownTransformation, {}});
                return false;
            }
            // Only a byte of exactly 1 means bypassed.
            effect->bypassed = bypass == 1;
            if (documentFormat.channels != 0)
                effect->SetFormat(documentFormat);
            // The instance joins the list before its settings are loaded; if LoadSettings raises,
            // ReadRecord clears the list again.
            AddEffect(effect);
            if (!settings.empty())
                effect->LoadSettings(settings);
        }
    }
    // Piece indices are looked up in the whole lists as they stand after the sections above,
    // including entries that were there before this read.
    if ((sections & kSectionPieces) && !ReadPieces(in, pieces))
        return false;
    if (sections & kSectionLabels) {
        if (!in.ReadCount(count, kIndexRecord))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            CLabel label;
            if (!in.ReadI32(label.position))
                return false;
            labels.push_back(std::move(label));
        }
    }
    // Run last, because the lengths come from the pieces just read; every instance in the list is
    // told one.
    if (sections & kSectionEffects)
        SetSectionLengths();
    return true;
}

// const because it only reads this state's lists, so a history step can rebuild its own piece list
// against the document's sources and instances.
bool CEditState::ReadPieces(StoreReader& in, CPieceList& list) const
{
    std::uint32_t count = 0;
    if (!in.ReadCount(count, kMinPieceRecord))
        return false;
    list.reserve(list.size() + count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t sourceIndex = 0;
        std::int32_t start = 0;
        std::int32_t end = 0;
        std::uint32_t scaledTrim = 0;
        std::uint16_t flags = 0;
        std::uint32_t chainCount = 0;
        if (!in.ReadU32(sourceIndex) || !in.ReadI32(start) || !in.ReadI32(end) || !in.ReadU32(scaledTrim)
            || !in.ReadU16(flags) || !in.ReadCount(chainCount, kIndexRecord))
            return false;
        if (sourceIndex >= sources.size())
            return false;
        CMediaStream* source = sources[sourceIndex].get();
        const std::int64_t length = source->GetLength();
        // A piece may reach past its source: a file that has become shorter since the record
        // was written. Its missing frames read as silence.
        if (start < 0 || end < start)
            return false;
        CPiece piece(source, {start, end});
        piece.flagA = (flags & kFlagA) != 0;
        piece.flagB = (flags & kFlagB) != 0;
        piece.chain.reserve(chainCount);
        for (std::uint32_t c = 0; c < chainCount; ++c) {
            std::uint32_t effectIndex = 0;
            // Each chain entry must name an instance already in the list; the chain count was
            // checked at four bytes per entry.
            if (!in.ReadU32(effectIndex) || effectIndex >= effects.size())
                return false;
            piece.chain.push_back(effects[effectIndex].get());
        }
        // The trim was written scaled by the chain's ratio: the smallest trim that scales
        // back to the written value (exact for whole ratios), limited to what the source
        // holds behind the piece.
        const double trim = std::ceil(static_cast<double>(scaledTrim) / piece.Ratio() - 1e-9);
        if (!(trim >= 0.0))
            return false;
        // Example: a source of 100 frames and an end of 98 limit a read trim of 5 to 2; an end at
        // or past the source's length gives 0.
        piece.tailTrim = static_cast<FramePos>(std::min(trim, static_cast<double>(std::max<std::int64_t>(length - end, 0))));
        // The piece's range runs on through the kept trim, and the read end marks where its
        // effective range stops.
        piece.range.end = end + piece.tailTrim;
        list.push_back(std::move(piece));
    }
    return true;
}

// Example: an instance in the chains of pieces whose output lengths are 1000 and 500 is told 1500.
// An instance in no chain is told 0, and sums above the 32-bit maximum are clamped.
void CEditState::SetSectionLengths()
{
    // Each instance serves the pieces that hold it, in document order.
    std::unordered_map<const CEffectInstance*, std::int64_t> section;
    for (const CPiece& piece : pieces) {
        if (piece.chain.empty())
            continue;
        const std::int64_t length = piece.OutputLength();
        for (const CEffectInstance* effect : piece.chain)
            section[effect] += length;
    }
    for (const auto& effect : effects) {
        const auto found = section.find(effect.get());
        const std::int64_t length = found == section.end() ? 0 : found->second;
        effect->SetSectionLength(static_cast<std::int32_t>(std::min<std::int64_t>(length, std::numeric_limits<std::int32_t>::max())));
    }
}

} // namespace quen::audio
