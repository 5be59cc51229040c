#include "editor/ui/WaveView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "editor/audio/TempStore.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/ui/view/AmplitudeAxis.h"
#include "editor/ui/view/EditStateDocument.h"
#include "editor/ui/view/TimeRuler.h"
#include "platform/winsys/controls/Controls.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/gdi/Color.h"

namespace quen::ui {

using namespace winsys;
using audio::FramePos;
using audio::FrameRange;

namespace {

std::mutex g_openerMutex;
// Process-wide: the same reader serves every editor window.
CWaveView::DocumentOpener& opener()
{
    static CWaveView::DocumentOpener instance;
    return instance;
}
CWaveView::DocumentOpener& defaultOpener()
{
    static CWaveView::DocumentOpener instance;
    return instance;
}

void registerViewClass()
{
    // No background: every paint covers its whole area from the back buffer.
    static const bool registered = framework::AfxRegisterNamedWndClass(CWaveView::ClassName, 0, IDC_ARROW);
    (void)registered;
}

std::string formatString(std::uint32_t id, const std::string& argument)
{
    const std::string pattern = framework::AfxLoadString(id);
    const auto at = pattern.find("%s");
    return at == std::string::npos ? pattern : pattern.substr(0, at) + argument + pattern.substr(at + 2);
}

} // namespace

void CWaveView::SetDocumentOpener(DocumentOpener newOpener)
{
    std::lock_guard lock(g_openerMutex);
    opener() = std::move(newOpener);
}

void CWaveView::SetDefaultDocumentOpener(DocumentOpener newOpener)
{
    std::lock_guard lock(g_openerMutex);
    defaultOpener() = std::move(newOpener);
}

CWaveView::~CWaveView()
{
    // The window goes while the object is whole: its WM_DESTROY tells the close sink and
    // ends playback.
    if (IsWindow())
        DestroyWindow();
}

bool CWaveView::Create(WindowHandle frame, int id)
{
    registerViewClass();
    m_options = settings::ViewOptions::load();
    m_resolution = LoadDisplayResolution();
    const Rect client = getClientRect(frame);
    return CWnd::CreateEx(0, ClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, client.width(),
        client.height(), frame, id);
}

bool CWaveView::HandlesCommand(std::uint32_t id)
{
    if (IsTrackCommand(id))
        return true;
    if (IsRecordCommand(id))
        return true;
    switch (id) {
    case resources::ID_ZOOM_IN:
    case resources::ID_ZOOM_ALL:
    case resources::ID_ZOOM_OUT:
    case resources::ID_ZOOM_SELECTION:
    case resources::ID_EDIT_SELECT_ALL:
        return true;
    default:
        return IsPlaybackCommand(id) || IsEditCommand(id) || IsToolCommand(id) || IsEffectCommand(id)
            || IsEffectMenuCommand(id) || IsSaveCommand(id) || IsFileCommand(id)
            || IsFormatCommand(id) || IsDisplayCommand(id);
    }
}

bool CWaveView::OpenDocument(const std::string& path)
{
    DocumentOpener open;
    {
        std::lock_guard lock(g_openerMutex);
        open = opener() ? opener() : defaultOpener();
    }
    SetStatus(formatString(resources::IDS_STATUS_LOADING_FILE, path));
    setCursor(IDC_WAIT);
    // Without a reader no file can be opened: the open fails as it does for an unreadable file.
    const bool opened = open && open(*this, path);
    setCursor(IDC_ARROW);
    InvalidateAll();
    if (!opened)
        return false;
    // A store file has no name of its own to save under: saving asks for one.
    m_path = audio::CTempStore::IsStoreFileName(path) ? std::string() : path;
    // A recovered store is saved nowhere yet: closing it asks.
    if (audio::CTempStore::IsStoreFileName(path))
        m_changedOutsideHistory = true;
    NoteDocumentState();
    SetStatus(framework::AfxLoadString(resources::IDS_STATUS_READY));
    return true;
}

void CWaveView::AdoptDocument(std::unique_ptr<view::ViewDocument> document)
{
    StopPlayback();
    // A display's worker reads a copy that may share the old document's sources: it stops first.
    m_renderer->ContentChanged();
    m_history.reset();
    m_document = std::move(document);
    if (auto* editable = dynamic_cast<view::EditStateDocument*>(m_document.get()))
        m_history = std::make_unique<history::CEditHistory>(editable->State(), editable->UndoList(), editable->RedoList());
    m_geometry.SetDocumentLength(m_document ? m_document->Length() : 0);
    m_selection.Set({0, 0});
    ViewChanged();
    // A document comes in unmodified, and its store holds it from now on.
    MarkSaved();
    KeepInStore();
}

void CWaveView::AdoptSource(std::shared_ptr<audio::CMediaStream> source)
{
    if (!source) {
        AdoptDocument(nullptr);
        return;
    }
    // One piece over the whole source: the document can be edited like any other.
    audio::CEditState state;
    state.format = source->GetSourceFormat();
    state.pieces.emplace_back(source.get(), FrameRange{0, source->GetLength()});
    state.AddSource(source);
    AdoptDocument(std::make_unique<view::EditStateDocument>(std::move(state)));
}

void CWaveView::SetSelection(FrameRange range)
{
    const FramePos length = m_geometry.DocumentLength();
    range = view::Normalised(range);
    range.start = std::clamp<FramePos>(range.start, 0, length);
    range.end = std::clamp<FramePos>(range.end, 0, length);
    InvalidateSelection(m_selection.Range());
    m_selection.Set(range);
    InvalidateSelection(range);
}

void CWaveView::SetViewRange(FrameRange range)
{
    m_geometry.SetView(range);
    ViewChanged();
}

void CWaveView::ReloadOptions()
{
    m_options = settings::ViewOptions::load();
    Layout();
    InvalidateAll();
}

void CWaveView::SetVerticalGain(float gain)
{
    m_display.gain = std::clamp(gain, 1.0f, 1024.0f);
    m_renderer->SetGain(m_display.gain);
    InvalidateAll();
}

void CWaveView::FitVerticalGain()
{
    float peak = 0.0f;
    if (m_document && m_document->Length() > 1) {
        // The extremes of the visible range in a few hundred columns (peak blocks where they
        // exist, so that a long view costs little).
        const FrameRange range = m_geometry.View();
        const FramePos columns = std::clamp<FramePos>(range.Length(), 1, 512);
        std::vector<FramePos> bounds;
        for (FramePos k = 0; k <= columns; ++k)
            bounds.push_back(range.start + static_cast<FramePos>(std::int64_t{range.Length()} * k / columns));
        std::vector<float> extremes;
        m_document->ColumnExtremes(bounds, extremes);
        for (const float value : extremes)
            peak = std::max(peak, std::fabs(value));
    }
    SetVerticalGain(peak > 0.0f ? 1.0f / peak : 1.0f);
}

// ---- Layout and redrawing ---------------------------------------------------------------------

void CWaveView::Layout()
{
    if (!isWindow(m_hWnd))
        return;
    const Rect client = getClientRect(m_hWnd);
    const view::ScrollBarState state = m_geometry.ScrollBar();
    const bool showBar = m_document && m_document->Length() > 1 && state.visible;
    if (isWindow(m_scrollBar)) {
        if (showBar)
            moveWindow(m_scrollBar, 0, client.bottom - ScrollBarHeight, client.width(), ScrollBarHeight);
        if (showBar != m_scrollBarShown)
            showWindow(m_scrollBar, showBar ? SW_SHOWNA : SW_HIDE);
    }
    const Rect before = m_dataArea;
    m_scrollBarShown = showBar;
    m_dataArea = {m_options.showAxis ? AxisWidth : 0, m_options.showRuler ? RulerHeight : 0, client.right,
        client.bottom - (showBar ? ScrollBarHeight : 0)};
    m_dataArea.right = std::max(m_dataArea.right, m_dataArea.left + 1);
    m_dataArea.bottom = std::max(m_dataArea.bottom, m_dataArea.top);
    m_geometry.SetDataArea(m_dataArea.left, m_dataArea.right - 1);
    if (!(before == m_dataArea))
        InvalidateAll();
}

void CWaveView::UpdateScrollBar()
{
    if (!isWindow(m_scrollBar))
        return;
    const view::ScrollBarState state = m_geometry.ScrollBar();
    ScrollInfo info;
    info.mask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.min = state.min;
    info.max = state.max;
    info.page = state.page;
    info.pos = state.pos;
    setScrollInfo(m_scrollBar, SB_CTL, info, true);
}

void CWaveView::ViewChanged()
{
    UpdateScrollBar();
    Layout();
    InvalidateAll();
}

void CWaveView::InvalidateAll()
{
    if (isWindow(m_hWnd))
        invalidateRect(m_hWnd, nullptr, false);
}

void CWaveView::InvalidateFrames(FrameRange range)
{
    if (!isWindow(m_hWnd))
        return;
    range = view::Normalised(range);
    const FrameRange& viewRange = m_geometry.View();
    if (range.end < viewRange.start || range.start > viewRange.end)
        return;
    const int x0 = m_geometry.SampleToX(std::max(range.start, viewRange.start)) - 1;
    const int x1 = m_geometry.SampleToX(std::min(range.end, viewRange.end)) + 2;
    const Rect rect{std::max(x0, m_dataArea.left), m_dataArea.top, std::min(x1, m_dataArea.right), m_dataArea.bottom};
    if (rect.right > rect.left)
        invalidateRect(m_hWnd, &rect, false);
}

void CWaveView::InvalidateSelection(FrameRange selection)
{
    InvalidateFrames(selection);
}

void CWaveView::EnsureVisible(FramePos sample)
{
    const FrameRange& range = m_geometry.View();
    if (sample >= range.start && sample < range.end)
        return;
    const FramePos width = m_geometry.ViewWidth();
    m_geometry.ScrollTo(sample < range.start ? sample : sample - width + 1);
    ViewChanged();
}

void CWaveView::SetStatus(std::string text)
{
    m_status = std::move(text);
    // The frame's message pane shows it (the idle text by its id, in the frame's language).
    const WindowHandle parent = isWindow(m_hWnd) ? getParent(m_hWnd) : WindowHandle{};
    if (!parent)
        return;
    if (m_status == framework::AfxLoadString(resources::IDS_STATUS_READY))
        sendMessage(parent, WM_SETMESSAGESTRING, resources::IDS_STATUS_READY, 0);
    else
        sendMessage(parent, WM_SETMESSAGESTRING, 0, reinterpret_cast<LParam>(m_status.c_str()));
}

// ---- Painting -----------------------------------------------------------------------------------

void CWaveView::PaintTo(DeviceContext& dc, const Rect& area)
{
    if (!m_document) {
        dc.fillSolidRect(area, getSysColor(syscolor::Window));
        return;
    }
    // A document without frames to draw (a new one, a file that holds only its header) shows
    // the empty view: the ruler from 0, the axis and the data area's background.
    const bool empty = m_document->Length() <= 1;
    const int saved = dc.saveDC();
    dc.intersectClipRect(area);
    const Rect client = getClientRect(m_hWnd);
    if (m_options.showRuler && m_options.showAxis)
        dc.fillSolidRect({0, 0, AxisWidth, RulerHeight}, getSysColor(syscolor::BtnShadow));
    if (m_options.showRuler && area.top < RulerHeight) {
        view::TimeRuler ruler;
        ruler.rate = static_cast<int>(m_document->Format().samplesPerSec);
        ruler.start = empty ? 0 : m_geometry.View().start;
        ruler.end = empty ? std::max(ruler.rate, 1) : static_cast<std::int64_t>(m_geometry.View().end) - 1;
        ruler.Draw(dc, {m_dataArea.left, 0, m_geometry.Right(), RulerHeight});
    }
    if (m_options.showAxis && area.left < AxisWidth && m_renderer->Type() != view::DisplayType::Wave && empty)
        dc.fillSolidRect({0, m_dataArea.top, AxisWidth, m_dataArea.bottom}, getSysColor(syscolor::BtnFace));
    else if (m_options.showAxis && area.left < AxisWidth && m_renderer->Type() != view::DisplayType::Wave)
        m_renderer->DrawAxis(dc, {0, m_dataArea.top, AxisWidth, m_dataArea.bottom}, m_dataArea, *m_document);
    else if (m_options.showAxis && area.left < AxisWidth) {
        view::AmplitudeAxis axis;
        axis.scale = m_display.scale;
        axis.Draw(dc, {0, m_dataArea.top, AxisWidth, m_dataArea.bottom},
            view::LayoutLanes(m_dataArea.top, m_dataArea.bottom, std::max(m_document->Channels(), 1), m_display.gain));
    }
    if (empty)
        dc.fillSolidRect({std::max(area.left, m_dataArea.left), m_dataArea.top, std::min(area.right, m_dataArea.right + 1),
                             m_dataArea.bottom},
            m_display.palette.background);
    else {
        NoteDisplayContent();
        m_renderer->Draw(dc, *m_document, m_geometry, m_dataArea, m_selection.Range(), std::max(area.left, m_dataArea.left),
            std::min(area.right, m_dataArea.right));
    }
    if (!empty && m_playCursorX >= std::max(area.left, m_dataArea.left) && m_playCursorX < std::min(area.right, m_dataArea.right))
        dc.fillSolidRect({m_playCursorX, m_dataArea.top, m_playCursorX + 1, m_dataArea.bottom}, m_display.palette.playCursor);
    // Whatever the bands leave below the data area (a view shorter than its bands).
    if (m_dataArea.bottom < client.bottom && !m_scrollBarShown)
        dc.fillSolidRect({0, m_dataArea.bottom, client.right, client.bottom}, getSysColor(syscolor::BtnFace));
    dc.restoreDC(saved);
}

void CWaveView::OnPaint()
{
    PaintStruct ps;
    DeviceContext* dc = beginPaint(m_hWnd, ps);
    if (!dc)
        return;
    const Rect client = getClientRect(m_hWnd);
    if (client.width() > 0 && client.height() > 0) {
        // Drawn into the back buffer first and shown in one copy: no flicker.
        if (!m_buffer || m_buffer->width() != client.width() || m_buffer->height() != client.height())
            m_buffer = std::make_unique<MemoryDC>(*dc, client.width(), client.height());
        Rect area = ps.paint;
        area.left = std::max(area.left, 0);
        area.top = std::max(area.top, 0);
        area.right = std::min(area.right, client.right);
        area.bottom = std::min(area.bottom, client.bottom);
        if (area.right > area.left && area.bottom > area.top) {
            PaintTo(*m_buffer, area);
            dc->bitBlt(area.left, area.top, area.width(), area.height(), *m_buffer, area.left, area.top);
        }
    }
    endPaint(m_hWnd, ps);
}

// ---- Commands and scrolling ---------------------------------------------------------------

void CWaveView::RunCommand(std::uint32_t id)
{
    if (IsTrackCommand(id)) {
        OnTrackCommand(id);
        return;
    }
    if (IsRecordCommand(id)) {
        OnRecordCommand(id);
        return;
    }
    switch (id) {
    case resources::ID_ZOOM_IN:
        // Refused on a view narrower than 100 frames.
        if (m_geometry.ZoomIn(m_selection.Range().start))
            ViewChanged();
        break;
    case resources::ID_ZOOM_OUT:
        m_geometry.ZoomOut();
        ViewChanged();
        break;
    case resources::ID_ZOOM_SELECTION:
        m_geometry.ZoomTo(m_selection.Range());
        ViewChanged();
        break;
    case resources::ID_ZOOM_ALL:
        m_geometry.ShowAll();
        ViewChanged();
        break;
    case resources::ID_EDIT_SELECT_ALL:
        SetSelection({0, m_geometry.DocumentLength()});
        break;
    default:
        if (OnEffectCommand(id))
            break;
        if (IsEffectMenuCommand(id)) {
            OnEffectMenuCommand(id);
            break;
        }
        if (IsSaveCommand(id))
            OnSaveCommand(id);
        else if (IsFileCommand(id))
            OnFileCommand(id);
        else if (IsPlaybackCommand(id))
            OnPlaybackCommand(id);
        else if (IsEditCommand(id))
            OnEditCommand(id);
        else if (IsToolCommand(id))
            OnToolCommand(id);
        else if (IsFormatCommand(id))
            OnFormatCommand(id);
        else if (IsDisplayCommand(id))
            OnDisplayCommand(id);
        break;
    }
}

void CWaveView::OnHScroll(int code)
{
    int track = 0;
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        // The 32-bit tracking position (the message carries only 16 bits of it).
        ScrollInfo info;
        info.mask = SIF_TRACKPOS;
        if (getScrollInfo(m_scrollBar, SB_CTL, info))
            track = info.trackPos;
    }
    if (m_geometry.Scroll(code, track))
        ViewChanged();
    else
        UpdateScrollBar();
}

