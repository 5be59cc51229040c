#pragma once
// The wave view: the only pane of an editor window. It shows one document (a time ruler on
// top, the amplitude axis on the left, the wave display in the data area), owns the
// selection and the visible range, zooms and scrolls, turns pointer positions into sample
// positions, selects with the mouse and the keyboard, and answers the save question. The
// arithmetic lives in editor/ui/view; this class is the window around it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/audio/FilteredIO.h"
#include "editor/audio/FormatConversion.h"
#include "editor/devices/Playback.h"
#include "editor/devices/RecordingSession.h"
#include "editor/framework/Wnd.h"
#include "editor/settings/OptionValues.h"
#include "editor/ui/history/EditHistory.h"
#include "editor/ui/view/DisplayRenderer.h"
#include "editor/ui/view/Selection.h"
#include "editor/ui/view/TimeFreqRenderer.h"
#include "editor/ui/view/ViewDocument.h"
#include "editor/ui/view/ViewGeometry.h"
#include "editor/ui/view/WaveDisplay.h"
#include "editor/processing/PluginMgrLink.h"
#include "include/quen_wave_editor.h"
#include "platform/base/ProgressTask.h"
#include "platform/winsys/core/Types.h"
#include "platform/winsys/gdi/DeviceContext.h"

namespace quen::ui::spectrum {
class CSpectrumBar;
}

namespace quen::ui {

class CWaveView : public framework::CWnd {
public:
    static constexpr const char* ClassName = "QuenWaveView";
    // Bands of the "View" profile values: the ruler on top, the axis on the left.
    static constexpr int RulerHeight = 16;
    static constexpr int AxisWidth = 40;
    static constexpr int ScrollBarHeight = 16;
    static constexpr int ScrollBarId = 1;
    // Posted by the frame when it gets the focus: CheckSourceFiles runs.
    static constexpr std::uint32_t CheckSourceFilesMessage = winsys::WM_APP + 0x51;
    // Posted by a display's worker when a strip of its picture is ready: the data area is redrawn.
    static constexpr std::uint32_t DisplayStripMessage = winsys::WM_APP + 0x7A;

    // Opens a document file into a view (calling AdoptDocument on success); false after
    // the user has been told why. The editor installs the real opener at start.
    using DocumentOpener = std::function<bool(CWaveView& view, const std::string& path)>;
    static void SetDocumentOpener(DocumentOpener opener);
    // The opener used while none is set with SetDocumentOpener (the editor's own reader).
    static void SetDefaultDocumentOpener(DocumentOpener opener);

    CWaveView() = default;
    ~CWaveView() override;
    CWaveView(const CWaveView&) = delete;
    CWaveView& operator=(const CWaveView&) = delete;

    bool Create(winsys::WindowHandle frame, int id);
    winsys::WindowHandle Handle() const { return m_hWnd; }

    // The open operation: false leaves the view as it was.
    bool OpenDocument(const std::string& path);
    // Whether the view holds no audio (a new window, or one whose file could not be read).
    bool IsDocumentEmpty() const { return !m_document || m_document->Length() <= 0; }
    const std::string& DocumentPath() const { return m_path; }
    void SetDocumentPath(const std::string& path) { m_path = path; }

    // The document's whole content becomes document: the whole of it is shown, the
    // cursor at its start.
    void AdoptDocument(std::unique_ptr<view::ViewDocument> document);
    // A document of one source recording (a source handed over by a component client).
    void AdoptSource(std::shared_ptr<audio::CMediaStream> source);
    view::ViewDocument* Document() const { return m_document.get(); }

    void SetCloseSink(WeCloseSink* sink) { m_closeSink = sink; }
    // Commands the view has received, in order (the frame routes commands here first).
    const std::vector<std::uint32_t>& ReceivedCommands() const { return m_commands; }
    // Whether the view carries out a command itself (the frame enables it in menus).
    static bool HandlesCommand(std::uint32_t id);

