// The headless driver: an image per root window, the process-wide clipboard in memory, and
// modal loops answered by the test's responder.

#include <cairo.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "platform/winsys/core/Driver.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/core/Window.h"
#include "platform/winsys/headless/Headless.h"

namespace quen::winsys::headless {
namespace {

// Process-wide settings read by every driver's modalIdle and changed by setModalResponder and
// setModalTimeout. timeoutMs is atomic, so it is read and written without taking the mutex.
struct ResponderState {
    std::mutex mutex; // guards responder
    std::shared_ptr<ModalResponder> responder;
    std::atomic<std::uint32_t> timeoutMs{30000};
};

ResponderState& responderState()
{
    static auto* state = new ResponderState; // never destroyed
    return *state;
}

// Wraps a callable so that setModalResponder(std::function) can use the same shared_ptr slot as
// responder classes.
class FunctionResponder : public ModalResponder {
public:
    explicit FunctionResponder(std::function<void(const ModalLoop&)> fn) : m_fn(std::move(fn)) {}
    void respond(const ModalLoop& loop) override { m_fn(loop); }

private:
    std::function<void(const ModalLoop&)> m_fn;
};

// A white RGB24 image. A zero or negative size becomes 1, so a 0x40 window gets a 1x40 image;
// resize compares against the same clamped sizes.
cairo_surface_t* blankSurface(int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, width), std::max(1, height));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return surface;
}

// Keeps one cairo image per root window, keyed by its handle; windows with a parent have no entry.
// The core paints into the surface windowSurface hands out.
class HeadlessDriver : public Driver {
public:
    // Frees every image still in the map when the driver goes away.
    ~HeadlessDriver() override
    {
        for (auto& entry : m_surfaces)
            cairo_surface_destroy(entry.second);
    }

    const char* name() const override { return "headless"; }

    // Only a window without a parent gets an image, sized to its window rect; create=true keeps an
    // entry that already exists.
    void createWindow(WindowHandle hwnd) override
    {
        if (!getAncestor(hwnd, GA_PARENT))
            resize(hwnd, getWindowRect(hwnd), true);
    }

    void destroyWindow(WindowHandle hwnd) override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_surfaces.find(hwnd);
        if (it != m_surfaces.end()) {
            cairo_surface_destroy(it->second);
            m_surfaces.erase(it);
        }
    }

    void moveWindow(WindowHandle hwnd, const Rect& rect) override
    {
        if (!getAncestor(hwnd, GA_PARENT))
            resize(hwnd, rect, false);
    }

    // A window that gains a parent loses its image. One that becomes a root gets a new image, or
    // has its existing one resized.
    void setParent(WindowHandle hwnd) override
    {
        if (getAncestor(hwnd, GA_PARENT))
            destroyWindow(hwnd);
        else
            resize(hwnd, getWindowRect(hwnd), false);
    }

    // Returns a new reference, which the caller releases with cairo_surface_destroy
    // (captureOnOwner does). That reference keeps the surface alive even if resize replaces it in
    // the map meanwhile. Null for windows without an image.
    cairo_surface_t* windowSurface(WindowHandle root) override
    {
        std::lock_guard lock(m_mutex);
        auto it = m_surfaces.find(root);
        return it == m_surfaces.end() ? nullptr : cairo_surface_reference(it->second);
    }

    ClipboardStore& clipboard() override { return m_clipboard; }

    std::uint32_t modalTimeoutMs() const override { return modalTimeout(); }

    // The responder is copied under the lock and called without it, so respond itself may call
    // setModalResponder without deadlocking on the non-recursive mutex.
    void modalIdle(const ModalLoop& loop) override
    {
        std::shared_ptr<ModalResponder> responder;
        {
            ResponderState& state = responderState();
            std::lock_guard lock(state.mutex);
            responder = state.responder;
        }
        if (responder) {
            responder->respond(loop);
            return;
        }
        // Without a responder, only the first idle call reports and runs the default answer. Later
        // calls do nothing, so the loop waits for its end or the timeout.
        if (loop.idleCount != 1)
            return;
        std::fprintf(stderr, "winsys: modal window 0x%" PRIx64 " \"%s\" answered by default\n", loop.window.value,
                     loop.description.c_str());
        if (loop.defaultAnswer)
            loop.defaultAnswer();
    }

