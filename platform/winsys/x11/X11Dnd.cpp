// The receiving side of XDND: another program drags files over one of our top-level windows
// and drops them. The source sends XdndEnter (the types it offers), XdndPosition as the
// pointer moves (we answer each with XdndStatus: accepted when text/uri-list is offered and a
// window under the point accepts files), then XdndDrop or XdndLeave. On a drop we ask for
// the XdndSelection as text/uri-list, post WM_DROPFILES with the local paths it names, and
// answer XdndFinished.
//
// Everything that comes from the other program - message fields, the type list, the dropped
// text - is checked before use: a source that sends nonsense gets a refusal, never a crash.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "platform/winsys/core/DropFiles.h"
#include "platform/winsys/x11/X11.h"
#include "platform/winsys/x11/X11Internal.h"

// Xlib last: its macros must not meet the window system's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quen::winsys::x11 {

namespace {

constexpr long OurVersion = 5;
constexpr long MaxTypes = 256;                          // longs read of XdndTypeList
constexpr long MaxUriListBytes = 16L * 1024 * 1024;     // a longer list is refused

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isLocalHost(std::string_view host)
{
    if (host.empty() || equalsNoCase(host, "localhost"))
        return true;
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 && equalsNoCase(host, name);
}

} // namespace

std::optional<std::string> pathFromFileUri(std::string_view uri)
{
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !equalsNoCase(uri.substr(0, scheme.size()), scheme))
        return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || !isLocalHost(rest.substr(0, slash)))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/' || rest.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        const int high = i + 1 < rest.size() ? hexValue(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt; // a broken escape, or a NUL no path can hold
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

