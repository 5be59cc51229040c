// The edit state's record and the history entries in a store's directory: the fields and
// indices written, sections read back completely, damaged records refused without
// leftovers, and a document with two sources, effects and five history steps saved,
// closed and loaded with identical audio and history.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/BaseIO.h"
#include "platform/base/File.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/editor/audio/EditTestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::test {
namespace {

using audio::CEditState;
using audio::CEditStep;
using audio::CEditStepList;
using audio::CPCMAudio;
using audio::FrameRange;
using audio::WaveFormat;

constexpr std::size_t kPieceBytes = 22; // a piece without chain entries

void set32(Bytes& b, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

class EditRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(effects.loaded);
        ASSERT_TRUE(store.Open());
        services.sources.peakFolder = files.path();
        services.sources.tempFolder = files.path();
        services.servers = &effects.servers;
        services.showMessage = [this](const audio::AudioMessage& message) { messages.push_back(message.id); };
    }

    // A 16-bit stereo staircase of frames frames, moved into the store.
    std::shared_ptr<CPCMAudio> StoreSource(std::int32_t frames, int seed)
    {
        Bytes pcm;
        for (std::int32_t i = 0; i < frames * 2; ++i)
            put16(pcm, static_cast<std::int16_t>(seed * 1000 + i * 7));
        const std::string path = files / ("source" + std::to_string(seed) + ".raw");
        writeAll(path, pcm);
        auto io = audio::FileIO::Open(path, platform::File::Read, 0);
        io->format = format;
        io->deleteOnClose = true;
        auto source = CPCMAudio::Create(services.sources);
        EXPECT_TRUE(source->Attach(std::move(io)));
        EXPECT_TRUE(source->MoveIntoStore(store));
        return source;
    }

    // The record of sections, written behind the store's data.
    Bytes Write(const CEditState& state, std::uint32_t sections)
    {
        audio::StoreWriter out(*store.GetFile(), store.DataEnd(), &store.FileLock());
        EXPECT_TRUE(state.WriteRecord(out, sections, &store));
        EXPECT_TRUE(out.Flush());
        const Bytes file = readAll(store.GetPath());
        return Bytes(file.begin() + store.DataEnd(), file.begin() + out.Position());
    }

    // Reads record (written behind the store's data) into state.
    bool Read(const Bytes& record, CEditState& state, std::uint32_t sections, std::int64_t* consumed = nullptr)
    {
        {
            platform::CriticalSectionLock guard(store.FileLock());
            store.GetFile()->seek(store.DataEnd());
            store.GetFile()->write(record.data(), record.size());
        }
        audio::StoreReader in(*store.GetFile(), store.DataEnd(), store.DataEnd() + static_cast<std::int64_t>(record.size()),
            &store.FileLock(), &store);
        const bool ok = state.ReadRecord(in, sections, services);
        if (consumed)
            *consumed = in.Position() - store.DataEnd();
        return ok;
    }

    // A document: two sources, three pieces, an inverted section, an amplified one that
    // is bypassed, a cross-fade and two labels.
    void Build(CEditState& state)
    {
        state.format = format;
        state.AddSource(StoreSource(3000, 1));
        state.AddSource(StoreSource(2000, 2));
        state.pieces.emplace_back(state.sources[0].get(), FrameRange{100, 1100});
        state.pieces.emplace_back(state.sources[1].get(), FrameRange{0, 1500});
        state.pieces.emplace_back(state.sources[0].get(), FrameRange{2000, 2900});
        state.SetCrossFade(0, 40);
        state.ApplyEffect({500, 1800}, effects.Make(kInvertKey, format));
        auto amplify = effects.AmplifyPlus6(format);
        state.ApplyEffect({1700, 3000}, amplify);
        amplify->bypassed = true;
        state.pieces[1].flagB = true;
        state.labels.push_back({123, 0, "a", "b"});
        state.labels.push_back({2500, 0, {}, {}});
    }