void CWaveView::OnMouseWheel(int delta)
{
    if (delta > 0)
        RunCommand(resources::ID_ZOOM_IN);
    else
        RunCommand(resources::ID_ZOOM_OUT);
}

// ---- Mouse -----------------------------------------------------------------------------------

void CWaveView::OnLButtonDown(Point point)
{
    if (!m_document || m_document->Length() <= 1)
        return;
    // A click on a track's number selects the track (the wave display draws them, and the
    // splice points that a press may drag).
    const bool wave = m_renderer->Type() == view::DisplayType::Wave;
    for (const auto& label : wave ? view::WaveDisplay::TrackLabels(*m_document, m_geometry, m_dataArea)
                                  : std::vector<view::WaveDisplay::TrackLabel>{})
        if (label.box.contains(point)) {
            SetSelection(label.track);
            return;
        }
    if (wave && BeginMarkDrag(point))
        return;
    setCapture(m_hWnd);
    InvalidateSelection(m_selection.Range());
    setFocus(m_hWnd);
    const FramePos sample = m_geometry.XToSample(point.x);
    m_selection.BeginDrag(point.x, m_geometry);
    InvalidateFrames({sample, sample});
    // The analyser shows the spectrum at the clicked place while nothing plays.
    FeedSpectrumAt(sample);
    m_cursor = IDC_SIZEWE;
    setCursor(IDC_SIZEWE);
}

