/*
 * Tests the three BaseIO streams: FileIO, a window onto a file from a base offset; MemoryIO, a
 * view of a caller's memory block; and RaffIO, a window into a shared store file. Each test writes
 * known bytes into a temporary folder, opens a stream and checks position, size and contents. The
 * tests pin down the edge rules. Reads past the end are zero-filled. Fixed-size streams clamp
 * writes, while other streams grow. Closed streams and positions past 32 bits fail, and
 * out-of-block memory access touches nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

#include "editor/audio/BaseIO.h"
#include "platform/base/File.h"
#include "platform/base/FileError.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/support/TempFolder.h"

using namespace quen;
using namespace quen::audio;
using platform::File;
using test::Bytes;

namespace {

// Byte i holds from + i, wrapped by the 8-bit cast, so counting(4, 254) gives 254, 255, 0, 1. With
// the default start, each byte equals its own offset, so a value read back shows where it came
// from.
Bytes counting(std::size_t n, std::uint8_t from = 0)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(from + i);
    return b;
}

} // namespace

TEST(FileIO, NamesItselfAndWindowsOntoTheFileFromItsBaseOffset)
{
    test::TempFolder dir;
    test::writeAll(dir / "a.bin", counting(100));
    File file(dir / "a.bin", File::ReadWrite);
    // Base offset 40 makes stream position 0 file byte 40, so the size is 100 − 40 = 60, and
    // Seek(5) then Read(3) gets file bytes 45..47.
    FileIO io(file, 40);
    EXPECT_EQ(io.GetClassName(), "FileIO");
    EXPECT_EQ(io.GetFileName(), "");
    EXPECT_EQ(io.GetSize(), 60);
    EXPECT_FALSE(io.OwnsFile());
    ASSERT_TRUE(io.Seek(5));
    std::uint8_t got[3];
    ASSERT_TRUE(io.Read(got, 3));
    EXPECT_EQ(got[0], 45);
    EXPECT_EQ(got[2], 47);
}

TEST(FileIO, ReadPastTheEndZeroFillsAndAdvancesByTheFullCount)
{
    test::TempFolder dir;
    // Starting at 1 makes every stored byte non-zero, so a zero in the result can only come from
    // the fill.
    test::writeAll(dir / "a.bin", counting(10, 1));
    FileIO io(dir / "a.bin", File::Read, 0);
    EXPECT_TRUE(io.OwnsFile());
    ASSERT_TRUE(io.Seek(8));
    std::uint8_t got[6];
    std::memset(got, 0xEE, sizeof got);
    // From position 8 only bytes 8 and 9 exist (values 9 and 10); the other four come back as
    // zeros, yet the position still moves by 6.
    ASSERT_TRUE(io.Read(got, 6));
    EXPECT_EQ(got[0], 9);
    EXPECT_EQ(got[1], 10);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(got[i], 0) << i;
    EXPECT_EQ(io.GetPosition(), 14);
    EXPECT_EQ(io.GetSize(), 10); // reads are not clamped and do not grow the size
}

TEST(FileIO, NonFixedStreamGrowsOnEveryWriteBeyondItsEnd)
{
    test::TempFolder dir;
    FileIO io(dir / "g.bin", File::Create, 0);
    EXPECT_EQ(io.GetSize(), 0);
    const Bytes data = counting(10);
    ASSERT_TRUE(io.Write(data.data(), 10));
    EXPECT_EQ(io.GetSize(), 10);
    ASSERT_TRUE(io.Seek(8));
    // The write at 8 overwrites 2 bytes and appends 8, so the size becomes 8 + 10 = 18.
    ASSERT_TRUE(io.Write(data.data(), 10));
    EXPECT_EQ(io.GetSize(), 18);
    EXPECT_FALSE(io.Write(data.data(), 0)); // nothing to write is a failure, as the stream interface defines
}

TEST(FileIO, FixedSizeWritesClampToTheEnd)
{
    test::TempFolder dir;
    test::writeAll(dir / "f.bin", Bytes(20, 0));
    FileIO io(dir / "f.bin", File::ReadWrite, 0);
    // The file holds 20 bytes, but the stream now ends at 10.
    io.SetFixedSize(10);
    const Bytes data = counting(8, 1);
    ASSERT_TRUE(io.Seek(6));
    // From 6 only 10 − 6 = 4 bytes fit, so bytes 1..4 land at file offsets 6..9.
    ASSERT_TRUE(io.Write(data.data(), 8)); // crosses the end: shortened to 4
    EXPECT_EQ(io.GetPosition(), 10);
    EXPECT_EQ(io.GetSize(), 10);
    EXPECT_FALSE(io.Write(data.data(), 8)); // at the end: refused
    EXPECT_EQ(io.GetPosition(), 10);
    const Bytes on = test::readAll(dir / "f.bin");
    EXPECT_EQ(on[6], 1);
    EXPECT_EQ(on[9], 4);
    EXPECT_EQ(on[10], 0); // nothing beyond the fixed end
    // The fixed size limits the stream only; the file keeps its 20 bytes.
    EXPECT_EQ(on.size(), 20u);
}

TEST(FileIO, DeleteOnCloseDeletesAndFileErrorsBecomeFalse)
{
    test::TempFolder dir;
    {
        FileIO io(dir / "d.bin", File::Create, 0);
        io.deleteOnClose = true;
        const Bytes data = counting(4);
        ASSERT_TRUE(io.Write(data.data(), 4));
        EXPECT_TRUE(test::exists(dir / "d.bin"));
        io.Close();
        std::uint8_t got[4];
        EXPECT_FALSE(io.Read(got, 4));
        EXPECT_FALSE(io.Write(data.data(), 4));
        EXPECT_FALSE(io.Seek(0));
    }
    EXPECT_FALSE(test::exists(dir / "d.bin"));
    // Open reports a file it cannot open with null, while the constructor throws FileError.
    EXPECT_EQ(FileIO::Open(dir / "missing/x.bin", File::Read, 0), nullptr);
    EXPECT_THROW(FileIO(dir / "missing.bin", File::Read, 0), platform::FileError);

    // A read-only file refuses writes with false.
    test::writeAll(dir / "r.bin", counting(4));
    FileIO ro(dir / "r.bin", File::Read, 0);
    const Bytes data = counting(4);
    EXPECT_FALSE(ro.Write(data.data(), 4));
}

TEST(FileIO, NonOwningStreamLeavesTheFileOpen)
{
    test::TempFolder dir;
    File file(dir / "k.bin", File::Create);
    {
        // This stream is built on an open File, so destroying it must leave that file open and
        // written.
        FileIO io(file, 0);
        const Bytes data = counting(4);
        ASSERT_TRUE(io.Write(data.data(), 4));
    }
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.length(), 4);
}

TEST(FileIO, PositionsThatWouldPassThirtyTwoBitsFail)
{
    test::TempFolder dir;
    FileIO io(dir / "p.bin", File::Create, 0);
    // The seek itself is accepted, but 0x7FFFFFF0 + 32 passes 2³¹ − 1, so the read and the write
    // fail. A negative seek is refused here, unlike MemoryIO below.
    ASSERT_TRUE(io.Seek(0x7FFFFFF0));
    std::uint8_t buffer[32] = {};
    EXPECT_FALSE(io.Read(buffer, 32));
    EXPECT_FALSE(io.Write(buffer, 32));
    EXPECT_FALSE(io.Seek(-1));
}

TEST(MemoryIO, ReadsAndWritesInsideTheBlock)
{
    Bytes block = counting(16);
    MemoryIO io;
    EXPECT_EQ(io.GetClassName(), "MemoryIO");
    const WaveFormat format = WaveFormat::Pcm(44100, 16, 2);
    // The format pointer is optional; when given, the stream takes it as its own format. Writes go
    // straight into the caller's block, as block[1] shows.
    ASSERT_TRUE(io.AttachMemory(block.data(), block.size(), &format));
    EXPECT_EQ(io.format, format);
    EXPECT_EQ(io.GetSize(), 16);
    std::uint8_t got[4];
    ASSERT_TRUE(io.Seek(12));
    ASSERT_TRUE(io.Read(got, 4));
    EXPECT_EQ(got[3], 15);
    const std::uint8_t put[2] = {0xAA, 0xBB};
    ASSERT_TRUE(io.Seek(0));
    ASSERT_TRUE(io.Write(put, 2));
    EXPECT_EQ(block[1], 0xBB);
}

TEST(MemoryIO, EveryAccessIsBoundedByTheBlock)
{
    // A block from another program whose wave header claims more than the block holds:
    // reads and writes past its end fail and touch nothing.
    Bytes storage = counting(12);
    MemoryIO io;
    // Only 10 of the 12 bytes are attached, so bytes 10 and 11 serve as guards that must stay
    // untouched.
    ASSERT_TRUE(io.AttachMemory(storage.data(), 10));
    std::uint8_t got[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(io.Seek(8));
    // 8 + 4 = 12 passes the 10-byte block, so the read fails without filling got and without
    // moving the position.
    EXPECT_FALSE(io.Read(got, 4));
    EXPECT_EQ(got[0], 0xEE);
    ASSERT_TRUE(io.Seek(8));
    ASSERT_TRUE(io.Read(got, 2)); // the position did not move on the failed read
    const std::uint8_t put[4] = {1, 2, 3, 4};
    ASSERT_TRUE(io.Seek(9));
    EXPECT_FALSE(io.Write(put, 4));
    EXPECT_EQ(storage[9], 9);
    EXPECT_EQ(storage[10], 10);
    // MemoryIO accepts a negative or huge seek and fails the access that follows instead.
    ASSERT_TRUE(io.Seek(-1));
    EXPECT_FALSE(io.Read(got, 1));
    ASSERT_TRUE(io.Seek(0x7FFFFFFF));
    EXPECT_FALSE(io.Read(got, 4));
    ASSERT_TRUE(io.Seek(10));
    // A zero-length read at the very end succeeds, whereas a zero-length write to FileIO fails.
    EXPECT_TRUE(io.Read(got, 0));
}

TEST(MemoryIO, UnattachedOrNullBlocksFailAndTheReleaseRunsOnce)
{
    MemoryIO empty;
    std::uint8_t got[1];
    EXPECT_FALSE(empty.Read(got, 1));
    // A null block is refused and leaves the stream empty, with size 0.
    EXPECT_FALSE(empty.AttachMemory(nullptr, 100));
    EXPECT_EQ(empty.GetSize(), 0);
    EXPECT_FALSE(empty.Read(got, 1));

    int released = 0;
    Bytes block(4);
    {
        MemoryIO io;
        // The release callback runs when the stream is destroyed, exactly once.
        io.AttachMemory(block.data(), block.size(), nullptr, [&] { ++released; });
        EXPECT_EQ(released, 0);
    }
    EXPECT_EQ(released, 1);
}

TEST(RaffIO, TwoStreamsOverOneStoreReadAlternately)
{
    test::TempFolder dir;
    Bytes content = counting(200);
    test::writeAll(dir / "s.qcg", content);
    File file(dir / "s.qcg", File::ReadWrite);
    // Both streams share one File but keep their own positions, so in round i, stream a reads from
    // 34 + 10i and stream b from 134 + 10i, even though the reads alternate.
    RaffIO a(file, 34);
    RaffIO b(file, 134);
    a.SetFixedSize(50);
    b.SetFixedSize(50);
    EXPECT_EQ(a.GetClassName(), "RaffIO");
    for (int i = 0; i < 5; ++i) {
        std::uint8_t x[10];
        std::uint8_t y[10];
        ASSERT_TRUE(a.Read(x, 10));
        ASSERT_TRUE(b.Read(y, 10));
        EXPECT_EQ(x[0], 34 + 10 * i);
        EXPECT_EQ(y[0], 134 + 10 * i);
    }
}

TEST(RaffIO, FixedSizeWritesClampAndGrowingWritesGrow)
{
    test::TempFolder dir;
    File file(dir / "s.qcg", File::Create);
    file.write(Bytes(100, 0).data(), 100);
    RaffIO fixed(file, 10);
    // At offset 10 with size 8, a write of 6 from position 5 keeps 3 bytes, at file offsets
    // 15..17; offset 18 stays 0. The stream at 50 has no fixed size and grows to 6.
    fixed.SetFixedSize(8);
    const Bytes data = counting(6, 1);
    ASSERT_TRUE(fixed.Seek(5));
    ASSERT_TRUE(fixed.Write(data.data(), 6)); // only 3 fit
    EXPECT_FALSE(fixed.Write(data.data(), 6));
    EXPECT_EQ(fixed.GetSize(), 8);
    RaffIO growing(file, 50);
    ASSERT_TRUE(growing.Write(data.data(), 6));
    EXPECT_EQ(growing.GetSize(), 6);
    file.seek(0);
    Bytes on(100);
    file.readExact(on.data(), 100);
    EXPECT_EQ(on[15], 1);
    EXPECT_EQ(on[17], 3);
    EXPECT_EQ(on[18], 0);
    EXPECT_EQ(on[50], 1);
}

TEST(RaffIO, ABlockThatRunsPastTheFileFailsWithZeros)
{
    test::TempFolder dir;
    test::writeAll(dir / "s.qcg", counting(40));
    File file(dir / "s.qcg", File::ReadWrite);
    RaffIO io(file, 34);
    // From offset 34 the 40-byte file has only 6 bytes, so the read fails, yet got[0..5] receives
    // 34..39 and the rest is zero-filled.
    io.SetFixedSize(20); // a damaged directory claims more than the file holds
    std::uint8_t got[10];
    std::memset(got, 0xEE, sizeof got);
    EXPECT_FALSE(io.Read(got, 10));
    EXPECT_EQ(got[5], 39);
    EXPECT_EQ(got[6], 0);
    EXPECT_EQ(got[9], 0);
}

TEST(RaffIO, StreamsOnDifferentThreadsKeepTheirDataUnderTheStoreLock)
{
    test::TempFolder dir;
    Bytes content(2 * 65536);
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<std::uint8_t>(i < 65536 ? 0x11 : 0x22);
    test::writeAll(dir / "s.qcg", content);
    File file(dir / "s.qcg", File::ReadWrite);
    // Both threads share one File and one lock passed to their streams, so one thread's
    // positioning and read are not interleaved with the other's. Any byte from the wrong half
    // counts as wrong.
    platform::CriticalSection fileLock;
    std::atomic<int> wrong{0};
    auto reader = [&](std::int64_t offset, std::uint8_t expect) {
        RaffIO io(file, offset, &fileLock);
        io.SetFixedSize(65536);
        std::uint8_t buffer[512];
        for (int round = 0; round < 2000; ++round) {
            // (round × 512) mod 65536 cycles through 128 windows of 512 bytes and stays inside
            // each stream's fixed size.
            io.Seek((round * 512) % 65536);
            if (!io.Read(buffer, sizeof buffer))
                ++wrong;
            for (auto v : buffer)
                if (v != expect) {
                    ++wrong;
                    break;
                }
        }
    };
    std::thread t1(reader, 0, 0x11);
    std::thread t2(reader, 65536, 0x22);
    t1.join();
    t2.join();
    EXPECT_EQ(wrong.load(), 0);
}
