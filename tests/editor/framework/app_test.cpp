// The application base class: profile, recent-file list, language, load-string, help.

#include <filesystem>
#include <fstream>

#include "FrameworkTestSupport.h"
#include "platform/registry/Profile.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempFolder.h"

using namespace quen;
using namespace quen::test;
using namespace quen::framework;
using Paths = std::vector<std::string>;
using Lines = std::vector<std::string>;

namespace {

using App = FrameworkFixture;

Paths entries(const CRecentFileList& list)
{
    Paths out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list[i]);
    return out;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

} // namespace

TEST_F(App, IsTheProcessApplicationWithTheKelvoProfile)
{
    EXPECT_EQ(AfxGetApp(), nullptr);
    {
        CTestApp app;
        EXPECT_EQ(AfxGetApp(), &app);
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.GetProfile().rootKey(), "Software\\Kelvo\\Quen Wave Editor\\");
        ASSERT_TRUE(app.WriteProfileInt("View", "Show Axis", 0));
        EXPECT_EQ(registry::Profile().getInt("View", "Show Axis", 7), 0);
        EXPECT_EQ(app.GetProfileString("Devices", "Missing", "default"), "default");
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}

TEST_F(App, RecentFileListKeepsSixEntriesNewestFirstInTheProfile)
{
    TempFolder files;
    const auto file = [&](int i) { return files / ("take" + std::to_string(i) + ".wav"); };
    {
        CTestApp app;
        ASSERT_TRUE(app.InitInstance());
        CRecentFileList* list = app.GetRecentFileList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetSize(), 6);
        EXPECT_EQ(list->Count(), 0);
        for (int i = 1; i <= 7; ++i)
            app.AddToRecentFileList(file(i));
        // Six kept, newest first; the oldest went.
        EXPECT_EQ(entries(*list), (Paths{file(7), file(6), file(5), file(4), file(3), file(2)}));
        // Adding one that is there moves it to the top.
        app.AddToRecentFileList(file(4));
        EXPECT_EQ(entries(*list), (Paths{file(4), file(7), file(6), file(5), file(3), file(2)}));
        // The same path written another way is the same file; another letter case is not.
        app.AddToRecentFileList(files.path() + "./sub/../take5.wav");
        EXPECT_EQ((*list)[0], file(5));
        EXPECT_EQ(list->Count(), 6);
        app.AddToRecentFileList(files / "TAKE5.wav");
        EXPECT_EQ(entries(*list), (Paths{files / "TAKE5.wav", file(5), file(4), file(7), file(6), file(3)}));
        app.ExitInstance();
    }
    // Stored in the system's standard section, read back by the next application.
    const registry::Profile profile;
    EXPECT_EQ(profile.getString("Recent File List", "File1"), files / "TAKE5.wav");
    EXPECT_EQ(profile.getString("Recent File List", "File6"), file(3));
    CTestApp next;
    ASSERT_TRUE(next.InitInstance());
    EXPECT_EQ(entries(*next.GetRecentFileList()),
              (Paths{files / "TAKE5.wav", file(5), file(4), file(7), file(6), file(3)}));

    // Relative paths are stored in full.
    const std::string cwd = std::filesystem::current_path().string();
    next.AddToRecentFileList("relative.wav");
    EXPECT_EQ((*next.GetRecentFileList())[0], cwd + "/relative.wav");
}

TEST_F(App, RecentFilesFillTheFileMenuAndOpenFromIt)
{
    TempFolder files;
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    const std::string first = files / "first.wav";
    const std::string gone = files / "R&B mix.wav";
    app.AddToRecentFileList(gone);
    app.AddToRecentFileList(first);
    app.openable = {first};

    CTestFrame frame;
    ASSERT_TRUE(frame.LoadFrame(resources::IDR_MAINFRAME));
    frame.ShowWindow(winsys::SW_SHOW);
    pumpFramework();
    Lines shown;
    int step = 0;
    ScopedResponder responder([&](const winsys::ModalLoop&) {
        if (step++ > 0)
            return;
        const MenuHandle file = winsys::getOpenMenu();
        for (int i = 0; i < winsys::getMenuItemCount(file); ++i)
            shown.push_back(winsys::getMenuString(file, static_cast<std::uint32_t>(i), winsys::MF_BYPOSITION));
        EXPECT_EQ(winsys::getMenuItemID(file, 9), ID_FILE_MRU_FILE1);
        EXPECT_EQ(winsys::getMenuItemID(file, 10), ID_FILE_MRU_FILE1 + 1);
        EXPECT_EQ(winsys::getMenuState(file, ID_FILE_MRU_FILE1 + 1, winsys::MF_BYCOMMAND) & winsys::MF_GRAYED, 0u);
        EXPECT_TRUE(winsys::chooseMenuCommand(ID_FILE_MRU_FILE1 + 1));
    });
    ASSERT_TRUE(clickMenuItem(frame.m_hWnd, frame.GetMenu(), 0));
    pumpFramework();
    ASSERT_EQ(shown.size(), 11u);
    EXPECT_EQ(shown[9], "&1 " + CRecentFileList::AbbreviateName(first, 30));
    // "&" in a file name is doubled so that it shows.
    EXPECT_NE(shown[10].find("R&&B mix.wav"), std::string::npos);
    // Opening the second entry failed: it left the list.
    EXPECT_EQ(app.opened, (Paths{gone}));
    EXPECT_EQ(entries(*app.GetRecentFileList()), (Paths{first}));
    // A later open of the first one works and keeps it.
    frame.SendMessage(winsys::WM_COMMAND, ID_FILE_MRU_FILE1, 0);
    EXPECT_EQ(app.opened.back(), first);
    EXPECT_EQ(entries(*app.GetRecentFileList()), (Paths{first}));
}

