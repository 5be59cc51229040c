#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/File.h"
#include "platform/base/FileError.h"
#include "tests/support/TempFolder.h"

using namespace quen;
using platform::File;
using platform::FileError;

namespace {

FileError::Cause causeOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).size(), 0u);
        return error.cause();
    }
    ADD_FAILURE() << "no FileError raised";
    return FileError::Generic;
}

// A file-size limit for one scope, with SIGXFSZ ignored as the host program ignores it: writes
// past the limit fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

} // namespace

TEST(File, WritesSeeksReadsAndResizes)
{
    test::TempFolder dir;
    File file(dir / "data.bin", File::Create);
    const char text[] = "0123456789";
    file.write(text, 10);
    EXPECT_EQ(file.length(), 10);
    EXPECT_EQ(file.seek(4), 4);
    char got[4] = {};
    EXPECT_EQ(file.read(got, 3), 3u);
    EXPECT_EQ(std::string(got, 3), "456");
    EXPECT_EQ(file.seek(-2, File::End), 8);
    EXPECT_EQ(file.read(got, 4), 2u); // short only at the end
    EXPECT_EQ(file.seek(1, File::Current), 11);
    file.setLength(3);
    EXPECT_EQ(file.length(), 3);
    EXPECT_EQ(file.path(), dir / "data.bin");
    file.close();

    File again(dir / "data.bin", File::Read);
    char all[8] = {};
    EXPECT_EQ(again.read(all, 8), 3u);
    EXPECT_EQ(std::string(all, 3), "012");
}

TEST(File, FailuresRaiseTheirCause)
{
    test::TempFolder dir;
    {
        File made(dir / "there", File::Create);
    }
    // A read-only file; root passes file modes by, so it meets sysfs's read-only files instead.
    std::string readOnly = dir / "read-only";
    File(readOnly, File::Create).close();
    ::chmod(readOnly.c_str(), 0444);
    if (::geteuid() == 0)
        readOnly = "/sys/kernel/mm/transparent_hugepage/hpage_pmd_size";
    struct Case {
        const char* what;
        std::function<void()> operation;
        FileError::Cause cause;
    };
    const Case cases[] = {
        {"missing folder", [&] { File f(dir / "no/such/file", File::Create); }, FileError::NotFound},
        {"missing file", [&] { File f(dir / "absent", File::Read); }, FileError::NotFound},
        {"create-new on existing", [&] { File f(dir / "there", File::CreateNew); }, FileError::AlreadyExists},
        {"folder opened as file", [&] { File f(dir.path(), File::Read); }, FileError::AccessDenied},
        {"read-only file", [&] { File f(readOnly, File::ReadWrite); }, FileError::AccessDenied},
        {"full disk (a file-size limit)",
            [&] {
                const FileSizeLimit limit(4);
                File f(dir / "big", File::Create);
                f.write("12345678", 8);
            },
            FileError::DiskFull},
        {"exact read past the end", [&] { File f(dir / "there", File::Read); char c; f.readExact(&c, 1); }, FileError::EndOfFile},
        {"negative seek", [&] { File f(dir / "there", File::Read); f.seek(-1); }, FileError::BadSeek},
        {"closed file", [&] { File f; char c; f.read(&c, 1); }, FileError::Generic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(causeOf(c.operation), c.cause) << c.what;
}

TEST(File, PipesAndDevicesAreRefusedWithoutWaiting)
{
    // A FIFO nobody writes to (or reads from) would hold a plain open for ever.
    test::TempFolder dir;
    const std::string fifo = dir / "song.qwf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const struct {
        const char* what;
        std::string path;
        unsigned flags;
    } cases[] = {
        {"FIFO read", fifo, File::Read},
        {"FIFO read-write", fifo, File::ReadWrite},
        {"FIFO created over", fifo, File::Create | File::ReadWrite},
        {"FIFO kept and locked", fifo, File::Create | File::NoTruncate | File::Exclusive},
        {"character device", "/dev/null", File::Read},
    };
    for (const auto& c : cases)
        EXPECT_EQ(causeOf([&] { File f(c.path, c.flags); }), FileError::AccessDenied) << c.what;
    struct stat st{};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
}

TEST(File, ExclusiveOpenKeepsOthersOutAndDoesNotTruncateTheirFile)
{
    test::TempFolder dir;
    const std::string path = dir / "store.qcg";
    File owner(path, File::Create | File::Exclusive);
    owner.write("RAFF", 4);

    EXPECT_EQ(causeOf([&] { File f(path, File::ReadWrite | File::Exclusive); }), FileError::SharingViolation);
    EXPECT_EQ(causeOf([&] { File f(path, File::Create | File::Exclusive); }), FileError::SharingViolation);
    EXPECT_EQ(owner.length(), 4) << "a refused exclusive create must not truncate the owner's file";

    // Without the exclusive flag there is no sharing restriction.
    File reader(path, File::Read);
    char magic[4];
    reader.readExact(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "RAFF");

    owner.close();
    File next(path, File::ReadWrite | File::Exclusive);
    EXPECT_TRUE(next.isOpen());
}
