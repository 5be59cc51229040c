#pragma once
// The framework's command targets and message maps, in the system's names (MFC): a class
// declares DECLARE_MESSAGE_MAP() and lists, between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP,
// which member function handles which window message, command or command update:
//
//     BEGIN_MESSAGE_MAP(CMainFrame, CKelvoFrameWnd)
//         ON_WM_CREATE()
//         ON_COMMAND(ID_VIEW_TOOLBAR, &CMainFrame::OnViewToolbar)
//         ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, &CMainFrame::OnUpdateViewToolbar)
//         ON_COMMAND_RANGE(4000, 4100, &CMainFrame::OnWindowList)
//         ON_MESSAGE(WM_USER + 1, &CMainFrame::OnMyMessage)
//     END_MESSAGE_MAP()
//
// A map is searched first, then its base class's map. Besides the maps, every command target
// keeps a registry filled at run time (AddCommandHandler, AddUpdateHandler), searched before
// its map.
//
// Commands are routed by OnCmdMsg (nCode CN_COMMAND for menus, accelerators and button
// clicks, a control's notification code otherwise, CN_UPDATE_COMMAND_UI for the update
// handlers that enable, check and rename menu items and toolbar buttons through a CCmdUI).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/winsys/core/Types.h"
#include "platform/winsys/menus/Menu.h"

namespace quen::framework {

using winsys::LParam;
using winsys::LResult;
using winsys::MenuHandle;
using winsys::WindowHandle;
using winsys::WParam;

class CCmdTarget;
class CCmdUI;
class CWnd;

// OnCmdMsg codes (MFC): a command from a menu, an accelerator or a button click; the update
// of a command's user interface.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

struct MessageMapEntry {
    enum class Kind { Message, Command, UpdateCommandUI };
    Kind kind = Kind::Message;
    std::uint32_t message = 0; // Kind::Message
    int code = CN_COMMAND;     // Kind::Command: the notification code
    std::uint32_t firstId = 0; // Kind::Command / UpdateCommandUI: the id range
    std::uint32_t lastId = 0;
    // Kind::Message: the result of the message.
    std::function<LResult(CCmdTarget&, WParam, LParam)> onMessage;
    // Kind::Command: true when handled (an ON_COMMAND_EX handler may answer false to let the
    // command go on to the next target).
    std::function<bool(CCmdTarget&, std::uint32_t id)> onCommand;
    std::function<void(CCmdTarget&, CCmdUI*)> onUpdate;
};

struct MessageMap {
    const MessageMap* (*base)() = nullptr;
    std::vector<MessageMapEntry> entries;
};

// Filled by OnCmdMsg when asked only whether a handler exists (AFX_CMDHANDLERINFO).
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Routes a command or an update to this target's registry and message map. pExtra is the
    // CCmdUI* of an update; with pHandlerInfo set the handler is only looked for, not called.
    virtual bool OnCmdMsg(std::uint32_t nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // Run-time handlers for a range of command ids (searched before the message map).
    void AddCommandHandler(std::uint32_t firstId, std::uint32_t lastId, std::function<void(std::uint32_t)> handler);
    void AddCommandHandler(std::uint32_t id, std::function<void()> handler);
    void AddUpdateHandler(std::uint32_t firstId, std::uint32_t lastId, std::function<void(CCmdUI*)> handler);
    void AddUpdateHandler(std::uint32_t id, std::function<void(CCmdUI*)> handler)
    {
        AddUpdateHandler(id, id, std::move(handler));
    }
    void RemoveHandlers(std::uint32_t firstId, std::uint32_t lastId);

    virtual const MessageMap* GetMessageMap() const;
    // The message map entry for a window message, searching the base maps; null for none.
    const MessageMapEntry* FindMessageEntry(std::uint32_t message) const;

protected:
    static const MessageMap* GetThisMessageMap();

private:
    std::vector<MessageMapEntry> m_runtimeEntries;
};

// The user interface of one command being updated: a menu item (m_pMenu, m_nIndex) or a
// control or toolbar button (m_pOther). Update handlers call Enable, SetCheck, SetRadio,
// SetText.
class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    virtual void Enable(bool bOn = true);
    virtual void SetCheck(int nCheck = 1); // 0 unchecked, 1 checked, 2 indeterminate
    virtual void SetRadio(bool bOn = true);
    virtual void SetText(const std::string& text);
    // The handler did not handle the update; routing goes on to the next target.
    void ContinueRouting() { m_bContinueRouting = true; }

    // Runs the update through the target; without a handler the command is disabled when
    // bDisableIfNoHndler and no command handler exists either. True when an update handler ran.
    bool DoUpdate(CCmdTarget* pTarget, bool bDisableIfNoHndler);

    std::uint32_t m_nID = 0;
    std::uint32_t m_nIndex = 0;    // item position in m_pMenu
    MenuHandle m_pMenu;            // the menu being updated (null for other user interface)
    MenuHandle m_pSubMenu;         // the popup at m_nIndex (the update routes to its first item)
    MenuHandle m_pParentMenu;      // the menu bar holding m_pMenu, if any
    CWnd* m_pOther = nullptr;      // the control or bar being updated
    bool m_bEnableChanged = false;
    bool m_bContinueRouting = false;
    std::uint32_t m_nIndexMax = 0; // item count of m_pMenu (handlers that insert items adjust it)
};