    // ---- State (for the frame, the commands and tests) --------------------------------
    const view::ViewGeometry& Geometry() const { return m_geometry; }
    audio::FrameRange Selection() const { return m_selection.Range(); }
    void SetSelection(audio::FrameRange range);
    void SetViewRange(audio::FrameRange range);
    // Where the samples are drawn (client pixels, right and bottom exclusive).
    const winsys::Rect& DataArea() const { return m_dataArea; }
    view::WaveDisplay& Display() { return m_display; }
    const std::string& StatusText() const { return m_status; }
    // The cursor shape the view shows (IDC_*).
    int CursorShape() const { return m_cursor; }
    winsys::WindowHandle ScrollBarHandle() const { return m_scrollBar; }
    // Reads the "View" profile values again and redraws.
    void ReloadOptions();
    // The vertical zoom of the displays (1 = full scale fills a lane); at most 1024.
    void SetVerticalGain(float gain);
    // The gain at which the loudest peak of the visible range fills its lane.
    void FitVerticalGain();

    // ---- Editing and history (WaveViewEditing.cpp) ---------------------------------------
    // Whether a command id belongs to the editing group.
    static bool IsEditCommand(std::uint32_t id);
    struct CommandState {
        bool enabled = false;
        std::string text; // a new menu text, or empty to keep the item's
    };
    CommandState EditCommandState(std::uint32_t id) const;
    // The document's edit history; null while the view has no editable document.
    history::CEditHistory* History() const { return m_history.get(); }
    // Steps the history (count < 0 undoes); false when the lists hold fewer steps.
    bool StepHistory(int count);
    // Opens a named step before a change of the document (drags pass mergeable).
    void OpenStep(const std::string& name, std::shared_ptr<audio::CEffectInstance> effect = nullptr,
        bool mergeable = false);
    // After the document changed: its length, the view and the selection as given, the
    // scroll bar, and a repaint.
    void DocumentChanged(audio::FrameRange view, audio::FrameRange selection);
    // Command 32822: a track divider at the cursor, as one step.
    bool InsertTrackDivider();
    // The history bar's commands: go to the level of a row of its list; delete the chosen
    // undo steps that applied effects (asking first when ask is set).
    bool GoToHistoryRow(int row);
    // The effect context menu (6045) over an effect piece: bypass (32790) and remove (32789)
    // act on the last instance of the piece's chain under the menu.
    static bool IsEffectMenuCommand(std::uint32_t id);
    bool ShowEffectMenu(winsys::Point client);
    void OnEffectMenuCommand(std::uint32_t id);
    std::shared_ptr<audio::CEffectInstance> EffectUnderMenu() const;
    bool DeleteHistorySteps(const std::vector<int>& rows, bool ask = true);
    // The document's edit state, or null while it has none.
    audio::CEditState* EditState() const;
    // The message the last editing command told the user (empty when none); for scripts.
    const std::string& LastEditMessage() const { return m_lastEditMessage; }

    // ---- Saving (WaveViewSaving.cpp) ------------------------------------------------------
    enum class SaveResult {
        Written,   // the file holds the document
        Cancelled, // the user cancelled the file dialog: nothing was written
        Failed,    // writing failed or was stopped: the old file and the document are unchanged
    };
    // The plug-in manager link that saves go through (the editor installs the process's).
    using LinkSource = std::function<std::shared_ptr<processing::CPluginMgrLink>()>;
    static void SetPluginMgrLinkSource(LinkSource source);
    // The link in force; null when there is none.
    static std::shared_ptr<processing::CPluginMgrLink> PluginMgrLink();
    // The runner saves run their writing task on; null: the progress dialog. For tests.
    static void SetSaveTaskRunner(platform::TaskRunner* runner);
    static bool IsSaveCommand(std::uint32_t id);
    // The save question: true when the window may close.
    bool SaveQuestion();
    // Save (57603): to the document's file, or Save as when it has none.
    SaveResult Save();
    // Save as (57604): the extended save dialog, then the write.
    SaveResult SaveAs();
    // Writes the document to path: ".qwf" as the editor's own document, else through
    // writer (null: the one the link makes for the path's extension).
    SaveResult WriteDocument(const std::string& path, std::unique_ptr<audio::FilteredOutput> writer);
    // Whether the document differs from what was last saved (or opened).
    bool IsModified() const;
    // Called when the modified state or the document path changes (the frame's title).
    void SetDocumentStateSink(std::function<void()> sink) { m_stateSink = std::move(sink); }
    // Writes the document as it now stands into its store (made on first need); false when
    // it has none or the store cannot take it.
    bool KeepInStore();
    // The window is about to go without the user closing it (the display was lost): the
    // store is brought up to date and stays behind for the next start's lost-file scan.
    void KeepStoreForRecovery();
    // The files the document reads that another program changed in place since they were
    // opened. CheckSourceFiles tells the user of each once (the frame calls it when the
    // window is activated) and returns the ones it told of now.
    std::vector<std::string> ChangedSourceFiles() const;
    std::vector<std::string> CheckSourceFiles();

