/*
 * DockSite keeps one Entry per managed control bar, holding its placement and its floating window
 * while it floats. Each change it makes (adding, docking, floating, showing, loading state, a
 * finished drag) ends in changed(), which renumbers rows and then calls m_relayout when set, or
 * lays the frame's client area out itself. layout() keys the docked bars by entry index, runs
 * computeDockLayout, moves the bars and the status bar, and keeps the result for drop targets. A
 * drag runs beginDrag, dragMove, then endDrag or cancelDrag, driven by whichever window holds
 * capture, while four thin popups outline where the bar would go. Saved state goes through the
 * BarState text, matched by control id.
 */
#include "platform/winsys/bars/DockSite.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/winsys/bars/BarsInternal.h"
#include "platform/winsys/bars/ControlBar.h"
#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/Input.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Window.h"

namespace quen::winsys::bars {

namespace {

constexpr const char* OutlineClass = "QuenDockOutline";

BarMode modeFor(DockSide side)
{
    return isHorizontalSide(side) ? BarMode::Horizontal : BarMode::Vertical;
}

// The first side bit wins in the order top, bottom, left, right; a style with none means top.
DockSide sideOfStyle(std::uint32_t barStyle)
{
    if (barStyle & CBRS_ALIGN_TOP)
        return DockSide::Top;
    if (barStyle & CBRS_ALIGN_BOTTOM)
        return DockSide::Bottom;
    if (barStyle & CBRS_ALIGN_LEFT)
        return DockSide::Left;
    if (barStyle & CBRS_ALIGN_RIGHT)
        return DockSide::Right;
    return DockSide::Top;
}

Size miniDecoration()
{
    // The border on each side, with the caption strip added to the height.
    return {2 * MiniBorder, 2 * MiniBorder + miniCaptionHeight()};
}

// A rectangle moved so that at least part of its caption stays on the screen.
Rect keptOnScreen(Rect r)
{
    // Horizontally, all but 40 pixels may leave the screen on the left, and the left edge stops 40
    // pixels before the right edge; vertically, the top never goes above the screen or below the
    // point where the decoration height would no longer fit. Example: on a 1920-wide screen a
    // 300-wide window keeps x within -260 .. 1880.
    const Rect screen = driver().screenRect();
    const int keep = 40;
    const int x = std::clamp(r.left, screen.left - r.width() + keep, std::max(screen.left, screen.right - keep));
    const int y = std::clamp(r.top, screen.top, std::max(screen.top, screen.bottom - miniDecoration().cy));
    return r.offset(x - r.left, y - r.top);
}

} // namespace

void registerDockOutline()
{
    if (getClassInfo(OutlineClass))
        return;
    WindowClass c;
    c.name = OutlineClass;
    // The outline windows paint nothing themselves; their class background fills them with the
    // highlight colour.
    c.background = Brush::solid(getSysColor(syscolor::Highlight));
    registerClass(c);
}

struct DockSite::Entry {
    // mini is null while the bar is docked or before it has ever floated.
    WindowHandle bar;
    BarPlacement p;
    WindowHandle mini;
};

struct DockSite::Drag {
    WindowHandle bar;
    WindowHandle capture;
    Point start;
    Point grab;          // the mouse in the dragged window (the bar, or its floating window)
    bool fromFloating = false;
    bool moving = false;
    bool keepFloating = false; // Ctrl was down at the last move
};

// Sides outside CBRS_ALIGN_ANY are dropped, and the bar classes are registered before any floating
// or outline window is made.
DockSite::DockSite(WindowHandle frame, std::uint32_t allowed) : m_frame(frame), m_allowed(allowed & CBRS_ALIGN_ANY)
{
    registerBarClasses();
}

DockSite::~DockSite()
{
    // The drag is cancelled first so that capture is released.
    cancelDrag();
    for (WindowHandle& outline : m_outline)
        if (isWindow(outline))
            destroyWindow(outline);
    for (Entry& entry : m_entries) {
        if (isWindow(entry.bar))
            setBarDockSite(entry.bar, nullptr);
        if (isWindow(entry.mini)) {
            // Detached first so that the floating window, while being destroyed, no longer reaches
            // this site.
            attachMiniFrame(entry.mini, nullptr, {});
            // The bar outlives its floating window: it goes back to the frame, hidden.
            if (isWindow(entry.bar) && isWindow(m_frame)) {
                showWindow(entry.bar, SW_HIDE);
                // Moved out before the floating window is destroyed, since destroying a window
                // destroys its children.
                setParent(entry.bar, m_frame);
            }
            destroyWindow(entry.mini);
        }
    }
}

DockSite::Entry* DockSite::find(WindowHandle bar)
{
    // A linear search by handle; null for a bar this site does not manage.
    for (Entry& entry : m_entries)
        if (entry.bar == bar)
            return &entry;
    return nullptr;
}

const DockSite::Entry* DockSite::find(WindowHandle bar) const
{
    for (const Entry& entry : m_entries)
        if (entry.bar == bar)
            return &entry;
    return nullptr;
}

std::uint32_t DockSite::dockableSides(const Entry& entry) const
{
    // A bar may go only to the sides that both it and the site allow.
    return getBarDocking(entry.bar) & m_allowed;
}

std::vector<WindowHandle> DockSite::bars() const
{
    std::vector<WindowHandle> out;
    for (const Entry& entry : m_entries)
        out.push_back(entry.bar);
    return out;
}

bool DockSite::addBar(WindowHandle bar)
{
    // Refuses a non-bar, a bar owned by another frame and a bar already managed.
    if (!isControlBar(bar) || getBarOwner(bar) != m_frame || find(bar))
        return false;
    Entry entry;
    entry.bar = bar;
    entry.p.side = sideOfStyle(getBarStyle(bar));
    entry.p.visible = (getWindowLongPtr(bar, GWL_STYLE) & WS_VISIBLE) != 0;
    // The new bar gets a row of its own past the docked rows on its side: with rows 0 and 1 taken
    // it gets row 2; floating bars do not count.
    int row = 0;
    for (const Entry& e : m_entries)
        if (!e.p.floating && e.p.side == entry.p.side)
            row = std::max(row, e.p.row + 1);
    entry.p.row = row;
    m_entries.push_back(entry);
    setBarDockSite(bar, this);
    setBarMode(bar, modeFor(entry.p.side));
    changed();
    return true;
}

void DockSite::setStatusBar(WindowHandle statusBar)
{
    m_statusBar = statusBar;
    changed();
}

bool DockSite::dockBar(WindowHandle bar, DockSide side, int row, int pos)
{
    Entry* entry = find(bar);
    if (!entry)
        return false;
    if (entry->p.floating)
        makeDocked(*entry);
    // A negative row asks for a new row past the side's rows, not counting the bar itself.
    if (row < 0) {
        row = 0;
        for (const Entry& e : m_entries)
            if (&e != entry && !e.p.floating && e.p.side == side)
                row = std::max(row, e.p.row + 1);
    }
    entry->p.side = side;
    // Row and position are kept within the limits the saved state text accepts.
    entry->p.row = std::min(row, MaxBarRow);
    entry->p.pos = std::clamp(pos, 0, MaxBarPos);
    changed();
    return true;
}

bool DockSite::dockBarAfter(WindowHandle bar, WindowHandle before)
{
    const Entry* other = find(before);
    if (!other || other->p.floating || bar == before)
        return false;
    const DockSide side = other->p.side;
    // A first guess at the other bar's end: its stored position plus its length on that side.
    int end = other->p.pos + (isHorizontalSide(side) ? calcBarSize(before, modeFor(side)).cx : calcBarSize(before, modeFor(side)).cy);
    // Where the bar really stands when the layout has placed it.
    for (const PlacedBar& placed : m_layout.bars) {
        // Layout keys are indices into m_entries, so this match holds only while the entries are
        // as they were at the last layout.
        if (placed.key != static_cast<int>(other - m_entries.data()))
            continue;
        for (const DockRow& row : m_layout.rows)
            if (row.side == side && row.row == other->p.row)
                end = isHorizontalSide(side) ? placed.rect.right - row.rect.left : placed.rect.bottom - row.rect.top;
    }
    // One pixel past the other bar's end: a bar placed at 10 .. 110 in a row starting at 0 puts
    // the new one at 111.
    return dockBar(bar, side, other->p.row, end + 1);
}

Rect DockSite::floatingRectFor(const Entry& entry, Point topLeft, Size request) const
{
    const Size decoration = miniDecoration();
    // request is the whole window's size; less the decoration, each side stays at least 1, so a
    // nonzero request never becomes the {0,0} that means natural size.
    const Size barRequest = request.cx > 0 || request.cy > 0
                                ? Size{std::max(1, request.cx - decoration.cx), std::max(1, request.cy - decoration.cy)}
                                : Size{};
    const Size bar = calcBarSize(entry.bar, BarMode::Floating, barRequest);
    return keptOnScreen(Rect::fromSize(topLeft.x, topLeft.y, bar.cx + decoration.cx, bar.cy + decoration.cy));
}

void DockSite::makeFloating(Entry& entry, const Rect& rect)
{
    // The floating window is made only once; when it cannot be made the bar stays docked and
    // nothing else changes.
    if (!isWindow(entry.mini)) {
        entry.mini = createWindowEx(WS_EX_TOOLWINDOW, MiniFrameClass, getWindowText(entry.bar), WS_POPUP | WS_CLIPCHILDREN,
                                    rect.left, rect.top, rect.width(), rect.height(), m_frame);
        if (!entry.mini)
            return;
        attachMiniFrame(entry.mini, this, entry.bar);
        setBarMode(entry.bar, BarMode::Floating);
        setParent(entry.bar, entry.mini);
        showWindow(entry.bar, SW_SHOWNA);
    }
    setWindowPos(entry.mini, HWND_TOP, rect.left, rect.top, rect.width(), rect.height(), SWP_NOACTIVATE);
    // Sent explicitly so that the floating window arranges its bar even when setWindowPos leaves
    // the size as it was.
    sendMessage(entry.mini, WM_SIZE, SIZE_RESTORED, makeLParam(rect.width(), rect.height()));
    entry.p.floating = true;
    // The stored rectangle is read back from the window, after any change the window made to it.
    entry.p.floatRect = getWindowRect(entry.mini);
    // A hidden bar floats in a hidden window.
    showWindow(entry.mini, entry.p.visible ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void DockSite::makeDocked(Entry& entry)
{
    if (isWindow(entry.mini)) {
        // The last floating rectangle is kept for the next time the bar floats.
        entry.p.floatRect = getWindowRect(entry.mini);
        attachMiniFrame(entry.mini, nullptr, {});
        const WindowHandle mini = entry.mini;
        entry.mini = {};
        showWindow(entry.bar, SW_HIDE);
        // Moved out before destroying the floating window so that the bar is not destroyed with
        // it.
        setParent(entry.bar, m_frame);
        destroyWindow(mini);
    }
    entry.p.floating = false;
    // Docking alone does not place the bar; the caller's changed() does.
    setBarMode(entry.bar, modeFor(entry.p.side));
    showWindow(entry.bar, entry.p.visible ? SW_SHOWNA : SW_HIDE);
}

bool DockSite::floatBar(WindowHandle bar, Point screen)
{
    Entry* entry = find(bar);
    if (!entry)
        return false;
    // Only a resizable bar reuses its last floating size.
    const Size request = (getBarStyle(bar) & CBRS_SIZE_DYNAMIC) ? entry->p.floatRect.size() : Size{};
    makeFloating(*entry, floatingRectFor(*entry, screen, request));
    changed();
    // False when the floating window could not be made.
    return entry->p.floating;
}

bool DockSite::toggleFloating(WindowHandle bar)
{
    Entry* entry = find(bar);
    if (!entry)
        return false;
    if (entry->p.floating) {
        // A floating bar docks back only while its last side is still allowed.
        if (!(dockableSides(*entry) & alignBitOf(entry->p.side)))
            return false;
        makeDocked(*entry);
        changed();
        return true;
    }
    // A bar that never floated floats 20 pixels right of and below its present screen position.
    Point at = entry->p.floatRect.isEmpty() ? getWindowRect(bar).topLeft() : entry->p.floatRect.topLeft();
    if (entry->p.floatRect.isEmpty()) {
        at.x += 20;
        at.y += 20;
    }
    return floatBar(bar, at);
}

bool DockSite::showBar(WindowHandle bar, bool show)
{
    Entry* entry = find(bar);
    if (!entry)
        return false;
    entry->p.visible = show;
    // A floating bar shows or hides through its floating window, a docked bar directly.
    if (entry->p.floating && isWindow(entry->mini))
        showWindow(entry->mini, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    else
        showWindow(bar, show ? SW_SHOWNA : SW_HIDE);
    changed();
    return true;
}

bool DockSite::isBarVisible(WindowHandle bar) const
{
    const Entry* entry = find(bar);
    return entry && entry->p.visible;
}

std::optional<BarPlacement> DockSite::placement(WindowHandle bar) const
{
    const Entry* entry = find(bar);
    if (!entry)
        return std::nullopt;
    BarPlacement p = entry->p;
    // The live window rectangle is reported, not the stored one.
    if (p.floating && isWindow(entry->mini))
        p.floatRect = getWindowRect(entry->mini);
    return p;
}

WindowHandle DockSite::floatingWindow(WindowHandle bar) const
{
    const Entry* entry = find(bar);
    return entry && entry->p.floating ? entry->mini : WindowHandle{};
}

void DockSite::compactRows()
{
    // Rows of each side become 0, 1, 2 … in their order: rows {0, 3, 7} become {0, 1, 2}. Floating
    // bars keep their row.
    for (const DockSide side : {DockSide::Top, DockSide::Bottom, DockSide::Left, DockSide::Right}) {
        std::set<int> rows;
        for (const Entry& e : m_entries)
            if (!e.p.floating && e.p.side == side)
                rows.insert(e.p.row);
        std::map<int, int> renumber;
        int next = 0;
        for (const int row : rows)
            renumber[row] = next++;
        for (Entry& e : m_entries)
            if (!e.p.floating && e.p.side == side)
                e.p.row = renumber[e.p.row];
    }
}

void DockSite::changed()
{
    compactRows();
    if (m_relayout)
        m_relayout();
    else if (isWindow(m_frame))
        layout(getClientRect(m_frame));
}

Rect DockSite::layout(const Rect& client)
{
    m_client = client;
    // Bars whose windows are gone are dropped before the indices below are taken as keys.
    std::erase_if(m_entries, [](const Entry& e) { return !isWindow(e.bar); });
    std::vector<DockedBar> docked;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        // Hidden and floating bars take no room.
        if (e.p.floating || !e.p.visible)
            continue;
        docked.push_back({static_cast<int>(i), e.p.side, e.p.row, e.p.pos, calcBarSize(e.bar, modeFor(e.p.side))});
    }
    int statusHeight = 0;
    // Its own WS_VISIBLE: the frame itself may not be shown yet.
    if (isWindow(m_statusBar) && (getWindowLongPtr(m_statusBar, GWL_STYLE) & WS_VISIBLE)) {
        const Size request{client.width(), 0};
        // The status bar's height is the high word of its BARM_CALCSIZE answer for the full client
        // width.
        statusHeight = hiWord(static_cast<std::uint64_t>(
            sendMessage(m_statusBar, BARM_CALCSIZE, 0, reinterpret_cast<LParam>(&request))));
    }
    m_layout = computeDockLayout(client, statusHeight, docked);
    for (const PlacedBar& placed : m_layout.bars) {
        const Entry& e = m_entries[static_cast<std::size_t>(placed.key)];
        setBarMode(e.bar, modeFor(e.p.side));
        const Rect now = mapWindowRect({}, m_frame, getWindowRect(e.bar));
        // Bars are moved only when their rectangle changes.
        if (now != placed.rect)
            setWindowPos(e.bar, {}, placed.rect.left, placed.rect.top, placed.rect.width(), placed.rect.height(),
                         SWP_NOZORDER | SWP_NOACTIVATE);
        if (!(getWindowLongPtr(e.bar, GWL_STYLE) & WS_VISIBLE))
            showWindow(e.bar, SW_SHOWNA);
    }
    if (statusHeight > 0) {
        const Rect now = mapWindowRect({}, m_frame, getWindowRect(m_statusBar));
        if (now != m_layout.statusBar)
            moveWindow(m_statusBar, m_layout.statusBar.left, m_layout.statusBar.top, m_layout.statusBar.width(),
                       m_layout.statusBar.height(), true);
    }
    // The part left for the view.
    return m_layout.rest;
}

// ---- State ----------------------------------------------------------------------------------------

std::string DockSite::saveState() const
{
    // Records follow the entry order and skip bars whose windows are gone.
    std::vector<BarStateRecord> records;
    for (const Entry& e : m_entries) {
        if (!isWindow(e.bar))
            continue;
        BarStateRecord record;
        record.id = static_cast<int>(getDlgCtrlID(e.bar));
        record.placement = *placement(e.bar);
        records.push_back(record);
    }
    return formatBarState(records);
}

bool DockSite::loadState(std::string_view text, std::string* error)
{
    const std::optional<std::vector<BarStateRecord>> records = parseBarState(text, error);
    // A value that does not parse changes nothing.
    if (!records)
        return false;
    std::vector<std::pair<Entry*, BarPlacement>> changes;
    for (const BarStateRecord& record : *records) {
        Entry* entry = nullptr;
        // Bars are matched by control id; when two share one, the later entry gets the record.
        for (Entry& e : m_entries)
            if (isWindow(e.bar) && getDlgCtrlID(e.bar) == record.id)
                entry = &e;
        if (!entry)
            continue; // a bar this frame does not have
        // The bar's present side always counts, so a bar put by code on a side it may not be
        // dragged to still loads back there.
        const std::uint32_t sides = dockableSides(*entry) | alignBitOf(entry->p.side);
        if (!(sides & alignBitOf(record.placement.side))) {
            if (error)
                *error = "bar " + std::to_string(record.id) + " may not dock on that side";
            return false;
        }
        changes.emplace_back(entry, record.placement);
    }
    // Changes are applied only after every record has passed; bars not in the text keep their
    // placement.
    for (auto& [entry, p] : changes) {
        // Taken from the record, since makeFloating and makeDocked both overwrite the entry's
        // floating rectangle.
        const Rect floatRect = p.floatRect;
        entry->p = p;
        if (p.floating) {
            const Size request = (getBarStyle(entry->bar) & CBRS_SIZE_DYNAMIC) ? floatRect.size() : Size{};
            makeFloating(*entry, floatingRectFor(*entry, floatRect.topLeft(), request));
        } else {
            makeDocked(*entry);
            // Puts back the saved rectangle that makeDocked replaced with the old floating
            // window's.
            entry->p.floatRect = floatRect;
        }
    }
    changed();
    return true;
}

// ---- Dragging ------------------------------------------------------------------------------------

void DockSite::beginDrag(WindowHandle bar, WindowHandle captureWindow, Point screen)
{
    const Entry* entry = find(bar);
    // Only one drag at a time.
    if (!entry || m_drag)
        return;
    // A floating bar may always be dragged (its window moves), a docked one only when some side is
    // allowed.
    if (!entry->p.floating && !dockableSides(*entry))
        return; // a bar that may not be dragged
    auto drag = std::make_unique<Drag>();
    drag->bar = bar;
    drag->capture = captureWindow;
    drag->start = screen;
    drag->fromFloating = entry->p.floating;
    const Rect from = getWindowRect(entry->p.floating ? entry->mini : bar);
    // The mouse's offset in the dragged window: the floating window when floating, else the bar.
    drag->grab = {screen.x - from.left, screen.y - from.top};
    m_drag = std::move(drag);
    setCapture(captureWindow);
}

bool DockSite::isDragging(WindowHandle captureWindow) const
{
    // The capture window identifies the drag, so the bar and its floating window each tell whether
    // they drive it.
    return m_drag && m_drag->capture == captureWindow;
}

DockSite::DragTarget DockSite::dragTarget(Point screen, bool keepFloating) const
{
    DragTarget target;
    if (!m_drag)
        return target;
    const Entry* entry = find(m_drag->bar);
    if (!entry)
        return target;
    const std::uint32_t sides = dockableSides(*entry);
    // Docking is considered only without Ctrl and when the bar has allowed sides.
    if (!keepFloating && sides) {
        const Size along = calcBarSize(entry->bar, BarMode::Horizontal);
        // The offset along the bar is cut to the docked bar's horizontal length, since an offset
        // taken in a wider floating window could lie past its end.
        const Point grab{std::clamp(m_drag->grab.x, 0, std::max(0, along.cx - 1)), m_drag->grab.y};
        target.place = findDropTarget(m_layout, sides, screenToClient(m_frame, screen), grab, DockSnap);
        target.dock = target.place.dock;
    }
    // Floating: the window keeps the mouse at the same place (on its caption when it comes
    // from a docked bar).
    Point grab = m_drag->grab;
    Size request;
    if (!m_drag->fromFloating) {
        // A docked bar is measured as it would float; the floating size sets the caption's width,
        // and the mouse lands halfway down the caption.
        const Rect floating = floatingRectFor(*entry, {0, 0}, (getBarStyle(entry->bar) & CBRS_SIZE_DYNAMIC) ? entry->p.floatRect.size() : Size{});
        grab.x = std::clamp(grab.x, 0, std::max(0, floating.width() - 1));
        grab.y = MiniBorder + miniCaptionHeight() / 2;
        request = floating.size();
    } else if (isWindow(entry->mini)) {
        request = getWindowRect(entry->mini).size();
    }
    // A bar without CBRS_SIZE_DYNAMIC floats at its natural size.
    if (!(getBarStyle(entry->bar) & CBRS_SIZE_DYNAMIC))
        request = {};
    target.floatRect = floatingRectFor(*entry, {screen.x - grab.x, screen.y - grab.y}, request);
    return target;
}

void DockSite::dragMove(Point screen, bool keepFloating)
{
    if (!m_drag)
        return;
    // Stored on every move, so endDrag uses the state of the last one.
    m_drag->keepFloating = keepFloating;
    if (!m_drag->moving) {
        // Nothing happens until the mouse has gone 4 pixels on either axis: 3 and 3 do not start
        // the drag, 4 and 0 do; once started it stays started.
        if (std::abs(screen.x - m_drag->start.x) < DragThreshold && std::abs(screen.y - m_drag->start.y) < DragThreshold)
            return;
        m_drag->moving = true;
    }
    const DragTarget target = dragTarget(screen, keepFloating);
    if (!target.dock) {
        showOutline(target.floatRect);
        return;
    }
    // Where the bar would stand: the layout with the bar moved there.
    const Entry* entry = find(m_drag->bar);
    std::vector<DockedBar> docked;
    int key = -1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const bool moved = &e == entry;
        if (!moved && (e.p.floating || !e.p.visible))
            continue;
        DockedBar b;
        b.key = static_cast<int>(i);
        b.side = moved ? target.place.side : e.p.side;
        b.row = moved ? target.place.row : e.p.row;
        b.pos = moved ? target.place.pos : e.p.pos;
        b.size = calcBarSize(e.bar, modeFor(b.side));
        if (moved)
            key = b.key;
        docked.push_back(b);
    }
    // The preview lays out on the last docking area with no status bar, since that area already
    // excludes it; the dragged bar is included even when hidden or floating.
    const DockLayout preview = computeDockLayout(m_layout.inner, 0, docked);
    for (const PlacedBar& placed : preview.bars)
        if (placed.key == key)
            showOutline(mapWindowRect(m_frame, {}, placed.rect));
}

void DockSite::endDrag(Point screen)
{
    if (!m_drag)
        return;
    const bool moving = m_drag->moving;
    // The target is worked out before the drag state is cleared, since dragTarget reads it.
    const DragTarget target = dragTarget(screen, m_drag->keepFloating);
    const WindowHandle bar = m_drag->bar;
    const WindowHandle capture = m_drag->capture;
    m_drag.reset();
    hideOutline();
    if (getCapture() == capture)
        releaseCapture();
    Entry* entry = find(bar);
    // A press and release without movement changes nothing.
    if (!moving || !entry)
        return;
    if (target.dock) {
        if (entry->p.floating)
            makeDocked(*entry);
        // The place is taken as found; changed() then renumbers the rows.
        entry->p.side = target.place.side;
        entry->p.row = target.place.row;
        entry->p.pos = target.place.pos;
    } else {
        makeFloating(*entry, target.floatRect);
    }
    changed();
}

void DockSite::cancelDrag()
{
    if (!m_drag)
        return;
    const WindowHandle capture = m_drag->capture;
    // Nothing moves; the bar keeps its placement.
    m_drag.reset();
    hideOutline();
    if (getCapture() == capture)
        releaseCapture();
}

void DockSite::showOutline(const Rect& screen)
{
    const int thickness = 2;
    // Four strips, 2 pixels thick, along the edges of the rectangle.
    const Rect edges[4] = {
        {screen.left, screen.top, screen.right, screen.top + thickness},
        {screen.left, screen.bottom - thickness, screen.right, screen.bottom},
        {screen.left, screen.top, screen.left + thickness, screen.bottom},
        {screen.right - thickness, screen.top, screen.right, screen.bottom},
    };
    for (int i = 0; i < 4; ++i) {
        // Each strip is its own topmost popup, made on first use and reused; sizes are kept at
        // least 1 pixel.
        if (!isWindow(m_outline[i]))
            m_outline[i] = createWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, OutlineClass, "", WS_POPUP, 0, 0, 1, 1, m_frame);
        setWindowPos(m_outline[i], HWND_TOP, edges[i].left, edges[i].top, std::max(1, edges[i].width()),
                     std::max(1, edges[i].height()), SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
}

void DockSite::hideOutline()
{
    for (const WindowHandle outline : m_outline)
        if (isWindow(outline) && isWindowVisible(outline))
            showWindow(outline, SW_HIDE);
}

// ---- From the windows ----------------------------------------------------------------------------

void DockSite::barDestroyed(WindowHandle bar)
{
    // A drag of this bar is cancelled before its entry goes.
    if (m_drag && m_drag->bar == bar)
        cancelDrag();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->bar != bar)
            continue;
        const WindowHandle mini = it->mini;
        m_entries.erase(it);
        // An empty floating window goes away once the bar has.
        if (isWindow(mini)) {
            attachMiniFrame(mini, nullptr, {});
            // Posted, not sent, so the floating window closes only after the bar's destruction has
            // returned.
            postMessage(mini, WM_CLOSE, 0, 0);
        }
        break;
    }
}

void DockSite::barTitleChanged(WindowHandle bar)
{
    if (const Entry* entry = find(bar); entry && isWindow(entry->mini))
        setWindowText(entry->mini, getWindowText(bar));
}

void DockSite::floatingClosed(WindowHandle bar)
{
    // Closing the floating window only hides the bar; the site keeps managing it.
    showBar(bar, false);
}

void DockSite::floatingMoved(WindowHandle bar, const Rect& rect)
{
    // Moves reported for a bar that has docked meanwhile are ignored.
    if (Entry* entry = find(bar); entry && entry->p.floating)
        entry->p.floatRect = rect;
}

} // namespace quen::winsys::bars
