// The options sheet driven as a user would, through its control ids on the headless window
// system: values shown from the registry, written on OK and Apply and left alone on Cancel,
// the bit-depth list with its dithering controls, the folder choosers and the VST list.

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/settings/OptionsSheet.h"
#include "editor/settings/VstPluginList.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/FileDialog.h"
#include "platform/winsys/dialogs/PropertySheet.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/platform/winsys/dialogs/DialogTestSupport.h"

using namespace quen;
using namespace quen::winsys;
using quen::test::Script;
using quen::test::ScopedModalTimeout;
using quen::test::ScopedResponder;
namespace res = quen::resources;
namespace fsys = std::filesystem;

namespace {

enum PageIndex { ViewPage = 0, DirectoriesPage = 1, AudioPage = 2, VstPage = 3 };

class OptionsSheetTest : public test::RegistryFixture {
protected:
    static WindowHandle showPage(const ModalLoop& sheet, PageIndex index)
    {
        sendMessage(sheet.window, PSM_SETCURSEL, static_cast<WParam>(index), 0);
        return WindowHandle::fromParam(sendMessage(sheet.window, PSM_GETCURRENTPAGEHWND));
    }

    // A click that is handled after the responder returns, so that a dialog the click opens
    // gets the next step of the script.
    static void postClick(WindowHandle dialog, int id) { postMessage(getDlgItem(dialog, id), BM_CLICK, 0, 0); }

    // Picks a bit-depth item as the drop-down list does: the selection, then its notice.
    static void chooseResolution(WindowHandle page, int item)
    {
        const WindowHandle combo = getDlgItem(page, res::IDC_AUDIO_RESOLUTION);
        sendMessage(combo, CB_SETCURSEL, static_cast<WParam>(item));
        sendMessage(page, WM_COMMAND, makeWParam(res::IDC_AUDIO_RESOLUTION, CBN_SELCHANGE), combo.lParam());
    }

    static bool ditherControlsEnabled(WindowHandle page)
    {
        const bool dithering = isWindowEnabled(getDlgItem(page, res::IDC_AUDIO_DITHERING));
        EXPECT_EQ(dithering, isWindowEnabled(getDlgItem(page, res::IDC_AUDIO_NOISE_SHAPING)));
        return dithering;
    }

    static void chooseFile(const ModalLoop& fileDialog, const std::string& path)
    {
        setDlgItemText(fileDialog.window, FileNameEditId, path);
        clickDlgButton(fileDialog.window, IDOK);
    }

    static std::string listText(WindowHandle page, int index)
    {
        const LResult length = sendDlgItemMessage(page, res::IDC_VST_LIST, LB_GETTEXTLEN, static_cast<WParam>(index));
        std::string text(static_cast<std::size_t>(std::max<LResult>(length, 0)) + 1, '\0');
        sendDlgItemMessage(page, res::IDC_VST_LIST, LB_GETTEXT, static_cast<WParam>(index),
                           reinterpret_cast<LParam>(text.data()));
        text.resize(static_cast<std::size_t>(std::max<LResult>(length, 0)));
        return text;
    }

    static int profileInt(const char* section, const char* entry) { return registry::Profile().getInt(section, entry, -1); }

    const registry::Profile profile;
    test::TempFolder files;
    ScopedModalTimeout timeout{5000};
};

} // namespace

TEST_F(OptionsSheetTest, AudioPageShowsTheStoredDepthAndEnablesDitheringBelow24Bits)
{
    struct Case {
        int storedBits;
        int shownItem;
        bool ditherEnabled;
    };
    for (const Case c : {Case{8, 0, true}, Case{16, 1, true}, Case{24, 2, false}, Case{32, 3, false}}) {
        SCOPED_TRACE(c.storedBits);
        profile.writeInt("AudioOutput", "Resolution", c.storedBits);
        int shown = -1;
        bool enabled = !c.ditherEnabled;
        ScopedResponder responder([&](const ModalLoop& sheet) {
            const WindowHandle page = showPage(sheet, AudioPage);
            shown = static_cast<int>(sendDlgItemMessage(page, res::IDC_AUDIO_RESOLUTION, CB_GETCURSEL));
            enabled = ditherControlsEnabled(page);
            clickDlgButton(sheet.window, IDOK);
        });
        EXPECT_TRUE(settings::ShowOptionsSheet({}));
        EXPECT_EQ(shown, c.shownItem);
        EXPECT_EQ(enabled, c.ditherEnabled);
        EXPECT_EQ(profileInt("AudioOutput", "Resolution"), c.storedBits); // OK keeps what it showed
    }
}

