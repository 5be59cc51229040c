#include "editor/host/ScriptRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "editor/host/ScriptRecord.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/MainFrame.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"

namespace quen::host {

using namespace winsys;

namespace {

// Commands whose handlers come with later work: they fail with a clear word instead of
// doing nothing.
const std::vector<std::string>& notYetAvailable()
{
    static const std::vector<std::string> names = {};
    return names;
}

// pauses THRESHOLD_DB MIN_PAUSE MIN_SONG insert|remove|both; what went wrong, or nothing.
std::string runPauses(ui::CWaveView& view, const ScriptCommand& command)
{
    static const char* const actions[] = {"insert", "remove", "both"};
    const auto number = [](const std::string& text, double& out) {
        char* end = nullptr;
        out = std::strtod(text.c_str(), &end);
        return !text.empty() && end && *end == '\0' && std::isfinite(out);
    };
    double threshold = 0.0;
    double minPause = 0.0;
    double minSong = 0.0;
    const auto action = command.args.size() == 4
        ? std::find(std::begin(actions), std::end(actions), command.args[3]) - std::begin(actions)
        : 3;
    if (command.args.size() != 4 || action == 3 || !number(command.args[0], threshold) || !number(command.args[1], minPause)
        || !number(command.args[2], minSong))
        return std::string("wants THRESHOLD_DB MIN_PAUSE MIN_SONG (seconds) and insert, remove or both");
    // The ranges the settings dialog allows.
    if (threshold != std::floor(threshold) || threshold < -144 || threshold > 0)
        return std::string("the threshold is a whole number of dB from -144 to 0");
    if (minPause < 0.1 || minPause > 30.0 || minSong < 0.1)
        return std::string("the minimum pause is 0.1 to 30 seconds, the minimum song at least 0.1 seconds");
    if (view.IsDocumentEmpty())
        return std::string("the document holds no audio");
    if (!view.DetectPauses(static_cast<int>(threshold), static_cast<float>(minPause), static_cast<float>(minSong),
            static_cast<int>(action)))
        return std::string("the document cannot be edited");
    return {};
}

// save-tracks FOLDER EXTENSION [PLAYLIST]; what went wrong, or nothing.
std::string runSaveTracks(ui::CWaveView& view, const ScriptCommand& command)
{
    if (command.args.size() < 2 || command.args.size() > 3 || command.args[0].empty() || command.args[1].empty())
        return std::string("wants FOLDER, the files' EXTENSION (its writer saves them) and, if wanted, a PLAYLIST name");
    if (view.IsDocumentEmpty())
        return std::string("the document holds no audio");
    std::string folder = command.args[0];
    // A relative folder is taken from the folder the editor was started in.
    if (folder.front() != '/') {
        std::error_code error;
        folder = (std::filesystem::current_path(error) / folder).lexically_normal().string();
    }
    std::string extension = command.args[1];
    if (extension.front() == '.')
        extension.erase(0, 1);
    if (!view.SaveTracksTo(folder, extension, command.args.size() == 3 ? command.args[2] : std::string()))
        return std::string(view.LastEditMessage().empty() ? "the tracks could not be saved" : view.LastEditMessage());
    return {};
}

} // namespace

const std::vector<std::string>& CScriptRunner::CommandNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = {"select", "select-all", "play", "wait", "command", "display", "cut", "copy",
            "paste", "delete", "trim", "undo", "redo", "statistics", "save", "save-as", "effect", "divider"};
        all.push_back("convert");
        all.insert(all.end(), {"pauses", "save-tracks"});
        all.push_back("record");
        all.push_back("noise-profile");
        all.insert(all.end(), notYetAvailable().begin(), notYetAvailable().end());
        return all;
    }();
    return names;
}

bool CScriptRunner::Run(const std::vector<ScriptCommand>& commands)
{
    m_error.clear();
    for (const ScriptCommand& command : commands) {
        if (!isWindow(m_frame.Handle()))
            return Fail(command, "the editor window has closed");
        if (!RunOne(command))
            return false;
    }
    return true;
}

bool CScriptRunner::Fail(const ScriptCommand& command, const std::string& message)
{
    m_error = "line " + std::to_string(command.line) + ", " + command.name + ": " + message;
    return false;
}

