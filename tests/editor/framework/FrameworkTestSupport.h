#pragma once
// Helpers for framework tests: a fresh registry and a fake launcher per test, an application,
// a view and a frame written with message maps the way editor code is.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/framework/KelvoFrameWnd.h"
#include "editor/framework/KelvoWinApp.h"
#include "editor/framework/UrlLauncher.h"
#include "editor/framework/Wnd.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/core/Paint.h"
#include "platform/winsys/gdi/Color.h"
#include "tests/platform/registry/RegistryFixture.h"
#include "tests/platform/winsys/menus/MenuTestSupport.h"

namespace quen::test {

using namespace quen::framework;

// Records what it is asked to open.
class FakeLauncher : public CUrlLauncher {
public:
    bool Open(const std::string& target) override
    {
        opened.push_back(target);
        return succeed;
    }
    std::vector<std::string> opened;
    bool succeed = true;
};

class FrameworkFixture : public RegistryFixture {
protected:
    FrameworkFixture() : launcher(std::make_shared<FakeLauncher>()) { AfxSetLauncher(launcher); }
    ~FrameworkFixture() override
    {
        AfxSetLauncher(nullptr);
        pumpPending();
    }
    std::shared_ptr<FakeLauncher> launcher;
};

// The application: documents "open" when their path is in the list of openable ones.
class CTestApp : public CKelvoWinApp {
public:
    bool OpenDocumentFile(const std::string& path) override
    {
        opened.push_back(path);
        return std::find(openable.begin(), openable.end(), path) != openable.end();
    }
    bool SaveAllModified() override
    {
        ++saveQuestions;
        return allowClose;
    }
    std::vector<std::string> opened;
    std::vector<std::string> openable;
    int saveQuestions = 0;
    bool allowClose = true;
};

// A view: handles undo (when it can), cut, play-all; the update handler of undo greys and
// renames the item.
class CTestView : public CWnd {
public:
    std::vector<std::string> log;
    bool canUndo = false;

    void OnEditUndo() { log.push_back("view:undo"); }
    void OnUpdateEditUndo(CCmdUI* pCmdUI)
    {
        pCmdUI->Enable(canUndo);
        pCmdUI->SetText(canUndo ? "&Undo Cut\tCtrl+Z" : "Nothing to undo\tCtrl+Z");
    }
    void OnEditCut() { log.push_back("view:cut"); }
    void OnPlayAll() { log.push_back("view:play all"); }
    void OnZoom(std::uint32_t id) { log.push_back("view:zoom " + std::to_string(id)); }

protected:
    // A white page with a line of text, so pictures show where the bar ends.
    void OnPaint()
    {
        winsys::PaintStruct ps;
        if (DeviceContext* dc = winsys::beginPaint(m_hWnd, ps)) {
            dc->fillSolidRect(GetClientRect(), winsys::getSysColor(winsys::syscolor::Window));
            dc->setBkMode(winsys::BkMode::Transparent);
            dc->drawText(AfxLoadString(resources::IDS_APP_TITLE), GetClientRect().inflate(-12, -10),
                         winsys::dt::Left | winsys::dt::Top | winsys::dt::SingleLine | winsys::dt::NoPrefix);
        }
        winsys::endPaint(m_hWnd, ps);
    }
    bool OnEraseBkgnd(DeviceContext*) { return true; }
    DECLARE_MESSAGE_MAP()
};

// A frame: handles cut too (the view is asked first), the toolbar command with a check mark,
// the Delete key of the history list; it makes the view in WM_CREATE.
class CTestFrame : public CKelvoFrameWnd {
public:
    std::vector<std::string> log;
    bool toolbarVisible = true;
    CTestView view;

    void OnEditCut() { log.push_back("frame:cut"); }
    void OnViewToolbar()
    {
        toolbarVisible = !toolbarVisible;
        log.push_back("frame:toolbar");
    }
    void OnUpdateViewToolbar(CCmdUI* pCmdUI) { pCmdUI->SetCheck(toolbarVisible ? 1 : 0); }
    void OnHistoryDeleteKey() { log.push_back("frame:delete key"); }

protected:
    int OnCreate(CreateStruct* cs)
    {
        if (CKelvoFrameWnd::OnCreate(cs) == -1)
            return -1;
        if (!view.CreateEx(0, nullptr, "", winsys::WS_CHILD | winsys::WS_VISIBLE, Rect{0, 0, 10, 10}, this,
                           AFX_IDW_PANE_FIRST))
            return -1;
        SetActiveView(&view);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Takes every waiting message through the framework's pre-translation (accelerators).
inline void pumpFramework()
{
    winsys::Message msg;
    while (winsys::peekMessage(msg, WindowHandle{}, 0, 0, winsys::PM_REMOVE)) {
        if (msg.message == winsys::WM_QUIT)
            return;
        if (AfxPreTranslateMessage(msg))
            continue;
        winsys::translateMessage(msg);
        winsys::dispatchMessage(msg);
    }
}

// The text of the open popup's item with that command.
inline std::string openItemText(std::uint32_t id)
{
    return winsys::getMenuString(winsys::getOpenMenu(), id, winsys::MF_BYCOMMAND);
}

inline std::uint32_t openItemState(std::uint32_t id)
{
    return winsys::getMenuState(winsys::getOpenMenu(), id, winsys::MF_BYCOMMAND);
}

} // namespace quen::test