TEST_F(OptionsSheetTest, ChoosingADepthReevaluatesDitheringAndOkStoresIt)
{
    profile.writeInt("AudioOutput", "Resolution", 16);
    std::string caption;
    std::vector<std::string> items;
    std::vector<bool> enabledAfter;
    bool applyEnabled = false;
    ScopedResponder responder([&](const ModalLoop& sheet) {
        caption = getWindowText(sheet.window);
        const WindowHandle page = showPage(sheet, AudioPage);
        for (int i = 0; i < sendDlgItemMessage(page, res::IDC_AUDIO_RESOLUTION, CB_GETCOUNT); ++i) {
            char text[64] = {};
            sendDlgItemMessage(page, res::IDC_AUDIO_RESOLUTION, CB_GETLBTEXT, static_cast<WParam>(i),
                               reinterpret_cast<LParam>(text));
            items.push_back(text);
        }
        for (const int item : {3, 2, 1, 0}) {
            chooseResolution(page, item);
            enabledAfter.push_back(ditherControlsEnabled(page));
        }
        applyEnabled = isWindowEnabled(getDlgItem(sheet.window, ID_APPLY_NOW));
        clickDlgButton(page, res::IDC_AUDIO_DITHERING);
        clickDlgButton(page, res::IDC_AUDIO_RESTORE_VOLUME);
        clickDlgButton(sheet.window, IDOK);
    });
    EXPECT_TRUE(settings::ShowOptionsSheet({}));
    EXPECT_EQ(caption, res::loadString(res::IDS_OPTIONS_SHEET_CAPTION, "eng"));
    EXPECT_EQ(items, (std::vector<std::string>{res::loadString(res::IDS_BITS_8, "eng"),
                                               res::loadString(res::IDS_BITS_16, "eng"), "24 bit", "32 bit"}));
    EXPECT_EQ(enabledAfter, (std::vector<bool>{false, false, true, true}));
    EXPECT_TRUE(applyEnabled);
    EXPECT_EQ(profileInt("AudioOutput", "Resolution"), 8);
    EXPECT_EQ(profileInt("AudioOutput", "Dithering"), 1);
    EXPECT_EQ(profileInt("AudioOutput", "RestoreVolume"), 0);
    EXPECT_EQ(profileInt("AudioOutput", "NoiseShaping"), 1);
}

TEST_F(OptionsSheetTest, CancelWritesNothing)
{
    const std::string kept = files / "kept";
    fsys::create_directory(kept);
    settings::SetDirectory(settings::DirectoryKind::Temporary, kept + "/");
    int viewApplied = 0;
    ScopedResponder responder([&](const ModalLoop& sheet) {
        clickDlgButton(showPage(sheet, ViewPage), res::IDC_VIEW_SHOW_AXIS);
        setDlgItemText(showPage(sheet, DirectoriesPage), res::IDC_DIR_TEMPORARY, files.path());
        chooseResolution(showPage(sheet, AudioPage), 0);
        clickDlgButton(sheet.window, IDCANCEL);
    });
    EXPECT_FALSE(settings::ShowOptionsSheet({}, [&] { ++viewApplied; }));
    EXPECT_EQ(viewApplied, 0);
    EXPECT_EQ(profileInt("View", "Show Axis"), -1);
    EXPECT_EQ(profileInt("AudioOutput", "Resolution"), -1);
    std::string temporary;
    ASSERT_TRUE(settings::GetDirectory(settings::DirectoryKind::Temporary, temporary));
    EXPECT_EQ(temporary, kept + "/");
    const auto vst = registry::RegistryKey::open(registry::HiveId::CurrentUser, settings::VstPluginList::RegistryKeyPath);
    EXPECT_FALSE(vst && vst->values().size() > 0);
}

TEST_F(OptionsSheetTest, ViewPageShowsItsValuesAndApplyWritesThemAndRepaints)
{
    profile.writeInt("View", "Show Axis", 0);
    unsigned shown[3] = {};
    int appliedDuringSheet = -1;
    int viewApplied = 0;
    ScopedResponder responder([&](const ModalLoop& sheet) {
        const WindowHandle page = showPage(sheet, ViewPage);
        shown[0] = isDlgButtonChecked(page, res::IDC_VIEW_SHOW_AXIS);
        shown[1] = isDlgButtonChecked(page, res::IDC_VIEW_SHOW_RULER);
        shown[2] = isDlgButtonChecked(page, res::IDC_VIEW_TRACE_PLAYBACK);
        clickDlgButton(page, res::IDC_VIEW_SHOW_AXIS);
        clickDlgButton(page, res::IDC_VIEW_SHOW_RULER);
        clickDlgButton(sheet.window, ID_APPLY_NOW);
        appliedDuringSheet = viewApplied;
        EXPECT_EQ(profileInt("View", "Show Ruler"), 0); // written by Apply, before the sheet ends
        clickDlgButton(page, res::IDC_VIEW_TRACE_PLAYBACK);
        clickDlgButton(sheet.window, IDOK);
    });
    EXPECT_TRUE(settings::ShowOptionsSheet({}, [&] { ++viewApplied; }));
    EXPECT_EQ(shown[0], BST_UNCHECKED);
    EXPECT_EQ(shown[1], BST_CHECKED);
    EXPECT_EQ(shown[2], BST_CHECKED);
    EXPECT_EQ(appliedDuringSheet, 1);
    EXPECT_EQ(viewApplied, 2);
    EXPECT_EQ(profileInt("View", "Show Axis"), 1);
    EXPECT_EQ(profileInt("View", "Show Ruler"), 0);
    EXPECT_EQ(profileInt("View", "Trace Playback"), 0);
}