TEST_F(App, EmptyRecentFileListShowsTheGreyedPlaceholder)
{
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    CTestFrame frame;
    ASSERT_TRUE(frame.LoadFrame(resources::IDR_MAINFRAME));
    frame.ShowWindow(winsys::SW_SHOW);
    std::string text;
    std::uint32_t state = 0;
    ScopedResponder responder([&](const winsys::ModalLoop&) {
        text = openItemText(ID_FILE_MRU_FILE1);
        state = openItemState(ID_FILE_MRU_FILE1);
        winsys::endMenu();
    });
    ASSERT_TRUE(clickMenuItem(frame.m_hWnd, frame.GetMenu(), 0));
    pumpFramework();
    EXPECT_EQ(text, "Recent File");
    EXPECT_EQ(state & winsys::MF_GRAYED, winsys::MF_GRAYED);

    // Entries shown once and then gone: the placeholder comes back, alone.
    TempFolder files;
    app.AddToRecentFileList(files / "a.wav");
    app.AddToRecentFileList(files / "b.wav");
    ASSERT_TRUE(clickMenuItem(frame.m_hWnd, frame.GetMenu(), 0));
    pumpFramework();
    EXPECT_EQ(text, "&1 " + CRecentFileList::AbbreviateName(files / "b.wav", 30));
    EXPECT_EQ(state & winsys::MF_GRAYED, 0u);
    app.GetRecentFileList()->Remove(0);
    app.GetRecentFileList()->Remove(0);
    ASSERT_TRUE(clickMenuItem(frame.m_hWnd, frame.GetMenu(), 0));
    pumpFramework();
    EXPECT_EQ(text, "Recent File");
    EXPECT_EQ(state & winsys::MF_GRAYED, winsys::MF_GRAYED);
    EXPECT_EQ(winsys::getMenuState(frame.GetMenu(), ID_FILE_MRU_FILE1 + 1, winsys::MF_BYCOMMAND),
              winsys::MenuItemNotFound);
}

TEST(RecentFileList, LongNamesAreShortenedKeepingTheFileName)
{
    EXPECT_EQ(CRecentFileList::AbbreviateName("/home/a/b.wav", 30), "/home/a/b.wav");
    EXPECT_EQ(CRecentFileList::AbbreviateName("/home/someone/Music/projects/2024/take.wav", 30),
              "/home/.../2024/take.wav");
    EXPECT_EQ(CRecentFileList::AbbreviateName("/home/someone/a-very-long-recording-name.wav", 30),
              "a-very-long-recording-name.wav");
    EXPECT_TRUE(CRecentFileList::ComparePath("/a/b/../c.wav", "/a/c.wav"));
    EXPECT_FALSE(CRecentFileList::ComparePath("/a/c.wav", "/a/C.wav"));
}

TEST_F(App, LanguageRusShowsTheResourceTextsAndEngTheTranslation)
{
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    // Nothing stored: English.
    EXPECT_EQ(app.GetLanguage(), "eng");
    EXPECT_EQ(app.LoadString(resources::IDS_APP_TITLE), "Quen Wave Editor");
    EXPECT_EQ(AfxLoadString(resources::IDS_APP_TITLE), "Quen Wave Editor");

    ASSERT_TRUE(app.WriteProfileString("General", "Language", "rus"));
    EXPECT_EQ(app.GetLanguage(), "rus");
    EXPECT_EQ(app.LoadString(resources::IDS_APP_TITLE), "Wave-редактор Quen");
    EXPECT_EQ(app.Translate("&Файл"), "&Файл");
    const MenuHandle russian = app.LoadMenu(resources::IDR_MAINFRAME);
    EXPECT_EQ(winsys::getMenuString(russian, 0, winsys::MF_BYPOSITION), "&Файл");
    EXPECT_EQ(winsys::getMenuString(russian, resources::ID_FILE_MRU_FIRST, winsys::MF_BYCOMMAND), "Недавний файл");
    winsys::destroyMenu(russian);

    ASSERT_TRUE(app.WriteProfileString("General", "Language", "eng"));
    EXPECT_EQ(app.LoadString(resources::IDS_APP_TITLE), "Quen Wave Editor");
    EXPECT_EQ(app.Translate("&Файл"), "&File");
    const MenuHandle english = app.LoadMenu(resources::IDR_MAINFRAME);
    EXPECT_EQ(winsys::getMenuString(english, 0, winsys::MF_BYPOSITION), "&File");
    winsys::destroyMenu(english);

    // An unknown language falls back to English; codes compare without regard to case.
    ASSERT_TRUE(app.WriteProfileString("General", "Language", "deu"));
    EXPECT_EQ(app.GetLanguage(), "deu");
    EXPECT_EQ(app.GetResourceLanguage(), "eng");
    EXPECT_EQ(app.LoadString(resources::IDS_APP_TITLE), "Quen Wave Editor");
    ASSERT_TRUE(app.WriteProfileString("General", "Language", "RUS"));
    EXPECT_EQ(app.LoadString(resources::IDS_APP_TITLE), "Wave-редактор Quen");
    // A string id that does not exist loads as empty.
    EXPECT_EQ(app.LoadString(1), "");
}

