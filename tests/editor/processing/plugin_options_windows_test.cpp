// The windows the editor lends the audio file plug-in manager: the writers' option windows
// and the manager's settings window, shown by the real AudioPluginMgr.so through the host
// the link installs, and driven by control ids on the headless window system.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editor/processing/PluginMgrLink.h"
#include "editor/processing/PluginOptionsWindows.h"
#include "editor/settings/DirectorySettings.h"
#include "platform/registry/Registry.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/MessageBox.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/platform/winsys/dialogs/DialogTestSupport.h"
#include "tests/support/TempFolder.h"

namespace quen::test {
namespace {

using processing::CPluginMgrLink;
using processing::ManagerRef;
namespace proc = processing;

// ---- Driving the windows ------------------------------------------------------------------

// Clicks are posted, so the responder has returned (and the script moved on) before a
// message box they open asks it again.
void postClick(WindowHandle dialog, int id)
{
    // BM_CLICK goes to the button itself rather than to the dialog, so the button reports the
    // click to its dialog as a user press would.
    postMessage(getDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// A window counts as a message box when it holds the MessageBoxIconId control; the other two
// checks rely on this to tell a nested box from the window that opened it.
bool isMessageBox(const ModalLoop& loop)
{
    return static_cast<bool>(getDlgItem(loop.window, MessageBoxIconId));
}
// Message boxes also carry an OK button, so they are ruled out first; the plug-in list is then
// what separates the settings window from a writer's options window.
bool isOptionsWindow(const ModalLoop& loop)
{
    return !isMessageBox(loop) && getDlgItem(loop.window, IDOK) && !getDlgItem(loop.window, proc::IDC_SETTINGS_PLUGINS);
}
// Only the manager's settings window has the plug-in list, so its presence alone identifies it.
bool isSettingsWindow(const ModalLoop& loop)
{
    return static_cast<bool>(getDlgItem(loop.window, proc::IDC_SETTINGS_PLUGINS));
}

// Value controls are numbered from IDC_OPTIONS_VALUE, one per row: for FLAC, row 1 (compression
// level) is IDC_OPTIONS_VALUE + 1.
int value(int row) { return proc::IDC_OPTIONS_VALUE + row; }

std::string comboText(WindowHandle dialog, int id, int index)
{
    // The length is asked for first and one more character is reserved for the zero the control
    // writes after the text.
    std::string text(static_cast<std::size_t>(sendDlgItemMessage(dialog, id, CB_GETLBTEXTLEN, index)) + 1, '\0');
    sendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WParam>(index), reinterpret_cast<LParam>(text.data()));
    // Cutting at the first zero leaves exactly the item's text, without the terminator.
    text.resize(text.find('\0'));
    return text;
}

std::string listText(WindowHandle dialog, int id, int index)
{
    // Same sizing as comboText, with the list box's messages: length plus one for the terminator.
    std::string text(static_cast<std::size_t>(sendDlgItemMessage(dialog, id, LB_GETTEXTLEN, index)) + 1, '\0');
    sendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WParam>(index), reinterpret_cast<LParam>(text.data()));
    text.resize(text.find('\0'));
    return text;
}

// A step that answers a message box with OK and keeps its text.
Script::Step answerMessage(std::vector<std::string>& said)
{
    // Any other window makes the step return false, so the script waits for the box; said is
    // captured by reference and must outlive the script's play.
    return [&said](const ModalLoop& loop) {
        if (!isMessageBox(loop))
            return false;
        said.push_back(getWindowText(getDlgItem(loop.window, IDC_STATIC)));
        postClick(loop.window, IDOK);
        return true;
    };
}

// ---- The real manager -------------------------------------------------------------------

class OptionWindows : public RegistryFixture {
protected:
    OptionWindows()
    {
        // The folder holding FILEMGR_LIBRARY is written under the shared settings key as
        // "AudioPluginManager" before any link starts, so Init finds the real manager there.
        const std::string folder = std::filesystem::path(FILEMGR_LIBRARY).parent_path().string();
        registry::RegistryKey::open(registry::HiveId::LocalMachine, settings::SharedKey, true)
            ->writeString("AudioPluginManager", folder);
    }
    // Starting the link is kept apart from SetUp so a test can drop the link and start a fresh
    // one, as the restart check does.
    void SetUp() override { startLink(); }

