// Saving in editor windows, through the entry points and the menu commands, with the real
// audio file manager: the save question and its answers, Save as through the extended save
// dialog, the modified mark in the title, and saves that are cancelled or whose writes fail,
// which must leave the file they would replace byte for byte as it was.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "editor/audio/FilteredIO.h"
#include "editor/host/DocumentOpener.h"
#include "editor/host/EntryPointsImpl.h"
#include "editor/host/WEThread.h"
#include "editor/processing/ExtFileDialog.h"
#include "editor/processing/PluginMgrLink.h"
#include "editor/resources/ResourceIds.h"
#include "editor/settings/DirectorySettings.h"
#include "editor/ui/MainFrame.h"
#include "platform/base/File.h"
#include "platform/registry/Registry.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Modal.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/dialogs/FileDialog.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/editor/audio/AudioTestSupport.h"
#include "tests/editor/host/HostFixture.h"

using namespace quen;
using namespace quen::winsys;
namespace res = quen::resources;

namespace {

// The process's link to the real audio file manager.
class RealLink : public host::PluginManagerLinkService {
public:
    bool isStarted() const override { return m_link != nullptr; }
    bool start(const std::string& folder) override
    {
        auto link = std::make_shared<processing::CPluginMgrLink>();
        if (!link->Init(folder))
            return false;
        link->SetOwnFormat("qwf", processing::CPluginMgrLink::DefaultText(processing::TextOwnFiles));
        m_link = std::move(link);
        return true;
    }
    void setOwnFormat(const std::string&, const std::string&) override {}
    void release() override {}
    std::string openFilter() const override { return m_link ? m_link->OpenFilter() : std::string(); }
    std::shared_ptr<processing::CPluginMgrLink> link() const override { return m_link; }

private:
    std::shared_ptr<processing::CPluginMgrLink> m_link;
};

// A 16-bit mono WAV whose samples count up: sample i is i × 3 − 3000.
std::int16_t stair(std::int64_t i)
{
    return static_cast<std::int16_t>(i * 3 - 3000);
}

void writeWav(const std::string& path, int frames)
{
    test::Bytes b;
    const auto put = [&](const char* text) { b.insert(b.end(), text, text + 4); };
    put("RIFF");
    test::put32(b, static_cast<std::uint32_t>(36 + frames * 2));
    put("WAVE");
    put("fmt ");
    test::put32(b, 16);
    test::put16(b, 1);
    test::put16(b, 1);
    test::put32(b, 44100);
    test::put32(b, 88200);
    test::put16(b, 2);
    test::put16(b, 16);
    put("data");
    test::put32(b, static_cast<std::uint32_t>(frames * 2));
    for (int i = 0; i < frames; ++i)
        test::put16(b, stair(i));
    test::writeAll(path, b);
}

// Which modal window a responder sees.
bool isSaveQuestion(const ModalLoop& loop)
{
    return loop.window && isWindow(getDlgItem(loop.window, res::IDC_SAVEQ_SAVE));
}
bool isFileDialog(const ModalLoop& loop)
{
    return loop.window && isWindow(getDlgItem(loop.window, FileNameEditId));
}

class SavingTest : public test::HostFixture {
protected:
    SavingTest()
    {
        registry::RegistryKey::open(registry::HiveId::LocalMachine, settings::SharedKey, true)
            ->writeString("AudioPluginManager", FILEMGR_FOLDER);
        auto link = std::make_unique<RealLink>();
        EXPECT_TRUE(link->start(dir().path()));
        m_realLink = link->link();
        host::services().pluginManagerLink = std::move(link);
        ui::CWaveView::SetDocumentOpener(&host::OpenDocumentIntoView);
        settings::SetDirectory(settings::DirectoryKind::PeakFiles, dir().path() + "/");
        settings::SetDirectory(settings::DirectoryKind::Temporary, dir().path() + "/");
        ::signal(SIGXFSZ, SIG_IGN);
    }
    ~SavingTest() override
    {
        headless::setModalResponder(std::function<void(const ModalLoop&)>{});
        ui::CWaveView::SetSaveTaskRunner(nullptr);
    }

