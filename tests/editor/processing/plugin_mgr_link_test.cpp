// CPluginMgrLink against a stand-in manager (fixtures/fake_plugin_mgr.cpp): the start
// sequence and its failures, the filter texts, the output table, the lookups and the
// shut-down.

#include <gtest/gtest.h>

#include "editor/processing/PluginMgrLink.h"
#include "editor/settings/DirectorySettings.h"
#include "platform/base/DynamicLibrary.h"
#include "platform/registry/Registry.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/support/TempFolder.h"

namespace quen::test {
namespace {

using processing::CPluginMgrLink;
using processing::LinkStartResult;
using processing::LinkStartStatus;
using processing::SetupResult;
using registry::HiveId;
using registry::RegistryKey;

// The all-files pair that every open filter carries after the all-sound entry.
const std::string AllFiles = "Все файлы (*.*)|*.*|";

// A writer and a reader type that record how the link constructed them.
struct RecordedFormat {
    // Together with the two types below, records the arguments the link's templates pass: manager,
    // item and format for a writer, and the manager alone for a reader.
    int rate = 0;
};
struct RecordingWriter {
    RecordingWriter(apm::IPluginManager* m, int i, const RecordedFormat& f) : manager(m), item(i), format(f) {}
    apm::IPluginManager* manager;
    int item;
    RecordedFormat format;
};
struct RecordingReader {
    explicit RecordingReader(apm::IPluginManager* m) : manager(m) {}
    apm::IPluginManager* manager;
};

class LinkWithFake : public RegistryFixture {
protected:
    // Directory value 6 names the manager's folder and value 7 the plug-in folder.
    LinkWithFake()
    {
        // The stand-in lies in its own folder, named as the real one.
        setShared(settings::directoryValueName(6), FAKE_MANAGER_FOLDER);
        setShared(settings::directoryValueName(7), "/audio/plugins");
        // Keeping the library loaded in m_fake keeps its call log and reference count alive after
        // a link unloads it.
        m_fake.load(std::string(FAKE_MANAGER_FOLDER) + apm::LibraryFileName);
        log(); // empty it
    }
    // Clears the scenario so the next test starts with the default behaviour.
    ~LinkWithFake() override { ::unsetenv("FAKE_APM_SCENARIO"); }

    void setShared(const std::string& name, const std::string& value)
    {
        ASSERT_TRUE(RegistryKey::open(HiveId::LocalMachine, settings::SharedKey, true)->writeString(name, value));
    }
    // The manager library reads FAKE_APM_SCENARIO to choose its behaviour.
    void scenario(const char* words) { ::setenv("FAKE_APM_SCENARIO", words, 1); }
    // Returns the calls recorded since the last read, and reading empties the log, as the
    // constructor relies on.
    std::string log() { return m_fake.function<const char* (*)()>("FakeApmLog")(); }
    int managerRefs() { return m_fake.function<int (*)()>("FakeApmManagerRefs")(); }

    // Init with the plug-in folder given directly.
    LinkStartResult start(CPluginMgrLink& link, const std::string& folder = "/audio/plugins/")
    {
        return link.Init(folder);
    }

