#pragma once
// A document edited by deterministic random steps (cut, paste of pieces, insertion of new
// audio blocks into its store, cross-fades, undo, redo), recorded in undo and redo lists the
// way the edit history records them, and committed to its store after every step. The
// crash test runs it in a child process that is killed at random moments, and replays the
// same seed in-process to know what the store must hold.

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/PCMAudio.h"
#include "editor/audio/PeakFiles.h"
#include "editor/audio/TempStore.h"

namespace quen::test {

// splitmix64: the same numbers in every process and with every standard library.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n − 1 (0 when n is 0).
    std::int64_t Below(std::int64_t n) { return n <= 0 ? 0 : static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t m_state;
};

class StoreCrashModel {
public:
    static constexpr std::size_t kMaxPieces = 300;
    static constexpr std::size_t kMaxUndo = 25;

    StoreCrashModel(audio::CTempStore& store, std::uint64_t seed) : m_store(store), m_random(seed) {}

    // Step 0 makes the first audio; every later step is one edit.
    void Step(int n)
    {
        if (n == 0) {
            auto first = NewSource(4000);
            state.format = format;
            state.AddSource(first);
            state.pieces.emplace_back(first.get(), audio::FrameRange{0, first->GetLength()});
            SetRanges();
            return;
        }
        const std::int64_t length = state.Length();
        std::int64_t kind = m_random.Below(100);
        if (state.pieces.size() > kMaxPieces || (kind < 30 && length > 100)) {
            const std::int64_t most = state.pieces.size() > kMaxPieces ? length / 2 : length / 3;
            const std::int64_t cut = 1 + m_random.Below(std::max<std::int64_t>(most, 1));
            const std::int64_t at = m_random.Below(length - cut + 1);
            OpenStep("Cut");
            state.DeleteRange({static_cast<audio::FramePos>(at), static_cast<audio::FramePos>(at + cut)}, true);
        } else if (kind < 55 || (kind >= 85 && kind < 95 && redo.empty())) {
            const std::int64_t span = 1 + m_random.Below(std::max<std::int64_t>(length / 4, 1));
            const std::int64_t from = m_random.Below(std::max<std::int64_t>(length - span, 1));
            audio::CEditState clip;
            state.CopyRange({static_cast<audio::FramePos>(from), static_cast<audio::FramePos>(from + span)}, clip);
            OpenStep("Paste");
            state.InsertAt(clip, static_cast<audio::FramePos>(m_random.Below(length + 1)), true);
        } else if (kind < 70 || (kind < 85 && undo.empty())) {
            auto source = NewSource(300 + m_random.Below(2700));
            audio::CEditState clip;
            clip.AddSource(source);
            clip.pieces.emplace_back(source.get(), audio::FrameRange{0, source->GetLength()});
            OpenStep("Insert");
            state.InsertAt(clip, static_cast<audio::FramePos>(m_random.Below(length + 1)), true);
        } else if (kind < 85) {
            Swap(undo, redo);
        } else if (kind < 95) {
            Swap(redo, undo);
        } else if (state.pieces.size() > 1) {
            OpenStep("Cross-fade");
            state.SetCrossFade(static_cast<std::size_t>(m_random.Below(static_cast<std::int64_t>(state.pieces.size()) - 1)),
                static_cast<audio::FramePos>(m_random.Below(200)));
        }
        SetRanges();
    }

    bool Commit()
    {
        audio::CDocumentDirectory directory(state, undo, redo, audio::EditServices{}, &m_store);
        return m_store.WriteDirectory(directory, view, selection);
    }

    std::string Describe() { return Describe(state, undo, redo, view, selection); }

    // Each source (length and the sum of its samples), the pieces, both history lists and
    // the two ranges, with sources named by their place in the list.
    static std::string Describe(const audio::CEditState& state, const audio::CEditStepList& undo,
        const audio::CEditStepList& redo, audio::FrameRange view, audio::FrameRange selection)
    {
        std::ostringstream text;
        for (const auto& source : state.sources) {
            const auto length = source->GetLength();
            std::vector<float> samples(static_cast<std::size_t>(length) * source->GetFormat().channels);
            source->ReadSamples({0, length}, samples.data());
            std::int64_t sum = 0;
            for (std::size_t i = 0; i < samples.size(); ++i)
                sum += static_cast<std::int64_t>(samples[i] * 32768.0f) * static_cast<std::int64_t>(i % 7 + 1);
            text << "s" << length << "/" << sum << " ";
        }
        text << "\nP " << Pieces(state, state.pieces);
        for (const auto* list : {&undo, &redo}) {
            text << "\nH";
            for (const auto& step : *list)
                text << " [" << step.name << " " << Range(step.viewRange) << " " << Range(step.selection) << " "
                     << Pieces(state, step.pieces) << "]";
        }
        text << "\nV " << Range(view) << " " << Range(selection);
        return text.str();
    }

