// Dialog templates of the editing operations: 134 processing plug-in host, 167 sample format
// conversion, 6059 pause detection, 6061 save tracks, 6062 manual markers.

#include "editor/resources/DialogLayout.h"

namespace quen::resources::layout {

namespace {

// Processing plug-in host. The template holds one column of controls; at run time
// the plug-in's settings window is placed at (11, 11), the dialog grows by its width and
// every control of the template moves right by that much.
DialogResource pluginHost()
{
    constexpr int w = 222;
    constexpr int groupW = w - 2 * kMargin;
    constexpr int halfW = 87;
    constexpr int leftX = kMargin + 10;
    constexpr int rightX = kMargin + groupW - 10 - halfW;
    constexpr int buttonsY = 206;
    std::vector<DialogItemResource> items = {
        groupBox(IDC_HOST_PRESET_GROUP, "Предустановки", {kMargin, 11, groupW, 91}),
        dropDownEdit(IDC_HOST_PRESET, leftX, 30, groupW - 20),
        button(IDC_HOST_ADD, "Добавить", leftX, 61, halfW),
        button(IDC_HOST_DELETE, "Удалить", rightX, 61, halfW),
        groupBox(IDC_HOST_PREVIEW_GROUP, "Просмотр", {kMargin, 112, groupW, 52}),
        button(IDC_HOST_START, "Старт", leftX, 131, halfW),
        button(IDC_HOST_STOP, "Стоп", rightX, 131, halfW),
        checkBox(IDC_HOST_BYPASS, "Режектор", kMargin, 174, groupW),
    };
    addOkCancel(items, w, buttonsY);
    return modalDialog(IDD_PLUGIN_HOST, "[NAME FROM PLUG IN]", w, heightBelowButtons(buttonsY),
                       std::move(items));
}

// Sample format conversion. The lists are filled at run time from strings
// IDS_RATE_*, IDS_BITS_16/8 and IDS_FILTER_*.
DialogResource formatConversion()
{
    constexpr int w = 400;
    constexpr int inner = w - 2 * kMargin;
    constexpr int buttonsY = 186;
    std::vector<DialogItemResource> items = {
        label("Частота дискретизации:", kMargin, 11, inner),
        dropDownEdit(IDC_CONVERT_RATE, kMargin, 28, inner),
        label("Битовая глубина:", kMargin, 60, inner),
        dropDownList(IDC_CONVERT_BITS, kMargin, 77, inner),
        checkBox(IDC_CONVERT_STEREO, "Стерео запись", kMargin, 109, inner),
        label("Anti aliasing фильтры:", kMargin, 137, inner),
        dropDownList(IDC_CONVERT_FILTER, kMargin, 154, inner),
    };
    addOkCancel(items, w, buttonsY);
    return modalDialog(IDD_FORMAT_CONVERSION, "Преобразовать установки формата отсчетов", w,
                       heightBelowButtons(buttonsY), std::move(items));
}

// Pause detection settings. The labels of the level control, the two lengths and
// the action group are ours (the system gives none). The level control shows a scale of
// -80 ... 0 dB; its level (property 5) is the threshold in dB.
DialogResource pauseDetection()
{
    constexpr int w = 420;
    constexpr int inner = w - 2 * kMargin;
    constexpr int editW = 62;
    constexpr int spinX = w - kMargin - kSpinWidth;
    constexpr int editX = spinX - editW;
    constexpr int groupY = 131;
    constexpr int radioX = kMargin + 10;
    constexpr int radioW = inner - 20;
    constexpr int buttonsY = 230;
    std::vector<DialogItemResource> items = {
        label("Порог уровня:", kMargin, 11, inner),
        control(IDC_PAUSE_THRESHOLD, customclass::LevelSlider, "1=-80;2=0;6=dB", {kMargin, 28, inner, 32},
                kFocusable),
        label("Минимальная длина паузы (сек):", kMargin, 75, editX - kMargin - 8),
        edit(IDC_PAUSE_MIN_PAUSE, editX, 71, editW),
        spin(IDC_PAUSE_MIN_PAUSE_SPIN, spinX, 71),
        label("Минимальная длина песни (сек):", kMargin, 103, editX - kMargin - 8),
        edit(IDC_PAUSE_MIN_SONG, editX, 99, editW),
        spin(IDC_PAUSE_MIN_SONG_SPIN, spinX, 99),
        groupBox(IDC_STATIC, "Действие", {kMargin, groupY, inner, 88}),
        radio(IDC_PAUSE_ACTION_INSERT, "Вставить разделители дорожек", radioX, groupY + 19, radioW, true),
        radio(IDC_PAUSE_ACTION_REMOVE, "Удалить паузы", radioX, groupY + 19 + kCheckPitch, radioW, false),
        radio(IDC_PAUSE_ACTION_BOTH, "Вставить разделители дорожек и удалить паузы", radioX,
              groupY + 19 + 2 * kCheckPitch, radioW, false),
    };
    addOkCancel(items, w, buttonsY);
    return modalDialog(IDD_PAUSE_DETECTION, "Обнаружение паузы", w, heightBelowButtons(buttonsY),
                       std::move(items));
}

// Save tracks. The list's one column (string 237, 400 pixels) is added at run
// time; check box 6082 is widened to its text at run time.
DialogResource saveTracks()
{
    constexpr int w = 460;
    constexpr int inner = w - 2 * kMargin;
    constexpr int browseX = w - kMargin - kBrowseWidth;
    constexpr int optionsX = w - kMargin - kButtonWidth;
    constexpr int buttonsY = 355;
    std::vector<DialogItemResource> items = {
        label("Директория:", kMargin, 11, inner),
        edit(IDC_TRACKS_FOLDER, kMargin, 28, browseX - kButtonGap - kMargin),
        button(IDC_TRACKS_BROWSE, "...", browseX, 27, kBrowseWidth),
        control(IDC_TRACKS_LIST, cls::ListView, "", {kMargin, 60, inner, 160},
                kFocusable | st::Border | st::ListViewReport | st::ListViewSingleSel |
                    st::ListViewEditLabels),
        label("Формат файла:", kMargin, 231, inner),
        dropDownList(IDC_TRACKS_FORMAT, kMargin, 248, optionsX - kButtonGap - kMargin),
        button(IDC_TRACKS_OPTIONS, "Опции...", optionsX, 247),
        checkBox(IDC_TRACKS_PLAYLIST, "Создать файл плейлиста", kMargin, 280, 200),
        label("Имя файла списка:", kMargin, 306, inner),
        edit(IDC_TRACKS_PLAYLIST_NAME, kMargin, 323, inner),
    };
    addOkCancel(items, w, buttonsY);
    return modalDialog(IDD_SAVE_TRACKS, "Сохранить дорожки в разные файлы", w,
                       heightBelowButtons(buttonsY), std::move(items));
}

// One row of hours, minutes, seconds and milliseconds, each an edit with its up-down control.
void addTimeRow(std::vector<DialogItemResource>& items, int y, const std::uint32_t (&edits)[4],
                const std::uint32_t (&spins)[4])
{
    static const char* const labels[4] = {"час", "мин:", "сек:", "мсек:"};
    constexpr int pitch = 107;
    for (int i = 0; i < 4; ++i) {
        const int x = 21 + i * pitch;
        items.push_back(label(labels[i], x, y + 4, 36));
        items.push_back(edit(edits[i], x + 38, y, 42, st::EditNumber));
        items.push_back(spin(spins[i], x + 80, y));
    }
}

// Manual markers: two groups of time fields.
DialogResource manualMarkers()
{
    constexpr int w = 460;
    constexpr int inner = w - 2 * kMargin;
    constexpr int groupH = 51;
    constexpr int group2Y = 11 + groupH + 11;
    constexpr int buttonsY = group2Y + groupH + 12;
    std::vector<DialogItemResource> items;
    items.push_back(groupBox(IDC_STATIC, "Начало выделенного фрагмента", {kMargin, 11, inner, groupH}));
    addTimeRow(items, 31,
               {IDC_MARK_START_HOURS, IDC_MARK_START_MINUTES, IDC_MARK_START_SECONDS,
                IDC_MARK_START_MILLISECONDS},
               {IDC_MARK_START_HOURS_SPIN, IDC_MARK_START_MINUTES_SPIN, IDC_MARK_START_SECONDS_SPIN,
                IDC_MARK_START_MILLISECONDS_SPIN});
    items.push_back(groupBox(IDC_STATIC, "Конец выделенного фрагмента", {kMargin, group2Y, inner, groupH}));
    addTimeRow(items, group2Y + 20,
               {IDC_MARK_END_HOURS, IDC_MARK_END_MINUTES, IDC_MARK_END_SECONDS, IDC_MARK_END_MILLISECONDS},
               {IDC_MARK_END_HOURS_SPIN, IDC_MARK_END_MINUTES_SPIN, IDC_MARK_END_SECONDS_SPIN,
                IDC_MARK_END_MILLISECONDS_SPIN});
    addOkCancel(items, w, buttonsY);
    return modalDialog(IDD_MANUAL_MARKERS, "Маркеры, заданные вручную", w, heightBelowButtons(buttonsY),
                       std::move(items));
}

} // namespace

std::vector<DialogResource> processingDialogs()
{
    return {pluginHost(), formatConversion(), pauseDetection(), saveTracks(), manualMarkers()};
}

} // namespace quen::resources::layout