    platform::DynamicLibrary m_fake; // keeps the stand-in loaded so its log survives the link
};

TEST_F(LinkWithFake, TheStartCallsTheManagerInOrder)
{
    // Language "rus" in the user's settings becomes SetLanguage:1049, which is 0x0419.
    RegistryKey::open(HiveId::CurrentUser, "Software\\Kelvo\\Quen Wave Editor\\General", true)
        ->writeString("Language", "rus");
    {
        CPluginMgrLink link;
        const LinkStartResult result = start(link);
        ASSERT_TRUE(result.ok()) << result.detail;
        EXPECT_EQ(result.messageId, 0);
        EXPECT_EQ(result.libraryPath, std::string(FAKE_MANAGER_FOLDER) + "AudioPluginMgr.so");
        EXPECT_TRUE(link.IsReady());
        // The exact start order: entry point, plug-in folder, client information, loading, then
        // language.
        EXPECT_EQ(log(), "GetAudioPluginMgr\n"
                         "SetPluginFolder:/audio/plugins/\n"
                         "SetCompany:kelvo,0\n"
                         "SetProduct:Quen Wave Editor,0\n"
                         "LoadPlugins\n"
                         "SetLanguage:1049,0\n");
        // Every interface obtained during the start was released: only the link's own
        // reference to the manager is left.
        EXPECT_EQ(managerRefs(), 1);
    }
    // Shut-down: the final close (slot 6), then the release.
    EXPECT_EQ(log(), "Close\nManagerDestroyed\n");
}

TEST_F(LinkWithFake, StartPluginMgrLinkReadsTheAudioPluginFolder)
{
    LinkStartResult result;
    // StartPluginMgrLink takes the folder from directory value 7, "/audio/plugins", and the log
    // shows it passed on with a trailing slash.
    auto link = processing::StartPluginMgrLink(result);
    ASSERT_TRUE(link) << result.detail;
    EXPECT_NE(log().find("SetPluginFolder:/audio/plugins/\n"), std::string::npos);
}

TEST_F(LinkWithFake, AnEmptyManagerGivesTheBareAllFilesFilters)
{
    scenario("empty");
    CPluginMgrLink link;
    ASSERT_TRUE(start(link).ok());
    // With no items, the all-sound entry keeps its label with an empty list and pattern, the save
    // filter is empty and no writer can be made.
    EXPECT_EQ(link.OpenFilter(), "Все звуковые файлы ()||" + AllFiles);
    EXPECT_EQ(link.SaveFilter(), "");
    EXPECT_TRUE(link.OutputTable().empty());
    EXPECT_EQ(link.FindOutputByExtension("wav"), -1);
    EXPECT_EQ((link.CreateWriterForFile<RecordingWriter>("song.wav", RecordedFormat{})), nullptr);
}

TEST_F(LinkWithFake, FiltersListTheUsableItemsInTheirOrder)
{
    CPluginMgrLink link;
    ASSERT_TRUE(start(link).ok());
    // Readers: "Unflagged in" lacks flag 0x1000 and "Unusable in" is not usable.
    EXPECT_EQ(link.OpenFilter(), "Все звуковые файлы (*.wav;*.mp3;*.mp2)|*.wav;*.mp3;*.mp2|" + AllFiles
                                     + "WAV in (*.wav)|*.wav|MP3 in (*.mp3;*.mp2)|*.mp3;*.mp2|");
    // Writers: the unusable AIFF and the extensionless item take no position.
    EXPECT_EQ(link.SaveFilter(), "WAV (*.wav)|*.wav|FLAC (*.flac;*.fla)|*.flac;*.fla|Ogg (*.OGG)|*.OGG|");
    // OutputTable maps 1-based save-filter positions to manager items: WAV at 1 is item 3, FLAC at
    // 2 is item 6 and Ogg at 3 is item 7. A position past the end gives −1.
    EXPECT_EQ(link.OutputTable(), (std::map<int, int>{{1, 3}, {2, 6}, {3, 7}}));
    EXPECT_EQ(link.OutputItemAt(2), 6);
    EXPECT_EQ(link.OutputItemAt(4), -1);
    // An unusable writer has no position, so its extension finds none.
    EXPECT_EQ(link.FindOutputByExtension("aif"), -1);
}

TEST_F(LinkWithFake, TheOwnFormatJoinsFiltersBuiltAfterIt)
{
    scenario("no-wav");
    CPluginMgrLink link;
    // Set before the start, the own format joins the all-sound list and follows the other entries
    // of both filters; "no-wav" leaves only FLAC to write.
    link.SetOwnFormat("qwf", link.DefaultText(processing::TextOwnFiles));
    ASSERT_TRUE(start(link).ok());
    const std::string own = "Файлы Quen Wave Editor (*.qwf)|*.qwf|";
    EXPECT_EQ(link.OpenFilter(), "Все звуковые файлы (*.qwf)|*.qwf|" + AllFiles + own);
    EXPECT_EQ(link.SaveFilter(), "FLAC (*.flac)|*.flac|" + own);
    EXPECT_EQ(link.OwnExtension(), "qwf");
}

TEST_F(LinkWithFake, SetOwnFormatAfterTheStartLeavesTheFiltersAlone)
{
    CPluginMgrLink link;
    ASSERT_TRUE(start(link).ok());
    const std::string before = link.OpenFilter();
    // After the start the description is stored, but the filters already built stay unchanged.
    link.SetOwnFormat("qwf", "Файлы Quen Wave Editor");
    EXPECT_EQ(link.OpenFilter(), before);
    EXPECT_EQ(link.OwnDescription(), "Файлы Quen Wave Editor");
}

TEST_F(LinkWithFake, ExtensionLookups)
{
    CPluginMgrLink link;
    ASSERT_TRUE(start(link).ok());
    // Output lookups return the save-filter position and ignore case on both sides.
    EXPECT_EQ(link.FindOutputByExtension("fla"), 2);
    EXPECT_EQ(link.FindOutputByExtension("FLAC"), 2);
    EXPECT_EQ(link.FindOutputByExtension("ogg"), 3); // the item lists "OGG": both sides lower-cased
    EXPECT_EQ(link.FindOutputByExtension("mp3"), -1);
    // FindItemByExtension returns the manager item index; true searches readers and false searches
    // writers, whose extensions must match exactly.
    EXPECT_EQ(link.FindItemByExtension(true, "mp2"), 1);
    EXPECT_EQ(link.FindItemByExtension(true, "xyz"), -1); // no flag 0x1000
    EXPECT_EQ(link.FindItemByExtension(true, "aif"), -1); // not usable
    EXPECT_EQ(link.FindItemByExtension(false, "aif"), -1);
    EXPECT_EQ(link.FindItemByExtension(false, "flac"), 6);
    EXPECT_EQ(link.FindItemByExtension(false, "OGG"), 7);
    EXPECT_EQ(link.FindItemByExtension(false, "ogg"), -1); // exact comparison
}

TEST_F(LinkWithFake, WritersAreFoundByTheFileNamesExtension)
{
    CPluginMgrLink link;
    ASSERT_TRUE(start(link).ok());
    // The writer is chosen from the file name's extension: "FLAC" finds item 6, and the link
    // passes its manager and the format through.
    auto flac = link.CreateWriterForFile<RecordingWriter>("/music/take.FLAC", RecordedFormat{44100});
    ASSERT_TRUE(flac);
    EXPECT_EQ(flac->item, 6);
    EXPECT_EQ(flac->manager, link.Manager());
    EXPECT_EQ(flac->format.rate, 44100);
    // ".WAV" finds the item that lists "wav".
    EXPECT_EQ(link.CreateWriterForFile<RecordingWriter>("/music/TAKE.WAV", RecordedFormat{})->item, 3);
    // An extension no writer lists goes through the "wav" writer, and so does no extension.
    EXPECT_EQ(link.CreateWriterForFile<RecordingWriter>("/music/take.xyz", RecordedFormat{})->item, 3);
    // The dot in "music.d" belongs to the folder, so the file has no extension and falls back to
    // the wav writer.
    EXPECT_EQ(link.CreateWriterForFile<RecordingWriter>("/music.d/take", RecordedFormat{})->item, 3);
    // The unusable AIFF writer is never chosen.
    EXPECT_EQ(link.WriterItemForFile("x.aif"), 3);
    // The extended save dialog: filter index -> item -> writer.
    EXPECT_EQ(link.CreateWriter<RecordingWriter>(link.OutputItemAt(3), RecordedFormat{})->item, 7);
    EXPECT_EQ(link.CreateWriter<RecordingWriter>(link.OutputItemAt(9), RecordedFormat{}), nullptr);
    auto reader = link.CreateReader<RecordingReader>();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->manager, link.Manager());
}

TEST_F(LinkWithFake, WithoutAWavWriterAnUnknownExtensionHasNoWriter)
{
    scenario("no-wav");
    CPluginMgrLink link;
    ASSERT_TRUE(start(link).ok());
    // Without a wav writer there is no fallback, so only listed extensions get a writer.
    EXPECT_EQ((link.CreateWriterForFile<RecordingWriter>("x.mp3", RecordedFormat{})), nullptr);
    EXPECT_NE((link.CreateWriterForFile<RecordingWriter>("x.flac", RecordedFormat{})), nullptr);
}

struct FailureCase {
    const char* scenario;
    LinkStartStatus status;
};

class LinkStartFailures : public LinkWithFake, public ::testing::WithParamInterface<FailureCase> {};

// Every failure gives message 230, a detail, no manager and a link that is not ready.
TEST_P(LinkStartFailures, FailWithMessage230AndReleaseWhatTheyObtained)
{
    scenario(GetParam().scenario);
    CPluginMgrLink link;
    const LinkStartResult result = start(link);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.status, GetParam().status) << result.detail;
    EXPECT_EQ(result.messageId, 230);
    EXPECT_FALSE(result.detail.empty());
    EXPECT_FALSE(link.IsReady());
    EXPECT_EQ(link.Manager(), nullptr);
    EXPECT_EQ(CPluginMgrLink::DefaultText(result.messageId),
              "Менеджер витра аудио файлов не найден. Переустановите Quen.");
    // A manager that was delivered has been released again.
    const std::string calls = log();
    // SetPluginFolder in the log means a manager was obtained, so it must have been destroyed
    // again.
    if (calls.find("SetPluginFolder") != std::string::npos) {
        EXPECT_NE(calls.find("ManagerDestroyed"), std::string::npos) << calls;
    }
}