TEST_F(OptionsSheetTest, DirectoriesPageWritesFoldersWithASlashAndTakesTheChoosersFolder)
{
    for (const char* name : {"temp", "music", "peaks", "chosen"})
        fsys::create_directory(files / name);
    const std::string peaks = fsys::canonical(files / "peaks").string();
    const std::string chosen = fsys::canonical(files / "chosen").string();
    bool applyEnabledAtStart = true;
    std::string chooserStart;
    std::string afterChoice;
    Script script;
    script
        .then([&](const ModalLoop& sheet) {
            const WindowHandle page = showPage(sheet, DirectoriesPage);
            // Filling the edits when the page is built is no change of the user's.
            applyEnabledAtStart = isWindowEnabled(getDlgItem(sheet.window, ID_APPLY_NOW));
            setDlgItemText(page, res::IDC_DIR_TEMPORARY, files / "temp");
            setDlgItemText(page, res::IDC_DIR_MY_MUSIC, files / "music/");
            setDlgItemText(page, res::IDC_DIR_PEAKFILES, peaks);
            clickDlgButton(page, res::IDC_DIR_USE_MY_MUSIC);
            postClick(page, res::IDC_DIR_PEAKFILES_BROWSE);
            return true;
        })
        .then([&](const ModalLoop& chooser) {
            chooserStart = getDlgItemText(chooser.window, FolderPathEditId);
            setDlgItemText(chooser.window, FolderPathEditId, chosen);
            clickDlgButton(chooser.window, IDOK);
            return true;
        })
        .then([&](const ModalLoop& sheet) {
            const WindowHandle page = WindowHandle::fromParam(sendMessage(sheet.window, PSM_GETCURRENTPAGEHWND));
            afterChoice = getDlgItemText(page, res::IDC_DIR_PEAKFILES);
            clickDlgButton(sheet.window, IDOK);
            return true;
        });
    ScopedResponder responder(script.responder());
    EXPECT_TRUE(settings::ShowOptionsSheet({}));
    EXPECT_EQ(script.done(), script.size());
    EXPECT_FALSE(applyEnabledAtStart);
    EXPECT_EQ(chooserStart, peaks);
    EXPECT_EQ(afterChoice, chosen + "/");

    const auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser, settings::DirectoriesKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readString("Temporary", ""), files / "temp/");
    EXPECT_EQ(key->readString("MyMusic", ""), files / "music/");
    EXPECT_EQ(key->readString("Peakfiles", ""), chosen + "/");
    EXPECT_EQ(profileInt("Directories", "UseMyMusicFolder"), 0);
}

