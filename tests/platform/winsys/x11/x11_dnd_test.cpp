// Files dropped from another program (XDND): a small drag source of the test's own - it
// owns XdndSelection, sends XdndEnter, XdndPosition and XdndDrop to our window and serves
// text/uri-list - drops files, and they arrive as WM_DROPFILES with their paths and point.
// The URI decoding in a table.

#include "X11TestSupport.h"

#include <array>

#include "platform/winsys/core/DropFiles.h"

using namespace quen::winsys;
using namespace quen::test::x11;
namespace x11 = quen::winsys::x11;
using Lines = std::vector<std::string>;

namespace {

// The drag source: another X client.
class DragSource {
public:
    // Flags filled in as the drag proceeds. If no XdndStatus arrives, dragAndDrop returns with
    // only statusSeen checked and the rest false.
    struct Result {
        bool statusSeen = false;
        bool accepted = false;
        bool finishedSeen = false;
        bool succeeded = false;
        bool listAskedFor = false;
    };

    DragSource()
    {
        Display* d = m_client.display();
        // A 1x1 window that is never mapped. It names the source in every message and owns the
        // selection.
        m_window = XCreateSimpleWindow(d, m_client.root(), 0, 0, 1, 1, 0, 0, 0);
        // Owning XdndSelection is what lets the target fetch the dropped data from this window.
        XSetSelectionOwner(d, m_client.atom("XdndSelection"), m_window, CurrentTime);
        m_client.sync();
    }

    // Drags over the target at a point of the screen (device pixels), offering the types,
    // and drops (serving uriList) when the target accepted.
    Result dragAndDrop(::Window target, int rootX, int rootY, const Lines& types, const std::string& uriList,
                       int version = 5)
    {
        Result result;
        std::array<long, 3> offered{};
        // XdndEnter carries at most three types, and unused slots stay 0. Bit 0 of data.l[1],
        // which would announce more types, is left clear.
        for (std::size_t i = 0; i < types.size() && i < 3; ++i)
            offered[i] = static_cast<long>(m_client.atom(types[i].c_str()));
        // The protocol version goes in the high byte of data.l[1], so 5 becomes 5 << 24.
        send(target, "XdndEnter", {static_cast<long>(m_window), static_cast<long>(version) << 24, offered[0], offered[1],
                                   offered[2]});
        // The root position is packed with x in the high 16 bits and y in the low 16. For example,
        // (300,200) becomes 0x012C00C8.
        send(target, "XdndPosition", {static_cast<long>(m_window), 0, (static_cast<long>(rootX) << 16) | rootY,
                                      CurrentTime, static_cast<long>(m_client.atom("XdndActionCopy"))});
        const std::optional<XClientMessageEvent> status = waitFor("XdndStatus", uriList, result);
        result.statusSeen = status.has_value();
        // The target accepts by setting bit 0 of data.l[1] in XdndStatus.
        result.accepted = status && (status->data.l[1] & 1);
        if (!result.statusSeen)
            return result;
        // The drop is sent even after a refusal, because the refusal checks expect every drag to
        // end with XdndFinished.
        send(target, "XdndDrop", {static_cast<long>(m_window), 0, CurrentTime, 0, 0});
        const std::optional<XClientMessageEvent> finished = waitFor("XdndFinished", uriList, result);
        result.finishedSeen = finished.has_value();
        result.succeeded = finished && (finished->data.l[1] & 1);
        return result;
    }

private:
    // A format-32 ClientMessage with five longs. sync flushes it before the caller starts waiting
    // for the reply.
    void send(::Window target, const char* type, std::array<long, 5> data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = m_client.atom(type);
        event.xclient.format = 32;
        for (std::size_t i = 0; i < 5; ++i)
            event.xclient.data.l[i] = data[i];
        XSendEvent(m_client.display(), target, XFalse, NoEventMask, &event);
        m_client.sync();
    }