// Two ways the entry point fails, missing client information, and three ways the plug-in list
// fails.
INSTANTIATE_TEST_SUITE_P(Scenarios, LinkStartFailures,
                         ::testing::Values(FailureCase{"entry-fails", LinkStartStatus::EntryFailed},
                                           FailureCase{"null-manager", LinkStartStatus::EntryFailed},
                                           FailureCase{"no-client-info", LinkStartStatus::ClientInfoMissing},
                                           FailureCase{"no-list", LinkStartStatus::PluginListFailed},
                                           FailureCase{"bad-item", LinkStartStatus::PluginListFailed},
                                           FailureCase{"no-extlist", LinkStartStatus::PluginListFailed}));

TEST_F(LinkWithFake, AMissingLibraryFailsTheStart)
{
    // The folder value points where no library exists; the detail names the full path tried.
    setShared(settings::directoryValueName(6), dir().path() + "nowhere");
    CPluginMgrLink link;
    const LinkStartResult result = start(link);
    EXPECT_EQ(result.status, LinkStartStatus::LibraryMissing);
    EXPECT_EQ(result.messageId, 230);
    EXPECT_NE(result.detail.find("nowhere/AudioPluginMgr.so"), std::string::npos) << result.detail;
}

TEST_F(LinkWithFake, WithoutAFolderTheBareNameIsLoaded)
{
    // With the folder value removed, LibraryPath returns the bare file name.
    RegistryKey::open(HiveId::LocalMachine, settings::SharedKey, true)->deleteValue("AudioPluginManager");
    EXPECT_EQ(CPluginMgrLink::LibraryPath(), "AudioPluginMgr.so");
}