TEST_F(App, ALanguageChangeAppliesToFramesMadeAfterwards)
{
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    CTestFrame before;
    ASSERT_TRUE(before.LoadFrame(resources::IDR_MAINFRAME));
    ASSERT_TRUE(app.WriteProfileString("General", "Language", "rus"));
    CTestFrame after;
    ASSERT_TRUE(after.LoadFrame(resources::IDR_MAINFRAME));
    EXPECT_EQ(before.GetLanguage(), "eng");
    EXPECT_EQ(before.GetWindowText(), "Quen Wave Editor");
    EXPECT_EQ(winsys::getMenuString(before.GetMenu(), 1, winsys::MF_BYPOSITION), "&Edit");
    EXPECT_EQ(before.LoadString(resources::IDS_APP_TITLE), "Quen Wave Editor");
    EXPECT_EQ(after.GetLanguage(), "rus");
    EXPECT_EQ(after.GetWindowText(), "Wave-редактор Quen");
    EXPECT_EQ(winsys::getMenuString(after.GetMenu(), 1, winsys::MF_BYPOSITION), "&Правка");
    EXPECT_EQ(after.LoadString(resources::IDS_APP_TITLE), "Wave-редактор Quen");
}

TEST_F(App, HelpOpensTheLocalHelpPageInTheLanguage)
{
    TempFolder share;
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    app.SetHelpFolder(share.path() + "help");
    std::vector<std::string> told;
    ScopedResponder responder([&](const winsys::ModalLoop& loop) {
        told.push_back(loop.description);
        if (loop.defaultAnswer)
            loop.defaultAnswer();
    });
    // No page installed: nothing is opened, and the user is told where it should be.
    EXPECT_FALSE(app.WinHelp(0, HELP_FINDER));
    EXPECT_TRUE(launcher->opened.empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(share.path() + "help/"), std::string::npos) << told[0];

    writeFile(share / "help/index.html", "<html>help</html>");
    writeFile(share / "help/rus/index.html", "<html>справка</html>");
    EXPECT_TRUE(app.OnCmdMsg(ID_HELP, CN_COMMAND, nullptr, nullptr));
    app.WriteProfileString("General", "Language", "rus");
    EXPECT_TRUE(app.OnCmdMsg(ID_HELP_FINDER, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(launcher->opened, (Paths{share / "help/index.html", share / "help/rus/index.html"}));

    // The launcher failing is reported, naming the page to open by hand.
    launcher->succeed = false;
    EXPECT_FALSE(app.WinHelp(0, HELP_FINDER));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_NE(told[1].find(share / "help/rus/index.html"), std::string::npos) << told[1];
}

// xdg-open itself: missing, failing at once (no program for the page), or opening it.
TEST_F(App, TheXdgOpenLauncherTellsAFailureFromAStart)
{
    TempFolder bin;
    const struct {
        const char* name;
        const char* script; // the stand-in xdg-open; none: not installed
        bool opened;
    } cases[] = {
        {"not installed", nullptr, false},
        {"no program for the page", "#!/bin/sh\necho 'no method available' >&2\nexit 3\n", false},
        {"a browser started", "#!/bin/sh\nexit 0\n", true},
        {"a browser that stays", "#!/bin/sh\nexec /bin/sleep 2\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(bin / "xdg-open");
        if (c.script) {
            writeFile(bin / "xdg-open", c.script);
            std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        }
        test::ScopedEnv path("PATH", bin.path());
        EXPECT_EQ(CXdgOpenLauncher().Open("/tmp/page.html"), c.opened);
    }
}

TEST_F(App, TheDefaultHelpFolderIsTheShareFolderBesideTheProgram)
{
    CTestApp app;
    const std::string folder = app.GetHelpFolder();
    EXPECT_NE(folder.find("/share/quen-wave-editor/help/"), std::string::npos) << folder;
    // The build tree has the pages (as an install has).
    EXPECT_EQ(app.GetHelpFile(), folder + "index.html");
    app.WriteProfileString("General", "Language", "rus");
    EXPECT_EQ(app.GetHelpFile(), folder + "rus/index.html");
}