    // ---- File commands (WaveViewFiles.cpp) ---------------------------------------------
    // Opens an audio file as a source to insert (the editor installs the plug-in manager's
    // reader); null after the user was told why.
    using SourceOpener = std::function<std::shared_ptr<audio::CMediaStream>(CWaveView& view, const std::string& path)>;
    static void SetSourceOpener(SourceOpener opener);
    static bool IsFileCommand(std::uint32_t id);
    bool FileCommandEnabled(std::uint32_t id) const;
    // Copy to file (32810): the selection through a writer into path (the dialog's choice).
    SaveResult CopySelectionToFile(const std::string& path, std::unique_ptr<audio::FilteredOutput> writer);
    // Insert file (32811): path's audio at the cursor, as one step. False when nothing was
    // inserted (the user was told why).
    bool InsertFile(const std::string& path);

    // ---- Tools (WaveViewTools.cpp) ---------------------------------------------------------
    static bool IsToolCommand(std::uint32_t id);
    // The statistics table of the selection (or the whole document) as text; empty when
    // there is nothing to measure. For scripts.
    std::string StatisticsText() const;

    // ---- Playback (WaveViewPlayback.cpp) ------------------------------------------------
    static constexpr std::uintptr_t PlaybackTimerId = 100;
    static constexpr std::uint32_t PlaybackTimerMs = 25;
    // Plays range (a selection, or from the cursor to the end when it is empty).
    void Play(audio::FrameRange range);
    // Ends playback and waits until its thread has gone (the timer then returns to idle).
    void StopPlayback();
    bool IsPlaying() const { return m_playing; }
    bool IsLooping() const { return m_loop; }
    // The x of the play cursor last drawn, −1 when none is shown.
    int PlayCursorX() const { return m_playCursorX; }
    // The last values handed to the level meters (0…100 for −80…0 dB).
    int MeterValue(int channel) const { return m_meterValues[channel & 1]; }
    // The playback run (its player for the meters and the analyser); null before the first.
    devices::CPlayback* Playback() const { return m_playback.get(); }
    // Where the level meters are fed every third tick (values 0…100 for −80…0 dB, one per
    // channel 0 and 1); reset at the end of playback. The frame sets it to its level bar.
    using MeterSink = std::function<void(int left, int right, bool reset)>;
    void SetMeterSink(MeterSink sink) { m_meterSink = std::move(sink); }
    // The device layer playback uses; null: the process's driver. Tests set another.
    void SetSoundDriver(sound::Driver* driver) { m_soundDriver = driver; }
    // Whether a command id belongs to the playback group (the frame asks for menu updates).
    static bool IsPlaybackCommand(std::uint32_t id);
    // Enabled and checked states of a playback command.
    bool PlaybackCommandEnabled(std::uint32_t id) const;
    bool PlaybackCommandChecked(std::uint32_t id) const;

    // Draws the part area of the client into dc (the window's paint does this into its
    // back buffer).
    void PaintTo(winsys::DeviceContext& dc, const winsys::Rect& area);

