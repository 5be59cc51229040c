// The words of a scripted run: commands, quoted arguments, and the three ways of writing a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "editor/host/ScriptParser.h"
#include "editor/host/ScriptPlaceholders.h"
#include "editor/host/ScriptRunner.h"
#include "editor/host/ScriptWords.h"

namespace quen::host {
namespace {

TEST(ScriptParser, SplitsCommandsAndArguments)
{
    std::string error;
    const auto commands = ParseScript("select 1 2.5; play\n\n  effect \"Fade in\" \"my \\\"best\\\" one\";;wait", error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].name, "select");
    EXPECT_EQ(commands[0].args, (std::vector<std::string>{"1", "2.5"}));
    EXPECT_EQ(commands[1].name, "play");
    EXPECT_TRUE(commands[1].args.empty());
    EXPECT_EQ(commands[2].name, "effect");
    EXPECT_EQ(commands[2].args, (std::vector<std::string>{"Fade in", "my \"best\" one"}));
    EXPECT_EQ(commands[2].line, 3);
    EXPECT_EQ(commands[3].name, "wait");

    // A quoted ";" or line break stays in its argument; an empty quoted argument counts.
    const auto quoted = ParseScript("save-as \"a;b\nc.wav\" \"\"", error);
    ASSERT_EQ(quoted.size(), 1u);
    EXPECT_EQ(quoted[0].args, (std::vector<std::string>{"a;b\nc.wav", ""}));

    EXPECT_TRUE(ParseScript("play \"unclosed", error).empty());
    EXPECT_NE(error.find("not closed"), std::string::npos);
    EXPECT_TRUE(ParseScript(" ;\n ; ", error).empty());
    EXPECT_TRUE(error.empty());
}

TEST(ScriptParser, CommentsRunToTheEndOfTheirLine)
{
    std::string error;
    const auto commands = ParseScript("# a batch\nselect 0 1 # the first second\n  #cut\nsave-as take#2.wav; copy\n"
                                      "effect \"#1\"#", error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].args, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(commands[0].line, 2);
    EXPECT_EQ(commands[1].name, "save-as");
    EXPECT_EQ(commands[1].args, std::vector<std::string>{"take#2.wav"}) << "a # inside a word is part of it";
    EXPECT_EQ(commands[1].line, 4);
    EXPECT_EQ(commands[2].name, "copy");
    EXPECT_EQ(commands[3].args, std::vector<std::string>{"#1#"}) << "quoted, and glued to the quote";
}

TEST(ScriptParser, EveryCommandIsExplainedInTheHelp)
{
    for (const std::string& name : CScriptRunner::CommandNames()) {
        const bool listed = std::any_of(std::begin(kScriptWords), std::end(kScriptWords),
            [&](const ScriptWord& word) { return name == word.name; });
        EXPECT_TRUE(listed) << name;
    }
}

TEST(ScriptParser, PlaceholdersFillOnlyTheSavedPaths)
{
    std::string error;
    auto commands = ParseScript("effect {name}; save-as \"{dir}/out/{name}.{ext}.flac\"; save-tracks {name}-{name} mp3", error);
    ASSERT_TRUE(ExpandFilePlaceholders(commands, "/music/live set.take.wav").empty());
    EXPECT_EQ(commands[0].args[0], "{name}") << "only save-as and save-tracks take them";
    EXPECT_EQ(commands[1].args[0], "/music/out/live set.take.wav.flac");
    EXPECT_EQ(commands[2].args[0], "live set.take-live set.take");

    // A file without an extension, a bare name in the current folder.
    commands = ParseScript("save-as {dir}/{name}{ext}.wav", error);
    ASSERT_TRUE(ExpandFilePlaceholders(commands, "noext").empty());
    EXPECT_EQ(commands[0].args[0], (std::filesystem::current_path() / "noext.wav").string());

    // A new document has no name to lend.
    commands = ParseScript("select-all\nsave-as {name}.wav", error);
    const std::string why = ExpandFilePlaceholders(commands, "");
    EXPECT_NE(why.find("line 2"), std::string::npos) << why;
}

TEST(ScriptParser, Times)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> frames;
    };
    const Case cases[] = {
        {"1.5", 66150},
        {"0", 0},
        {"44100f", 44100},
        {"0f", 0},
        {"1:02.5", 62 * 44100 + 22050},
        {"1:00:00.000", 3600LL * 44100},
        {"0:59:59.999", 3599LL * 44100 + 44056},
        {"0.00001", 0},
        {"-1", std::nullopt},
        {"1e3", std::nullopt},
        {"1:60", std::nullopt},
        {"1:60:00", std::nullopt},
        {"1.5:00", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"f", std::nullopt},
        {"12.5f", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"1..2", std::nullopt},
        {"99999999999999f", std::nullopt},
        {"100000", std::nullopt}, // past the largest frame position at 44.1 kHz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseTime(c.text, 44100), c.frames);
    }
    EXPECT_EQ(ParseTime("1", 0), std::nullopt) << "seconds need a rate";
    EXPECT_EQ(ParseTime("10f", 0), 10) << "frames do not";
}

} // namespace
} // namespace quen::host