    // Opens path in a window of its own; the window's thread.
    std::shared_ptr<host::CWEThread> open(const std::string& path)
    {
        EXPECT_EQ(weOpenFile(path.c_str(), nullptr), 0);
        std::shared_ptr<host::CWEThread> found;
        host::EditorThreadList::instance().ForEach([&](host::CWEThread& thread) {
            if (thread.IsLive() && thread.DocumentPath() == path)
                found = thread.shared_from_this();
            return !found;
        });
        return found;
    }
    // Runs f with the window's view on the window's thread.
    template <class F>
    void onView(const std::shared_ptr<host::CWEThread>& thread, F f)
    {
        runOnWindowThread(thread->MainWindow(), [&] { f(thread->Frame()->View()); });
    }
    std::string title(const std::shared_ptr<host::CWEThread>& thread)
    {
        std::string text;
        runOnWindowThread(thread->MainWindow(), [&] { text = getWindowText(thread->MainWindow()); });
        return text;
    }
    // Deletes frames [10, 20): the document is modified.
    void modify(const std::shared_ptr<host::CWEThread>& thread)
    {
        onView(thread, [](ui::CWaveView& view) {
            view.SetSelection({10, 20});
            sendMessage(view.Handle(), WM_COMMAND, res::ID_EDIT_DELETE, 0);
        });
    }
    std::vector<float> samples(const std::shared_ptr<host::CWEThread>& thread)
    {
        std::vector<float> out;
        onView(thread, [&](ui::CWaveView& view) {
            EXPECT_TRUE(view.Document()->ReadSamples({0, view.Geometry().DocumentLength()}, out));
        });
        return out;
    }
    std::vector<std::string> folderListing()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir().path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<processing::CPluginMgrLink> m_realLink;
};

TEST_F(SavingTest, TheQuestionIsAskedOnlyForChangesAndItsAnswersDecide)
{
    const std::string path = dir() / "song.wav";
    writeWav(path, 1000);
    const auto thread = open(path);
    ASSERT_TRUE(thread);
    std::vector<std::string> asked;
    int answer = IDCANCEL;
    headless::setModalResponder([&](const ModalLoop& loop) {
        asked.push_back(loop.description);
        if (isSaveQuestion(loop))
            sendMessage(loop.window, WM_COMMAND, static_cast<WParam>(answer), 0);
    });
    // Unmodified: nothing to ask.
    EXPECT_EQ(weSaveFile(path.c_str()), 1);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(title(thread).rfind("song.wav - ", 0), 0u) << title(thread);

    modify(thread);
    EXPECT_EQ(title(thread).rfind("*song.wav - ", 0), 0u) << title(thread);
    EXPECT_EQ(weSaveFile(path.c_str()), 0); // Cancel
    EXPECT_EQ(asked.size(), 1u);
    answer = res::IDC_SAVEQ_DONT_SAVE;
    EXPECT_EQ(weSaveFile(path.c_str()), 1);
    // Undoing the change makes it clean again: no question.
    onView(thread, [](ui::CWaveView& view) { sendMessage(view.Handle(), WM_COMMAND, res::ID_EDIT_UNDO, 0); });
    EXPECT_EQ(title(thread).rfind("song.wav - ", 0), 0u) << title(thread);
    asked.clear();
    EXPECT_EQ(weSaveFile(path.c_str()), 1);
    EXPECT_TRUE(asked.empty());
}

TEST_F(SavingTest, SaveOfANewDocumentOpensSaveAsAndItsCancelStillLetsTheWindowClose)
{
    const std::string path = dir() / "song.wav";
    writeWav(path, 1000);
    const auto thread = open(path);
    ASSERT_TRUE(thread);
    modify(thread);
    // The document loses its name, as a new recording has none.
    onView(thread, [](ui::CWaveView& view) { view.SetDocumentPath(""); });
    bool fileDialogShown = false;
    headless::setModalResponder([&](const ModalLoop& loop) {
        if (isSaveQuestion(loop))
            sendMessage(loop.window, WM_COMMAND, res::IDC_SAVEQ_SAVE, 0);
        else if (isFileDialog(loop)) {
            fileDialogShown = true;
            sendMessage(loop.window, WM_COMMAND, IDCANCEL, 0);
        }
    });
    bool mayClose = false;
    onView(thread, [&](ui::CWaveView& view) { mayClose = view.SaveQuestion(); });
    EXPECT_TRUE(fileDialogShown);
    EXPECT_TRUE(mayClose);
    EXPECT_EQ(test::readAll(path).size(), 44u + 2000u);
}

TEST_F(SavingTest, CloseAllStopsAtTheFirstCancel)
{
    const std::string first = dir() / "one.wav";
    const std::string second = dir() / "two.wav";
    writeWav(first, 1000);
    writeWav(second, 1000);
    const auto one = open(first);
    const auto two = open(second);
    ASSERT_TRUE(one && two);
    modify(one);
    modify(two);
    int questions = 0;
    headless::setModalResponder([&](const ModalLoop& loop) {
        if (isSaveQuestion(loop)) {
            ++questions;
            sendMessage(loop.window, WM_COMMAND, IDCANCEL, 0);
        }
    });
    host::CloseAllWindows();
    EXPECT_EQ(questions, 1);
    platform::sleepMs(100);
    EXPECT_EQ(weQueryFileOpened(first.c_str()), 1);
    EXPECT_EQ(weQueryFileOpened(second.c_str()), 1);
}

TEST_F(SavingTest, SaveAsFlacReopensWithTheSameSamplesUnderTheNewName)
{
    const std::string path = dir() / "song.wav";
    const std::string target = dir() / "song.flac";
    writeWav(path, 3000);
    const auto thread = open(path);
    ASSERT_TRUE(thread);
    modify(thread);
    onView(thread, [](ui::CWaveView& view) {
        view.SetSelection({1000, 1000});
        sendMessage(view.Handle(), WM_COMMAND, res::ID_EDIT_INSERT_TRACK_DIVIDER, 0);
        view.SetSelection({100, 200});
    });
    const std::vector<float> before = samples(thread);
    const int flac = m_realLink->FindOutputByExtension("flac");
    const int wav = m_realLink->FindOutputByExtension("wav");
    ASSERT_GT(flac, 0);
    int writersWhileOpen = -1;
    std::string optionsShown;
    headless::setModalResponder([&](const ModalLoop& loop) {
        if (!isFileDialog(loop)) {
            // The writer's options window, opened by the dialog's options button.
            if (loop.window && optionsShown.empty()) {
                optionsShown = loop.description;
                sendMessage(loop.window, WM_COMMAND, IDCANCEL, 0);
            }
            return;
        }
        // Switching the type there and back again and there: one writer is alive.
        for (int type : {flac, wav, flac}) {
            sendDlgItemMessage(loop.window, FileTypeComboId, CB_SETCURSEL, static_cast<WParam>(type - 1), 0);
            sendMessage(loop.window, WM_COMMAND, makeWParam(FileTypeComboId, CBN_SELCHANGE),
                getDlgItem(loop.window, FileTypeComboId).lParam());
        }
        writersWhileOpen = audio::FilteredOutput::LiveCount();
        // "Options..." opens the FLAC writer's options.
        enumChildWindows(loop.window, [&](WindowHandle child) {
            const WindowHandle button = getDlgItem(child, processing::CExtFileDialog::OptionsButtonId);
            if (!isWindow(button))
                return true;
            sendMessage(child, WM_COMMAND, makeWParam(processing::CExtFileDialog::OptionsButtonId, BN_CLICKED),
                button.lParam());
            return false;
        });
        setDlgItemText(loop.window, FileNameEditId, target);
        sendMessage(loop.window, WM_COMMAND, IDOK, 0);
    });
    onView(thread, [](ui::CWaveView& view) { sendMessage(view.Handle(), WM_COMMAND, res::ID_FILE_SAVE_AS, 0); });
    EXPECT_EQ(writersWhileOpen, 1);
    EXPECT_NE(optionsShown.find("FLAC"), std::string::npos) << optionsShown;
    EXPECT_EQ(audio::FilteredOutput::LiveCount(), 0);
    ASSERT_TRUE(test::exists(target));
    const test::Bytes written = test::readAll(target);
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "fLaC");
    // The window holds the saved file now, under its new name, unmodified.
    EXPECT_EQ(weQueryFileOpened(target.c_str()), 1);
    EXPECT_EQ(weQueryFileOpened(path.c_str()), 0);
    EXPECT_EQ(title(thread).rfind("song.flac - ", 0), 0u) << title(thread);
    EXPECT_EQ(samples(thread), before);
    onView(thread, [](ui::CWaveView& view) {
        EXPECT_EQ(view.DocumentPath().substr(view.DocumentPath().size() - 9), "song.flac");
        EXPECT_EQ(view.Selection(), (audio::FrameRange{100, 200}));
        EXPECT_FALSE(view.IsModified());
        // The dividers stay with the document (an audio file does not hold them).
        ASSERT_EQ(view.EditState()->labels.size(), 1u);
        EXPECT_EQ(view.EditState()->labels[0].position, 1000);
    });
    // The original is as it was.
    EXPECT_EQ(test::readAll(path).size(), 44u + 6000u);
}

