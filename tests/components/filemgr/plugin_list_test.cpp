// The manager's plug-in list, capability objects, writer options and settings window as
// the editor sees them through the published interface.

#include <sndfile.h>

#include "tests/components/filemgr/FileMgrFixture.h"
#include "platform/registry/Registry.h"

namespace quen::test {
namespace {

using apm::Kind_Input;
using apm::Kind_Output;

// The plug-in list identifier is pinned field by field, so any change to the published constant
// fails here rather than in a caller that compares raw identifiers. The record sizes and offsets
// pin the binary layouts that callers built against other headers depend on.
TEST(FileMgrInterface, IdentifiersAreTheSpecifiedOnes)
{
    const apm::Guid list = apm::IID_IPluginList;
    EXPECT_EQ(list.data1, 0xFC2E77B1u);
    EXPECT_EQ(list.data2, 0x6278u);
    EXPECT_EQ(list.data3, 0x452Bu);
    const std::uint8_t tail[8] = {0x97, 0x56, 0x7A, 0xC2, 0x4E, 0x80, 0x77, 0x78};
    EXPECT_EQ(0, std::memcmp(list.data4, tail, 8));
    // The two caps identifiers must differ; otherwise a query on an item could return the wrong
    // kind of caps object.
    EXPECT_FALSE(apm::IID_IInputCaps == apm::IID_IOutputCaps);
    EXPECT_EQ(sizeof(apm::WaveFormatRecord), 18u);
    EXPECT_EQ(sizeof(apm::StreamFormat), 12u);
    // Records with pointers: 8-byte pointers, naturally aligned.
    EXPECT_EQ(offsetof(apm::OptionInfo, minimum), 16u);
    // With minimum at 16, this pins where the choices pointer sits under 8-byte pointers, so
    // adding or resizing a field before it fails here.
    EXPECT_EQ(offsetof(apm::OptionInfo, choices), 32u);
}

// Gives the tests below their group name; all setup, the loaded library and the index helpers come
// from FileMgrTest.
class PluginList : public FileMgrTest {};

// Calls slot n of an object's table the way a caller that knows only the slot number does.
template <typename Result, typename... Args>
Result callSlot(void* object, int slot, Args... args)
{
    // The object's first word is read as a pointer to its table of function pointers. Slot n is
    // entry n of that table, called with the object itself as the first argument. The call is only
    // correct when Result and Args match that slot's real signature.
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Result (*)(void*, Args...)>(table[slot])(object, args...);
}

// Calling by slot number, and not through the C++ declarations, checks the table order that
// callers compiled against the published interface depend on.
TEST_F(PluginList, SlotsAreAtTheirFixedPositions)
{
    apm::IPluginManager* manager = lib().manager();
    // Manager slot 4 LoadPlugins, slot 13 OpenInput, slot 3 SetPluginFolder.
    EXPECT_EQ((callSlot<std::int32_t>(manager, 4)), 18);
    // SetPluginFolder accepts the path, and PluginFolder returns it with a trailing separator
    // added: "/x" becomes "/x/".
    EXPECT_TRUE((callSlot<bool, const char*>(manager, 3, "/x")));
    EXPECT_STREQ(manager->PluginFolder(), "/x/");
    apm::IUnknown* stream = nullptr;
    apm::IPluginError* error = nullptr;
    // OpenInput on a path that does not exist returns false and still hands back an error object,
    // with the code NotFound.
    EXPECT_FALSE((callSlot<bool, const char*, std::uint32_t, apm::IUnknown**, std::int32_t, std::uint32_t, std::uint32_t,
                           apm::IPluginError**>(manager, 13, "/missing.wav", 0u, &stream, -1, 4096u, 0u, &error)));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Code(), apm::Error_NotFound);
    // The error object returned by the raw call belongs to the caller, so it is released by hand
    // through slot 2, since no Com wrapper holds it.
    callSlot<std::uint32_t>(error, 2); // Release
    // IPluginList slot 3 count, slot 4 item; IPluginItem slot 3 name, slot 4 kind.
    auto list = queryAs<apm::IPluginList>(manager, apm::IID_IPluginList);
    EXPECT_EQ((callSlot<std::int32_t>(list.get(), 3)), 18);
    apm::IPluginItem* item = nullptr;
    // output("wav") gives the list index of the wav writer, and slot 4 fills the out pointer with
    // that item.
    ASSERT_TRUE((callSlot<bool, std::int32_t, apm::IPluginItem**>(list.get(), 4, output("wav"), &item)));
    EXPECT_STREQ((callSlot<const char*>(item, 3)), "WAV (Microsoft)");
    EXPECT_EQ((callSlot<std::int32_t>(item, 4)), apm::Kind_Output);
    // IExtensionList slot 3 count, slot 4 extension.
    auto extensions = queryAs<apm::IExtensionList>(item, apm::IID_IExtensionList);
    EXPECT_EQ((callSlot<std::int32_t>(extensions.get(), 3)), 1);
    EXPECT_STREQ((callSlot<const char*, std::int32_t>(extensions.get(), 4, 0)), "wav");
    // The caps: the first part's first operation is the flags, the second part's slot 3
    // the availability and slot 2 its release.
    void* caps = nullptr;
    // QueryInterface returns a pointer to the first part of the caps, and adds a reference to it.
    ASSERT_EQ(item->QueryInterface(apm::IID_IOutputCaps, &caps), apm::S_Ok);
    EXPECT_EQ((callSlot<std::uint32_t>(caps, 0)), apm::CapsFlag_FileAccess);
    // The two static_casts move the pointer to the ICapsState base, which lies at another address.
    // Its slot numbers are counted in that part's own table, not the first part's.
    void* second = static_cast<apm::ICapsState*>(static_cast<apm::IOutputCaps*>(caps));
    EXPECT_TRUE((callSlot<bool>(second, 3)));
    // Release through the second part returns the reference taken by QueryInterface, so the count
    // drops to 0.
    EXPECT_EQ((callSlot<std::uint32_t>(second, 2)), 0u);
    // Releases the raw item that slot 4 of the list handed out.
    callSlot<std::uint32_t>(item, 2);
    // Client info slots 3 and 5, language slot 3, setup slot 3.
    auto client = queryAs<apm::IPluginClientInfo>(manager, apm::IID_IPluginClientInfo);
    // Client-info slots 3 and 5 are the company and product setters, each with a trailing 0
    // argument. The named getters read the values back.
    callSlot<void, const char*, std::uint32_t>(client.get(), 3, "company", 0u);
    callSlot<void, const char*, std::uint32_t>(client.get(), 5, "product", 0u);
    EXPECT_STREQ(client->Company(), "company");
    EXPECT_STREQ(client->Product(), "product");
    auto language = queryAs<apm::IPluginLanguage>(manager, apm::IID_IPluginLanguage);
    // The language value passed to slot 3 is stored and read back unchanged.
    callSlot<void, std::uint32_t, std::uint32_t>(language.get(), 3, 0x0419u, 0u);
    EXPECT_EQ(language->Language(), 0x0419u);
    auto setup = queryAs<apm::IPluginSetup>(manager, apm::IID_IPluginSetup);
    // No window host is installed in this test, so the setup slot answers E_NotAvailable. The
    // window test below shows the change once a host is set.
    EXPECT_EQ((callSlot<apm::HResult>(setup.get(), 3)), apm::E_NotAvailable);
}

// Every format id needs both an input and an output item of the right kind, and the nine ids times
// two kinds match the count of 18.
TEST_F(PluginList, HoldsAReaderAndAWriterForEveryFormat)
{
    const std::vector<std::string> ids = {"wav", "aiff", "flac", "vorbis", "opus", "mp3", "au", "caf", "w64"};
    ASSERT_EQ(lib().list()->Count(), 18);
    for (const auto& id : ids) {
        const int in = input(id);
        const int out = output(id);
        // Both indices must be non-negative for the format to count as present; the id is streamed
        // into the failure message.
        ASSERT_GE(in, 0) << id;
        ASSERT_GE(out, 0) << id;
        auto inItem = lib().item(in);
        auto outItem = lib().item(out);
        EXPECT_EQ(inItem->Kind(), Kind_Input);
        EXPECT_EQ(outItem->Kind(), Kind_Output);
        EXPECT_STRNE(inItem->DisplayName(), "");
        // The installed libsndfile (Debian's, with FLAC, Vorbis, Opus and MP3) can do all.
        auto inCaps = queryAs<apm::IInputCaps>(inItem.get(), apm::IID_IInputCaps);
        auto outCaps = queryAs<apm::IOutputCaps>(outItem.get(), apm::IID_IOutputCaps);
        ASSERT_TRUE(inCaps);
        ASSERT_TRUE(outCaps);
        // Only the reader's caps are required to report file access here; both kinds must report
        // availability, and Note gives the reason when they do not.
        EXPECT_NE(inCaps->Flags() & apm::CapsFlag_FileAccess, 0u) << id;
        EXPECT_TRUE(inCaps->IsAvailable()) << id << ": " << inCaps->Note();
        EXPECT_TRUE(outCaps->IsAvailable()) << id << ": " << outCaps->Note();
        // An input item has no output caps and the other way round.
        EXPECT_FALSE(queryAs<apm::IOutputCaps>(inItem.get(), apm::IID_IOutputCaps));
        EXPECT_FALSE(queryAs<apm::IInputCaps>(outItem.get(), apm::IID_IInputCaps));
    }
    auto wav = lib().item(output("wav"));
    auto extensions = queryAs<apm::IExtensionList>(wav.get(), apm::IID_IExtensionList);
    ASSERT_TRUE(extensions);
    ASSERT_EQ(extensions->Count(), 1);
    EXPECT_STREQ(extensions->Extension(0), "wav");
    // An index past the count gives an empty string rather than a null pointer.
    EXPECT_STREQ(extensions->Extension(5), "");
    // Index 18 is one past the last item. GetItem refuses it, and a null out pointer is accepted
    // without being written through.
    EXPECT_FALSE(lib().list()->GetItem(18, nullptr));
    // The out pointer is preset to a non-null marker, so the check below proves that a refused
    // GetItem writes null into it.
    apm::IPluginItem* none = reinterpret_cast<apm::IPluginItem*>(1);
    EXPECT_FALSE(lib().list()->GetItem(-1, &none));
    EXPECT_EQ(none, nullptr);
}

TEST_F(PluginList, CapsObjectsHaveTwoPartsAndAReferenceCount)
{
    auto item = lib().item(input("flac"));
    void* raw = nullptr;
    ASSERT_EQ(item->QueryInterface(apm::IID_IInputCaps, &raw), apm::S_Ok);
    auto* caps = static_cast<apm::IInputCaps*>(raw);
    // First part: its first operation is the flags.
    apm::ICapsFlags* first = caps;
    // The first part sits at exactly the address QueryInterface returned, so Flags is its first
    // slot.
    EXPECT_EQ(static_cast<void*>(first), raw);
    EXPECT_EQ(first->Flags(), apm::CapsFlag_FileAccess);
    // Second part: reference counted, availability at slot 3.
    apm::ICapsState* second = caps;
    // The second part is at another address, so callers must adjust the pointer before using that
    // part's table.
    EXPECT_NE(static_cast<void*>(second), raw);
    EXPECT_TRUE(second->IsAvailable());
    // The count starts at 1 from the query. AddRef makes it 2, and two Releases bring it to 0,
    // which also returns the query's own reference.
    EXPECT_EQ(second->AddRef(), 2u);
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(PluginList, UnknownInterfacesAreRefused)
{
    // The result is preset to a non-null marker, so the check below proves that a refused query
    // clears it to null.
    void* result = reinterpret_cast<void*>(1);
    EXPECT_EQ(lib().manager()->QueryInterface(apm::IID_IInputData, &result), apm::E_NoInterface);
    EXPECT_EQ(result, nullptr);
    // A null result pointer is answered with E_Pointer and is not written through.
    EXPECT_EQ(lib().manager()->QueryInterface(apm::IID_IPluginList, nullptr), apm::E_Pointer);
    // The manager answers every interface the link asks it for.
    for (const apm::Guid& iid : {apm::IID_IPluginClientInfo, apm::IID_IPluginLanguage, apm::IID_IPluginList,
                                 apm::IID_IPluginSetup, apm::IID_IUnknown}) {
        void* p = nullptr;
        ASSERT_EQ(lib().manager()->QueryInterface(iid, &p), apm::S_Ok);
        // Each successful query added a reference, so each one is released before the next query.
        static_cast<apm::IUnknown*>(p)->Release();
    }
}

TEST_F(PluginList, ClientInfoAndLanguageAreKept)
{
    // The company and product set up by the fixture are read back. The settings key is built as
    // Software, company, product, then AudioPluginMgr, joined by backslashes.
    auto client = queryAs<apm::IPluginClientInfo>(lib().manager(), apm::IID_IPluginClientInfo);
    EXPECT_STREQ(client->Company(), "kelvo");
    EXPECT_STREQ(client->Product(), "Quen Wave Editor Tests");
    EXPECT_STREQ(lib().manager()->SettingsKey(), "Software\\kelvo\\Quen Wave Editor Tests\\AudioPluginMgr");
    auto language = queryAs<apm::IPluginLanguage>(lib().manager(), apm::IID_IPluginLanguage);
    language->SetLanguage(0x0419, 0);
    EXPECT_EQ(language->Language(), 0x0419u);
    // The trailing separator is added here too, as with "/x" in the slot test.
    EXPECT_TRUE(lib().manager()->SetPluginFolder("/opt/audio-plugins"));
    EXPECT_STREQ(lib().manager()->PluginFolder(), "/opt/audio-plugins/");
}

TEST_F(PluginList, WriterOptionsAreNamedValuesWithRanges)
{
    // The mp3 writer exposes one option, BitRate, with 14 choices, so the valid values are 0 to
    // 13.
    auto mp3 = lib().item(output("mp3"));
    auto options = queryAs<apm::IPluginOptions>(mp3.get(), apm::IID_IPluginOptions);
    ASSERT_TRUE(options);
    ASSERT_EQ(options->Count(), 1);
    apm::OptionInfo info{};
    ASSERT_TRUE(options->Describe(0, &info));
    EXPECT_STREQ(info.name, "BitRate");
    ASSERT_EQ(info.choiceCount, 14);
    // defaultValue is an index into choices. Its label, "192 kbit/s", belongs to index 10, the
    // value Get reports below.
    EXPECT_STREQ(info.choices[info.defaultValue], "192 kbit/s");
    // Describe refuses an index past Count and reports failure.
    EXPECT_FALSE(options->Describe(1, &info));
    std::int32_t value = -1;
    ASSERT_TRUE(options->Get("BitRate", &value));
    EXPECT_EQ(value, 10);
    // 13 is the last valid choice and is accepted. 14 is one past it and is refused, as are an
    // option name the mp3 writer does not have and a Get of an unknown name.
    EXPECT_TRUE(options->Set("BitRate", 13));
    EXPECT_FALSE(options->Set("BitRate", 14));
    EXPECT_FALSE(options->Set("Quality", 3));
    EXPECT_FALSE(options->Get("Nothing", &value));
    ASSERT_TRUE(options->Get("BitRate", &value));
    EXPECT_EQ(value, 13);
    // ResetDefaults puts BitRate back from 13 to its default, 10.
    options->ResetDefaults();
    ASSERT_TRUE(options->Get("BitRate", &value));
    EXPECT_EQ(value, 10);

    // Every writer has its options; readers have none.
    for (const auto& id : lib().outputIds()) {
        auto item = lib().item(output(id));
        auto o = queryAs<apm::IPluginOptions>(item.get(), apm::IID_IPluginOptions);
        ASSERT_TRUE(o) << id;
        EXPECT_GE(o->Count(), 1) << id;
    }
    EXPECT_FALSE(queryAs<apm::IPluginOptions>(lib().item(input("wav")).get(), apm::IID_IPluginOptions));
}

TEST_F(PluginList, OptionsAreSavedWithTheWriterAndReadAtTheNextStart)
{
    {
        auto flac = lib().item(output("flac"));
        auto options = queryAs<apm::IPluginOptions>(flac.get(), apm::IID_IPluginOptions);
        ASSERT_TRUE(options->Set("CompressionLevel", 8));
        ASSERT_TRUE(options->Set("SampleFormat", 2));
        // Save writes each option as an integer under the manager's settings key followed by the
        // writer's id, here the subkey flac.
        EXPECT_TRUE(options->Save());
    }
    const auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser,
                                                 "Software\\kelvo\\Quen Wave Editor Tests\\AudioPluginMgr\\flac");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readInt("CompressionLevel", 0), 8u);
    EXPECT_EQ(key->readInt("SampleFormat", 0), 2u);
    // A value out of range in the registry is ignored.
    key->writeInt("SampleFormat", 77);