    void startLink()
    {
        m_link = std::make_unique<CPluginMgrLink>();
        // The link keeps its files in this test's temporary folder, so saved settings persist
        // across a restart within one test.
        const auto result = m_link->Init(m_files.path());
        ASSERT_TRUE(result.ok()) << result.detail;
    }

    ManagerRef<apm::IPluginItem> writerItem(const std::string& extension)
    {
        // The item index comes from the link's lookup by extension and the item from the manager's
        // list interface.
        const auto list = proc::QueryManagerInterface<apm::IPluginList>(m_link->Manager(), apm::IID_IPluginList);
        apm::IPluginItem* item = nullptr;
        // On a failed lookup the failure is recorded and the null item is still wrapped, so
        // callers see an empty reference.
        EXPECT_TRUE(list && list->GetItem(m_link->FindItemByExtension(false, extension), &item)) << extension;
        // The reference GetItem hands back is adopted, not taken again.
        return ManagerRef<apm::IPluginItem>::adopt(item);
    }
    ManagerRef<apm::IPluginOptions> writerOptions(const std::string& extension)
    {
        const auto item = writerItem(extension);
        // The item reference is released on return; only the options interface is kept.
        return proc::QueryManagerInterface<apm::IPluginOptions>(item.get(), apm::IID_IPluginOptions);
    }
    static std::int32_t get(const ManagerRef<apm::IPluginOptions>& options, const char* name)
    {
        // -1 is what a failed Get leaves, next to the recorded failure.
        std::int32_t result = -1;
        EXPECT_TRUE(options->Get(name, &result)) << name;
        return result;
    }

    // Runs a writer's window (through the manager, as every caller does) with a script.
    apm::HResult show(const ManagerRef<apm::IPluginOptions>& options, Script& script)
    {
        // The responder stays installed only while ShowWindow's modal loop runs; no owner window
        // is given.
        ScopedResponder responder(script.responder());
        const apm::HResult result = options->ShowWindow(nullptr);
        // A step still waiting when the window closes means the window shut sooner than the script
        // expected.
        EXPECT_EQ(script.done(), script.size()) << "the script was not played to its end";
        return result;
    }