TEST_F(SavingTest, TheOwnDocumentTypeKeepsTheHistory)
{
    const std::string path = dir() / "song.wav";
    const std::string target = dir() / "song.qwf";
    writeWav(path, 3000);
    const auto thread = open(path);
    ASSERT_TRUE(thread);
    modify(thread);
    const std::vector<float> before = samples(thread);
    ui::CWaveView::SaveResult result{};
    onView(thread, [&](ui::CWaveView& view) { result = view.WriteDocument(target, nullptr); });
    EXPECT_EQ(result, ui::CWaveView::SaveResult::Written);
    EXPECT_EQ(weQueryFileOpened(target.c_str()), 1);
    ASSERT_EQ(weCloseFile(target.c_str()), 1);
    ASSERT_TRUE(waitUntil([&] { return weQueryFileOpened(target.c_str()) == 0; }));
    const auto again = open(target);
    ASSERT_TRUE(again);
    EXPECT_EQ(samples(again), before);
    onView(again, [](ui::CWaveView& view) {
        ASSERT_TRUE(view.History());
        EXPECT_EQ(view.History()->UndoList().size(), 1u);
    });
}

// A runner that stops the save before its first block, as Stop in the progress dialog does.
class StoppingRunner : public platform::TaskRunner {
public:
    platform::ProgressTask::Outcome run(platform::ProgressTask& task, const std::string&) override
    {
        task.requestCancel();
        return platform::DirectTaskRunner().run(task, {});
    }
};

