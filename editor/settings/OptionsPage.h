#pragma once
// The common part of the options sheet's pages. A page object reads its values when it is
// built (that is, when the sheet is built), shows them in its controls when its window is
// created (WM_INITDIALOG), reports every change to the sheet (PSM_CHANGED, which enables
// Apply) and writes its values back when the sheet applies (PSN_APPLY, for OK and Apply).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/winsys/dialogs/PropertySheet.h"

namespace quen::settings {

class COptionsPage {
public:
    virtual ~COptionsPage() = default;
    COptionsPage(const COptionsPage&) = delete;
    COptionsPage& operator=(const COptionsPage&) = delete;

    // The page as the property sheet takes it: the template translated into the page's
    // language and a procedure bound to this object, which must outlive the sheet.
    // Nothing when the editor's resources have no such template.
    std::optional<winsys::PropertySheetPage> sheetPage();

    // The page's dialog procedure.
    std::intptr_t handleMessage(winsys::WindowHandle hwnd, std::uint32_t message, winsys::WParam wParam,
                                winsys::LParam lParam);

    std::uint32_t dialogId() const { return m_dialogId; }

protected:
    COptionsPage(std::uint32_t dialogId, std::string language);

    // Values to controls, once the page window exists.
    virtual void exchangeIn() = 0;
    // A command from one of the page's controls; called only after exchangeIn, so filling
    // the controls is never taken for the user's change.
    virtual void onCommand(int id, int code) = 0;
    // Controls to values, then the values to the registry.
    virtual void apply() = 0;

    // Tells the sheet that the page holds changes (Apply becomes enabled).
    void setModified();
    winsys::WindowHandle window() const { return m_window; }
    const std::string& language() const { return m_language; }
    std::string loadString(std::uint32_t id) const;

private:
    std::uint32_t m_dialogId;
    std::string m_language;
    winsys::WindowHandle m_window;
    bool m_exchanging = false;
};

// The user-interface language the profile names ("General" "Language", default "eng").
std::string profileLanguage();

} // namespace quen::settings