private:
    // A root window's image takes its size; what was painted stays where it fits.
    void resize(WindowHandle hwnd, const Rect& rect, bool create)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_surfaces.find(hwnd);
        // A window with no entry gets a blank image of the rect's size, whether this call comes
        // from create, move or setParent.
        if (it == m_surfaces.end()) {
            m_surfaces.emplace(hwnd, blankSurface(rect.width(), rect.height()));
            return;
        }
        if (create)
            return;
        cairo_surface_t* old = it->second;
        // Compared against the clamped size, so a rect of width 0 matching a 1-wide image does not
        // make a new surface.
        if (cairo_image_surface_get_width(old) == std::max(1, rect.width()) &&
            cairo_image_surface_get_height(old) == std::max(1, rect.height()))
            return;
        // The old pixels are copied at the origin. Growing 100x50 to 200x80 keeps them at the top
        // left with white elsewhere; shrinking crops the right and bottom.
        cairo_surface_t* surface = blankSurface(rect.width(), rect.height());
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_surface(cr, old, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Swapped while m_mutex is held. A painter holding a reference from windowSurface keeps
        // the old surface until it releases it.
        it->second = surface;
        cairo_surface_destroy(old);
    }

    std::mutex m_mutex; // guards m_surfaces (the map, not the pixels: a root window's own
                        // thread paints them)
    std::unordered_map<WindowHandle, cairo_surface_t*> m_surfaces;
    MemoryClipboard m_clipboard;
};

// Runs at static initialization, making the driver selectable under the name "headless"; each call
// of the factory makes a fresh driver.
[[maybe_unused]] const bool registered = [] {
    registerDriver("headless", [] { return std::make_unique<HeadlessDriver>(); });
    return true;
}();

// The window's part of its root image, painted first; null with *error set on failure.
cairo_surface_t* captureOnOwner(WindowHandle hwnd, std::string* error)
{
    // Paints what is invalid first, so the capture shows the current state.
    updateWindow(hwnd);
    const WindowHandle root = getAncestor(hwnd, GA_ROOT);
    cairo_surface_t* surface = driver().windowSurface(root);
    if (!surface) {
        if (error)
            *error = "the display backend keeps no image of this window";
        return nullptr;
    }
    const Rect rootRect = getWindowRect(root);
    // The window rect moves into root-image coordinates and is clipped to the image. With the root
    // at (100,100) and a 50x20 child at (110,130), area is (10,30)-(60,50).
    const Rect area = getWindowRect(hwnd)
                          .offset(-rootRect.left, -rootRect.top)
                          .intersect({0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)});
    // An empty intersection still yields a 1x1 image.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, area.width()), std::max(1, area.height()));
    cairo_t* cr = cairo_create(out);
    // The negative offset puts the area's top-left corner at out's origin.
    cairo_set_source_surface(cr, surface, -area.left, -area.top);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Releases the reference windowSurface took.
    cairo_surface_destroy(surface);
    return out;
}

} // namespace

bool isActive()
{
    return std::string(driver().name()) == "headless";
}

bool saveWindowPng(WindowHandle hwnd, const std::string& path, std::string* error)
{
    bool ok = false;
    // The capture runs on the window's own thread. ran is false when there is no such window, and
    // ok is only set inside.
    const bool ran = runOnWindowThread(hwnd, [&] {
        cairo_surface_t* image = captureOnOwner(hwnd, error);
        if (!image)
            return;
        const cairo_status_t status = cairo_surface_write_to_png(image, path.c_str());
        cairo_surface_destroy(image);
        ok = status == CAIRO_STATUS_SUCCESS;
        if (!ok && error)
            *error = std::string("cannot write ") + path + ": " + cairo_status_to_string(status);
    });
    // Set only when the lambda never ran, so an error set by the capture or the PNG write stays.
    if (!ran && error)
        *error = "no such window";
    return ran && ok;
}

Bitmap windowImage(WindowHandle hwnd)
{
    // Stays the default (null) Bitmap when the window is missing or has no image.
    Bitmap bitmap;
    runOnWindowThread(hwnd, [&] {
        cairo_surface_t* image = captureOnOwner(hwnd, nullptr);
        if (!image)
            return;
        bitmap = Bitmap(cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
        cairo_t* cr = cairo_create(bitmap.surface());
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(image);
        bitmap.changed();
    });
    return bitmap;
}

void setModalResponder(std::shared_ptr<ModalResponder> responder)
{
    ResponderState& state = responderState();
    std::lock_guard lock(state.mutex);
    state.responder = std::move(responder);
}

void setModalResponder(std::function<void(const ModalLoop&)> respond)
{
    // An empty function clears the responder, just like passing null.
    setModalResponder(respond ? std::make_shared<FunctionResponder>(std::move(respond)) : nullptr);
}

void setModalTimeout(std::uint32_t ms)
{
    responderState().timeoutMs.store(ms);
}

std::uint32_t modalTimeout()
{
    return responderState().timeoutMs.load();
}

} // namespace quen::winsys::headless