TEST_F(SavingTest, AStoppedOrFailingSaveLeavesTheFileAndTheDocumentAsTheyWere)
{
    const std::string path = dir() / "song.wav";
    writeWav(path, 3000);
    const test::Bytes original = test::readAll(path);
    const auto thread = open(path);
    ASSERT_TRUE(thread);
    modify(thread);
    const std::vector<float> before = samples(thread);
    const std::vector<std::string> listing = folderListing();
    std::vector<std::string> boxes;
    headless::setModalResponder([&](const ModalLoop& loop) {
        // Message boxes are answered; the progress dialog runs on.
        if (loop.description.find("[OK]") == std::string::npos)
            return;
        boxes.push_back(loop.description);
        sendMessage(loop.window, WM_COMMAND, IDOK, 0);
    });
    const auto expectUnchanged = [&](const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(test::readAll(path), original);
        EXPECT_EQ(samples(thread), before);
        EXPECT_EQ(folderListing(), listing);
        onView(thread, [](ui::CWaveView& view) { EXPECT_TRUE(view.IsModified()); });
        EXPECT_EQ(title(thread).rfind("*song.wav", 0), 0u);
    };

    StoppingRunner stopping;
    ui::CWaveView::SetSaveTaskRunner(&stopping);
    ui::CWaveView::SaveResult result{};
    onView(thread, [&](ui::CWaveView& view) { result = view.Save(); });
    EXPECT_EQ(result, ui::CWaveView::SaveResult::Failed);
    expectUnchanged("stopped");
    ui::CWaveView::SetSaveTaskRunner(nullptr);

    // Writes that fail: the file-size limit stops the write that would pass it, so
    // limits through the new file's length make each of its writes fail in turn.
    const std::size_t size = original.size() - 20;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    for (std::size_t limit = 0; limit < size; limit += (limit < 64 ? 8 : 500)) {
        SCOPED_TRACE(testing::Message() << "limit " << limit);
        boxes.clear();
        rlimit small = saved;
        small.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        onView(thread, [&](ui::CWaveView& view) { result = view.Save(); });
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        EXPECT_EQ(result, ui::CWaveView::SaveResult::Failed);
        EXPECT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes); // the error, shown once
        expectUnchanged("failing writes");
        if (testing::Test::HasFailure())
            break;
    }
    // And without a limit the same save goes through.
    onView(thread, [&](ui::CWaveView& view) { result = view.Save(); });
    EXPECT_EQ(result, ui::CWaveView::SaveResult::Written);
    EXPECT_EQ(test::readAll(path).size(), original.size() - 20);

    // The editor's own document type: a copy of the store replaces the file only whole.
    const std::string own = dir() / "song.qwf";
    modify(thread);
    onView(thread, [&](ui::CWaveView& view) { result = view.WriteDocument(own, nullptr); });
    ASSERT_EQ(result, ui::CWaveView::SaveResult::Written);
    const test::Bytes ownBytes = test::readAll(own);
    modify(thread);
    const std::vector<std::string> ownListing = folderListing();
    for (std::size_t limit = 0; limit < ownBytes.size(); limit += 1 + ownBytes.size() / 12) {
        SCOPED_TRACE(testing::Message() << "own type, limit " << limit);
        rlimit small = saved;
        small.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        onView(thread, [&](ui::CWaveView& view) { result = view.WriteDocument(own, nullptr); });
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        EXPECT_EQ(result, ui::CWaveView::SaveResult::Failed);
        EXPECT_EQ(test::readAll(own), ownBytes);
        EXPECT_EQ(folderListing(), ownListing);
        if (testing::Test::HasFailure())
            break;
    }
}