    // Each piece as text: source index, range, trim, flags and chain indices.
    static std::string Describe(const CEditState& state, const audio::CPieceList& pieces)
    {
        std::ostringstream text;
        for (const auto& p : pieces) {
            text << state.SourceIndex(p.source) << ":" << p.range.start << "-" << p.range.end << " t" << p.tailTrim
                 << (p.flagA ? " A" : "") << (p.flagB ? " B" : "") << " [";
            for (const auto* e : p.chain)
                text << state.EffectIndex(e) << " ";
            text << "]; ";
        }
        return text.str();
    }

    const WaveFormat format = WaveFormat::Pcm(44100, 16, 2);
    TempFolder files;
    audio::FixedTempFolder folder{files.path()};
    audio::CTempStore store{folder};
    EffectServers effects;
    audio::EditServices services;
    std::vector<int> messages;
};

TEST_F(EditRecords, WithoutEffectsTheCountsAreZero)
{
    CEditState state;
    state.AddSource(StoreSource(500, 1));
    state.pieces.emplace_back(state.sources[0].get(), FrameRange{0, 200});
    state.pieces.emplace_back(state.sources[0].get(), FrameRange{300, 500});
    const Bytes record = Write(state, audio::kSectionEffects | audio::kSectionPieces);
    ASSERT_EQ(record.size(), 4 + 4 + 2 * kPieceBytes);
    EXPECT_EQ(le32(record, 0), 0u) << "no effect instances";
    EXPECT_EQ(le32(record, 4), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(le32(record, 8 + i * kPieceBytes + 18), 0u) << "piece " << i << " has no chain";
    EXPECT_EQ(le32(record, 8 + kPieceBytes + 4), 300u);
    EXPECT_EQ(le32(record, 8 + kPieceBytes + 8), 500u);
}

TEST_F(EditRecords, PiecesSharingAnInstanceShareItAfterReading)
{
    CEditState state;
    state.format = format;
    state.AddSource(StoreSource(500, 1));
    state.pieces.emplace_back(state.sources[0].get(), FrameRange{0, 500});
    state.ApplyEffect({100, 400}, effects.Make(kInvertKey, format));
    state.DeleteRange({200, 300}, true); // splits the section: both halves keep the instance
    ASSERT_EQ(state.pieces.size(), 4u);
    ASSERT_EQ(state.pieces[1].chain, state.pieces[2].chain);

    const Bytes pieces = Write(state, audio::kSectionPieces);
    std::size_t at = 4;
    std::vector<std::uint32_t> indices;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t chain = le32(pieces, at + 18);
        for (std::uint32_t c = 0; c < chain; ++c)
            indices.push_back(le32(pieces, at + kPieceBytes + 4 * c));
        at += kPieceBytes + 4 * chain;
    }
    EXPECT_EQ(indices, (std::vector<std::uint32_t>{0, 0}));

    CEditState back;
    ASSERT_TRUE(Read(Write(state, audio::kEditStateWriteAll), back, audio::kEditStateReadAll));
    ASSERT_EQ(back.effects.size(), 1u);
    ASSERT_EQ(back.pieces.size(), 4u);
    EXPECT_EQ(back.pieces[1].chain, (std::vector<audio::CEffectInstance*>{back.effects[0].get()}));
    EXPECT_EQ(back.pieces[2].chain, back.pieces[1].chain);
    EXPECT_EQ(firstDifference(renderAll(back, 100), renderAll(state, 100)), -1);
}