    // reload starts the library again, so the options come from the registry. CompressionLevel 8
    // comes back, while the out-of-range 77 for SampleFormat is dropped and Get reads 0.
    reload();
    auto flac = lib().item(output("flac"));
    auto options = queryAs<apm::IPluginOptions>(flac.get(), apm::IID_IPluginOptions);
    std::int32_t value = 0;
    ASSERT_TRUE(options->Get("CompressionLevel", &value));
    EXPECT_EQ(value, 8);
    ASSERT_TRUE(options->Get("SampleFormat", &value));
    EXPECT_EQ(value, 0);
}

TEST_F(PluginList, CloseSavesTheOptionsAndEndsTheService)
{
    auto vorbis = lib().item(output("vorbis"));
    auto options = queryAs<apm::IPluginOptions>(vorbis.get(), apm::IID_IPluginOptions);
    ASSERT_TRUE(options->Set("Quality", 9));
    // Close writes the changed Quality of the vorbis writer to the registry even though Save was
    // never called, and it empties the list.
    lib().manager()->Close();
    const auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser,
                                                 "Software\\kelvo\\Quen Wave Editor Tests\\AudioPluginMgr\\vorbis");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readInt("Quality", 0), 9u);
    EXPECT_EQ(lib().list()->Count(), 0);

    Com<apm::IUnknown> stream;
    Com<apm::IPluginError> error;
    // Once closed, OpenInput refuses with Error_Closed and not NotFound, so the closed state is
    // checked before the path is looked up.
    EXPECT_FALSE(lib().manager()->OpenInput("/nonexistent.wav", 0, stream.out(), -1, 4096, 0, error.out()));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code(), apm::Error_Closed);
    // The items still held keep working.
    apm::OptionInfo info{};
    // Objects obtained before Close still answer, so Describe on the held options succeeds.
    EXPECT_TRUE(options->Describe(0, &info));
}