TEST_F(SavingTest, AFileAnotherProgramHoldsIsNamedAndKept)
{
    const std::string path = dir() / "song.wav";
    const std::string held = dir() / "held.wav";
    writeWav(path, 1000);
    writeWav(held, 500);
    const test::Bytes before = test::readAll(held);
    const auto thread = open(path);
    ASSERT_TRUE(thread);
    modify(thread);
    std::string shown;
    headless::setModalResponder([&](const ModalLoop& loop) {
        if (loop.description.find("[OK]") == std::string::npos)
            return;
        shown = loop.description;
        sendMessage(loop.window, WM_COMMAND, IDOK, 0);
    });
    platform::File holder(held, platform::File::Read | platform::File::Exclusive);
    ui::CWaveView::SaveResult result{};
    onView(thread, [&](ui::CWaveView& view) { result = view.WriteDocument(held, nullptr); });
    EXPECT_EQ(result, ui::CWaveView::SaveResult::Failed);
    EXPECT_NE(shown.find("held.wav"), std::string::npos) << shown;
    EXPECT_NE(shown.find("another program"), std::string::npos) << shown;
    EXPECT_EQ(test::readAll(held), before);
}

} // namespace

namespace {

TEST_F(SavingTest, TheSelectionGoesToAFileAndAFileIsInsertedAtTheCursor)
{
    const std::string path = dir() / "song.wav";
    const std::string part = dir() / "part.wav";
    writeWav(path, 2000);
    const auto thread = open(path);
    ASSERT_TRUE(thread);
    const std::vector<float> whole = samples(thread);
    // Both file dialogs are answered with the part's name.
    headless::setModalResponder([&](const ModalLoop& loop) {
        if (!isFileDialog(loop))
            return;
        setDlgItemText(loop.window, FileNameEditId, part);
        sendMessage(loop.window, WM_COMMAND, IDOK, 0);
    });
    onView(thread, [](ui::CWaveView& view) {
        view.SetSelection({100, 600});
        sendMessage(view.Handle(), WM_COMMAND, res::ID_FILE_COPY_TO_FILE, 0);
    });
    ASSERT_EQ(test::readAll(part).size(), 44u + 500u * 2u);
    // Copying changed nothing: no step, no mark.
    onView(thread, [](ui::CWaveView& view) { EXPECT_FALSE(view.IsModified()); });

    onView(thread, [](ui::CWaveView& view) {
        view.SetSelection({50, 50});
        sendMessage(view.Handle(), WM_COMMAND, res::ID_FILE_INSERT_FILE, 0);
    });
    std::vector<float> expected(whole.begin(), whole.begin() + 50);
    expected.insert(expected.end(), whole.begin() + 100, whole.begin() + 600);
    expected.insert(expected.end(), whole.begin() + 50, whole.end());
    EXPECT_EQ(samples(thread), expected);
    onView(thread, [](ui::CWaveView& view) {
        EXPECT_EQ(view.Selection(), (audio::FrameRange{50, 550}));
        EXPECT_TRUE(view.IsModified());
        ASSERT_TRUE(view.History());
        EXPECT_EQ(view.History()->UndoList().size(), 1u);
    });
}

} // namespace