    TempFolder m_files;
    std::unique_ptr<CPluginMgrLink> m_link;
    // Bounds each modal loop so a script that never matches a window ends the wait.
    ScopedModalTimeout m_timeout{10000};
};

// FLAC: row 0 the bit depth (a choice), row 1 the compression level (a number, 0 .. 8).
TEST_F(OptionWindows, FlacLevelChangedWithOkIsSavedAndSurvivesARestart)
{
    auto options = writerOptions("flac");
    ASSERT_TRUE(options);
    // 5 is the writer's level before any window has run.
    ASSERT_EQ(get(options, "CompressionLevel"), 5);

    Script script;
    // Checks the title, row 1's label and its current "5", and the bit-depth row's four choices,
    // then confirms 8.
    script.then([](const ModalLoop& loop) {
        EXPECT_EQ(getWindowText(loop.window), "FLAC (Free Lossless Audio Codec) options");
        EXPECT_EQ(getWindowText(getDlgItem(loop.window, proc::IDC_OPTIONS_LABEL + 1)),
                  "Compression level (0 fastest, 8 smallest):");
        EXPECT_EQ(getDlgItemText(loop.window, value(1)), "5");
        EXPECT_EQ(sendDlgItemMessage(loop.window, value(0), CB_GETCOUNT), 4);
        setDlgItemText(loop.window, value(1), "8");
        postClick(loop.window, IDOK);
        return true;
    });
    EXPECT_EQ(show(options, script), apm::S_Ok);
    EXPECT_EQ(get(options, "CompressionLevel"), 8);

    // OK saved it: a value changed since is replaced by the saved one ...
    ASSERT_TRUE(options->Set("CompressionLevel", 2));
    // Reloading the saved settings overwrites the unsaved 2 with the 8 that OK saved.
    ASSERT_TRUE(m_link->Manager()->LoadSettings());
    EXPECT_EQ(get(options, "CompressionLevel"), 8);
    // ... and a new manager starts with it.
    options.reset();
    // The options reference is released before the link, so nothing the manager issued outlives
    // it.
    m_link.reset();
    startLink();
    EXPECT_EQ(get(writerOptions("flac"), "CompressionLevel"), 8);
}

TEST_F(OptionWindows, CancelAndDefaultsChangeNothingInTheWriter)
{
    auto options = writerOptions("flac");
    Script script;
    script.then([](const ModalLoop& loop) {
        // Both rows are changed before Defaults, so the next step can see each one reset.
        setDlgItemText(loop.window, value(1), "1");
        sendDlgItemMessage(loop.window, value(0), CB_SETCURSEL, 3);
        postClick(loop.window, proc::IDC_OPTIONS_DEFAULTS);
        return true;
    });
    script.then([&](const ModalLoop& loop) {
        // "Defaults" fills the controls only.
        EXPECT_EQ(getDlgItemText(loop.window, value(1)), "5");
        EXPECT_EQ(sendDlgItemMessage(loop.window, value(0), CB_GETCURSEL), 0);
        // Set on the writer while the window is open; had Cancel applied the controls, this 3
        // would be lost.
        EXPECT_TRUE(options->Set("CompressionLevel", 3)); // not yet taken from the window
        setDlgItemText(loop.window, value(1), "1");
        postClick(loop.window, IDCANCEL);
        return true;
    });
    EXPECT_EQ(show(options, script), apm::S_Cancelled);
    // The writer keeps 3: neither Defaults nor Cancel wrote the controls' values.
    EXPECT_EQ(get(options, "CompressionLevel"), 3);
}

TEST_F(OptionWindows, AValueTheOptionDoesNotTakeKeepsTheWindowOpenWithAMessage)
{
    auto options = writerOptions("flac");
    std::vector<std::string> said;
    // Past the top, below zero, letters, empty, a fraction, beyond a 32-bit int and a doubled
    // sign.
    const std::vector<std::string> refused = {"9", "-1", "abc", "", "4.5", "99999999999", "+-3"};
    Script script;
    // Each text takes two steps: type it and press OK, then answer the box; the isOptionsWindow
    // guard waits for the window to be back on top.
    for (const std::string& text : refused) {
        script.then([text](const ModalLoop& loop) {
            if (!isOptionsWindow(loop))
                return false;
            setDlgItemText(loop.window, value(1), text);
            postClick(loop.window, IDOK);
            return true;
        });
        script.then(answerMessage(said));
    }
    script.then([](const ModalLoop& loop) {
        if (!isOptionsWindow(loop))
            return false;
        // Surrounding spaces are accepted, so " 0 " is taken as 0 and the window closes with OK.
        setDlgItemText(loop.window, value(1), " 0 ");
        postClick(loop.window, IDOK);
        return true;
    });
    EXPECT_EQ(show(options, script), apm::S_Ok);
    // One message per refused text, all with the same wording naming the row's label and range.
    ASSERT_EQ(said.size(), refused.size());
    for (std::size_t i = 0; i < said.size(); ++i)
        EXPECT_EQ(said[i], "\"Compression level (0 fastest, 8 smallest)\" takes a whole number from 0 to 8.")
            << refused[i];
    EXPECT_EQ(get(options, "CompressionLevel"), 0);
}

TEST_F(OptionWindows, Mp3BitRateIsAChoiceShowingTheCurrentValue)
{
    auto options = writerOptions("mp3");
    // Set before the window opens, so the selection must show 2 rather than the default.
    ASSERT_TRUE(options->Set("BitRate", 2));
    Script script;
    script.then([](const ModalLoop& loop) {
        EXPECT_EQ(getWindowText(getDlgItem(loop.window, proc::IDC_OPTIONS_LABEL)), "Bit rate:");
        EXPECT_FALSE(getDlgItem(loop.window, proc::IDC_OPTIONS_SPIN)) << "a choice has no spin";
        // A bit rate is a choice row: fourteen entries in a combo box and no spin control.
        EXPECT_EQ(sendDlgItemMessage(loop.window, value(0), CB_GETCOUNT), 14);
        EXPECT_EQ(sendDlgItemMessage(loop.window, value(0), CB_GETCURSEL), 2);
        postClick(loop.window, proc::IDC_OPTIONS_DEFAULTS);
        return true;
    });
    script.then([](const ModalLoop& loop) {
        // After Defaults the selection's text is read back; the default entry is labelled "192
        // kbit/s".
        EXPECT_EQ(comboText(loop.window, value(0), static_cast<int>(sendDlgItemMessage(loop.window, value(0), CB_GETCURSEL))),
                  "192 kbit/s");
        sendDlgItemMessage(loop.window, value(0), CB_SETCURSEL, 13);
        postClick(loop.window, IDOK);
        return true;
    });
    EXPECT_EQ(show(options, script), apm::S_Ok);
    // The last entry, at index 13, is stored as 13.
    EXPECT_EQ(get(options, "BitRate"), 13);
}

TEST_F(OptionWindows, SettingsWindowListsThePlugInsAndOpensTheSelectedWritersOptions)
{
    const auto list = proc::QueryManagerInterface<apm::IPluginList>(m_link->Manager(), apm::IID_IPluginList);
    const int count = list->Count();
    // A writer's row reads its display name followed by "(writer: *.flac)".
    const std::string flacWriter = std::string(writerItem("flac")->DisplayName()) + " (writer: *.flac)";
    int flacRow = -1;
    Script script;
    script.then([&](const ModalLoop& loop) {
        if (!isSettingsWindow(loop))
            return false;
        // One row per plug-in in the manager's list, readers included.
        EXPECT_EQ(sendDlgItemMessage(loop.window, proc::IDC_SETTINGS_PLUGINS, LB_GETCOUNT), count);
        for (int row = 0; row < count; ++row)
            if (listText(loop.window, proc::IDC_SETTINGS_PLUGINS, row) == flacWriter)
                flacRow = row;
        EXPECT_EQ(listText(loop.window, proc::IDC_SETTINGS_PLUGINS, 0), "WAV (Microsoft) (reader: *.wav;*.wave)");
        // Row 0, selected at the start, is a reader: no options.
        EXPECT_FALSE(isWindowEnabled(getDlgItem(loop.window, proc::IDC_SETTINGS_OPTIONS)));
        // LB_SETCURSEL sends no notification, so the selection change a user click would cause is
        // posted by hand.
        sendDlgItemMessage(loop.window, proc::IDC_SETTINGS_PLUGINS, LB_SETCURSEL, static_cast<WParam>(flacRow));
        postMessage(loop.window, WM_COMMAND, makeWParam(proc::IDC_SETTINGS_PLUGINS, LBN_SELCHANGE),
                    getDlgItem(loop.window, proc::IDC_SETTINGS_PLUGINS).lParam());
        return true;
    });
    script.then([](const ModalLoop& loop) {
        // Waits until the posted selection change has enabled the options button.
        if (!isSettingsWindow(loop) || !isWindowEnabled(getDlgItem(loop.window, proc::IDC_SETTINGS_OPTIONS)))
            return false;
        postClick(loop.window, proc::IDC_SETTINGS_OPTIONS);
        return true;
    });
    script.then([](const ModalLoop& loop) {
        // The options window opened from the settings window is the same FLAC window.
        if (!isOptionsWindow(loop))
            return false;
        EXPECT_EQ(getWindowText(loop.window), "FLAC (Free Lossless Audio Codec) options");
        setDlgItemText(loop.window, value(1), "7");
        postClick(loop.window, IDOK);
        return true;
    });
    script.then([](const ModalLoop& loop) {
        if (!isSettingsWindow(loop))
            return false;
        // The settings window is cancelled after the options window confirmed 7.
        postClick(loop.window, IDCANCEL);
        return true;
    });
    {
        ScopedResponder responder(script.responder());
        // Shown is returned even though the settings window closed with Cancel.
        EXPECT_EQ(m_link->ShowSetup(), proc::SetupResult::Shown);
    }
    EXPECT_EQ(script.done(), script.size());
    EXPECT_GE(flacRow, 0) << flacWriter;
    // The 7 confirmed in the nested window stays in force despite the settings window's Cancel.
    EXPECT_EQ(get(writerOptions("flac"), "CompressionLevel"), 7);
}

// ---- A writer that reports nonsense ---------------------------------------------------------

struct FakeOption {
    // False makes Describe fail for this index, as a writer that cannot describe an option would.
    bool describes = true;
    apm::OptionInfo info{};
};

class NonsenseOptions final : public apm::IPluginOptions {
public:
    // Reported independently of options, so the fake can claim far more options than it describes.
    std::int32_t count = 0;
    std::vector<FakeOption> options;
    std::map<std::string, std::int32_t> values;
    std::vector<std::string> refused; // names whose Set fails
    // Every Set is logged here, refused ones included, in call order.
    std::vector<std::pair<std::string, std::int32_t>> sets;
    int saves = 0;
    // The highest index the dialog asked for, to show it stops asking early.
    std::int32_t highestDescribed = -1;

