// Fuzzes the edit-state and history records through CTempStore::Load: the input is a store
// file's directory, placed behind the header and audio blocks of a real document (one
// recorded source, pieces, effects of quen-effects.wpl). Loading must fail cleanly (nothing
// left alive) or give a document that renders, and that writes, saves and loads again
// with the same audio and history.
//
// QUEN_FUZZ_WRITE_SEED=<path>: writes the real document's own directory to path (the seed
// checked in under corpus/edit_state_load) and exits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editor/audio/EditHistoryRecords.h"
#include "editor/audio/Renderer.h"
#include "editor/processing/ComponentServers.h"
#include "platform/base/File.h"
#include "tests/editor/audio/fuzz/FuzzFolder.h"

using namespace quen;
using namespace quen::audio;

namespace {

using Bytes = std::vector<std::uint8_t>;

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

processing::CServerSet& servers()
{
    // Kept for the whole process and never unloaded: a server library unloaded at exit
    // would hide what its statics still reach from the leak check.
    static processing::CServerSet& set = *std::make_unique<processing::CServerSet>().release();
    static const bool loaded = set.LoadServer(EFFECTS_LIBRARY);
    check(loaded);
    return set;
}

EditServices editServices()
{
    EditServices services;
    services.sources.peakFolder = fuzz::folder();
    services.sources.tempFolder = fuzz::folder();
    services.servers = &servers();
    services.showMessage = [](const AudioMessage&) {};
    return services;
}

struct Template {
    Bytes audio;     // header and audio blocks: the file up to its data end
    Bytes directory; // the document's own directory
};

// A document of one recorded source with three pieces, two effects, a cross-fade, labels
// and two history steps, written into a store.
Template makeTemplate()
{
    const std::string dir = fuzz::folder();
    const WaveFormat format = WaveFormat::Pcm(8000, 16, 2);
    FixedTempFolder folder(dir);
    Template made;
    {
        CTempStore store(folder);
        check(store.Open());
        const std::string raw = dir + "source.raw";
        Bytes pcm;
        for (int i = 0; i < 2 * 700; ++i) {
            const auto v = static_cast<std::uint16_t>(i * 37);
            pcm.push_back(static_cast<std::uint8_t>(v));
            pcm.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        writeFile(raw, pcm);
        auto io = FileIO::Open(raw, platform::File::Read, 0);
        check(io != nullptr);
        io->format = format;
        io->deleteOnClose = true;
        const EditServices services = editServices();
        auto source = CPCMAudio::Create(services.sources);
        check(source->Attach(std::move(io)) && source->MoveIntoStore(store));

        CEditState state;
        CEditStepList undo, redo;
        state.format = format;
        state.AddSource(source);
        state.pieces.emplace_back(source.get(), FrameRange{0, 300});
        state.pieces.emplace_back(source.get(), FrameRange{400, 600});
        state.pieces.emplace_back(source.get(), FrameRange{100, 200});
        state.SetCrossFade(0, 25);
        undo.push_back(CEditStep{"cross-fade", {0, 600}, {10, 20}, state.pieces, nullptr});
        auto invert = CEffectInstance::CreateFromKey(CcClassKey{{0x51E7A005u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}}, &servers());
        invert->SetFormat(format);
        state.ApplyEffect({150, 450}, invert);
        auto amplify = CEffectInstance::CreateFromKey(CcClassKey{{0x51E7A001u, 0x4C2B9F3Eu, 0x8D61A7C5u, 0x2E94F0B3u}}, &servers());
        amplify->SetFormat(format);
        state.ApplyEffect({0, 100}, amplify);
        redo.push_back(CEditStep{"amplify", {0, 600}, {0, 100}, state.pieces, amplify});
        state.labels.push_back({42, 0, {}, {}});
        CDocumentDirectory directory(state, undo, redo, services, &store);
        check(store.WriteDirectory(directory, {0, 600}, {5, 6}));
        const Bytes file = readFile(store.GetPath());
        made.audio.assign(file.begin(), file.begin() + store.DataEnd());
        made.directory.assign(file.begin() + store.DataEnd(), file.end());
    }
    fuzz::emptyFolder();
    return made;
}

const Template& documentTemplate()
{
    static const Template made = makeTemplate();
    return made;
}

// The document's audio (at most a bounded length) and a description of its history.
struct Snapshot {
    std::vector<float> audio;
    std::vector<std::string> history;
    bool operator==(const Snapshot&) const = default;
};

std::string describe(const CEditState& state, const CPieceList& pieces)
{
    std::string text;
    for (const CPiece& p : pieces) {
        text += std::to_string(state.SourceIndex(p.source)) + ":" + std::to_string(p.range.start) + "-"
            + std::to_string(p.range.end) + "/" + std::to_string(p.tailTrim) + (p.flagA ? "A" : "") + (p.flagB ? "B" : "");
        for (const CEffectInstance* e : p.chain)
            text += "," + std::to_string(state.EffectIndex(e));
        text += ";";
    }
    return text;
}

Snapshot snapshot(const CEditState& state, const CEditStepList& undo, const CEditStepList& redo)
{
    Snapshot shot;
    const std::int64_t length = std::min<std::int64_t>(state.Length(), 1 << 18);
    shot.audio = RenderRange(state, {0, static_cast<FramePos>(length)}, 997);
    for (const CEditStepList* list : {&undo, &redo})
        for (const CEditStep& step : *list)
            shot.history.push_back(step.name + "|" + std::to_string(step.viewRange.start) + ","
                + std::to_string(step.viewRange.end) + "|" + std::to_string(step.selection.start) + ","
                + std::to_string(step.selection.end) + "|" + std::to_string(state.EffectIndex(step.effect.get())) + "|"
                + describe(state, step.pieces));
    return shot;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* seed = std::getenv("QUEN_FUZZ_WRITE_SEED")) {
        writeFile(seed, documentTemplate().directory);
        std::exit(0);
    }
    documentTemplate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string dir = fuzz::folder();
    const Template& made = documentTemplate();
    Bytes file = made.audio;
    file.insert(file.end(), data, data + size);
    writeFile(dir + "input.qcg", file);

    const std::size_t liveBefore = CEffectInstanceList::Instance().LiveCount();
    const EditServices services = editServices();
    FixedTempFolder folder(dir);
    {
        CTempStore store(folder);
        CEditState state;
        CEditStepList undo, redo;
        CDocumentDirectory directory(state, undo, redo, services, &store);
        FrameRange first, second;
        if (store.Load(dir + "input.qcg", directory, first, second)) {
            const Snapshot loaded = snapshot(state, undo, redo);
            // Written, saved and loaded again, the document is the same.
            check(store.WriteDirectory(directory, first, second));
            check(store.SaveCopy(dir + "copy.qcg"));
            CTempStore other(folder);
            CEditState again;
            CEditStepList undo2, redo2;
            CDocumentDirectory directory2(again, undo2, redo2, services);
            FrameRange first2, second2;
            check(other.Load(dir + "copy.qcg", directory2, first2, second2));
            check(first2 == first && second2 == second);
            check(snapshot(again, undo2, redo2) == loaded);
        } else {
            check(state.sources.empty() && state.effects.empty() && state.pieces.empty() && undo.empty() && redo.empty());
            check(CEffectInstanceList::Instance().LiveCount() == liveBefore);
        }
    }
    check(CEffectInstanceList::Instance().LiveCount() == liveBefore);
    fuzz::emptyFolder();
    return 0;
}
