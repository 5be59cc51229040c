// Menus: the menu bar 128 and the context menus 6033 and 6045. The system's own texts are
// used exactly; the others (popup names, items known only by their command) are ours.

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"

#include <algorithm>

namespace quen::resources {

using winsys::MenuItemResource;
using winsys::MenuResource;

namespace {

MenuItemResource item(std::uint32_t id, const char* text, bool grayed = false)
{
    MenuItemResource m;
    m.id = id;
    m.text = text;
    m.grayed = grayed;
    return m;
}

MenuItemResource separator()
{
    MenuItemResource m;
    m.separator = true;
    return m;
}

MenuItemResource popup(const char* text, std::vector<MenuItemResource> children)
{
    MenuItemResource m;
    m.text = text;
    m.children = std::move(children);
    return m;
}

MenuResource mainMenu()
{
    return {IDR_MAINFRAME,
            {
                popup("&Файл",
                      {
                          item(ID_FILE_NEW, "&Новый"),
                          item(ID_FILE_OPEN, "&Открыть..."),
                          item(ID_FILE_SAVE, "Со&хранить\tCtrl+S"),
                          item(ID_FILE_SAVE_AS, "Сохранить &как..."),
                          separator(),
                          item(ID_FILE_INSERT_FILE, "Вставить &файл..."),
                          item(ID_FILE_COPY_TO_FILE, "Копировать выделенное в ф&айл..."),
                          item(ID_FILE_SAVE_TRACKS, "Сохранить &дорожки..."),
                          separator(),
                          // Placeholder of the recent-file list (57616..57621).
                          item(ID_FILE_MRU_FIRST, "Недавний файл", true),
                      }),
                popup("&Правка",
                      {
                          // The update handlers put strings 206 and 207 here, filled in.
                          item(ID_EDIT_UNDO, "Отменить %s\tCtrl+Z"),
                          item(ID_EDIT_REDO, "Повтор %s\tCtrl+Y"),
                          separator(),
                          item(ID_EDIT_CUT, "Выре&зать\tCtrl+X"),
                          item(ID_EDIT_COPY, "&Копировать\tCtrl+C"),
                          item(ID_EDIT_PASTE, "Вс&тавить\tCtrl+V"),
                          item(ID_EDIT_DELETE, "&Удалить\tCtrl+Del"),
                          item(ID_EDIT_TRIM, "Обр&езать"),
                          separator(),
                          item(ID_EDIT_COPY_TO_SYSTEM_CLIPBOARD,
                               "Копировать в буфер обмена &Windows\tCtrl+Shift+C"),
                          separator(),
                          item(ID_EDIT_SELECT_ALL, "В&ыделить всё\tCtrl+A"),
                          item(ID_EDIT_MANUAL_MARKERS, "Определить метки (&вручную)?..."),
                          separator(),
                          item(ID_EDIT_INSERT_TRACK_DIVIDER, "Вставить &разделитель дорожек"),
                          item(ID_EDIT_PAUSE_DETECTION, "Обнаружение &паузы..."),
                          separator(),
                          item(ID_EDIT_CONVERT_FORMAT, "Преобразовать &формат отсчетов..."),
                          item(ID_EDIT_STATISTICS, "&Статистика..."),
                      }),
                popup("&Вид",
                      {
                          item(ID_VIEW_TOOLBAR, "Станд. &панель инструментов"),
                          item(ID_VIEW_LEVEL_METER, "Измеритель &уровня"),
                          item(ID_VIEW_ZOOM_BAR, "&Верт. шкала увеличения"),
                          item(ID_VIEW_SPECTRUM_ANALYZER, "Анализатор спектра"),
                          item(ID_VIEW_EDIT_HISTORY, "История редактирования"),
                          item(ID_VIEW_STATUS_BAR, "П&анель статуса"),
                          separator(),
                          item(ID_VIEW_WAVEFORM, "&Осциллограмма"),
                          item(ID_VIEW_SPECTROGRAM, "&Спектрограмма"),
                          item(ID_VIEW_WAVELET, "Вейвле&т-график"),
                          separator(),
                          item(ID_ZOOM_IN, "Увел&ичить\tShift+I"),
                          item(ID_ZOOM_OUT, "У&меньшить\tShift+O"),
                          item(ID_ZOOM_SELECTION, "Показать в&ыделенное\tShift+S"),
                          item(ID_ZOOM_ALL, "Показать &целиком\tShift+A"),
                      }),
                popup("&Звук",
                      {
                          item(ID_PLAY_SECTION, "&Воспроизвести выделенное\tSpace"),
                          item(ID_PLAY_ALL, "Воспроизвести в&сё\tShift+Space"),
                          item(ID_PLAY_STOP, "&Остановить"),
                          item(ID_PLAY_LOOP, "Проигрывать по &кругу\tCtrl+Space"),
                          separator(),
                          item(ID_SOUND_RECORD, "&Запись...\tCtrl+R"),
                      }),
                // The Windows menu: third from the end. At run time every item but the last
                // two is replaced by the list of editor windows (4000 + position).
                popup("&Окно",
                      {
                          separator(),
                          item(ID_WINDOW_CLOSE_ALL, "&Закрыть все окна"),
                      }),
                popup("&Настройки",
                      {
                          item(ID_OPTIONS_DEVICES, "&Установки устройства..."),
                          item(ID_OPTIONS_SOUND_FORMAT, "Установки звук.формата..."),
                          separator(),
                          item(ID_OPTIONS_EDITOR, "Опции &редактора..."),
                      }),
                popup("&Справка",
                      {
                          item(ID_HELP, "&Содержание справки\tF1"),
                          separator(),
                          item(ID_APP_ABOUT, "О Wave-редакторе Quen"),
                      }),
            }};
}

// Context menu of the edit history list.
MenuResource historyContextMenu()
{
    return {IDR_HISTORY_CONTEXT,
            {popup(kContextPopupText,
                   {
                       item(ID_HISTORY_GO_TO_LEVEL, "&Перейти к этому уровню правки"),
                       item(ID_HISTORY_BYPASS, "Р&ежекция преобразования"),
                       item(ID_HISTORY_EDIT_SETTINGS, "Изменить установки преобразования..."),
                       separator(),
                       item(ID_HISTORY_DELETE_STEPS, "Удалить стадию правки"),
                   })}};
}

// Context menu of an effect instance under the pointer in the wave view.
MenuResource effectContextMenu()
{
    return {IDR_EFFECT_CONTEXT,
            {popup(kContextPopupText,
                   {
                       item(ID_EFFECT_BYPASS, "Эффект режекции"),
                       item(ID_EFFECT_REMOVE, "Удалить эффект"),
                       separator(),
                       item(ID_EFFECT_PROPERTIES, "Свойства..."),
                   })}};
}

MenuResource displayContextMenu()
{
    return {IDR_DISPLAY_CONTEXT,
            {popup(kContextPopupText,
                   {
                       item(ID_DISPLAY_FINE, "Высокое разрешение"),
                       item(ID_DISPLAY_LOG_SCALE, "Логарифмическая шкала частот"),
                       popup("Размер БПФ",
                             {
                                 item(ID_DISPLAY_FFT_FIRST, "256"),
                                 item(ID_DISPLAY_FFT_FIRST + 1, "512"),
                                 item(ID_DISPLAY_FFT_FIRST + 2, "1024"),
                                 item(ID_DISPLAY_FFT_FIRST + 3, "2048"),
                                 item(ID_DISPLAY_FFT_FIRST + 4, "4096"),
                                 item(ID_DISPLAY_FFT_LAST, "8192"),
                             }),
                   })}};
}

} // namespace

const std::vector<MenuResource>& menus()
{
    static const std::vector<MenuResource> all = {mainMenu(), historyContextMenu(),
                                                  effectContextMenu(), displayContextMenu()};
    return all;
}

const MenuResource* findMenu(std::uint32_t id)
{
    const auto& all = menus();
    auto it = std::find_if(all.begin(), all.end(), [id](const MenuResource& m) { return m.id == id; });
    return it == all.end() ? nullptr : &*it;
}

} // namespace quen::resources
