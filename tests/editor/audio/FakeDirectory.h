#pragma once
// A stand-in for the document's edit state and history in a store file's directory, so that
// the store is tested apart from the real records (CDocumentDirectory). Its edit-state record is
// a count of 32-bit values, a count of blocks (offset, length) that it opens through the
// store when read (as source records do), and its history pieces are a byte count and the
// bytes. Shared by the tests and the fuzz target.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/audio/StoreRecords.h"
#include "editor/audio/TempStore.h"

namespace quen::test {

class FakeDirectory : public audio::StoreDirectoryContent {
public:
    struct Step {
        audio::HistoryEntryHeader header;
        std::vector<std::uint8_t> pieces;
    };
    struct Block {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };

    std::vector<std::uint32_t> values;
    std::vector<Block> blocks;
    std::vector<Step> undo;
    std::vector<Step> redo;
    // What reading the blocks gave (first bytes of each), to check they were reachable.
    std::vector<std::vector<std::uint8_t>> blockBytes;
    int clears = 0;
    std::uint32_t lastWriteSections = 0;
    std::uint32_t lastReadSections = 0;
    std::uint32_t lastPieceSections = 0;
    // Reading a history entry raises, as a component that refuses its settings does.
    bool historyRaises = false;

    std::vector<Step>& list(audio::HistoryList which) { return which == audio::HistoryList::Undo ? undo : redo; }

    void Clear() override
    {
        ++clears;
        values.clear();
        blocks.clear();
        blockBytes.clear();
        undo.clear();
        redo.clear();
    }

    bool WriteEditState(audio::StoreWriter& out, std::uint32_t sections) override
    {
        lastWriteSections = sections;
        out.WriteU32(static_cast<std::uint32_t>(values.size()));
        for (auto v : values)
            out.WriteU32(v);
        out.WriteU32(static_cast<std::uint32_t>(blocks.size()));
        for (const auto& b : blocks) {
            out.WriteU32(b.offset);
            out.WriteU32(b.length);
        }
        return out.Ok();
    }

    bool ReadEditState(audio::StoreReader& in, std::uint32_t sections) override
    {
        lastReadSections = sections;
        std::uint32_t count = 0;
        if (!in.ReadCount(count, 4))
            return false;
        values.resize(count);
        for (auto& v : values)
            if (!in.ReadU32(v))
                return false;
        if (!in.ReadCount(count, 8))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            Block b;
            if (!in.ReadU32(b.offset) || !in.ReadU32(b.length))
                return false;
            // As a source record does: open the block through the store; a block outside
            // the store's data fails the record.
            auto stream = in.Store() ? in.Store()->OpenBlock(b.offset, b.length) : nullptr;
            if (!stream)
                return false;
            std::vector<std::uint8_t> head(std::min<std::uint32_t>(b.length, 64));
            if (!head.empty() && !stream->Read(head.data(), static_cast<std::uint32_t>(head.size())))
                return false;
            blocks.push_back(b);
            blockBytes.push_back(std::move(head));
        }
        return true;
    }

    std::uint32_t HistoryCount(audio::HistoryList which) override { return static_cast<std::uint32_t>(list(which).size()); }

    audio::HistoryEntryHeader HistoryEntry(audio::HistoryList which, std::uint32_t index) override
    {
        return list(which)[index].header;
    }

    bool WriteHistoryPieces(audio::HistoryList which, std::uint32_t index, audio::StoreWriter& out, std::uint32_t sections) override
    {
        lastPieceSections = sections;
        const auto& pieces = list(which)[index].pieces;
        out.WriteU32(static_cast<std::uint32_t>(pieces.size()));
        out.WriteBytes(pieces.data(), pieces.size());
        return out.Ok();
    }

    bool ReadHistoryEntry(audio::HistoryList which, audio::HistoryEntryHeader header, audio::StoreReader& in,
        std::uint32_t sections) override
    {
        if (historyRaises)
            throw std::runtime_error("a component refused its settings");
        lastPieceSections = sections;
        std::uint32_t length = 0;
        std::string bytes;
        if (!in.ReadU32(length) || !in.ReadString(length, bytes))
            return false;
        list(which).push_back(Step{std::move(header), std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        return true;
    }
};

} // namespace quen::test