namespace {

TEST_F(SavingTest, AFileChangedUnderTheDocumentIsToldOnceAndNotSavedFromUnasked)
{
    const std::string path = dir() / "song.wav";
    writeWav(path, 2000);
    const auto thread = open(path);
    ASSERT_TRUE(thread);
    modify(thread);
    std::vector<std::string> boxes;
    int answer = IDNO;
    headless::setModalResponder([&](const ModalLoop& loop) {
        if (!loop.window || loop.description.find("Saving") != std::string::npos)
            return;
        boxes.push_back(loop.description);
        sendMessage(loop.window, WM_COMMAND, static_cast<WParam>(loop.description.find("[Yes]") != std::string::npos ? answer : IDOK), 0);
    });
    std::vector<std::string> told;
    onView(thread, [&](ui::CWaveView& view) { told = view.CheckSourceFiles(); });
    EXPECT_TRUE(told.empty()) << "nothing changed yet";

    // Another program cuts the file short in place.
    std::filesystem::resize_file(path, 44 + 1000);
    onView(thread, [&](ui::CWaveView& view) { told = view.CheckSourceFiles(); });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], path);
    onView(thread, [&](ui::CWaveView& view) { told = view.CheckSourceFiles(); });
    EXPECT_TRUE(told.empty()) << "told once";

    // Saving asks first; No writes nothing.
    boxes.clear();
    ui::CWaveView::SaveResult result{};
    onView(thread, [&](ui::CWaveView& view) { result = view.Save(); });
    EXPECT_EQ(result, ui::CWaveView::SaveResult::Failed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("song.wav"), std::string::npos) << testing::PrintToString(boxes);
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 1000u);
    // A file replaced under the same name is no change: the document still reads the old one.
    answer = IDYES;
    onView(thread, [&](ui::CWaveView& view) { result = view.Save(); });
    EXPECT_EQ(result, ui::CWaveView::SaveResult::Written);
    onView(thread, [&](ui::CWaveView& view) { EXPECT_TRUE(view.ChangedSourceFiles().empty()); });
    writeWav(dir() / "other.wav", 10);
    std::filesystem::rename(dir() / "other.wav", path);
    onView(thread, [&](ui::CWaveView& view) { EXPECT_TRUE(view.ChangedSourceFiles().empty()); });
}

} // namespace