    audio::CEditState state;
    audio::CEditStepList undo;
    audio::CEditStepList redo;
    audio::FrameRange view;
    audio::FrameRange selection;
    const audio::WaveFormat format = audio::WaveFormat::Pcm(8000, 16, 1);

private:
    static std::string Range(audio::FrameRange range)
    {
        return std::to_string(range.start) + "-" + std::to_string(range.end);
    }
    static std::string Pieces(const audio::CEditState& state, const audio::CPieceList& pieces)
    {
        std::string text;
        for (const auto& piece : pieces)
            text += std::to_string(state.SourceIndex(piece.source)) + ":" + Range(piece.range) + "t"
                + std::to_string(piece.tailTrim) + (piece.flagA ? "A" : "") + (piece.flagB ? "B" : "") + ",";
        return text;
    }

    // New audio in two new blocks of the store (samples, then their peaks).
    std::shared_ptr<audio::CPCMAudio> NewSource(std::int64_t frames)
    {
        std::vector<unsigned char> pcm(static_cast<std::size_t>(frames) * 2);
        const std::uint64_t base = m_random.Next();
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<unsigned char>((base >> (8 * (i % 8))) + i * 13);
        const std::int64_t runs = frames / audio::CPeakFileManager::kFramesPerPeak;
        std::vector<float> peaks(static_cast<std::size_t>(runs) * 2);
        audio::PeakBuildJob::Summarise(pcm.data(), static_cast<std::size_t>(runs), format, peaks.data());
        auto data = m_store.InsertBlock(static_cast<std::uint32_t>(pcm.size()));
        auto peakBlock = m_store.InsertBlock(static_cast<std::uint32_t>(peaks.size() * sizeof(float)));
        if (!data || !peakBlock || !data->Write(pcm.data(), static_cast<std::uint32_t>(pcm.size()))
            || (!peaks.empty() && !peakBlock->Write(peaks.data(), static_cast<std::uint32_t>(peaks.size() * sizeof(float)))))
            throw std::runtime_error("the store refused a block");
        data->Seek(0);
        peakBlock->Seek(0);
        data->format = peakBlock->format = format;
        auto source = audio::CPCMAudio::Create(audio::SourceServices{});
        if (!source->Attach(std::move(data), std::move(peakBlock)))
            throw std::runtime_error("a store source did not attach");
        return source;
    }

    // As the edit history records a command: the redo list goes, the state as it is now
    // becomes the newest undo step.
    void OpenStep(const char* name)
    {
        redo.clear();
        audio::CEditStep step;
        step.name = name;
        step.viewRange = view;
        step.selection = selection;
        step.pieces = state.pieces;
        undo.push_back(std::move(step));
        if (undo.size() > kMaxUndo)
            undo.erase(undo.begin());
    }

    // Undo (from undo to redo) or redo (the other way), as the edit history does.
    void Swap(audio::CEditStepList& from, audio::CEditStepList& to)
    {
        audio::CEditStep taken = std::move(from.back());
        from.pop_back();
        audio::CEditStep current;
        current.name = taken.name;
        current.viewRange = view;
        current.selection = selection;
        current.pieces = std::move(state.pieces);
        to.push_back(std::move(current));
        state.pieces = std::move(taken.pieces);
        view = taken.viewRange;
        selection = taken.selection;
    }

    void SetRanges()
    {
        const auto length = static_cast<audio::FramePos>(state.Length());
        view = {0, length};
        const auto a = static_cast<audio::FramePos>(m_random.Below(length + 1));
        selection = {a, static_cast<audio::FramePos>(a + m_random.Below(length - a + 1))};
    }

    audio::CTempStore& m_store;
    SeededRandom m_random;
};

} // namespace quen::test
