#include "editor/host/DialogServices.h"

#include "editor/host/Language.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/dialogs/MessageBox.h"

namespace quen::host {

using namespace winsys;

namespace {

constexpr int RestoreButton = 6040; // "Восстановить содержимое", value 0, preselected
constexpr int DeleteButton = 6041;  // "Удалить файлы", value 1
constexpr int KeepButton = 6043;    // "Оставить файлы", value 2
constexpr int Keep = 2;

class MessageBoxMessages : public UserMessageService {
public:
    void show(std::uint32_t stringId, const std::string& argument) override
    {
        std::string text = loadString(stringId);
        if (const auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, argument);
        else if (const auto dots = text.find("..."); dots != std::string::npos && !argument.empty())
            text.replace(dots, text.compare(dots, 5, "... .") == 0 ? 4 : 3, argument); // the file named by "..."
        showText(text);
    }
    void showText(const std::string& text) override
    {
        messageBox({}, text, loadString(resources::IDS_APP_TITLE), MB_OK | MB_ICONEXCLAMATION);
    }
};

class CrashGuardDialog : public CrashGuardService {
public:
    int choose(const std::vector<std::string>&) override
    {
        const auto* dialog = resources::findDialog(resources::IDD_CRASH_GUARD);
        if (!dialog)
            return Keep;
        const auto result = dialogBoxIndirect(resources::translatedDialog(*dialog, currentLanguage()), {},
            [](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> std::intptr_t {
                if (message == WM_INITDIALOG) {
                    checkRadioButton(hwnd, RestoreButton, KeepButton, RestoreButton);
                    return 1;
                }
                if (message == WM_COMMAND && (wParam & 0xFFFF) == IDOK) {
                    const int checked = getCheckedRadioButton(hwnd, RestoreButton, KeepButton);
                    endDialog(hwnd, checked == DeleteButton ? 1 : checked == KeepButton ? 2 : 0);
                    return 1;
                }
                return 0;
            });
        // A dialog that could not be shown or was never answered touches no file.
        return result >= 0 && result <= 2 ? static_cast<int>(result) : Keep;
    }
};

} // namespace

std::unique_ptr<UserMessageService> MakeMessageBoxMessages()
{
    return std::make_unique<MessageBoxMessages>();
}

std::unique_ptr<CrashGuardService> MakeCrashGuardDialog()
{
    return std::make_unique<CrashGuardDialog>();
}

} // namespace quen::host