// A window host that records what it was asked to show.
class RecordingHost final : public apm::IOptionsWindowHost {
public:
    // The host answers only IUnknown and its own interface, and adds a reference for each pointer
    // it hands out.
    apm::HResult QueryInterface(const apm::Guid& iid, void** result) override
    {
        if (iid == apm::IID_IUnknown || iid == apm::IID_IOptionsWindowHost) {
            AddRef();
            *result = this;
            return apm::S_Ok;
        }
        *result = nullptr;
        return apm::E_NoInterface;
    }
    // The count starts at 1 for the owning test. The object lives on the stack and is never
    // deleted, so the count only serves to check the manager's AddRef and Release.
    std::uint32_t AddRef() override { return ++refs; }
    std::uint32_t Release() override { return --refs; }
    // The host records which writer asked, then sets Quality to 2. This lets the test see that a
    // change made in the window reaches the same options object the caller holds.
    apm::HResult ShowWriterOptions(apm::IPluginItem* item, apm::IPluginOptions* options, void*) override
    {
        shown = std::string("writer ") + item->Id();
        options->Set("Quality", 2);
        return apm::S_Ok;
    }
    apm::HResult ShowManagerSettings(apm::IPluginManager* manager, void*) override
    {
        shown = "manager";
        // For a real manager the host returns S_Cancelled, so the test can check that the manager
        // passes the host's result through unchanged.
        return manager ? apm::S_Cancelled : apm::E_Fail;
    }
    std::uint32_t refs = 1;
    std::string shown;
};