TEST_F(LinkWithFake, ALibraryWithoutTheEntryFailsTheStart)
{
    // The library in NO_ENTRY_FOLDER lacks GetAudioPluginMgr, and the detail names the missing
    // symbol.
    setShared(settings::directoryValueName(6), NO_ENTRY_FOLDER);
    CPluginMgrLink link;
    const LinkStartResult result = start(link);
    EXPECT_EQ(result.status, LinkStartStatus::EntryPointMissing);
    EXPECT_NE(result.detail.find("GetAudioPluginMgr"), std::string::npos) << result.detail;
}

TEST_F(LinkWithFake, AManagerWithoutLanguageInterfaceStillStarts)
{
    scenario("no-language");
    CPluginMgrLink link;
    ASSERT_TRUE(start(link).ok());
    // The language step is skipped when the manager offers no language interface, and the start
    // still succeeds.
    EXPECT_EQ(log().find("SetLanguage"), std::string::npos);
}

TEST_F(LinkWithFake, TheLanguageComesFromTheSourceGiven)
{
    CPluginMgrLink link;
    // The source takes the place of the user setting: 0x0407 is passed as 1031.
    link.SetLanguageSource([] { return 0x0407u; });
    ASSERT_TRUE(start(link).ok());
    EXPECT_NE(log().find("SetLanguage:1031,0"), std::string::npos);
    // LanguageIdentifier ignores case: "eng" and "RUS" map to 0x0409 and 0x0419.
    EXPECT_EQ(CPluginMgrLink::LanguageIdentifier("eng"), 0x0409u);
    EXPECT_EQ(CPluginMgrLink::LanguageIdentifier("RUS"), 0x0419u);
}