void CWaveView::OnMouseMove(Point point, std::uint32_t keys)
{
    if (!m_document || m_document->Length() <= 1)
        return;
    const bool held = (keys & MK_LBUTTON) != 0 && getCapture() == m_hWnd;
    if (m_markDrag && held) {
        DragMarkTo(point);
        return;
    }
    if (held) {
        // Past either edge the view runs on by half its width per move.
        const FrameRange range = m_geometry.View();
        const FramePos half = m_geometry.ViewWidth() / 2;
        if (point.x >= m_dataArea.right && range.end < m_geometry.DocumentLength()) {
            m_geometry.ScrollBy(half);
            ViewChanged();
        } else if (point.x < m_dataArea.left && range.start > 0) {
            m_geometry.ScrollBy(-half);
            ViewChanged();
        }
        SetStatus(m_renderer->Describe(*m_document, m_geometry, m_dataArea, point));
    }
    if (m_selection.Selecting() && held) {
        const FrameRange changed = m_selection.DragTo(point.x, m_geometry);
        InvalidateFrames(changed);
    }
}

void CWaveView::OnLButtonUp()
{
    if (m_markDrag) {
        EndMarkDrag();
        return;
    }
    const bool wasSelecting = m_selection.Selecting();
    if (getCapture() == m_hWnd)
        releaseCapture();
    if (!wasSelecting)
        return;
    m_cursor = IDC_ARROW;
    setCursor(IDC_ARROW);
    m_selection.EndDrag();
    SetStatus(framework::AfxLoadString(resources::IDS_STATUS_READY));
}