TEST_F(PluginList, WindowsAreNotAvailableUntilTheWindowSystemInstallsItsHost)
{
    auto setup = queryAs<apm::IPluginSetup>(lib().manager(), apm::IID_IPluginSetup);
    ASSERT_TRUE(setup);
    // With no host installed, both the manager's settings window and a writer's options window
    // answer E_NotAvailable.
    EXPECT_EQ(setup->ShowSettings(), apm::E_NotAvailable);
    auto opus = lib().item(output("opus"));
    auto options = queryAs<apm::IPluginOptions>(opus.get(), apm::IID_IPluginOptions);
    EXPECT_EQ(options->ShowWindow(nullptr), apm::E_NotAvailable);

    RecordingHost host;
    // Installing the host takes a reference on it, raising refs from 1 to 2.
    lib().manager()->SetWindowHost(&host);
    EXPECT_EQ(host.refs, 2u);
    EXPECT_EQ(setup->ShowSettings(), apm::S_Cancelled);
    EXPECT_EQ(host.shown, "manager");
    // ShowWindow reaches ShowWriterOptions with the writer item, so shown becomes "writer "
    // followed by the item's id.
    EXPECT_EQ(options->ShowWindow(nullptr), apm::S_Ok);
    EXPECT_EQ(host.shown, "writer opus");
    std::int32_t quality = 0;
    options->Get("Quality", &quality);
    EXPECT_EQ(quality, 2);
    // Clearing the host releases the manager's reference, bringing refs back to 1.
    lib().manager()->SetWindowHost(nullptr);
    EXPECT_EQ(host.refs, 1u);
}