TEST_F(LinkWithFake, ASecondStartIsRefused)
{
    CPluginMgrLink link;
    ASSERT_TRUE(start(link).ok());
    // A second Init is refused and leaves the running link as it was.
    EXPECT_EQ(start(link).status, LinkStartStatus::AlreadyStarted);
    EXPECT_TRUE(link.IsReady());
}

TEST_F(LinkWithFake, ShowSetupCallsTheManagersWindow)
{
    CPluginMgrLink link;
    ASSERT_TRUE(start(link).ok());
    // Empties the log so only ShowSetup's call remains.
    log();
    EXPECT_EQ(link.ShowSetup(), SetupResult::Shown);
    EXPECT_EQ(log(), "ShowSettings\n");
}

TEST_F(LinkWithFake, ShowSetupWithoutTheInterfaceShowsMessage243)
{
    scenario("no-setup");
    CPluginMgrLink link;
    ASSERT_TRUE(start(link).ok());
    std::vector<std::pair<int, std::string>> shown;
    // Messages go to the sink with their id and text instead of to a window.
    link.SetMessageSink([&](int id, const std::string& text) { shown.emplace_back(id, text); });
    EXPECT_EQ(link.ShowSetup(), SetupResult::NotSupported);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, 243);
    EXPECT_EQ(shown[0].second, "Менеджер плагина не поддерживает настройку.");
}

TEST_F(LinkWithFake, TextsComeFromTheSourceGiven)
{
    scenario("empty");
    CPluginMgrLink link;
    // Id 188 supplies the all-sound label; any other id returns the all-files text, which the
    // filter shows after it.
    link.SetTextSource([](int id) { return id == 188 ? std::string("All sound files") : std::string("All files (*.*)|*.*|"); });
    ASSERT_TRUE(start(link).ok());
    EXPECT_EQ(link.OpenFilter(), "All sound files ()||All files (*.*)|*.*|");
}

TEST(LinkNotStarted, RefusesEverything)
{
    // A link that was never started refuses all work: no setup, writer, reader or lookup, and
    // empty filters.
    CPluginMgrLink link;
    EXPECT_FALSE(link.IsReady());
    EXPECT_EQ(link.ShowSetup(), SetupResult::Failed);
    EXPECT_EQ((link.CreateWriter<RecordingWriter>(0, RecordedFormat{})), nullptr);
    EXPECT_EQ(link.CreateReader<RecordingReader>(), nullptr);
    EXPECT_EQ(link.FindOutputByExtension("wav"), -1);
    EXPECT_EQ(link.OpenFilter(), "");
}

} // namespace
} // namespace quen::test