    // Waits for a message to the source, serving the selection meanwhile.
    std::optional<XClientMessageEvent> waitFor(const char* type, const std::string& uriList, Result& result)
    {
        Display* d = m_client.display();
        const Atom wanted = m_client.atom(type);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            // With nothing queued, polls the connection for up to 20 ms, so the 5-second deadline
            // is rechecked; a timeout returns nullopt.
            if (!XPending(d)) {
                pollfd fd{ConnectionNumber(d), POLLIN, 0};
                ::poll(&fd, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == ClientMessage && event.xclient.message_type == wanted)
                return event.xclient;
            // Selection requests are answered while waiting, because the target fetches the data
            // between XdndDrop and XdndFinished.
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& r = event.xselectionrequest;
                // Set for a request of any target, so the refusal cases show that the target asked
                // for nothing at all.
                result.listAskedFor = true;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = r.requestor;
                reply.xselection.selection = r.selection;
                reply.xselection.target = r.target;
                reply.xselection.time = r.time;
                reply.xselection.property = r.property;
                // Only text/uri-list is served, as 8-bit data. Any other target is refused by
                // replying with property None.
                if (r.target == m_client.atom("text/uri-list"))
                    XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(uriList.data()),
                                    static_cast<int>(uriList.size()));
                else
                    reply.xselection.property = XNone;
                XSendEvent(d, r.requestor, XFalse, NoEventMask, &reply);
                m_client.sync();
            }
        }
        return std::nullopt;
    }

    XClient m_client;
    ::Window m_window = 0;
};

} // namespace

