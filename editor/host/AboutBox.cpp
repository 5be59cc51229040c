#include "editor/host/AboutBox.h"

#include "editor/framework/KelvoWinApp.h"
#include "editor/host/Language.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/dialogs/Dialog.h"

#ifndef QUEN_VERSION_MAJOR
#error "the build gives the library's version (QUEN_VERSION_MAJOR ... QUEN_VERSION_BUILD)"
#endif

namespace quen::host {

using namespace winsys;

namespace {

// Fills each "%d" of the resource text in turn; "%%" is a percent sign. The text comes from a
// translation, so it is never handed to printf.
std::string fillNumbers(const std::string& format, const std::array<int, 4>& numbers)
{
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
            text += next < numbers.size() ? std::to_string(numbers[next++]) : std::string();
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            text += '%';
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

} // namespace

std::array<int, 4> LibraryVersion()
{
    return {QUEN_VERSION_MAJOR, QUEN_VERSION_MINOR, QUEN_VERSION_PATCH, QUEN_VERSION_BUILD};
}

std::string AboutText(const std::string& language)
{
    // The notice is the library's own text, not a resource: Russian only for "rus".
    const std::string notice = framework::CKelvoWinApp::ResourceLanguageOf(language) == "rus"
                                   ? "Все права защищены."
                                   : "All rights reserved.";
    return fillNumbers(resources::loadString(resources::IDS_ABOUT_VERSION, language), LibraryVersion()) +
           "\n\nCopyright \u00a9 2026 Kelvo. " + notice;
}

bool ShowAboutBox(WindowHandle owner)
{
    const auto* dialog = resources::findDialog(resources::IDD_ABOUT);
    if (!dialog)
        return false;
    const std::string language = currentLanguage();
    const auto result = dialogBoxIndirect(resources::translatedDialog(*dialog, language), owner,
        [language](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> std::intptr_t {
            if (message == WM_INITDIALOG) {
                setDlgItemText(hwnd, static_cast<int>(resources::IDC_ABOUT_VERSION), AboutText(language));
                return 1;
            }
            if (message == WM_COMMAND && ((wParam & 0xFFFF) == IDOK || (wParam & 0xFFFF) == IDCANCEL)) {
                endDialog(hwnd, static_cast<std::intptr_t>(wParam & 0xFFFF));
                return 1;
            }
            return 0;
        });
    return result != -1;
}

} // namespace quen::host