void CScriptRunner::SendCommand(unsigned id)
{
    sendMessage(m_frame.Handle(), WM_COMMAND, id, 0);
}

template <class Done>
void CScriptRunner::PumpUntil(Done done)
{
    Message msg;
    while (!done() && isWindow(m_frame.Handle())) {
        if (peekMessage(msg, {}, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                postQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            translateMessage(msg);
            dispatchMessage(msg);
        } else {
            waitMessage(10);
        }
    }
}

bool CScriptRunner::RunOne(const ScriptCommand& command)
{
    ui::CWaveView& view = m_frame.View();
    const auto argc = command.args.size();
    if (command.name == "select")
        return Select(command);
    if (command.name == "select-all") {
        if (argc != 0)
            return Fail(command, "takes no arguments");
        SendCommand(resources::ID_EDIT_SELECT_ALL);
        return true;
    }
    if (command.name == "play")
        return Play(command);
    if (command.name == "cut" || command.name == "copy" || command.name == "paste" || command.name == "delete"
        || command.name == "trim")
        return Edit(command);
    if (command.name == "undo" || command.name == "redo")
        return History(command);
    if (command.name == "save" || command.name == "save-as")
        return Save(command);
    if (command.name == "divider") {
        // At TIME, or at the cursor (the selection's start).
        if (argc > 1)
            return Fail(command, "takes at most one argument: where (seconds, h:m:s.ms or frames)");
        if (argc == 1) {
            const std::uint32_t rate = view.Document() ? view.Document()->Format().samplesPerSec : 0;
            const auto at = ParseTime(command.args[0], rate);
            if (!at)
                return Fail(command, "cannot read the time \"" + command.args[0] + "\"");
            if (*at <= 0 || *at >= view.Geometry().DocumentLength())
                return Fail(command, "a divider must lie inside the document");
            view.SetSelection({static_cast<audio::FramePos>(*at), static_cast<audio::FramePos>(*at)});
        }
        if (!view.InsertTrackDivider())
            return Fail(command, "no divider can go there (the document's start or end, or one is there already)");
        return true;
    }
    if (command.name == "effect") {
        if (argc < 1 || argc > 2 || command.args[0].empty())
            return Fail(command, "wants the plug-in's menu name and, if wanted, a preset (name or number)");
        if (!view.ApplyEffectByName(command.args[0], argc == 2 ? command.args[1] : std::string()))
            return Fail(command, view.LastEditMessage());
        return true;
    }
    if (command.name == "noise-profile") {
        if (argc != 0)
            return Fail(command, "takes no arguments (it analyses the selection)");
        if (!view.AnalyseNoise())
            return Fail(command, view.LastEditMessage().empty() ? "the noise profile could not be made" : view.LastEditMessage());
        return true;
    }
    if (command.name == "statistics") {
        if (argc != 0)
            return Fail(command, "takes no arguments (it measures the selection, or everything)");
        const std::string table = view.StatisticsText();
        if (table.empty())
            return Fail(command, "there is nothing to measure");
        std::fputs(table.c_str(), stdout);
        std::fflush(stdout);
        return true;
    }
    if (command.name == "wait") {
        if (argc != 0)
            return Fail(command, "takes no arguments");
        // Whatever runs in the background (playback) ends first.
        PumpUntil([&] { return !view.IsPlaying(); });
        return true;
    }
    if (command.name == "command") {
        char* end = nullptr;
        const long id = argc == 1 ? std::strtol(command.args[0].c_str(), &end, 10) : -1;
        if (argc != 1 || end == command.args[0].c_str() || *end != '\0' || id <= 0 || id > 0xFFFF)
            return Fail(command, "wants one menu command id (1 to 65535)");
        SendCommand(static_cast<unsigned>(id));
        return true;
    }
    if (command.name == "display") {
        if (argc < 1 || (command.args[0] != "wave" && command.args[0] != "spectrogram" && command.args[0] != "wavelet"))
            return Fail(command, "wants wave, spectrogram or wavelet");
        // spectrogram|wavelet [fine [FFT-SIZE] [log|linear]]: the fine resolution.
        ui::view::CTimeFreqRenderer::Resolution resolution = m_frame.View().DisplayResolution();
        resolution.fine = false;
        for (std::size_t i = 1; i < command.args.size(); ++i) {
            const std::string& word = command.args[i];
            if (i == 1 && word == "fine" && command.args[0] != "wave")
                resolution.fine = true;
            else if (resolution.fine && (word == "log" || word == "linear"))
                resolution.logScale = word == "log";
            else if (resolution.fine && !word.empty() && word.find_first_not_of("0123456789") == std::string::npos
                     && word.size() <= 5 && std::stoi(word) >= 256 && std::stoi(word) <= 8192)
                resolution.fftSize = std::stoi(word);
            else
                return Fail(command, "wants spectrogram or wavelet [fine [256 ... 8192] [log|linear]]");
        }
        m_frame.View().SetDisplayResolution(resolution);
        // Through the View menu's commands, as the user chooses a display.
        const std::string& which = command.args[0];
        SendCommand(which == "wave" ? resources::ID_VIEW_WAVEFORM
                : which == "spectrogram" ? resources::ID_VIEW_SPECTROGRAM
                                         : resources::ID_VIEW_WAVELET);
        return true;
    }
    if (command.name == "convert") {
        // RATE CHANNELS BITS [quick|medium|precise]: the whole document, as command 32829
        // converts it after its dialog (medium unless told otherwise).
        const auto number = [](const std::string& text, long low, long high) -> long {
            char* end = nullptr;
            const long value = std::strtol(text.c_str(), &end, 10);
            return end != text.c_str() && *end == '\0' && value >= low && value <= high ? value : -1;
        };
        if (argc < 3 || argc > 4)
            return Fail(command, "wants RATE CHANNELS BITS and, if wanted, quick, medium or precise");
        audio::ConversionTarget target;
        const long rate = number(command.args[0], 1, 768000);
        const long channels = number(command.args[1], 1, 2);
        const long bits = number(command.args[2], 8, 32);
        if (rate < 0)
            return Fail(command, "the rate must be a whole number of hertz from 1 to 768000");
        if (channels < 0)
            return Fail(command, "the channels must be 1 or 2");
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return Fail(command, "the bits must be 8, 16, 24 or 32");
        target.rate = static_cast<std::uint32_t>(rate);
        target.channels = static_cast<std::uint16_t>(channels);
        target.bits = static_cast<std::uint16_t>(bits);
        if (argc == 4) {
            const std::string& quality = command.args[3];
            if (quality != "quick" && quality != "medium" && quality != "precise")
                return Fail(command, "the quality must be quick, medium or precise");
            target.quality = quality == "quick" ? 10 : quality == "medium" ? 30 : 50;
        }
        if (!view.ConvertFormat(target))
            return Fail(command, view.LastEditMessage().empty() ? "the conversion failed" : view.LastEditMessage());
        return true;
    }
    if (command.name == "pauses" || command.name == "save-tracks") {
        const std::string error = command.name == "pauses" ? runPauses(view, command) : runSaveTracks(view, command);
        return error.empty() || Fail(command, error);
    }
    if (command.name == "record") {
        const std::string error = RunRecordCommand(view, command);
        return error.empty() || Fail(command, error);
    }
    if (std::find(notYetAvailable().begin(), notYetAvailable().end(), command.name) != notYetAvailable().end())
        return Fail(command, "not available in this version");
    return Fail(command, "unknown command (known: select, select-all, play, wait, cut, copy, paste, delete, trim, "
                         "undo, redo, command, display, ...)");
}

bool CScriptRunner::Save(const ScriptCommand& command)
{
    ui::CWaveView& view = m_frame.View();
    const bool saveAs = command.name == "save-as";
    if (saveAs ? command.args.size() != 1 || command.args[0].empty() : !command.args.empty())
        return Fail(command, saveAs ? "wants the path to save to (its extension chooses the format)" : "takes no arguments");
    if (view.IsDocumentEmpty())
        return Fail(command, "the document holds no audio");
    std::string path = saveAs ? command.args[0] : view.DocumentPath();
    if (path.empty())
        return Fail(command, "the document has no file yet: use save-as PATH");
    // A relative path is taken from the folder the editor was started in.
    if (path.front() != '/') {
        std::error_code error;
        path = (std::filesystem::current_path(error) / path).lexically_normal().string();
    }
    if (view.WriteDocument(path, nullptr) != ui::CWaveView::SaveResult::Written)
        return Fail(command, view.LastEditMessage().empty() ? "the file could not be written" : view.LastEditMessage());
    return true;
}

bool CScriptRunner::Select(const ScriptCommand& command)
{
    ui::CWaveView& view = m_frame.View();
    if (command.args.size() != 2)
        return Fail(command, "wants START and END (seconds, h:m:s.ms or frames like 44100f)");
    const std::uint32_t rate = view.Document() ? view.Document()->Format().samplesPerSec : 0;
    const auto start = ParseTime(command.args[0], rate);
    const auto end = ParseTime(command.args[1], rate);
    if (!start || !end)
        return Fail(command, "cannot read the time \"" + (!start ? command.args[0] : command.args[1]) + "\"");
    const std::int64_t length = view.Geometry().DocumentLength();
    if (*start > length || *end > length)
        return Fail(command, "the selection lies past the end of the document (" + std::to_string(length) + " frames)");
    if (*end < *start)
        return Fail(command, "END lies before START");
    view.SetSelection({static_cast<audio::FramePos>(*start), static_cast<audio::FramePos>(*end)});
    return true;
}

bool CScriptRunner::Edit(const ScriptCommand& command)
{
    ui::CWaveView& view = m_frame.View();
    if (!command.args.empty())
        return Fail(command, "takes no arguments (it works on the selection)");
    const audio::FrameRange selection = view.Selection();
    unsigned id = resources::ID_EDIT_PASTE;
    if (command.name == "cut")
        id = resources::ID_EDIT_CUT;
    else if (command.name == "copy")
        id = resources::ID_EDIT_COPY;
    else if (command.name == "delete")
        id = resources::ID_EDIT_DELETE;
    else if (command.name == "trim")
        id = resources::ID_EDIT_TRIM;
    if (id != resources::ID_EDIT_PASTE && selection.end <= selection.start)
        return Fail(command, "nothing is selected");
    if (!view.EditState() && id != resources::ID_EDIT_PASTE)
        return Fail(command, "the document cannot be edited");
    if (id == resources::ID_EDIT_PASTE && !view.EditCommandState(id).enabled)
        return Fail(command, "the clipboard holds no audio");
    SendCommand(id);
    if (!view.LastEditMessage().empty())
        return Fail(command, view.LastEditMessage());
    return true;
}

bool CScriptRunner::History(const ScriptCommand& command)
{
    ui::CWaveView& view = m_frame.View();
    long count = 1;
    if (command.args.size() > 1)
        return Fail(command, "takes at most one argument: how many steps");
    if (command.args.size() == 1) {
        char* end = nullptr;
        count = std::strtol(command.args[0].c_str(), &end, 10);
        if (end == command.args[0].c_str() || *end != '\0' || count < 1 || count > 100000)
            return Fail(command, "wants a number of steps from 1");
    }
    const bool undo = command.name == "undo";
    const auto* history = view.History();
    const std::size_t available = history ? (undo ? history->UndoList().size() : history->RedoList().size()) : 0;
    if (available < static_cast<std::size_t>(count))
        return Fail(command, "the history holds " + std::to_string(available) + " step" + (available == 1 ? "" : "s")
                + " to " + command.name);
    for (long i = 0; i < count; ++i)
        SendCommand(undo ? resources::ID_EDIT_UNDO : resources::ID_EDIT_REDO);
    return true;
}

bool CScriptRunner::Play(const ScriptCommand& command)
{
    ui::CWaveView& view = m_frame.View();
    if (!command.args.empty())
        return Fail(command, "takes no arguments (it plays the selection, or everything without one)");
    if (!view.Document() || view.Geometry().DocumentLength() <= 1)
        return Fail(command, "the document holds no audio");
    if (view.IsLooping())
        return Fail(command, "loop playback is on, so playing would never end (command 32818 turns it off)");
    const audio::FrameRange selection = view.Selection();
    SendCommand(selection.end > selection.start ? resources::ID_PLAY_SECTION : resources::ID_PLAY_ALL);
    PumpUntil([&] { return !view.IsPlaying(); });
    if (view.Playback() && view.Playback()->OpenFailed())
        return Fail(command, "the sound output could not be opened");
    return true;
}

} // namespace quen::host
