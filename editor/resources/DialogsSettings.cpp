// Property pages of the options sheet (sheet caption string 146), all of one size:
// 151 view, 152 directories, 6005 audio, 6040 VST plug-ins.

#include "editor/resources/DialogLayout.h"

namespace quen::resources::layout {

namespace {

constexpr int kPageW = 540;
constexpr int kPageH = 250;
constexpr int kInner = kPageW - 2 * kMargin;

DialogResource viewPage()
{
    std::vector<DialogItemResource> items = {
        checkBox(IDC_VIEW_SHOW_AXIS, "Показать оси слева от визуализации", kMargin, 11, kInner),
        checkBox(IDC_VIEW_SHOW_RULER, "Показать линейку времени над визуализацией", kMargin,
                 11 + kCheckPitch, kInner),
        checkBox(IDC_VIEW_TRACE_PLAYBACK, "Показывать линию текущей позиции при игре", kMargin,
                 11 + 2 * kCheckPitch, kInner),
    };
    return propertyPage(IDD_VIEW_PAGE, "Вид", kPageW, kPageH, std::move(items));
}

// Four folder rows: label, edit, and a "..." button that opens a folder chooser.
DialogResource directoriesPage()
{
    struct Row {
        const char* text;
        std::uint32_t editId;
        std::uint32_t browseId;
    };
    static const Row rows[] = {
        {"Временный каталог:", IDC_DIR_TEMPORARY, IDC_DIR_TEMPORARY_BROWSE},
        {"Каталог My Music", IDC_DIR_MY_MUSIC, IDC_DIR_MY_MUSIC_BROWSE},
        {"каталог плагинов звуковых эффектов:", IDC_DIR_PLUGIN, IDC_DIR_PLUGIN_BROWSE},
        {"Каталог пиковых файлов", IDC_DIR_PEAKFILES, IDC_DIR_PEAKFILES_BROWSE},
    };
    constexpr int browseX = kPageW - kMargin - kBrowseWidth;
    constexpr int pitch = kLabelHeight + kLabelToField + kEditHeight + 10;
    std::vector<DialogItemResource> items = {
        checkBox(IDC_DIR_USE_MY_MUSIC, "Всегда открывать диалог открытия файлов в папке My Music",
                 kMargin, 11, kInner),
    };
    int y = 40;
    for (const Row& row : rows) {
        items.push_back(label(row.text, kMargin, y, kInner));
        const int fieldY = y + kLabelHeight + kLabelToField;
        items.push_back(edit(row.editId, kMargin, fieldY, browseX - kButtonGap - kMargin));
        items.push_back(button(row.browseId, "...", browseX, fieldY - 1, kBrowseWidth));
        y += pitch;
    }
    return propertyPage(IDD_DIRECTORIES_PAGE, "Каталоги", kPageW, kPageH, std::move(items));
}

// The audio page; its bit depth list (strings IDS_BITS_8, IDS_BITS_16) is filled at run time.
DialogResource audioPage()
{
    std::vector<DialogItemResource> items = {
        label("Битовая глубина при проигрывании:", kMargin, 11, kInner),
        dropDownList(IDC_AUDIO_RESOLUTION, kMargin, 28, 200),
        checkBox(IDC_AUDIO_NOISE_SHAPING,
                 "Использовать шумовое формирование при преобразовании к глубине младшего бита",
                 kMargin, 60, kInner),
        checkBox(IDC_AUDIO_DITHERING,
                 "Использовать сглаживания при преобразовании к глубине младшего бита ", kMargin,
                 60 + kCheckPitch, kInner),
        checkBox(IDC_AUDIO_RESTORE_VOLUME,
                 "восстановить громкость звукового выхода при закрытии Quen Wave Editor", kMargin,
                 60 + 2 * kCheckPitch, kInner),
    };
    return propertyPage(IDD_AUDIO_PAGE, "Сохранить установки", kPageW, kPageH, std::move(items));
}

// The VST plug-in list with its three buttons in a column at the right.
DialogResource vstPage()
{
    constexpr int buttonW = 150;
    constexpr int buttonX = kPageW - kMargin - buttonW;
    constexpr int listW = buttonX - 7 - kMargin;
    std::vector<DialogItemResource> items = {
        control(IDC_VST_LIST, cls::ListBox, "", {kMargin, 11, listW, kPageH - 22},
                kFocusable | st::Border | st::VScroll | st::ListNotify | st::ListExtendedSel),
        button(IDC_VST_ADD, "Добавить плагин...", buttonX, 11, buttonW),
        button(IDC_VST_REMOVE, "Удалить", buttonX, 11 + kButtonHeight + kButtonGap, buttonW),
        button(IDC_VST_SCAN, "Сканировать папку...", buttonX, 11 + 2 * (kButtonHeight + kButtonGap),
               buttonW),
    };
    return propertyPage(IDD_VST_PAGE, "Плагины VST", kPageW, kPageH, std::move(items));
}

} // namespace

std::vector<DialogResource> settingsDialogs()
{
    return {viewPage(), directoriesPage(), audioPage(), vstPage()};
}

} // namespace quen::resources::layout