TEST(X11Dnd, FileUrisDecodeToLocalPaths)
{
    // Expected results: localhost in any case and the single-slash form decode to paths, and
    // escapes decode, %2F to a slash and UTF-8 bytes included. Other hosts, other schemes,
    // relative paths, malformed or NUL escapes, queries, fragments and an empty string give
    // nullopt.
    const std::pair<const char*, std::optional<std::string>> table[] = {
        {"file:///tmp/a.wav", "/tmp/a.wav"},
        {"file://localhost/tmp/a.wav", "/tmp/a.wav"},
        {"FILE://LocalHost/tmp/a.wav", "/tmp/a.wav"},
        {"file:/tmp/a.wav", "/tmp/a.wav"},
        {"file:///tmp/a%20b%2Fc.wav", "/tmp/a b/c.wav"},
        {"file:///tmp/%D0%81%d0%bb%D0%BA%D0%B0.flac", "/tmp/Ёлка.flac"},
        {"file:///tmp/100%25.wav", "/tmp/100%.wav"},
        {"file://otherhost.example/tmp/a.wav", std::nullopt},
        {"http://localhost/tmp/a.wav", std::nullopt},
        {"smb://server/share/a.wav", std::nullopt},
        {"file:tmp/a.wav", std::nullopt},
        {"file://", std::nullopt},
        {"file:///tmp/a%2", std::nullopt},
        {"file:///tmp/a%zz.wav", std::nullopt},
        {"file:///tmp/a%00.wav", std::nullopt},
        {"file:///tmp/a.wav?x=1", std::nullopt},
        {"file:///tmp/a.wav#part", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [uri, path] : table)
        EXPECT_EQ(x11::pathFromFileUri(uri), path) << uri;

    // Lines end in CRLF or LF. Comment and blank lines are skipped, surrounding spaces are
    // trimmed, lines that do not decode are dropped, and the last line counts even without a
    // terminator.
    const std::string list = "# dragged from a file manager\r\n"
                             "file:///tmp/one.wav\r\n"
                             "\r\n"
                             "https://example.com/two.wav\r\n"
                             "file://localhost/tmp/three%20.wav\n"
                             "file:///tmp/bad%zz\r\n"
                             "  file:///tmp/four.wav  \r\n"
                             "file:///tmp/five.wav"; // the last line without its CRLF
    EXPECT_EQ(x11::pathsFromUriList(list), (Lines{"/tmp/one.wav", "/tmp/three .wav", "/tmp/four.wav", "/tmp/five.wav"}));
    EXPECT_EQ(x11::pathsFromUriList(""), Lines{});
    EXPECT_EQ(x11::pathsFromUriList("#file:///tmp/a.wav\r\n"), Lines{});
}

TEST(X11Dnd, FilesDroppedByAnotherProgramArriveAsTheDroppedFilesMessage)
{
    struct Drop {
        Lines paths;
        Point point;
    };
    std::mutex mutex;
    std::vector<Drop> drops;
    // Paths and point are copied before dragFinish releases the drop. The copy is recorded under
    // the mutex because the test thread reads drops.
    Handler handler = [&](WindowHandle, std::uint32_t m, WParam w, LParam) -> std::optional<LResult> {
        if (m != WM_DROPFILES)
            return std::nullopt;
        Drop drop;
        for (std::uint32_t i = 0; i < dragQueryFileCount(w); ++i)
            drop.paths.push_back(dragQueryFile(w, i));
        dragQueryPoint(w, drop.point);
        dragFinish(w);
        std::lock_guard lock(mutex);
        drops.push_back(drop);
        return 0;
    };
    Handler plain;
    WindowHandle top;
    WindowHandle refusing; // a window of its own that takes no files
    UiThread ui([&] {
        top = makeWindow(&handler, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, {100, 100, 500, 400}, "Drop here");
        makeWindow(&plain, WS_CHILD | WS_VISIBLE, top, {10, 10, 200, 100}); // files dropped here go to top
        refusing = makeWindow(&plain, WS_OVERLAPPEDWINDOW | WS_VISIBLE, {}, {600, 100, 800, 300}, "No drops");
        // Only top accepts files. This shows on the server as XdndAware version 5 on top and no
        // such property on the refusing window.
        dragAcceptFiles(top, true);
    });
    ::Window topX = 0;
    ::Window refusingX = 0;
    ui.run([&] {
        topX = x11::nativeWindow(top);
        refusingX = x11::nativeWindow(refusing);
    });
    ASSERT_NE(topX, 0u);
    XClient observer;
    ASSERT_TRUE(waitUntil([&] { return observer.geometry(topX) && observer.geometry(topX)->viewable; }));
    EXPECT_EQ(observer.longProperty(topX, "XdndAware"), std::vector<long>{5});
    EXPECT_EQ(observer.longProperty(refusingX, "XdndAware"), std::vector<long>{});

    const std::string uriList = "file:///tmp/drop%20one.wav\r\n# a comment\r\nhttp://example.com/x.wav\r\n"
                                "file://localhost/tmp/%D0%B4%D0%B2%D0%B0.flac\r\n";
    DragSource source;
    // toScreen turns the window-local point into root coordinates for XdndPosition. The message
    // still reports 50,40 in top's own coordinates.
    const auto [x, y] = observer.toScreen(topX, 50, 40); // over the child, which passes them to top
    // text/plain is offered first, so the target has to pick text/uri-list from among the offered
    // types.
    const DragSource::Result dropped = source.dragAndDrop(topX, x, y, {"text/plain", "text/uri-list"}, uriList);
    EXPECT_TRUE(dropped.accepted);
    EXPECT_TRUE(dropped.listAskedFor);
    EXPECT_TRUE(dropped.succeeded);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return !drops.empty();
    }));
    {
        std::lock_guard lock(mutex);
        // Only the two file URIs survive; the comment line and the http line are dropped.
        EXPECT_EQ(drops[0].paths, (Lines{"/tmp/drop one.wav", "/tmp/два.flac"}));
        EXPECT_EQ(drops[0].point, (Point{50, 40}));
    }

    // Refused: no uri list offered; a window that takes no files; files no longer accepted.
    // Each drag still ends with XdndFinished, and no message arrives.
    struct Refusal {
        const char* what;
        ::Window window;
        Lines types;
        bool stopAccepting;
    };
    const Refusal refusals[] = {
        {"text only", topX, {"text/plain"}, false},
        {"a window without drops", refusingX, {"text/uri-list"}, false},
        {"no longer accepting", topX, {"text/uri-list"}, true},
    };
    // For each refusal the target still answers with a status that does not accept and a finished
    // message that does not succeed, and it never requests the selection.
    for (const Refusal& r : refusals) {
        // Turning acceptance off also removes XdndAware from top, as checked after the loop.
        if (r.stopAccepting)
            ui.run([&] { dragAcceptFiles(top, false); });
        const auto [rx, ry] = observer.toScreen(r.window, 60, 60);
        const DragSource::Result result = source.dragAndDrop(r.window, rx, ry, r.types, uriList);
        EXPECT_TRUE(result.statusSeen) << r.what;
        EXPECT_FALSE(result.accepted) << r.what;
        EXPECT_FALSE(result.listAskedFor) << r.what;
        EXPECT_TRUE(result.finishedSeen) << r.what;
        EXPECT_FALSE(result.succeeded) << r.what;
    }
    EXPECT_EQ(observer.longProperty(topX, "XdndAware"), std::vector<long>{});
    // An empty run round-trips through the UI thread, so any WM_DROPFILES queued by the refusals
    // would be handled before the count is taken.
    ui.run([] {});
    std::lock_guard lock(mutex);
    EXPECT_EQ(drops.size(), 1u);
}
