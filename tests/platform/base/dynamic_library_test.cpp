#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/base/DynamicLibrary.h"
#include "tests/support/TempFolder.h"

using quen::platform::DynamicLibrary;
namespace test = quen::test;

TEST(DynamicLibrary, LoadsResolvesAndExplainsFailures)
{
    DynamicLibrary math("libm.so.6");
    ASSERT_TRUE(math.isLoaded()) << math.errorText();
    auto cosine = math.function<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);

    EXPECT_EQ(math.symbol("no_such_symbol_here"), nullptr);
    EXPECT_NE(math.errorText().find("no_such_symbol_here"), std::string::npos);

    DynamicLibrary moved = std::move(math);
    EXPECT_TRUE(moved.isLoaded());
    EXPECT_FALSE(math.isLoaded());

    DynamicLibrary missing("/nonexistent/AudioPluginMgr.so");
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_NE(missing.errorText().find("AudioPluginMgr.so"), std::string::npos);
    EXPECT_EQ(missing.symbol("GetAudioPluginMgr"), nullptr);

    // The loader's own open of a FIFO would wait for a writer for ever.
    test::TempFolder dir;
    const std::string fifo = dir / "server.wpl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    DynamicLibrary pipe(fifo);
    EXPECT_FALSE(pipe.isLoaded());
    EXPECT_NE(pipe.errorText().find("not a regular file"), std::string::npos) << pipe.errorText();
}