TEST_F(EditRecords, AllSectionsWrittenWith0xFFFFAreReadCompletelyWith255)
{
    CEditState state;
    Build(state);
    const Bytes record = Write(state, audio::kEditStateWriteAll);
    CEditState back;
    std::int64_t consumed = 0;
    ASSERT_TRUE(Read(record, back, audio::kEditStateReadAll, &consumed));
    EXPECT_EQ(consumed, static_cast<std::int64_t>(record.size()));
    EXPECT_EQ(back.sources.size(), 2u);
    ASSERT_EQ(back.effects.size(), 2u);
    EXPECT_FALSE(back.effects[0]->bypassed);
    EXPECT_TRUE(back.effects[1]->bypassed);
    EXPECT_EQ(Describe(back, back.pieces), Describe(state, state.pieces));
    ASSERT_EQ(back.labels.size(), 2u);
    EXPECT_EQ(back.labels[1].position, 2500);
    EXPECT_TRUE(back.labels[0].text1.empty()) << "only positions are recorded";
    // The amplifier's settings came back: un-bypassed, both render the same.
    state.effects[1]->bypassed = false;
    back.effects[1]->bypassed = false;
    const auto original = renderAll(state, 512);
    ASSERT_EQ(original.size(), static_cast<std::size_t>(state.Length()) * 2);
    EXPECT_EQ(firstDifference(renderAll(back, 512), original), -1);
}

TEST_F(EditRecords, ARatioOfTwoRecordsTheTrimScaledAndReadsItBack)
{
    CEditState state;
    state.format = format;
    state.AddSource(StoreSource(1000, 1));
    state.pieces.emplace_back(state.sources[0].get(), FrameRange{0, 500});
    state.pieces.emplace_back(state.sources[0].get(), FrameRange{600, 700});
    ASSERT_EQ(state.SetCrossFade(0, 100), 100);
    state.ApplyEffect({0, 500}, effects.Make(kRatioKey, format));
    ASSERT_EQ(state.pieces.size(), 2u);
    const Bytes record = Write(state, audio::kSectionPieces);
    EXPECT_EQ(le32(record, 4 + 12), 200u) << "ratio 2.0 × trim 100";
    EXPECT_EQ(le32(record, 4 + 8), 500u) << "the effective end";

    CEditState back;
    ASSERT_TRUE(Read(Write(state, audio::kEditStateWriteAll), back, audio::kEditStateReadAll));
    ASSERT_EQ(back.pieces.size(), 2u);
    EXPECT_EQ(back.pieces[0].tailTrim, 100);
    EXPECT_EQ(back.pieces[0].range, (FrameRange{0, 600}));
}

// Offsets in a record of Build's document, found by walking it.
struct Layout {
    std::size_t effectsAt = 0;
    std::size_t firstSettingsLength = 0;
    std::size_t piecesAt = 0;
    std::vector<std::size_t> pieceAt;
};

Layout walk(const Bytes& record)
{
    Layout layout;
    std::size_t at = 4;
    for (std::uint32_t i = 0, n = le32(record, 0); i < n; ++i)
        at += record[at] == CPCMAudio::kStoreBlockRecord ? 1 + 18 + 12 : 1 + 4 + le32(record, at + 1);
    layout.effectsAt = at;
    at += 4;
    layout.firstSettingsLength = at + 16;
    for (std::uint32_t i = 0, n = le32(record, layout.effectsAt); i < n; ++i)
        at += 16 + 4 + le32(record, at + 16) + 1;
    layout.piecesAt = at;
    at += 4;
    for (std::uint32_t i = 0, n = le32(record, layout.piecesAt); i < n; ++i) {
        layout.pieceAt.push_back(at);
        at += kPieceBytes + 4 * le32(record, at + 18);
    }
    return layout;
}