TEST_F(OptionsSheetTest, VstPageAddsRefusesAndRemovesAndSavesTheShorterList)
{
    settings::VstPluginList five;
    for (int i = 0; i < 5; ++i) {
        const std::string copy = files / ("p" + std::to_string(i) + ".so");
        fsys::copy_file(VST_FIXTURE, copy);
        ASSERT_EQ(five.add(copy), settings::VstPluginList::AddResult::Added);
    }
    ASSERT_TRUE(five.save());

    std::string refusal;
    std::vector<LResult> counts;
    std::vector<std::string> left;
    Script script;
    const auto addThrough = [&](const std::string& path) {
        script
            .then([&](const ModalLoop& sheet) {
                const WindowHandle page = showPage(sheet, VstPage);
                counts.push_back(sendDlgItemMessage(page, res::IDC_VST_LIST, LB_GETCOUNT));
                postClick(page, res::IDC_VST_ADD);
                return true;
            })
            .then([path](const ModalLoop& fileDialog) {
                chooseFile(fileDialog, path);
                return true;
            });
    };
    addThrough(NOT_A_PLUGIN_FIXTURE);
    script.then([&](const ModalLoop& box) {
        refusal = getDlgItemText(box.window, IDC_STATIC);
        clickDlgButton(box.window, IDOK);
        return true;
    });
    addThrough(VST_FIXTURE);
    addThrough(VST_FIXTURE); // already listed: nothing changes
    script.then([&](const ModalLoop& sheet) {
        const WindowHandle page = showPage(sheet, VstPage);
        counts.push_back(sendDlgItemMessage(page, res::IDC_VST_LIST, LB_GETCOUNT));
        for (const int index : {0, 2, 4, 5})
            sendDlgItemMessage(page, res::IDC_VST_LIST, LB_SETSEL, 1, index);
        clickDlgButton(page, res::IDC_VST_REMOVE);
        for (int i = 0; i < sendDlgItemMessage(page, res::IDC_VST_LIST, LB_GETCOUNT); ++i)
            left.push_back(listText(page, i));
        clickDlgButton(sheet.window, IDOK);
        return true;
    });
    ScopedResponder responder(script.responder());
    EXPECT_TRUE(settings::ShowOptionsSheet({}));
    EXPECT_EQ(script.done(), script.size());
    EXPECT_EQ(refusal, res::loadString(res::IDS_NOT_A_VST_PLUGIN, "eng"));
    EXPECT_EQ(counts, (std::vector<LResult>{5, 5, 6, 6}));
    EXPECT_EQ(left, (std::vector<std::string>{files / "p1.so", files / "p3.so"}));

    const auto key = registry::RegistryKey::open(registry::HiveId::CurrentUser, settings::VstPluginList::RegistryKeyPath);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->readInt("NumberOfPlugIns", 0), 2u);
    EXPECT_EQ(key->readString("Path1", ""), files / "p1.so");
    EXPECT_EQ(key->readString("Path2", ""), files / "p3.so");
    EXPECT_EQ(key->readString("Path5", ""), files / "p4.so"); // left from the longer list
    settings::VstPluginList reloaded;
    reloaded.load();
    EXPECT_EQ(reloaded.paths().size(), 2u);
}

TEST_F(OptionsSheetTest, VstPageScansTheChosenFolderTree)
{
    fsys::create_directories(files / "tree/sub");
    fsys::copy_file(VST_FIXTURE, files / "tree/a.so");
    fsys::copy_file(VST_FIXTURE, files / "tree/sub/b.so");
    fsys::copy_file(NOT_A_PLUGIN_FIXTURE, files / "tree/sub/c.so");
    LResult listed = -1;
    bool applyEnabled = false;
    Script script;
    script
        .then([&](const ModalLoop& sheet) {
            postClick(showPage(sheet, VstPage), res::IDC_VST_SCAN);
            return true;
        })
        .then([&](const ModalLoop& chooser) {
            setDlgItemText(chooser.window, FolderPathEditId, files / "tree");
            clickDlgButton(chooser.window, IDOK);
            return true;
        })
        .then([&](const ModalLoop& sheet) {
            const WindowHandle page = WindowHandle::fromParam(sendMessage(sheet.window, PSM_GETCURRENTPAGEHWND));
            listed = sendDlgItemMessage(page, res::IDC_VST_LIST, LB_GETCOUNT);
            applyEnabled = isWindowEnabled(getDlgItem(sheet.window, ID_APPLY_NOW));
            clickDlgButton(sheet.window, IDOK);
            return true;
        });
    ScopedResponder responder(script.responder());
    EXPECT_TRUE(settings::ShowOptionsSheet({}));
    EXPECT_EQ(script.done(), script.size());
    EXPECT_EQ(listed, 2);
    EXPECT_TRUE(applyEnabled);
    settings::VstPluginList saved;
    saved.load();
    EXPECT_EQ(saved.paths().size(), 2u);
}

TEST_F(OptionsSheetTest, PagesFollowTheProfileLanguage)
{
    profile.writeString("General", "Language", res::kLanguageRussian);
    std::string caption;
    std::string firstItem;
    std::string thirdItem;
    ScopedResponder responder([&](const ModalLoop& sheet) {
        caption = getWindowText(sheet.window);
        const WindowHandle page = showPage(sheet, AudioPage);
        char text[64] = {};
        sendDlgItemMessage(page, res::IDC_AUDIO_RESOLUTION, CB_GETLBTEXT, 0, reinterpret_cast<LParam>(text));
        firstItem = text;
        sendDlgItemMessage(page, res::IDC_AUDIO_RESOLUTION, CB_GETLBTEXT, 2, reinterpret_cast<LParam>(text));
        thirdItem = text;
        clickDlgButton(sheet.window, IDCANCEL);
    });
    EXPECT_FALSE(settings::ShowOptionsSheet({}));
    EXPECT_EQ(caption, "Опции редактора");
    EXPECT_EQ(firstItem, "8 бит (телефон)");
    EXPECT_EQ(thirdItem, "24 бит");
}
