#include "editor/settings/OptionsPage.h"

#include "editor/resources/Resources.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/core/MessageQueue.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/core/Window.h"

namespace quen::settings {

using namespace winsys;

COptionsPage::COptionsPage(std::uint32_t dialogId, std::string language)
    : m_dialogId(dialogId), m_language(std::move(language))
{
}

std::optional<PropertySheetPage> COptionsPage::sheetPage()
{
    const DialogResource* dialog = resources::findDialog(m_dialogId);
    if (!dialog)
        return std::nullopt;
    PropertySheetPage page;
    page.dialog = resources::translatedDialog(*dialog, m_language);
    page.proc = [this](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
        return handleMessage(hwnd, message, wParam, lParam);
    };
    return page;
}

std::intptr_t COptionsPage::handleMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        m_window = hwnd;
        // Setting texts and selections makes the controls notify; those are no changes.
        m_exchanging = true;
        exchangeIn();
        m_exchanging = false;
        return 1;
    case WM_COMMAND:
        if (m_exchanging || !m_window)
            return 0;
        onCommand(loWord(wParam), hiWord(wParam));
        return 1;
    case WM_NOTIFY: {
        const auto* notify = reinterpret_cast<const PSHNOTIFY*>(lParam);
        if (!notify || notify->hdr.code != PSN_APPLY)
            return 0;
        apply();
        setWindowLongPtr(hwnd, DWLP_MSGRESULT, PSNRET_NOERROR);
        return 1;
    }
    case WM_DESTROY:
        m_window = WindowHandle();
        return 0;
    default:
        return 0;
    }
}

void COptionsPage::setModified()
{
    if (m_window)
        sendMessage(getParent(m_window), PSM_CHANGED, m_window.wParam(), 0);
}

std::string COptionsPage::loadString(std::uint32_t id) const
{
    return resources::loadString(id, m_language);
}

std::string profileLanguage()
{
    return resources::LanguageSetting();
}

} // namespace quen::settings