TEST_F(EditRecords, DamagedRecordsFailCleanlyAndLeaveNothingBehind)
{
    CEditState state;
    Build(state);
    const Bytes good = Write(state, audio::kEditStateWriteAll);
    const Layout layout = walk(good);
    ASSERT_EQ(layout.pieceAt.size(), state.pieces.size());
    std::size_t chained = 0; // a piece with a chain
    while (le32(good, layout.pieceAt[chained] + 18) == 0)
        ++chained;
    const std::size_t last = layout.pieceAt.back();

    struct Damage {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        bool cut = false; // cut the record at `at` instead
    };
    const std::vector<Damage> damages = {
        {"source index past the list", layout.pieceAt[0], 2},
        {"effect index past the list", layout.pieceAt[chained] + kPieceBytes, 2},
        {"chain count larger than the file", layout.pieceAt[chained] + 18, 0x10000000},
        {"start after the end", last + 4, 2950},
        {"settings length past the end", layout.firstSettingsLength, 0xFFFFFF00u},
        {"piece count larger than the file", layout.piecesAt, 0x7FFFFFFF},
        {"source count larger than the file", 0, 0x40000000},
        {"record cut inside the pieces", layout.pieceAt[1] + 3, 0, true},
    };
    const std::size_t liveBefore = audio::CEffectInstanceList::Instance().LiveCount();
    for (const Damage& damage : damages) {
        Bytes bad = good;
        if (damage.cut)
            bad.resize(damage.at);
        else
            set32(bad, damage.at, damage.value);
        CEditState back;
        back.format = format;
        EXPECT_FALSE(Read(bad, back, audio::kEditStateReadAll)) << damage.what;
        EXPECT_TRUE(back.sources.empty() && back.effects.empty() && back.pieces.empty() && back.labels.empty())
            << damage.what;
        EXPECT_EQ(audio::CEffectInstanceList::Instance().LiveCount(), liveBefore) << damage.what;
    }
    EXPECT_TRUE(messages.empty());

    // An effect class no server makes: message 218, and the read fails the same way.
    Bytes unknown = good;
    set32(unknown, layout.effectsAt + 4, 0xDEADBEEF);
    CEditState back;
    EXPECT_FALSE(Read(unknown, back, audio::kEditStateReadAll));
    EXPECT_EQ(messages, std::vector<int>{audio::msg::UnknownTransformation});
    EXPECT_TRUE(back.sources.empty() && back.effects.empty());
    EXPECT_EQ(audio::CEffectInstanceList::Instance().LiveCount(), liveBefore);
}

// A source file that has become shorter since the record was written: its pieces are kept,
// the frames it no longer holds are silence and a tail trim is cut to what it holds.
TEST_F(EditRecords, PiecesPastTheirSourceAreKeptWithSilenceAndALimitedTrim)
{
    CEditState state;
    Build(state);
    Bytes record = Write(state, audio::kEditStateWriteAll);
    const Layout layout = walk(record);
    set32(record, layout.pieceAt[0] + 12, 3000);        // scaled trim: far past source 0's 3,000 frames
    set32(record, layout.pieceAt.back() + 8, 3010);     // the last piece ends 10 frames past them
    CEditState back;
    back.format = format;
    ASSERT_TRUE(Read(record, back, audio::kEditStateReadAll));
    ASSERT_EQ(back.pieces.size(), state.pieces.size());
    EXPECT_EQ(back.pieces[0].tailTrim, 3000 - back.pieces[0].EffectiveRange().end);
    EXPECT_EQ(back.pieces.back().range.end, 3010);
    EXPECT_EQ(back.pieces.back().tailTrim, 0);
    const std::vector<float> audio = renderAll(back, 256);
    ASSERT_EQ(audio.size(), static_cast<std::size_t>(back.Length()) * 2);
    for (std::size_t i = audio.size() - 20; i < audio.size(); ++i)
        EXPECT_EQ(audio[i], 0.0f) << i;
    EXPECT_NE(audio[audio.size() - 22], 0.0f);
    EXPECT_TRUE(messages.empty());
}