// ---- Building entries (used by the macros) -------------------------------------------------
namespace afx {

template <class T>
MessageMapEntry onMessage(std::uint32_t msg, LResult (T::*fn)(WParam, LParam))
{
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::Message;
    e.message = msg;
    e.onMessage = [fn](CCmdTarget& t, WParam w, LParam l) { return (static_cast<T&>(t).*fn)(w, l); };
    return e;
}

// A message whose handler is written with the parameters decoded (ON_WM_*).
template <class T, class Fn>
MessageMapEntry decoded(std::uint32_t msg, Fn call)
{
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::Message;
    e.message = msg;
    e.onMessage = [call](CCmdTarget& t, WParam w, LParam l) -> LResult { return call(static_cast<T&>(t), w, l); };
    return e;
}

template <class T>
MessageMapEntry command(std::uint32_t first, std::uint32_t last, int code, void (T::*fn)())
{
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::Command;
    e.code = code;
    e.firstId = first;
    e.lastId = last;
    e.onCommand = [fn](CCmdTarget& t, std::uint32_t) {
        (static_cast<T&>(t).*fn)();
        return true;
    };
    return e;
}

template <class T>
MessageMapEntry commandRange(std::uint32_t first, std::uint32_t last, int code, void (T::*fn)(std::uint32_t))
{
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::Command;
    e.code = code;
    e.firstId = first;
    e.lastId = last;
    e.onCommand = [fn](CCmdTarget& t, std::uint32_t id) {
        (static_cast<T&>(t).*fn)(id);
        return true;
    };
    return e;
}

template <class T>
MessageMapEntry commandEx(std::uint32_t first, std::uint32_t last, bool (T::*fn)(std::uint32_t))
{
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::Command;
    e.code = CN_COMMAND;
    e.firstId = first;
    e.lastId = last;
    e.onCommand = [fn](CCmdTarget& t, std::uint32_t id) { return (static_cast<T&>(t).*fn)(id); };
    return e;
}

template <class T>
MessageMapEntry update(std::uint32_t first, std::uint32_t last, void (T::*fn)(CCmdUI*))
{
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::UpdateCommandUI;
    e.firstId = first;
    e.lastId = last;
    e.onUpdate = [fn](CCmdTarget& t, CCmdUI* ui) { (static_cast<T&>(t).*fn)(ui); };
    return e;
}

template <class T>
MessageMapEntry updateRange(std::uint32_t first, std::uint32_t last, void (T::*fn)(CCmdUI*))
{
    return update(first, last, fn);
}

} // namespace afx
} // namespace quen::framework

// ---- The message-map macros (the system's names) ----------------------------------------------

#define DECLARE_MESSAGE_MAP()                                                   \
protected:                                                                      \
    static const ::quen::framework::MessageMap* GetThisMessageMap();            \
    const ::quen::framework::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
    const ::quen::framework::MessageMap* theClass::GetMessageMap() const        \
    {                                                                           \
        return GetThisMessageMap();                                             \
    }                                                                           \
    const ::quen::framework::MessageMap* theClass::GetThisMessageMap()          \
    {                                                                           \
        using ThisClass [[maybe_unused]] = theClass;                            \
        using TheBaseClass = baseClass;                                         \
        static const ::quen::framework::MessageMap messageMap{                 \
            &TheBaseClass::GetThisMessageMap, {

#define END_MESSAGE_MAP()                                                       \
            }};                                                                 \
        return &messageMap;                                                     \
    }

// Handlers are given as member pointers: ON_COMMAND(ID_X, &CMyClass::OnX).
#define ON_MESSAGE(msg, memberFxn) ::quen::framework::afx::onMessage(msg, memberFxn),
#define ON_COMMAND(id, memberFxn) ::quen::framework::afx::command(id, id, ::quen::framework::CN_COMMAND, memberFxn),
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn)                            \
    ::quen::framework::afx::commandRange(idFirst, idLast, ::quen::framework::CN_COMMAND, memberFxn),
#define ON_COMMAND_EX(id, memberFxn) ::quen::framework::afx::commandEx(id, id, memberFxn),
#define ON_COMMAND_EX_RANGE(idFirst, idLast, memberFxn) ::quen::framework::afx::commandEx(idFirst, idLast, memberFxn),
#define ON_UPDATE_COMMAND_UI(id, memberFxn) ::quen::framework::afx::update(id, id, memberFxn),
#define ON_UPDATE_COMMAND_UI_RANGE(idFirst, idLast, memberFxn) ::quen::framework::afx::update(idFirst, idLast, memberFxn),
// A control's notification (WM_COMMAND with that code from the control with that id).
#define ON_CONTROL(wNotifyCode, id, memberFxn) ::quen::framework::afx::command(id, id, wNotifyCode, memberFxn),
#define ON_CONTROL_RANGE(wNotifyCode, idFirst, idLast, memberFxn)               \
    ::quen::framework::afx::commandRange(idFirst, idLast, wNotifyCode, memberFxn),
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(0, id, memberFxn)
