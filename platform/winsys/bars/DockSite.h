#pragma once
// The docking of a frame window's control bars: which bars dock on which side, in which row
// and at which position, which float in their own small tool window, and which are hidden;
// the frame's layout (bars first, the view gets the rest); dragging a bar by its gripper or
// its floating window's caption onto a side (docks it there) or elsewhere (floats it
// there); and the whole arrangement as one text value (BarState.h).
//
// A floating bar lives in a "QuenMiniFrame": a popup owned by the frame, without the
// display's decoration, with a caption of its own showing the bar's title and a close box
// (which hides the bar); a bar that sizes dynamically (CBRS_SIZE_DYNAMIC) can be resized at
// the window's edges. While a bar is dragged, an outline shows where it would go; Ctrl held
// keeps it from docking; Escape or losing the capture cancels.
//
// The frame calls layout() whenever its client area changes (RecalcLayout) and sets a
// relayout callback, called whenever the site changed the arrangement. Everything runs on
// the frame's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winsys/bars/BarMessages.h"
#include "platform/winsys/bars/BarState.h"
#include "platform/winsys/bars/DockLayout.h"
#include "platform/winsys/core/Types.h"

namespace quen::winsys::bars {

class DockSite {
public:
    // allowed: the frame's sides bars may dock on (CBRS_ALIGN_*), as EnableDocking.
    explicit DockSite(WindowHandle frame, std::uint32_t allowed = CBRS_ALIGN_ANY);
    ~DockSite();
    DockSite(const DockSite&) = delete;
    DockSite& operator=(const DockSite&) = delete;

    WindowHandle frame() const { return m_frame; }
    std::uint32_t allowedSides() const { return m_allowed; }
    void setAllowedSides(std::uint32_t allowed) { m_allowed = allowed & CBRS_ALIGN_ANY; }
    // Called after the site changed the arrangement (the frame lays itself out again).
    void setRelayout(std::function<void()> relayout) { m_relayout = std::move(relayout); }

    // ---- Bars ------------------------------------------------------------------------------------
    // Takes a control bar of the frame: docked in a new row on the side its style names
    // (CBRS_ALIGN_*; the top when none). False for a window that is no control bar of it.
    bool addBar(WindowHandle bar);
    // The status bar: the bottom strip under every docked bar (its height from BARM_CALCSIZE).
    void setStatusBar(WindowHandle statusBar);
    WindowHandle statusBar() const { return m_statusBar; }
    std::vector<WindowHandle> bars() const;

    // Docks a bar on a side: in that row (an existing row's number, or -1 for a new row
    // inside the others) at that position along it.
    bool dockBar(WindowHandle bar, DockSide side, int row = -1, int pos = 0);
    // Docks a bar in the row of another, just after it (one pixel right of, or below, it).
    bool dockBarAfter(WindowHandle bar, WindowHandle before);
    // Floats a bar in its tool window with its top-left corner there (screen coordinates).
    bool floatBar(WindowHandle bar, Point screen);
    // Floats a bar that is docked, docks one that floats (where it was last).
    bool toggleFloating(WindowHandle bar);
    bool showBar(WindowHandle bar, bool show);
    bool isBarVisible(WindowHandle bar) const;
    std::optional<BarPlacement> placement(WindowHandle bar) const;
    // The tool window a floating bar stands in (null when docked).
    WindowHandle floatingWindow(WindowHandle bar) const;

    // ---- Layout ----------------------------------------------------------------------------------
    // Places the docked bars and the status bar in the client area and returns what is left
    // for the view.
    Rect layout(const Rect& client);
    // The last layout's rows and places.
    const DockLayout& lastLayout() const { return m_layout; }

    // ---- State -----------------------------------------------------------------------------------
    std::string saveState() const;
    // Applies a saved arrangement: all or nothing. False (nothing changes) when the value is
    // damaged or foreign (parseBarState), or puts a bar on a side it may not dock on.
    // Records of bars the site does not have are ignored; bars without a record stay.
    bool loadState(std::string_view text, std::string* error = nullptr);

    // ---- Dragging (the bars and floating windows call these) -------------------------------------
    // The mouse went down on a bar's gripper or its floating window's caption; capture goes
    // to captureWindow. Nothing happens for a bar that may not be dragged.
    void beginDrag(WindowHandle bar, WindowHandle captureWindow, Point screen);
    bool isDragging(WindowHandle captureWindow) const;
    void dragMove(Point screen, bool keepFloating);
    void endDrag(Point screen);
    void cancelDrag();
    // Where a drag at that point would put the bar: docked (and where) or floating at a
    // window rectangle (screen).
    struct DragTarget {
        bool dock = false;
        DropTarget place;
        Rect floatRect;
    };
    DragTarget dragTarget(Point screen, bool keepFloating) const;

    // ---- From the windows --------------------------------------------------------------------------
    void barDestroyed(WindowHandle bar);
    void barTitleChanged(WindowHandle bar);
    // The floating window was closed (hides the bar) or resized / moved (to rect).
    void floatingClosed(WindowHandle bar);
    void floatingMoved(WindowHandle bar, const Rect& rect);

private:
    struct Entry;
    struct Drag;

    Entry* find(WindowHandle bar);
    const Entry* find(WindowHandle bar) const;
    std::uint32_t dockableSides(const Entry& entry) const;
    void makeFloating(Entry& entry, const Rect& rect);
    void makeDocked(Entry& entry);
    Rect floatingRectFor(const Entry& entry, Point topLeft, Size request = {}) const;
    void compactRows();
    void changed();
    void showOutline(const Rect& screen);
    void hideOutline();

    WindowHandle m_frame;
    std::uint32_t m_allowed;
    std::function<void()> m_relayout;
    std::vector<Entry> m_entries;
    WindowHandle m_statusBar;
    DockLayout m_layout;
    Rect m_client;
    std::unique_ptr<Drag> m_drag;
    WindowHandle m_outline[4];
};

} // namespace quen::winsys::bars