TEST_F(PluginList, CreateOutputRefusesForeignOrMissingArguments)
{
    // The fields are in the order samples per second, bits per sample, channels: 44100 Hz, 16
    // bits, 2 channels.
    apm::StreamFormat format{44100, 16, 2};
    Com<apm::IUnknown> filter;
    // Null caps are refused, and the filter is left empty.
    EXPECT_FALSE(lib().manager()->CreateOutput(nullptr, filter.out(), &format, 0));
    EXPECT_FALSE(filter);
    auto wav = lib().item(output("wav"));
    auto caps = queryAs<apm::IOutputCaps>(wav.get(), apm::IID_IOutputCaps);
    // A null filter pointer or a null format is refused as well.
    EXPECT_FALSE(lib().manager()->CreateOutput(caps.get(), nullptr, &format, 0));
    EXPECT_FALSE(lib().manager()->CreateOutput(caps.get(), filter.out(), nullptr, 0));
    // The format is passed by pointer. When the writer can store it, the format comes back with
    // the same values.
    ASSERT_TRUE(lib().manager()->CreateOutput(caps.get(), filter.out(), &format, 0));
    EXPECT_TRUE(filter);
    EXPECT_EQ(format.samplesPerSec, 44100u);
    EXPECT_EQ(format.bitsPerSample, 16u);
    EXPECT_EQ(format.channels, 2u);

    // Audio the format cannot store: false, the reason in the caps' message, and a filter
    // whose CreateFile fails with it.
    auto mp3 = lib().item(output("mp3"));
    auto mp3Caps = queryAs<apm::IOutputCaps>(mp3.get(), apm::IID_IOutputCaps);
    // Six channels at 48 kHz: the mp3 writer takes only mono or stereo.
    apm::StreamFormat surround{48000, 16, 6};
    Com<apm::IUnknown> refused;
    // CreateOutput returns false and still delivers a filter. The reason is placed in the caps'
    // message, which is queried through the caps' second part.
    EXPECT_FALSE(lib().manager()->CreateOutput(mp3Caps.get(), refused.out(), &surround, 0));
    ASSERT_TRUE(refused);
    auto message = queryAs<apm::IPluginMessage>(static_cast<apm::ICapsState*>(mp3Caps.get()), apm::IID_IPluginMessage);
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->IsClear());
    EXPECT_NE(std::string(message->Text()).find("mono or stereo"), std::string::npos) << message->Text();
    auto file = queryAs<apm::IOutputFile>(refused.get(), apm::IID_IOutputFile);
    // The refused filter's CreateFile fails and leaves no file on disk.
    EXPECT_FALSE(file->CreateFile(path("x.mp3").c_str()));
    EXPECT_FALSE(fileExists(path("x.mp3")));
}

TEST_F(PluginList, FindInputItemLooksAtTheContent)
{
    const Pcm pcm = makeSignal(44100, 16, 1, 1000);
    // A FLAC stream is stored under a .wav name, so only its content can point to the flac reader.
    ASSERT_TRUE(writeThrough(lib(), output("flac"), path("really-flac.wav"), pcm).ok);
    EXPECT_EQ(lib().manager()->FindInputItem(path("really-flac.wav").c_str()), input("flac"));
    // A path that does not exist gives -1, not an item index.
    EXPECT_EQ(lib().manager()->FindInputItem(path("missing.wav").c_str()), -1);
    EXPECT_EQ(lib().manager()->Version(), 0x000100u);
}

} // namespace
} // namespace quen::test
