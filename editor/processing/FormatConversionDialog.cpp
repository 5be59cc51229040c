#include "editor/processing/FormatConversionDialog.h"

#include <algorithm>
#include <limits>

#include "editor/framework/KelvoWinApp.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"
#include "platform/registry/Profile.h"
#include "platform/winsys/controls/Messages.h"
#include "platform/winsys/core/Messages.h"
#include "platform/winsys/dialogs/Dialog.h"

namespace quen::processing {

using namespace winsys;
namespace res = resources;

namespace {

// The digits at the start of text (blanks between them skipped); false when there are none.
bool leadingNumber(const std::string& text, std::uint64_t& value)
{
    value = 0;
    bool any = false;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ')
            continue;
        if (c < '0' || c > '9')
            break;
        any = true;
        value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'),
            std::numeric_limits<std::uint32_t>::max());
    }
    return any;
}

std::string comboText(WindowHandle dialog, int id, LResult item)
{
    const LResult length = sendDlgItemMessage(dialog, id, CB_GETLBTEXTLEN, static_cast<WParam>(item));
    if (length < 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    sendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WParam>(item), reinterpret_cast<LParam>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void fill(WindowHandle dialog, int id, std::initializer_list<res::ResourceId> items, const std::string& language)
{
    for (const res::ResourceId item : items) {
        const std::string text = res::loadString(item, language);
        sendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LParam>(text.c_str()));
    }
}

// Selects the first item that begins with text; -1 when none does (or text is empty).
LResult selectByPrefix(WindowHandle dialog, int id, const std::string& text)
{
    if (text.empty())
        return -1;
    const LResult found = sendDlgItemMessage(dialog, id, CB_FINDSTRING, static_cast<WParam>(-1),
        reinterpret_cast<LParam>(text.c_str()));
    if (found >= 0)
        sendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WParam>(found));
    return found;
}

} // namespace

FormatConversionSettings FormatConversionSettings::Load()
{
    const registry::Profile profile;
    FormatConversionSettings settings;
    settings.sampleRate = profile.getString(kSection, "SampleRate", settings.sampleRate);
    settings.resolution = profile.getString(kSection, "Resolution", settings.resolution);
    settings.stereo = profile.getInt(kSection, "Stereo", 1) != 0;
    settings.filter = profile.getInt(kSection, "Filter", settings.filter);
    std::uint64_t bits = 0;
    if (!leadingNumber(settings.resolution, bits) || bits != 8)
        settings.resolution = "16";
    return settings;
}

void FormatConversionSettings::Save() const
{
    const registry::Profile profile;
    profile.writeString(kSection, "SampleRate", sampleRate);
    profile.writeString(kSection, "Resolution", resolution);
    profile.writeInt(kSection, "Stereo", stereo ? 1 : 0);
    profile.writeInt(kSection, "Filter", filter);
}

audio::ConversionTarget FormatConversionSettings::Target() const
{
    audio::ConversionTarget target;
    target.rate = RateFromText(sampleRate);
    target.bits = BitsFromText(resolution);
    target.channels = stereo ? 2 : 1;
    target.quality = QualityOfFilter(filter);
    return target;
}

std::uint32_t RateFromText(const std::string& text)
{
    std::uint64_t value = 0;
    if (!leadingNumber(text, value) || value == 0)
        return 1;
    return static_cast<std::uint32_t>(value);
}

std::uint16_t BitsFromText(const std::string& text)
{
    std::uint64_t value = 0;
    if (!leadingNumber(text, value) || value <= 7)
        return 8;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(value, 0xFFFF));
}

int QualityOfFilter(int index)
{
    static constexpr int kQualities[3] = {10, 30, 50};
    return kQualities[std::clamp(index, 0, 2)];
}

bool RunFormatConversionDialog(WindowHandle owner, FormatConversionSettings& settings)
{
    const DialogResource* resource = res::findDialog(res::IDD_FORMAT_CONVERSION);
    if (!resource)
        return false;
    const std::string language = framework::CKelvoWinApp::ResourceLanguageOf(framework::AfxGetLanguage());
    FormatConversionSettings chosen = settings;
    const auto result = dialogBoxIndirect(res::translatedDialog(*resource, language), owner,
        [&](WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) -> LResult {
            if (message == WM_INITDIALOG) {
                fill(hwnd, res::IDC_CONVERT_RATE,
                    {res::IDS_RATE_96000, res::IDS_RATE_48000, res::IDS_RATE_44100, res::IDS_RATE_32000,
                        res::IDS_RATE_22050, res::IDS_RATE_11025, res::IDS_RATE_8000},
                    language);
                fill(hwnd, res::IDC_CONVERT_BITS, {res::IDS_BITS_16, res::IDS_BITS_8}, language);
                fill(hwnd, res::IDC_CONVERT_FILTER, {res::IDS_FILTER_FAST, res::IDS_FILTER_MEDIUM, res::IDS_FILTER_PRECISE},
                    language);
                if (selectByPrefix(hwnd, res::IDC_CONVERT_RATE, chosen.sampleRate) < 0)
                    setDlgItemText(hwnd, res::IDC_CONVERT_RATE, chosen.sampleRate);
                selectByPrefix(hwnd, res::IDC_CONVERT_BITS, chosen.resolution);
                checkDlgButton(hwnd, res::IDC_CONVERT_STEREO, chosen.stereo ? BST_CHECKED : BST_UNCHECKED);
                sendDlgItemMessage(hwnd, res::IDC_CONVERT_FILTER, CB_SETCURSEL, static_cast<WParam>(chosen.filter));
                return 1;
            }
            if (message != WM_COMMAND)
                return 0;
            if (loWord(wParam) == IDOK) {
                chosen.sampleRate = getDlgItemText(hwnd, res::IDC_CONVERT_RATE);
                const LResult bits = sendDlgItemMessage(hwnd, res::IDC_CONVERT_BITS, CB_GETCURSEL);
                chosen.resolution = bits >= 0 ? comboText(hwnd, res::IDC_CONVERT_BITS, bits) : std::string();
                chosen.stereo = isDlgButtonChecked(hwnd, res::IDC_CONVERT_STEREO) == BST_CHECKED;
                const LResult filter = sendDlgItemMessage(hwnd, res::IDC_CONVERT_FILTER, CB_GETCURSEL);
                if (filter >= 0)
                    chosen.filter = static_cast<int>(filter);
                endDialog(hwnd, IDOK);
                return 1;
            }
            if (loWord(wParam) == IDCANCEL) {
                endDialog(hwnd, IDCANCEL);
                return 1;
            }
            return 0;
        });
    if (result != IDOK)
        return false;
    settings = chosen;
    return true;
}

} // namespace quen::processing