std::vector<std::string> pathsFromUriList(std::string_view list)
{
    std::vector<std::string> paths;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (std::optional<std::string> path = pathFromFileUri(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

// ---- The protocol ------------------------------------------------------------------------------

DndTarget::DndTarget(Display* display, ToScreen toScreen) : m_display(display), m_toScreen(std::move(toScreen))
{
    const char* names[] = {"XdndAware", "XdndEnter",     "XdndPosition", "XdndStatus",     "XdndLeave",
                           "XdndDrop",  "XdndFinished",  "XdndSelection", "XdndTypeList",  "text/uri-list",
                           "XdndActionCopy", "QUEN_XDND_DATA"};
    Atom atoms[std::size(names)];
    XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False, atoms);
    Atom* fields[] = {&m_aware,    &m_enter,    &m_position, &m_status,  &m_leave,      &m_drop,
                      &m_finished, &m_selection, &m_typeList, &m_uriList, &m_actionCopy, &m_transfer};
    static_assert(std::size(fields) == std::size(names));
    for (std::size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = atoms[i];
}

void DndTarget::setAware(::Window window, bool aware)
{
    if (!window)
        return;
    if (aware) {
        const long version = OurVersion;
        XChangeProperty(m_display, window, m_aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    } else {
        XDeleteProperty(m_display, window, m_aware);
    }
}

void DndTarget::reset()
{
    m_source = 0;
    m_target = 0;
    m_version = 0;
    m_uriListOffered = false;
    m_accepted = false;
    m_dropping = false;
}

// Whether text/uri-list is among the types of an XdndEnter: in the message itself, or in
// the source's XdndTypeList when it offers more than three.
bool DndTarget::offersUriList(const XClientMessageEvent& enter)
{
    if (!(enter.data.l[1] & 1)) {
        for (int i = 2; i <= 4; ++i)
            if (static_cast<Atom>(enter.data.l[i]) == m_uriList)
                return true;
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(m_display, m_source, m_typeList, 0, MaxTypes, False, XA_ATOM, &type, &format, &items,
                           &after, &data) == Success &&
        data && type == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < items && i < static_cast<unsigned long>(MaxTypes); ++i)
            found = found || static_cast<Atom>(atoms[i]) == m_uriList;
    }
    if (data)
        XFree(data);
    return found;
}

void DndTarget::sendStatus(bool accept)
{
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.window = m_source;
    reply.xclient.message_type = m_status;
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = static_cast<long>(m_target);
    reply.xclient.data.l[1] = (accept ? 1 : 0) | 2; // 2: send a position for every move
    reply.xclient.data.l[2] = 0;                     // no rectangle to stay quiet in
    reply.xclient.data.l[3] = 0;
    reply.xclient.data.l[4] = accept && m_version >= 2 ? static_cast<long>(m_actionCopy) : None;
    XSendEvent(m_display, m_source, False, NoEventMask, &reply);
    XFlush(m_display);
}

void DndTarget::finish(bool success)
{
    if (m_source) {
        XEvent reply{};
        reply.xclient.type = ClientMessage;
        reply.xclient.window = m_source;
        reply.xclient.message_type = m_finished;
        reply.xclient.format = 32;
        reply.xclient.data.l[0] = static_cast<long>(m_target);
        if (m_version >= 5) {
            reply.xclient.data.l[1] = success ? 1 : 0;
            reply.xclient.data.l[2] = success ? static_cast<long>(m_actionCopy) : None;
        }
        XSendEvent(m_display, m_source, False, NoEventMask, &reply);
        XFlush(m_display);
    }
    reset();
}

bool DndTarget::onClientMessage(const XClientMessageEvent& e)
{
    const Atom type = e.message_type;
    if (type != m_enter && type != m_position && type != m_leave && type != m_drop)
        return false;
    if (e.format != 32)
        return true;
    const auto source = static_cast<::Window>(e.data.l[0]);
    if (type == m_enter) {
        reset();
        m_source = source;
        m_target = e.window;
        m_version = static_cast<int>(std::min<long>((e.data.l[1] >> 24) & 0xFF, OurVersion));
        m_uriListOffered = source && offersUriList(e);
        return true;
    }
    if (!m_source || source != m_source || e.window != m_target)
        return true; // not the drag we know of
    if (type == m_leave) {
        reset();
        return true;
    }
    if (type == m_position) {
        if (m_dropping)
            return true;
        const long packed = e.data.l[2];
        const int rootX = static_cast<int>((packed >> 16) & 0xFFFF);
        const int rootY = static_cast<int>(packed & 0xFFFF);
        m_point = m_toScreen(m_target, rootX, rootY);
        m_accepted = m_uriListOffered && dropTargetAt(m_point);
        sendStatus(m_accepted);
        return true;
    }
    // XdndDrop: fetch the list, unless the last answer was no.
    if (m_dropping)
        return true;
    if (!m_accepted) {
        finish(false);
        return true;
    }
    m_dropping = true;
    const Time time = m_version >= 1 ? static_cast<Time>(e.data.l[2]) : CurrentTime;
    XDeleteProperty(m_display, m_target, m_transfer);
    XConvertSelection(m_display, m_selection, m_uriList, m_transfer, m_target, time);
    XFlush(m_display);
    return true;
}

bool DndTarget::onSelectionNotify(const XSelectionEvent& e)
{
    if (e.selection != m_selection || !m_dropping || e.requestor != m_target)
        return false;
    if (e.property == None) {
        finish(false); // the source could not give the list
        return true;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string list;
    bool ok = XGetWindowProperty(m_display, m_target, e.property, 0, MaxUriListBytes / 4, True, AnyPropertyType,
                                 &type, &format, &items, &after, &data) == Success &&
              data && format == 8 && type == m_uriList && after == 0 &&
              items <= static_cast<unsigned long>(MaxUriListBytes);
    if (ok)
        list.assign(reinterpret_cast<const char*>(data), items);
    if (data)
        XFree(data);
    if (!ok) { // another type, an INCR transfer (a list this long is no list of files), no data
        XDeleteProperty(m_display, m_target, e.property);
        finish(false);
        return true;
    }
    finish(dropFiles(m_point, pathsFromUriList(list)));
    return true;
}

} // namespace quen::winsys::x11