// ---- Keyboard -------------------------------------------------------------------------------

void CWaveView::OnKeyDown(int key)
{
    if (key == VK_TAB) {
        setFocus(getParent(m_hWnd));
        return;
    }
    if (!m_document || m_document->Length() <= 1)
        return;
    const bool shift = getKeyState(VK_SHIFT) < 0;
    const bool ctrl = getKeyState(VK_CONTROL) < 0;
    if (!ctrl && OnPlaybackKey(key, shift))
        return;
    const FramePos length = m_geometry.DocumentLength();
    switch (key) {
    case VK_SHIFT:
        m_selection.BeginKeyboardSelection();
        break;
    case VK_HOME:
    case VK_END: {
        const FramePos at = key == VK_HOME ? m_selection.Range().start : m_selection.Range().end;
        m_geometry.ScrollTo(at - m_geometry.ViewWidth() / 20);
        ViewChanged();
        break;
    }
    case VK_LEFT:
    case VK_RIGHT: {
        const FramePos step = view::SelectionModel::KeyStep(m_geometry, ctrl) * (key == VK_LEFT ? -1 : 1);
        const FrameRange before = m_selection.Range();
        if (shift)
            m_selection.ExtendKeyboardSelection(step, length);
        else
            m_selection.MoveCursor(step, length);
        InvalidateSelection(before);
        InvalidateSelection(m_selection.Range());
        EnsureVisible(shift ? (step < 0 ? m_selection.Range().start : m_selection.Range().end) : m_selection.Range().start);
        break;
    }
    default:
        break;
    }
}

