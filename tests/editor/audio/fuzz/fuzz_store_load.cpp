// Fuzzes CTempStore::Load with any file content: it must fail cleanly or load, never
// crash, hang, leak or allocate beyond the file. A file that loads must survive a round
// trip: append a block, write the directory, save a copy, load the copy in another store
// and find the same directory content.
//
// The input is the whole file. An odd-sized input is loaded under a ".qwf" name (the copy
// path of Load), an even-sized one in place as ".qcg".

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "editor/audio/TempStore.h"
#include "tests/editor/audio/FakeDirectory.h"
#include "tests/editor/audio/fuzz/FuzzFolder.h"

using namespace quen;
using namespace quen::audio;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool sameContent(const test::FakeDirectory& a, const test::FakeDirectory& b)
{
    const auto sameSteps = [](const std::vector<test::FakeDirectory::Step>& x, const std::vector<test::FakeDirectory::Step>& y) {
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].header.name != y[i].header.name || x[i].header.first != y[i].header.first
                || x[i].header.second != y[i].header.second || x[i].header.effectIndex != y[i].header.effectIndex
                || x[i].pieces != y[i].pieces)
                return false;
        return true;
    };
    if (a.values != b.values || a.blocks.size() != b.blocks.size() || a.blockBytes != b.blockBytes)
        return false;
    for (std::size_t i = 0; i < a.blocks.size(); ++i)
        if (a.blocks[i].offset != b.blocks[i].offset || a.blocks[i].length != b.blocks[i].length)
            return false;
    return sameSteps(a.undo, b.undo) && sameSteps(a.redo, b.redo);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string dir = fuzz::folder();
    const std::string path = dir + ((size % 2) ? "input.qwf" : "input.qcg");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    FixedTempFolder folder(dir);
    {
        CTempStore store(folder);
        check(store.Open());
        auto mine = store.InsertBlock(8);
        test::FakeDirectory content;
        FrameRange first, second;
        if (store.Load(path, content, first, second)) {
            check(store.IsOpen());
            auto block = store.InsertBlock(16);
            check(block != nullptr);
            const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
            check(block->Write(bytes, 16));
            check(store.WriteDirectory(content, first, second));
            check(store.SaveCopy(dir + "copy.qwf"));

            CTempStore other(folder);
            test::FakeDirectory again;
            FrameRange first2, second2;
            check(other.Load(dir + "copy.qwf", again, first2, second2));
            check(first2 == first && second2 == second);
            check(sameContent(content, again));
            check(other.DataEnd() == store.DataEnd());
        } else {
            // A failed load leaves the store it had.
            check(store.IsOpen());
            check(store.DataEnd() == 42);
        }
    }
    fuzz::emptyFolder();
    return 0;
}
