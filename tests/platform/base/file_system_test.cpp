#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/base/FileError.h"
#include "platform/base/FileSystem.h"
#include "tests/support/TempFolder.h"

using namespace quen;
namespace fs = platform;

namespace {

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names(const std::vector<fs::FileInfo>& found)
{
    std::vector<std::string> out;
    for (const auto& info : found)
        out.push_back(info.name);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(FileSystem, FindsByWildcardWithoutRegardToCase)
{
    test::TempFolder dir;
    for (const char* name : {"~zpt_temp1a2b.qcg", "~zpt_temp.QCG", "zpt_temp3.qcg", "fx.wpl",
             "FX2.WPL", "fx.wpl.bak", ".hidden.wpl"})
        writeText(dir / name, "x");
    fs::createDirectory(dir / "sub.wpl");

    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"~zpt_temp*.qcg", {"~zpt_temp.QCG", "~zpt_temp1a2b.qcg"}},
        {"*.wpl", {"FX2.WPL", "fx.wpl", "sub.wpl"}},
        {"fx?.wpl", {"FX2.WPL"}},
        {"*.*", {".hidden.wpl", "FX2.WPL", "fx.wpl", "fx.wpl.bak", "sub.wpl", "zpt_temp3.qcg",
                    "~zpt_temp.QCG", "~zpt_temp1a2b.qcg"}},
        {"*.flac", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(fs::findFiles(dir.path(), c.pattern)), c.expected) << c.pattern;

    const auto found = fs::findFiles(dir.path(), "s*");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].isDirectory);
    EXPECT_EQ(found[0].path, dir / "sub.wpl");
    EXPECT_TRUE(fs::findFiles(dir / "missing", "*").empty());
}

TEST(FileSystem, CopyIsAllOrNothing)
{
    test::TempFolder dir;
    writeText(dir / "a", "content of a");
    writeText(dir / "b", "old b");

    EXPECT_THROW(fs::copyFile(dir / "a", dir / "b", false), fs::FileError);
    EXPECT_EQ(readText(dir / "b"), "old b");

    fs::copyFile(dir / "a", dir / "b", true);
    EXPECT_EQ(readText(dir / "b"), "content of a");
    fs::copyFile(dir / "a", dir / "c", false);
    EXPECT_EQ(readText(dir / "c"), "content of a");

    EXPECT_THROW(fs::copyFile(dir / "missing", dir / "d", true), fs::FileError);
    EXPECT_THROW(fs::copyFile(dir / "a", dir / "no/folder/e", true), fs::FileError);
    // A failed copy leaves neither a target nor a partial file.
    EXPECT_EQ(names(fs::findFiles(dir.path(), "*")), (std::vector<std::string>{"a", "b", "c"}));

    const auto info = fs::fileInfo(dir / "c");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 12);
    EXPECT_GT(info->lastWriteTimeNs, 0);
}

TEST(FileSystem, MoveDeleteAndFolders)
{
    test::TempFolder dir;
    writeText(dir / "a", "A");
    writeText(dir / "b", "B");
    EXPECT_THROW(fs::moveFile(dir / "a", dir / "b"), fs::FileError);
    fs::moveFile(dir / "a", dir / "moved");
    EXPECT_FALSE(fs::fileExists(dir / "a"));
    EXPECT_EQ(readText(dir / "moved"), "A");

    fs::deleteFile(dir / "moved");
    EXPECT_FALSE(fs::fileExists(dir / "moved"));
    try {
        fs::deleteFile(dir / "moved");
        ADD_FAILURE() << "deleting a missing file succeeded";
    } catch (const fs::FileError& error) {
        EXPECT_EQ(error.cause(), fs::FileError::NotFound);
    }

    fs::createDirectory(dir / "x/y/z/");
    EXPECT_TRUE(fs::directoryExists(dir / "x/y/z"));
    EXPECT_FALSE(fs::fileExists(dir / "x/y/z"));
    fs::createDirectory(dir / "x/y/z"); // already there: fine
    EXPECT_THROW(fs::createDirectory(dir / "b/sub"), fs::FileError);
}