// ---- Window procedure ---------------------------------------------------------------------

LResult CWaveView::WindowProc(std::uint32_t message, WParam wParam, LParam lParam)
{
    return OnMessage(message, wParam, lParam);
}

bool CWaveView::OnCmdMsg(std::uint32_t nID, int nCode, void* pExtra, framework::AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (nCode == framework::CN_COMMAND && !pHandlerInfo)
        m_commands.push_back(nID);
    if (!HandlesCommand(nID))
        return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    if (nCode == framework::CN_COMMAND) {
        if (!pHandlerInfo) // only asked whether a handler exists
            RunCommand(nID);
        return true;
    }
    if (nCode == framework::CN_UPDATE_COMMAND_UI && pExtra) {
        auto* ui = static_cast<framework::CCmdUI*>(pExtra);
        if (IsTrackCommand(nID)) {
            ui->Enable(TrackCommandEnabled(nID));
            return true;
        }
        if (IsRecordCommand(nID)) {
            ui->Enable(RecordCommandEnabled(nID));
            return true;
        }
        if (IsPlaybackCommand(nID)) {
            ui->Enable(PlaybackCommandEnabled(nID));
            ui->SetCheck(PlaybackCommandChecked(nID) ? 1 : 0);
        } else if (IsEffectCommand(nID)) {
            ui->Enable(EffectCommandEnabled(nID));
        } else if (IsEffectMenuCommand(nID)) {
            const auto effect = EffectUnderMenu();
            ui->Enable(effect != nullptr && !m_playing);
            ui->SetCheck(nID == resources::ID_EFFECT_BYPASS && effect && effect->bypassed ? 1 : 0);
        } else if (IsFileCommand(nID)) {
            ui->Enable(FileCommandEnabled(nID));
        } else if (IsFormatCommand(nID)) {
            ui->Enable(FormatCommandEnabled(nID));
        } else if (IsDisplayCommand(nID)) {
            ui->Enable(true);
            ui->SetCheck(DisplayCommandChecked(nID) ? 1 : 0);
        } else if (IsEditCommand(nID)) {
            const CommandState state = EditCommandState(nID);
            ui->Enable(state.enabled);
            if (!state.text.empty())
                ui->SetText(state.text);
        } else {
            ui->Enable(m_document && m_document->Length() > 1);
        }
        return true;
    }
    return false;
}