    // The framework's routing: the view carries out its commands and answers their updates
    // (enabled, checked, menu text); what it does not handle goes on to the frame.
    bool OnCmdMsg(std::uint32_t nID, int nCode, void* pExtra, framework::AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    winsys::LResult WindowProc(std::uint32_t message, winsys::WParam wParam, winsys::LParam lParam) override;

private:
    winsys::LResult OnMessage(std::uint32_t message, winsys::WParam wParam, winsys::LParam lParam);
    void OnCreate();
    void OnPaint();
    void RunCommand(std::uint32_t id);
    void OnHScroll(int code);
    void OnLButtonDown(winsys::Point point);
    void OnMouseMove(winsys::Point point, std::uint32_t keys);
    void OnLButtonUp();
    void OnKeyDown(int key);
    void OnMouseWheel(int delta);
    void OnEditCommand(std::uint32_t id);
    // Drags of splice points and cross-fade handles (WaveViewDrags.cpp).
    bool BeginMarkDrag(winsys::Point point);
    void DragMarkTo(winsys::Point point);
    void EndMarkDrag();
    void DragDividerTo(audio::CEditState& state, winsys::Point point);
    void Cut();
    void Copy();
    void Paste();
    void Delete();
    void Trim();
    void CopyToSystemClipboard();
    // The system clipboard's wave data (WaveViewClipboard.cpp).
    static bool SystemClipboardHoldsWave();
    std::optional<audio::CEditState> TakeSystemClipboardWave(audio::WaveFormat& format);
    // Which clipboard a paste takes: true the system's; nothing when the user cancelled.
    std::optional<bool> ChoosePasteSource();
    void TellUser(std::uint32_t stringId);
    void TellUser(std::uint32_t stringId, const std::string& argument);
    void TellUserText(const std::string& text);
    void OnSaveCommand(std::uint32_t id);
    void OnFileCommand(std::uint32_t id);
    // Writes state through writer (null: the one the link makes for path's extension) into
    // path, under the progress dialog; the user is told of a failure.
    SaveResult WriteThroughWriter(const audio::CEditState& state, const std::string& path,
        std::unique_ptr<audio::FilteredOutput> writer);
    audio::WaveFormat DocumentFormat() const;
    void MarkSaved();
    // After every change of the document: the modified state, the store, the title.
    void NoteDocumentChange();
    void NoteDocumentState();
    void OnToolCommand(std::uint32_t id);
    void OnPlaybackCommand(std::uint32_t id);
    void OnPlaybackTimer();
    // Space, Home and End while the view has the keyboard; true when the key was taken.
    bool OnPlaybackKey(int key, bool shift);
    void MovePlayCursor(int x);
    void EndPlayback();

    // Places the scroll bar and the data area after a size or scroll bar change.
    void Layout();
    // After the view range changed: scroll bar, layout, redraw.
    void ViewChanged();
    void UpdateScrollBar();
    void InvalidateAll();
    // Redraws the columns that show frames [range.start, range.end].
    void InvalidateFrames(audio::FrameRange range);
    void InvalidateSelection(audio::FrameRange selection);
    // Moves the view so that sample is visible (keyboard moves).
    void EnsureVisible(audio::FramePos sample);
    void SetStatus(std::string text);

    winsys::WindowHandle m_scrollBar{};
    std::string m_path;
    WeCloseSink* m_closeSink = nullptr;
    std::vector<std::uint32_t> m_commands;

    std::unique_ptr<view::ViewDocument> m_document;
    bool m_storeTroubleTold = false; // the store's folder could not take it; the user knows
    view::ViewGeometry m_geometry;
    view::SelectionModel m_selection;
    view::WaveDisplay m_display;
    settings::ViewOptions m_options;
    winsys::Rect m_dataArea;
    bool m_scrollBarShown = false;
    std::unique_ptr<winsys::MemoryDC> m_buffer; // the back buffer, the client's size
    std::string m_status;
    int m_cursor = 0;

    // Editing state.
    struct MarkDrag {
        int divider = -1;            // a track divider's index, or −1 for a splice mark
        bool removed = false;        // the divider was dragged off the data area
        bool crossFade = false;
        int piece = 0;               // the piece that ends at the splice
        audio::FramePos startSample = 0;
        audio::FramePos startFade = 0;
        std::int64_t applied = 0;    // frames the splice has moved so far
    };
    std::optional<MarkDrag> m_markDrag;
    std::unique_ptr<history::CEditHistory> m_history;
    std::string m_lastEditMessage;

    // Saving state.
    std::uint64_t m_savedStateId = 0;
    std::uint64_t m_seenRevision = 0;
    bool m_changedOutsideHistory = false;
    bool m_shownModified = false;
    std::string m_shownPath;
    std::function<void()> m_stateSink;
    std::vector<std::string> m_toldChangedFiles;

    // Playback state.
    std::unique_ptr<devices::CPlayback> m_playback;
    sound::Driver* m_soundDriver = nullptr;
    bool m_playing = false;
    bool m_loop = false;
    bool m_showPlayingStatus = false;
    int m_tickCount = 0;
    int m_playCursorX = -1;
    int m_meterValues[2] = {0, 0};
    MeterSink m_meterSink;

public:
    // ---- Processing plug-ins (WaveViewEffects.cpp) --------------------------------------
    // Plug-in commands (2000-3000), noise analysis (32843) and effect properties (32792);
    // false for any other command.
    bool OnEffectCommand(std::uint32_t id);
    static bool IsEffectCommand(std::uint32_t id);
    bool EffectCommandEnabled(std::uint32_t id) const;
    // Runs a plug-in object on the selection: its dialog first when it has settings; OK
    // applies it as an effect instance (one history step named after it). False when
    // nothing was applied.
    bool RunPlugin(processing::ComponentHolder plugin, bool showDialog = true);
    // Applies the catalogue's plug-in of that menu name (the entry's text or the plug-in's
    // name, letter case aside) to the selection without its dialog; preset: empty for the
    // entry's own, else a factory preset by name or number or a preset of the preset
    // files by name. False with LastEditMessage() saying why.
    bool ApplyEffectByName(const std::string& name, const std::string& preset);
    // Opens the dialog of an instance already in the document; OK keeps its new settings
    // wherever it is in the pieces, Cancel restores them. False when it has no settings.
    bool EditEffectSettings(const std::shared_ptr<audio::CEffectInstance>& effect);
    // The same for the instance an undo step applied.
    bool EditStepSettings(std::size_t index);
    // The last instance of the chain of the piece at a document position; null when none.
    std::shared_ptr<audio::CEffectInstance> EffectAt(audio::FramePos position) const;
    // Where the effect context menu was opened (32792 acts on the effect there; −1: the
    // selection's start).
    void SetEffectMenuPosition(audio::FramePos position) { m_effectMenuPosition = position; }
    // Command 32843: the selection's noise profile into the noise reducer's "(last)" preset.
    bool AnalyseNoise();
    // The preset folder plug-in dialogs and the noise analysis use (tests point it elsewhere).
    void SetUserPresetFolder(std::string folder) { m_userPresetFolder = std::move(folder); }

    // ---- Format conversion and manual selection (WaveViewFormat.cpp) -------------------
    // Commands 32829 (convert the sample format) and 32807 (type the selection).
    static bool IsFormatCommand(std::uint32_t id);
    bool FormatCommandEnabled(std::uint32_t id) const;
    void OnFormatCommand(std::uint32_t id);
    // Converts the whole document to target under the progress dialog, as one step; the
    // selection, the view and the dividers keep their times. False when nothing changed
    // (stopped, failed: the user was told; LastEditMessage() says why).
    bool ConvertFormat(const audio::ConversionTarget& target);
    // The manual selection dialog; true when its OK set the selection.
    bool SelectManually();
    // The runner conversions run their task on; null: the progress dialog. For tests.
    static void SetFormatTaskRunner(platform::TaskRunner* runner);

private:
    audio::FramePos m_effectMenuPosition = -1;
    std::string m_userPresetFolder; // empty: the user's own

public:
    // ---- Displays and the spectrum analyser (WaveViewDisplays.cpp) -----------------------
    // The wave display (32825), the spectrogram (32826) and the wavelet display (32773).
    static bool IsDisplayCommand(std::uint32_t id);
    bool DisplayCommandChecked(std::uint32_t id) const;
    // Makes the display of that type the view's: the old one goes, the vertical gain returns
    // to 1 (the frame's selector to its first entry) and the view is redrawn.
    void SetDisplay(view::DisplayType type);
    view::DisplayRenderer& CurrentDisplay() { return *m_renderer; }
    // The analyser that playback feeds every third tick and a click analyses at the cursor
    // while nothing plays; visible says whether its bar is shown. Null: none.
    void SetSpectrumAnalyzer(spectrum::CSpectrumBar* analyzer, std::function<bool()> visible);
    // The resolution of the spectrogram and the wavelet display (the fixed one by default);
    // the display in force takes it at once.
    void SetDisplayResolution(const view::CTimeFreqRenderer::Resolution& resolution);
    const view::CTimeFreqRenderer::Resolution& DisplayResolution() const { return m_resolution; }
    // The resolution kept in the "View" profile values (the fixed one when none is kept), and
    // keeping one there; the context menu of the time-frequency displays changes it.
    static view::CTimeFreqRenderer::Resolution LoadDisplayResolution();
    static void SaveDisplayResolution(const view::CTimeFreqRenderer::Resolution& resolution);
    // Over the spectrogram or the wavelet display: their context menu (true when shown).
    bool ShowDisplayMenu(winsys::Point client);
    // Called after the display changed (the frame resets its vertical-scale selector).
    void SetDisplayChangedSink(std::function<void()> sink) { m_displayChangedSink = std::move(sink); }

private:
    void OnDisplayCommand(std::uint32_t id);
    // Playback's block for the analyser, or the document at position while nothing plays.
    void FeedSpectrum(const float* block, int frames, int channels);
    void FeedSpectrumAt(audio::FramePos position);
    // Before a paint: a display that keeps a picture hears of changes of the document.
    void NoteDisplayContent();

    std::unique_ptr<view::DisplayRenderer> m_timeFreqDisplay; // the spectrogram or wavelet display
    view::DisplayRenderer* m_renderer = &m_display;            // the display in force
    spectrum::CSpectrumBar* m_spectrum = nullptr;
    std::function<bool()> m_spectrumVisible;
    std::function<void()> m_displayChangedSink;
    const void* m_displayDocument = nullptr;
    std::uint64_t m_displayRevision = 0;
    view::CTimeFreqRenderer::Resolution m_resolution;

public:
    // ---- Pause detection and saving tracks (WaveViewTracks.cpp) -------------------------
    // Pause detection (32805) and save tracks (32806).
    static bool IsTrackCommand(std::uint32_t id);
    bool TrackCommandEnabled(std::uint32_t id) const;
    // Finds the pauses of the whole document from its peaks (threshold in dB, lengths in
    // seconds) and applies action (0 dividers, 1 cut the pauses out, 2 both) as one step.
    // False when the document cannot be edited now.
    bool DetectPauses(int thresholdDb, float minPause, float minSong, int action);
    // What saving tracks writes: one file per track (the ranges between the dividers), with
    // the title the playlist gives it; no playlist when its path is empty. The tracks after
    // the first are written through new writers of writerItem (the first through the one
    // handed over, which carries the options the user set).
    struct TrackSavePlan {
        std::vector<std::string> paths;
        std::vector<std::string> titles;
        std::string playlist;
        int writerItem = -1;
    };
    // Writes every track (a track that fails is told of and the others are still written);
    // the number of tracks that failed, −1 when nothing could be tried.
    int SaveTracks(const TrackSavePlan& plan, std::unique_ptr<audio::FilteredOutput> writer);
    // The script's save-tracks: default names with extension (whose writer saves them) into
    // folder, a playlist of that name when one is given. False with LastEditMessage() set.
    bool SaveTracksTo(const std::string& folder, const std::string& extension, const std::string& playlist);

private:
    void OnTrackCommand(std::uint32_t id);

public:
    // ---- Recording (WaveViewRecording.cpp) ------------------------------------------------
    // Command 32775: the record console over the chosen input; OK inserts the recording.
    static bool IsRecordCommand(std::uint32_t id);
    bool RecordCommandEnabled(std::uint32_t id) const;
    // The console, then the insertion; false when nothing was inserted.
    bool RecordWithConsole();
    // Records seconds from the chosen input without the console and inserts exactly that
    // many frames (the script's record word; an empty document records in the sample format
    // last chosen for one); false with why set when nothing was inserted.
    bool RecordFor(double seconds, bool overwrite, std::string& why);
    // Inserts the first frames (all when maxFrames < 0) of a run's recording at the
    // selection start as one step; overwrite first removes as many frames from there (up to
    // the document's end). The selection becomes empty at the insertion point. False (the
    // document unchanged, the recording dropped) when nothing was recorded.
    bool InsertRecording(devices::CRecordingSession& session, bool overwrite, std::int64_t maxFrames = -1);
    // A run's options for format: the devices chosen in the device dialog, the folders.
    devices::CRecordingSession::Options RecordingOptions(const audio::WaveFormat& format) const;

private:
    void OnRecordCommand(std::uint32_t id);
    // The document's format as PCM; for an empty document the one the user chooses (ask)
    // or last chose (the "FormatConversion" values). Nothing when the user cancelled.
    std::optional<audio::WaveFormat> RecordingFormat(bool ask);
};

} // namespace quen::ui
