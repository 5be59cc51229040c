// Writing that cannot succeed: a missing or read-only folder, a file another program holds,
// a full disk. The writer's text says why, no partial file is left, an existing file is
// kept as it was.

#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/components/filemgr/FileMgrFixture.h"
#include "tests/support/ChildProcess.h"

namespace quen::test {
namespace {

// Each test checks two things: the result the writer reports, and what it leaves on disk. The
// fixture gives a sorted folder listing for the second check and one signal shared by most tests.
class WriteFailure : public FileMgrTest {
protected:
    // Sorting the names lets a listing compare equal to a fixed vector whatever order readdir
    // returns. A folder that cannot be opened lists as empty.
    std::vector<std::string> listing(const std::string& folder) const
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.emplace_back(entry->d_name);
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The full-disk test notes 529,200 bytes for a signal built the same way with three times this
    // last argument, so this one holds 176,400 bytes of samples.
    const Pcm pcm = makeSignal(44100, 16, 2, 44100);
};

TEST_F(WriteFailure, AMissingFolderIsNamed)
{
    // Three folder levels are missing below the test folder. The message must name the missing
    // part.
    const WriteResult r = writeThrough(lib(), output("wav"), path("no/such/folder/x.wav"), pcm);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("does not exist"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("no/such/folder/"), std::string::npos) << r.message;
    // Not even the first missing folder may be created.
    EXPECT_TRUE(listing(files().path()).empty());
}

TEST_F(WriteFailure, AReadOnlyFolderIsNamedAndLeftEmpty)
{
    const std::string folder = path("locked");
    // With mode 0555 the new folder can be listed and entered but not written.
    ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
    // The test folder is opened to other users so that the child, running as another user, can
    // still reach the locked folder inside it.
    ASSERT_EQ(::chmod(files().path().c_str(), 0755), 0);
    // As root every folder is writable: the check runs as "nobody" then.
    const int status = inChild(
        [&] {
            // The child reports through its exit status: 0 means the expected message, 1 means the
            // write wrongly succeeded, and 2 means some other message.
            const WriteResult r = writeThrough(lib(), output("flac"), folder + "/x.flac", pcm);
            if (r.ok)
                return 1;
            return r.message.find("read-only or you are not allowed to write there") != std::string::npos ? 0 : 2;
        },
        true);
    EXPECT_EQ(status, 0);
    // This is checked in the parent after the child has ended. A refused write must leave no
    // temporary or partial file in the folder.
    EXPECT_TRUE(listing(folder).empty());
}

TEST_F(WriteFailure, AFileHeldByAnotherProgramIsRefusedAndKept)
{
    const std::string file = path("held.wav");
    // Four known bytes make any change to the file visible.
    ASSERT_TRUE(writeBytes(file, {'k', 'e', 'e', 'p'}));
    // "Another program": flock(1) holding an exclusive lock, as the editor's own files do
    // (without forking, so that killing it lets go of the lock).
    ChildProcess holder({"/usr/bin/flock", "--exclusive", "--no-fork", file, "-c", "echo locked; exec sleep 30"});
    ASSERT_TRUE(holder.started());
    // Waiting for the "locked" line makes sure the lock is held before the write is tried.
    // Otherwise the write could run ahead of flock and succeed.
    ASSERT_EQ(holder.readLine(), "locked");
    const WriteResult r = writeThrough(lib(), output("wav"), file, pcm);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("in use by another program"), std::string::npos) << r.message;
    EXPECT_EQ(readBytes(file), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    // Only held.wav may be listed, so no temporary file is left beside it.
    EXPECT_EQ(listing(files().path()), std::vector<std::string>{"held.wav"});
    holder.kill(SIGKILL);
    // wait returns only once the holder has ended, so the lock is gone before the next write.
    holder.wait();
    // Once it lets go, the file is replaced.
    EXPECT_TRUE(writeThrough(lib(), output("wav"), file, pcm).ok);
    // A 44-byte WAV header comes before the samples: 44 + 176,400 = 176,444 bytes.
    EXPECT_EQ(readBytes(file).size(), 44u + pcm.bytes.size());
}

TEST_F(WriteFailure, AFolderOrADeviceIsNoFileToSaveTo)
{
    // The folder is named like a WAV file, so its extension alone cannot tell the writer it is not
    // a file.
    ASSERT_EQ(::mkdir(path("folder.wav").c_str(), 0755), 0);
    const WriteResult folder = writeThrough(lib(), output("wav"), path("folder.wav"), pcm);
    EXPECT_FALSE(folder.ok);
    EXPECT_NE(folder.message.find("is a folder"), std::string::npos) << folder.message;
    // /dev/null exists and can be written to, but it is a character device, not a regular file.
    const WriteResult device = writeThrough(lib(), output("wav"), "/dev/null", pcm);
    EXPECT_FALSE(device.ok);
    EXPECT_NE(device.message.find("not a regular file"), std::string::npos) << device.message;
    struct stat info {};
    // /dev/null must still exist, so the refused write neither removed nor replaced it.
    EXPECT_EQ(::stat("/dev/null", &info), 0);
}

TEST_F(WriteFailure, AFullDiskRemovesThePartialFileAndKeepsTheOldOne)
{
    const std::string file = path("full.wav");
    ASSERT_TRUE(writeBytes(file, {'o', 'l', 'd'}));
    const Pcm big = makeSignal(44100, 16, 2, 44100 * 3); // 529,200 bytes
    // The file size limit stands in for a full disk: writes beyond it fail (EFBIG).
    const int status = inChild(
        [&] {
            // Going past RLIMIT_FSIZE raises SIGXFSZ, which would kill the child. Ignoring the
            // signal makes the write fail with EFBIG instead.
            std::signal(SIGXFSZ, SIG_IGN);
            // The soft and hard limits are both 128 KiB. The 529,200 bytes cannot fit, but the
            // limit holds only in this child.
            rlimit limit{128 * 1024, 128 * 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
            const WriteResult r = writeThrough(lib(), output("wav"), file, big, 8192);
            if (r.ok)
                return 1;
            // Either wording of the space message is accepted. Exit status 3 means the limit could
            // not be set, and 4 means the message says nothing of removing the incomplete file.
            if (r.message.find("larger than the disk") == std::string::npos
                && r.message.find("not enough space") == std::string::npos)
                return 2;
            return r.message.find("incomplete file has been removed") != std::string::npos ? 0 : 4;
        },
        false);
    EXPECT_EQ(status, 0);
    // The parent sees the old three bytes unchanged and nothing else in the folder.
    EXPECT_EQ(readBytes(file), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(listing(files().path()), std::vector<std::string>{"full.wav"});
}

TEST_F(WriteFailure, AnAbandonedOrUnfinishedFileLeavesNothing)
{
    // The output's interfaces are driven by hand here, without writeThrough, so the write can be
    // stopped halfway.
    auto item = lib().item(output("aiff"));
    auto caps = queryAs<apm::IOutputCaps>(item.get(), apm::IID_IOutputCaps);
    {
        Com<apm::IUnknown> filter;
        apm::StreamFormat format = pcm.format;
        ASSERT_TRUE(lib().manager()->CreateOutput(caps.get(), filter.out(), &format, 0));
        auto file = queryAs<apm::IOutputFile>(filter.get(), apm::IID_IOutputFile);
        auto writer = queryAs<apm::IDataWriter>(filter.get(), apm::IID_IDataWriter);
        ASSERT_TRUE(file->CreateFile(path("abandoned.aiff").c_str()));
        ASSERT_TRUE(writer->Write(pcm.bytes.data(), 1000));
        EXPECT_EQ(listing(files().path()).size(), 1u); // the temporary file
        // Abandon is called while the filter is still alive. After it, writes fail and the
        // temporary file is gone.
        file->Abandon();
        EXPECT_FALSE(writer->Write(pcm.bytes.data(), 1000));
        EXPECT_TRUE(listing(files().path()).empty());
    }
    {
        Com<apm::IUnknown> filter;
        apm::StreamFormat format = pcm.format;
        ASSERT_TRUE(lib().manager()->CreateOutput(caps.get(), filter.out(), &format, 0));
        auto file = queryAs<apm::IOutputFile>(filter.get(), apm::IID_IOutputFile);
        auto writer = queryAs<apm::IDataWriter>(filter.get(), apm::IID_IDataWriter);
        ASSERT_TRUE(file->CreateFile(path("dropped.aiff").c_str()));
        // FileName reports the target path, not the temporary file's.
        EXPECT_STREQ(file->FileName(), path("dropped.aiff").c_str());
        ASSERT_TRUE(writer->Write(pcm.bytes.data(), 1000));
        // BytesWritten counts the sample bytes passed to Write, here 1000.
        EXPECT_EQ(writer->BytesWritten(), 1000);
    } // released without Stop
    // Dropping the last reference without Stop must behave like Abandon: the temporary file is
    // removed and no dropped.aiff appears.
    EXPECT_TRUE(listing(files().path()).empty());
}

TEST_F(WriteFailure, WritingBeforeTheFileIsCreatedFails)
{
    auto item = lib().item(output("wav"));
    auto caps = queryAs<apm::IOutputCaps>(item.get(), apm::IID_IOutputCaps);
    Com<apm::IUnknown> filter;
    apm::StreamFormat format = pcm.format;
    ASSERT_TRUE(lib().manager()->CreateOutput(caps.get(), filter.out(), &format, 0));
    auto writer = queryAs<apm::IDataWriter>(filter.get(), apm::IID_IDataWriter);
    auto control = queryAs<apm::IStreamControl>(filter.get(), apm::IID_IStreamControl);
    // Without CreateFile, Write, Start and Stop all fail.
    EXPECT_FALSE(writer->Write(pcm.bytes.data(), 4));
    EXPECT_FALSE(control->Start(0));
    EXPECT_FALSE(control->Stop(0));
    // The cause is given by the filter's IPluginError code, Error_BadState.
    auto error = queryAs<apm::IPluginError>(filter.get(), apm::IID_IPluginError);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code(), apm::Error_BadState);
}

TEST_F(WriteFailure, ASuccessfulWriteReplacesTheFileWhole)
{
    const std::string file = path("replace.flac");
    // The old file holds 100,000 bytes, each of value 7. The new one must decode to exactly the
    // written samples, and only replace.flac may remain.
    ASSERT_TRUE(writeBytes(file, std::vector<std::uint8_t>(100000, 7)));
    const WriteResult r = writeThrough(lib(), output("flac"), file, pcm);
    ASSERT_TRUE(r.ok) << r.message;
    const ReadResult back = readThrough(lib(), file);
    ASSERT_TRUE(back.ok);
    EXPECT_TRUE(back.pcm.bytes == pcm.bytes);
    EXPECT_EQ(listing(files().path()), std::vector<std::string>{"replace.flac"});
}

} // namespace
} // namespace quen::test