TEST_F(EditRecords, ADocumentWithHistorySurvivesSaveCloseAndLoad)
{
    const std::string saved = files / "document.qcg";
    std::vector<float> audioBefore;
    std::vector<std::string> historyBefore;
    std::vector<audio::FramePos> dividersBefore;
    const auto describeHistory = [](const CEditState& state, const CEditStepList& list) {
        std::vector<std::string> out;
        for (const CEditStep& step : list)
            out.push_back(step.name + " " + std::to_string(step.viewRange.start) + "," + std::to_string(step.viewRange.end)
                + " " + std::to_string(step.selection.start) + "," + std::to_string(step.selection.end) + " e"
                + std::to_string(state.EffectIndex(step.effect.get())) + " " + Describe(state, step.pieces) + " d"
                + [&] {
                      std::string dividers;
                      for (const audio::CLabel& label : step.labels)
                          dividers += std::to_string(label.position) + ";";
                      return dividers;
                  }());
        return out;
    };
    {
        CEditState state;
        CEditStepList undo, redo;
        Build(state);
        // Five steps: each keeps the pieces as they were before its command.
        // Track dividers, which the steps keep too.
        state.InsertLabel(700);
        state.InsertLabel(2500);
        const auto step = [&](CEditStepList& list, const char* name, std::shared_ptr<audio::CEffectInstance> effect) {
            list.push_back(CEditStep{name, {0, static_cast<audio::FramePos>(state.Length())}, {10, 20}, state.pieces, effect,
                state.labels});
        };
        step(undo, "Удалить", nullptr);
        state.DeleteRange({200, 400}, true);
        auto invert = effects.Make(kInvertKey, format);
        step(undo, "Инвертировать", invert);
        state.ApplyEffect({0, 150}, invert);
        step(undo, "Вставить", nullptr);
        CEditState clip;
        state.CopyRange({1000, 1300}, clip);
        state.InsertAt(clip, 50, true);
        step(redo, "Время перекрестного затухания", nullptr);
        step(redo, "Усилить", state.effects[1]);
        audioBefore = renderAll(state, 1000);
        historyBefore = describeHistory(state, undo);
        const auto redoBefore = describeHistory(state, redo);
        historyBefore.insert(historyBefore.end(), redoBefore.begin(), redoBefore.end());

        // Positions a damaged file could hold: outside the document, doubled.
        for (const audio::CLabel& label : state.labels)
            dividersBefore.push_back(label.position);
        state.labels.push_back(audio::CLabel{999999});
        state.labels.push_back(audio::CLabel{-5});
        state.labels.push_back(audio::CLabel{dividersBefore.front()});
        audio::CDocumentDirectory directory(state, undo, redo, services, &store);
        ASSERT_TRUE(store.WriteDirectory(directory, {1, 2}, {3, 4}));
        ASSERT_TRUE(store.SaveCopy(saved));
    }
    // The document is closed: its sources and instances are gone with it.
    const std::size_t liveBefore = audio::CEffectInstanceList::Instance().LiveCount();

    audio::CTempStore reopened(folder);
    CEditState state;
    CEditStepList undo, redo;
    audio::CDocumentDirectory directory(state, undo, redo, services);
    FrameRange first, second;
    ASSERT_TRUE(reopened.Load(saved, directory, first, second));
    EXPECT_EQ(first, (FrameRange{1, 2}));
    EXPECT_EQ(second, (FrameRange{3, 4}));
    EXPECT_EQ(state.sources.size(), 2u);
    EXPECT_EQ(state.effects.size(), 3u);
    EXPECT_EQ(audio::CEffectInstanceList::Instance().LiveCount(), liveBefore + 3);
    ASSERT_EQ(undo.size(), 3u);
    ASSERT_EQ(redo.size(), 2u);
    auto historyAfter = describeHistory(state, undo);
    const auto redoAfter = describeHistory(state, redo);
    historyAfter.insert(historyAfter.end(), redoAfter.begin(), redoAfter.end());
    EXPECT_EQ(historyAfter, historyBefore);
    EXPECT_EQ(undo[1].effect, state.effects[2]) << "the step names the instance it applied";
    std::vector<audio::FramePos> dividers;
    for (const audio::CLabel& label : state.labels)
        dividers.push_back(label.position);
    EXPECT_EQ(dividers, dividersBefore) << "only positions inside, each once";
    const auto audioAfter = renderAll(state, 1000);
    ASSERT_FALSE(audioAfter.empty());
    EXPECT_EQ(firstDifference(audioAfter, audioBefore), -1);

    // A step's pieces render as the document did before that step.
    CEditState earlier;
    earlier.TakeOver(state);
    earlier.pieces = undo[0].pieces;
    EXPECT_EQ(earlier.Length(), 3400) << "the document as built";
}

} // namespace
} // namespace quen::test