    apm::HResult QueryInterface(const apm::Guid&, void** result) override
    {
        *result = nullptr;
        return apm::E_NoInterface;
    }
    // No counting: the fake lives on the stack and nothing frees it.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    std::int32_t Count() override { return count; }
    bool Describe(std::int32_t index, apm::OptionInfo* info) override
    {
        highestDescribed = std::max(highestDescribed, index);
        if (index < 0 || index >= static_cast<std::int32_t>(options.size()) || !options[static_cast<std::size_t>(index)].describes)
            return false;
        *info = options[static_cast<std::size_t>(index)].info;
        return true;
    }
    bool Get(const char* name, std::int32_t* value) override
    {
        const auto it = values.find(name);
        // The out-value is written only when the name is found.
        return it != values.end() && (*value = it->second, true);
    }
    bool Set(const char* name, std::int32_t value) override
    {
        sets.emplace_back(name, value);
        // A refused name is logged but its value is left as it was.
        if (std::find(refused.begin(), refused.end(), name) != refused.end())
            return false;
        values[name] = value;
        return true;
    }
    bool Save() override { return ++saves, true; }
    void ResetDefaults() override {}
    apm::HResult ShowWindow(void*) override { return apm::E_NotImpl; }
};

// Ends with a null, after three labels.
const char* const threeLabels[] = {"a", "b", "c", nullptr};
// Holds three labels with no terminating null.
const char* const xyz[] = {"x", "y", "z"};

NonsenseOptions nonsense()
{
    NonsenseOptions fake;
    // A billion options claimed against eight described, to show the dialog bounds how many it
    // asks for.
    fake.count = 1'000'000'000;
    const auto add = [&](bool describes, apm::OptionInfo info) { fake.options.push_back({describes, info}); };
    // Expected to drop: the failing Describe, the unnamed option, the one whose minimum exceeds
    // its maximum, the choice row without labels, and the second "Level".
    add(false, {"Failed", "Failed", 0, 1, 0, 0, nullptr});
    add(true, {nullptr, "No name", 0, 1, 0, 0, nullptr});
    add(true, {"Upside", "Upside down", 5, 1, 3, 0, nullptr});
    add(true, {"Letters", "Letters", 0, 6, 0, 7, threeLabels});  // seven choices claimed, three given
    add(true, {"NoLabels", "No labels", 0, 4, 0, 5, nullptr});
    add(true, {"Level", nullptr, -10, 10, 99, 0, nullptr});      // a default outside the range
    add(true, {"Level", "Level again", 0, 1, 0, 0, nullptr});
    add(true, {"Middle", "Middle", 1, 1, 0, 3, xyz});             // only "y" lies in the range
    fake.values["Letters"] = 5;                                   // beyond the labels
    return fake;
}

TEST(NonsenseOptionsTest, OnlyUsableOptionsAreShownAndCountsAreBounded)
{
    NonsenseOptions fake = nonsense();
    proc::CWriterOptionsDialog dialog(fake, "Odd");
    const auto& rows = dialog.Rows();
    // Of the eight described options only Letters, the first Level and Middle are kept.
    ASSERT_EQ(rows.size(), 3u);
    // No index at or past MaxOptionRows is asked for, despite the claimed count.
    EXPECT_LT(fake.highestDescribed, proc::MaxOptionRows);

    EXPECT_EQ(rows[0].name, "Letters");
    ASSERT_EQ(rows[0].choices.size(), 3u);
    EXPECT_EQ(rows[0].choices[2].label, "c");
    // The stored 5 has no label among three, so the row starts from its default 0.
    EXPECT_EQ(rows[0].value, 0) << "a current value without a label falls back to the default";

    EXPECT_EQ(rows[1].name, "Level");
    // With no label given, the row is labelled with its name.
    EXPECT_EQ(rows[1].label, "Level");
    // The default 99 lies outside -10..10, so the row's default is the minimum, -10.
    EXPECT_EQ(rows[1].defaultValue, -10);

    EXPECT_EQ(rows[2].name, "Middle");
    // Of x, y, z only "y", value 1, falls in the range 1..1; the default 0 gives way to 1.
    ASSERT_EQ(rows[2].choices.size(), 1u);
    EXPECT_EQ(rows[2].choices[0].value, 1);
    EXPECT_EQ(rows[2].defaultValue, 1);

    // A negative or zero count gives no rows at all.
    for (const std::int32_t count : {-5, 0}) {
        fake.count = count;
        EXPECT_TRUE(proc::CWriterOptionsDialog(fake, "Odd").Rows().empty()) << count;
    }
}

TEST(NonsenseOptionsTest, TheWindowSetsOnlyValuesTheOptionsTakeAndSurvivesARefusal)
{
    const auto host = proc::COptionsWindowHost::Create();
    NonsenseOptions fake = nonsense();
    fake.refused = {"Middle"};
    std::vector<std::string> said;
    Script script;
    script.then([](const ModalLoop& loop) {
        if (!isOptionsWindow(loop))
            return false;
        // With no name passed, the window has a generic title.
        EXPECT_EQ(getWindowText(loop.window), "Writer options");
        EXPECT_EQ(sendDlgItemMessage(loop.window, value(0), CB_GETCOUNT), 3);
        // Level shows its fallback default -10, since no value was stored for it.
        EXPECT_EQ(getDlgItemText(loop.window, value(1)), "-10");
        // Middle is applied after Level and is refused, so OK shows a message and keeps the window
        // open.
        setDlgItemText(loop.window, value(1), "-3");
        postClick(loop.window, IDOK);
        return true;
    });
    script.then(answerMessage(said));
    script.then([](const ModalLoop& loop) {
        if (!isOptionsWindow(loop))
            return false;
        postClick(loop.window, IDCANCEL);
        return true;
    });
    {
        ScopedModalTimeout timeout(10000);
        ScopedResponder responder(script.responder());
        EXPECT_EQ(host->ShowWriterOptions(nullptr, &fake, nullptr), apm::S_Cancelled);
    }
    EXPECT_EQ(script.done(), script.size());
    ASSERT_EQ(said.size(), 1u);
    // The message names the option and the value it refused.
    EXPECT_EQ(said[0], "\"Middle\": the writer did not accept the value 1.");
    // The refusal put back what had been set; nothing was saved.
    EXPECT_EQ(fake.values["Level"], -10);
    EXPECT_EQ(fake.values["Letters"], 0);
    EXPECT_EQ(fake.saves, 0);

    // A writer without usable options still gets a window that says so.
    fake.count = -1;
    Script empty;
    empty.then([](const ModalLoop& loop) {
        EXPECT_TRUE(getDlgItem(loop.window, proc::IDC_OPTIONS_NONE));
        postClick(loop.window, IDOK);
        return true;
    });
    {
        ScopedResponder responder(empty.responder());
        EXPECT_EQ(host->ShowWriterOptions(nullptr, &fake, nullptr), apm::S_Ok);
    }
    // OK on the empty window still saves once.
    EXPECT_EQ(fake.saves, 1);
    // A null options pointer or null manager is rejected before any window opens.
    EXPECT_EQ(host->ShowWriterOptions(nullptr, nullptr, nullptr), apm::E_Pointer);
    EXPECT_EQ(host->ShowManagerSettings(nullptr, nullptr), apm::E_Pointer);
}

TEST(OptionsWindowHostTest, AnswersForItsInterfacesOnly)
{
    const auto host = proc::COptionsWindowHost::Create();
    void* same = nullptr;
    // The IUnknown query hands back the host itself and adds a reference, which the following
    // Release gives back down to 1.
    ASSERT_EQ(host->QueryInterface(apm::IID_IUnknown, &same), apm::S_Ok);
    EXPECT_EQ(same, static_cast<void*>(host.get()));
    EXPECT_EQ(host->Release(), 1u);
    ASSERT_EQ(host->QueryInterface(apm::IID_IOptionsWindowHost, &same), apm::S_Ok);
    EXPECT_EQ(host->Release(), 1u);
    void* other = &same;
    // A failed query clears the out-pointer it was given.
    EXPECT_EQ(host->QueryInterface(apm::IID_IPluginList, &other), apm::E_NoInterface);
    EXPECT_EQ(other, nullptr);
    // A null out-pointer is rejected with E_Pointer.
    EXPECT_EQ(host->QueryInterface(apm::IID_IUnknown, nullptr), apm::E_Pointer);
}

} // namespace
} // namespace quen::test