void CWaveView::OnCreate()
{
    m_scrollBar = createWindow("ScrollBar", "", WS_CHILD | SBS_HORZ, 0, 0, 0, ScrollBarHeight, m_hWnd, ScrollBarId);
    m_cursor = IDC_ARROW;
    Layout();
}

LResult CWaveView::OnMessage(std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_SIZE:
        Layout();
        InvalidateAll();
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint covers everything
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_HSCROLL:
        OnHScroll(loWord(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        OnMouseWheel(getWheelDeltaWParam(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown({getXLParam(lParam), getYLParam(lParam)});
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove({getXLParam(lParam), getYLParam(lParam)}, static_cast<std::uint32_t>(wParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp();
        return 0;
    case WM_RBUTTONUP:
        // Over the spectrogram or the wavelet display: their resolution.
        if (ShowDisplayMenu({getXLParam(lParam), getYLParam(lParam)}))
            return 0;
        // Over an effect piece: its context menu.
        if (ShowEffectMenu({getXLParam(lParam), getYLParam(lParam)}))
            return 0;
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_CAPTURECHANGED:
        // Capture taken away mid-drag (a dialog, another window): the drag ends where it is.
        if (m_markDrag && WindowHandle::fromParam(static_cast<std::int64_t>(lParam)) != m_hWnd) {
            m_markDrag.reset();
            KeepInStore();
        }
        if (m_selection.Selecting() && WindowHandle::fromParam(static_cast<std::int64_t>(lParam)) != m_hWnd)
            OnLButtonUp();
        return 0;
    case WM_SETCURSOR:
        if (m_selection.Selecting()) {
            setCursor(IDC_SIZEWE);
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_KEYDOWN:
        OnKeyDown(static_cast<int>(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == PlaybackTimerId) {
            OnPlaybackTimer();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_QUERYENDSESSION:
        return SaveQuestion() ? 1 : 0;
    case CheckSourceFilesMessage:
        CheckSourceFiles();
        return 0;
    case DisplayStripMessage:
        if (isWindow(m_hWnd))
            invalidateRect(m_hWnd, &m_dataArea, false);
        return 0;
    case WM_DESTROY:
        // The host hears once, with the path the document has now.
        if (m_closeSink && m_closeSink->vtbl && m_closeSink->vtbl->OnDocumentClosed)
            m_closeSink->vtbl->OnDocumentClosed(m_closeSink, m_path.c_str());
        m_closeSink = nullptr;
        // Playback reads the document's sources: it ends before they go.
        m_playback.reset();
        killTimer(m_hWnd, PlaybackTimerId);
        m_playing = false;
        m_renderer = &m_display;
        m_timeFreqDisplay.reset(); // its worker reads the document's sources
        m_document.reset();
        return 0;
    case WM_NCDESTROY:
        m_scrollBar = {};
        m_buffer.reset();
        return CWnd::WindowProc(message, wParam, lParam);
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

} // namespace quen::ui
