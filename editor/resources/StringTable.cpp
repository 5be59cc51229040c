// The string table: every numbered string of the system, exactly as the system has it.

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"

#include <algorithm>

namespace quen::resources {

using winsys::StringResource;

const std::vector<StringResource>& stringTable()
{
    static const std::vector<StringResource> table = {
        {IDS_APP_TITLE, "Wave-редактор Quen"},
        {IDS_FILTER_ALL_FILES, "Все файлы (*.*)|*.*|"},
        {IDS_BAR_TRANSPORT, "Транспорт"},
        {IDS_BAR_STANDARD, "Стандартный"},
        {IDS_BAR_VERTICAL_ZOOM, "Верт. увеличение"},
        {IDS_ERROR_READING_FILE, "При чтении файла %s произошла ошибка."},
        {IDS_ERROR_OPEN_WAVE_OUT, "При попытке открытия выходного wave устройства произошла ошибка."},
        {IDS_SAVE_CHANGES_QUESTION, "Запись %s была изменена.\n\nСохранить изменения?"},
        {IDS_ERROR_WRITING_FILE, "Произошла ошибка при записи в файл %s."},
        {IDS_OUT_OF_MEMORY, "Не достаточно памяти для завершения данной операции."},
        {IDS_OPTIONS_SHEET_CAPTION, "Опции редактора"},
        {IDS_PRESET_EXISTS, "Набор установок с этим именем уже существует."},
        {IDS_PRESET_DELETE_QUESTION, "Вы действительно хотите удалить набор установок с именем %s?"},
        {IDS_STATUS_LOADING_FILE, "Загрузка файла %s..."},
        {IDS_BAR_SPECTRUM_ANALYZER, "Анализатор спектра"},
        {IDS_FORMAT_CONVERSION_CAPTION, "Преобразование формата отсчетов"},
        {IDS_FORMAT_CONVERSION_ERROR, "Произошла ошибка при преобразовании формата отсчетов"},
        {IDS_NOISE_SELECTION_TOO_SHORT,
         "Текущий выбор слишком мал для анализа шума. Для выполнения анализа шума нужно выбрать "
         "часть записи, содержащую более 2048 отсчетов. "},
        {IDS_STATUS_NOISE_PROFILE, "Вычисление шумового профайла"},
        {IDS_CLIPBOARD_FORMAT_MISMATCH,
         "Формат отсчетов буфера обмена не соответствует формату отсчетов записи."},
        {IDS_STATUS_POSITION, "Позиция:"},
        {IDS_STATUS_AMPLITUDE, "Амплитуда: %.1f дБ"},
        {IDS_STATUS_AMPLITUDE_MINUS_INF, "Амплитуда: - Inf. дБ"},
        {IDS_NOTE_A, "A%d"},
        {IDS_NOTE_B_FLAT, "Bb%d"},
        {IDS_NOTE_B, "B%d"},
        {IDS_NOTE_C, "C%d"},
        {IDS_NOTE_C_SHARP, "C#%d"},
        {IDS_NOTE_D, "D%d"},
        {IDS_NOTE_D_SHARP, "D#%d"},
        {IDS_NOTE_E, "E%d"},
        {IDS_NOTE_F, "F%d"},
        {IDS_NOTE_F_SHARP, "F#%d"},
        {IDS_NOTE_G, "G%d"},
        {IDS_NOTE_G_SHARP, "G#%d"},
        {IDS_PEAK_BUILD_CAPTION, "Создание пик-файла"},
        {IDS_OPTIONS_BUTTON, "Опции..."},
        {IDS_ERROR_CREATE_PEAK_FILE,
         "Невозможно создать файл ... .Возможно, диск переполнен или он только для чтения (т.е. "
         "CD-ROM), или указана неверная директория."},
        {IDS_ERROR_CREATE_TEMP_FILE,
         "Не создать временный файл в %s. Будет использован каталог временных файлов Windows."},
        {IDS_SAVE_CANCEL_DELETES_FILE,
         "Отмена сохранения приведет к удалению файла %s. Сохраните его если необходимо."},
        {IDS_FILTER_ALL_SOUND_FILES, "Все звуковые файлы"},
        {IDS_STATUS_RECORDING, "Запись"},
        {IDS_STEP_DELETE, "Удалить"},
        {IDS_STEP_TRIM, "Обрезать"},
        {IDS_STEP_PASTE, "Вставить"},
        {IDS_STEP_FORMAT_CONVERSION, "Преобразование в простой формат"},
        {IDS_MENU_VOLUME, "Уровень"},
        {IDS_MENU_TOOLS, "Инструменты"},
        {IDS_MENU_ENHANCEMENT, "Улучшение"},
        {IDS_MENU_EFFECTS, "Эффекты"},
        {IDS_STEP_PAUSE_DETECTION, "Обнаружение паузы"},
        {IDS_STEP_TRACK_DIVIDER_MOVED, "Разделитель дорожек перемещен"},
        {IDS_TRACKS_OVERWRITE_QUESTION,
         "В заданной папке уже существуют файлы с такими же  именами. Перезаписать существующие "
         "файлы?"},
        {IDS_STEP_EFFECT_REMOVED, "Удален %s"},
        {IDS_DELETE_STEPS_QUESTION,
         "Удалить выбранные шаги редактирования из истории редактирования? Эта операция не может "
         "быть отменена позднее."},
        {IDS_MENU_UNDO, "Отменить %s\tCtrl+Z"},
        {IDS_MENU_REDO, "Повтор %s\tCtrl+Y"},
        {IDS_BAR_EDIT_HISTORY, "История редактирования"},
        {IDS_HISTORY_COLUMN_COMMAND, "Команда"},
        {IDS_HISTORY_COLUMN_SECTION, "Секция"},
        {IDS_STEP_CUT, "Вырезать"},
        {IDS_ERROR_FILE_IN_USE,
         "Файл '%s' не может быть сохранен т.к. файл занят другой программой. Перейдите в другую "
         "программу и закройте этот файл."},
        {IDS_FORMAT_MONO, "%.1f кГц, %d бит, моно"},
        {IDS_FORMAT_STEREO, "%.1f кГц, %d бит, стерео"},
        {IDS_STEP_CROSSFADE_TIME, "Время перекрестного затухания"},
        {IDS_OWN_FILE_TYPE, "Файлы Quen Wave Editor"},
        {IDS_ERROR_MISSING_PLUGIN_CLASS,
         "Было использовано преобразование плагина для входного файла, который не существует."},
        {IDS_NOT_A_VST_PLUGIN, "Этот файл не содержит VST плагина."},
        // VST plug-ins here are shared libraries: the filter names "*.so".
        {IDS_FILTER_VST_PLUGINS, "Файлы плагинов VST (*.so)|*.so|"},
        {IDS_ERROR_OPEN_RECORDING_DEVICE, "Невозможно открыть записывающее устройство."},
        {IDS_ORIGIN_CHANGED_QUESTION,
         "Звуковая запись была изменена. Оставить изменения? Исходный файл не будет перезаписан."},
        {IDS_STEP_SPLICE_SHIFT, "Сдвиг точек стыка"},
        {IDS_SOME_STEPS_NOT_DELETED, "Некоторые из выбранных шагов редактирования не могут быть удалены."},
        {IDS_PRESET_NEW, "(новый)"},
        {IDS_ERROR_PLUGIN_MANAGER_MISSING, "Менеджер витра аудио файлов не найден. Переустановите Quen."},
        {IDS_MENU_NOISE_ANALYSIS, "Анализ шумов"},
        {IDS_ORIGIN_TEMP_PARTS_QUESTION,
         "Данная запись содержит звуковые элементы, хранящиеся во временных файлах, поэтому сначала "
         "необходимо сохранить запись. Сохранить сейчас?"},
        {IDS_NOISE_REDUCER_NOT_FOUND, "Шумоподавитель не найден"},
        {IDS_TRACKS_COLUMN_FILE_NAME, "Имя файла дорожки"},
        {IDS_NOISE_ANALYSIS_DONE, "Анализ шумов был успешно выполнен. Выберите ..."},
        {IDS_TRACK_DEFAULT_NAME, "Дорожка%d "},
        {IDS_PLAYLIST_DEFAULT_NAME, "MyPlaylist.m3u"},
        {IDS_TRACK_NAME_EXISTS, "Невозможно задать имя файла т.к. такое имя уже существует "},
        {IDS_PLUGIN_SETUP_UNSUPPORTED, "Менеджер плагина не поддерживает настройку."},
        {IDS_ERROR_PLUGIN_WINDOW, "Произошла ошибка при создании окна настроек плагина."},
        {IDS_ERROR_CONTROL_NOT_REGISTERED,
         "Требуемый элемент ActiveX не зарегистрирован. Переустановите Quen."},
        {IDS_ABOUT_VERSION, "Версия %d.%d.%d.%d"},
        {IDS_UNTITLED_RECORDING, "Запись без заголовка"},
        {IDS_ERROR_TEMP_FILE_UNAVAILABLE,
         "Временный файл недоступен. Убедитесь что файл-приемник не занят и что каталог для "
         "временных файлов в 'Опции правки' введен правильно."},
        {IDS_TRACKS_INVALID_FOLDER, "Каталог сохранения не правильный. Задайте новый выходной путь."},

        // Strings of our choosing (ids 400..499): system texts that have no id of their own.
        {IDS_STATUS_PLAYING, "Playing - "},
        {IDS_FREQUENCY_HZ, "%d Hz"},
        {IDS_WAVE_MAPPER, "(wave mapper)"},
        {IDS_PROMPT_PLAY_LOOP,
         "Воспроизводит выбранную секцию по кругу\nПроигрывать по кругу (Ctrl+Space)"},
        {IDS_RATE_96000, "96 000 Гц (запись оригинала высокого качества)"},
        {IDS_RATE_48000, "48 000 Гц (DAT)"},
        {IDS_RATE_44100, "44 100 Гц (CD)"},
        {IDS_RATE_32000, "32 000 Гц (DAT - длительное воспроизведение)"},
        {IDS_RATE_22050, "22 050 Гц"},
        {IDS_RATE_11025, "11 025 Гц"},
        {IDS_RATE_8000, "8 000 Гц (телефон)"},
        {IDS_BITS_16, "16 бит (CD и DAT)"},
        {IDS_BITS_8, "8 бит (телефон)"},
        {IDS_FILTER_FAST, "Быстрый фильтр защиты от наложения спектров"},
        {IDS_FILTER_MEDIUM, "Средний фильтр от наложения спектров"},
        {IDS_FILTER_PRECISE, "Точный фильтр защиты от наложения спектров"},
        {IDS_STAT_PEAK, "Пиковый уровень (дБFS)"},
        {IDS_STAT_PEAK_POSITION, "Положение пика"},
        {IDS_STAT_RMS, "Уровень RMS (дБFS)"},
        {IDS_STAT_DC_OFFSET, "Постоянная составляющая (%)"},
        {IDS_STAT_CLIPPED, "Отсчеты с ограничением"},
        {IDS_STAT_LOUDNESS, "Интегральная громкость (LUFS)"},
        {IDS_STAT_LOUDNESS_RANGE, "Диапазон громкости (LU)"},
        {IDS_STAT_MEASURE, "Параметр"},
        {IDS_STAT_CHANNEL, "Канал %d"},
        {IDS_STAT_MONO, "Моно"},
        {IDS_STAT_LEFT, "Левый"},
        {IDS_STAT_RIGHT, "Правый"},
        {IDS_STAT_ALL_CHANNELS, "Все каналы"},
        {IDS_STAT_PROGRESS, "Вычисление статистики..."},
        {IDS_RECORDING_WRITE_FAILED, "Запись остановлена: в файл %s больше нельзя записать. Всё записанное до этого сохранено."},

        // Prompts of commands (status-bar help "\n" tooltip) and toolbar tooltips: the string
        // of a command's id.
        {ID_VIEW_WAVELET, "Показывает график время-частота звука (преобразование wavelet)"},
        {ID_SOUND_RECORD, "Открывает консоль записи\nЗапись (Ctrl+R)"},
        // 32818..32821: tooltips of the record console's toolbar. The loop command shares the
        // number 32818; its prompt lives under IDS_PROMPT_PLAY_LOOP.
        {ID_CONSOLE_PAUSE, "Пауза"},
        {ID_CONSOLE_RECORD, "Запись"},
        {ID_CONSOLE_TO_END, "В конец"},
        {ID_CONSOLE_TO_START, "В начало"},
        {ID_OPTIONS_DEVICES, "Выбор входных и выходных audio устройств"},
        {ID_LEVEL_MUTE, "Выключает и снова включает звук выходного устройства\nБез звука"},
        {ID_VIEW_SPECTROGRAM, "Показывает спектрограмму звука (график время - частота)"},
        {ID_VIEW_SPECTRUM_ANALYZER, "Показать или спрятать спектроанализатор реального времени"},
        // Prompts of the toolbars' commands (32778 is also a history command: one text).
        {ID_FILE_NEW, "Создает новую запись\nНовая запись"},
        {ID_FILE_OPEN, "Открывает существующий файл\nОткрыть"},
        {ID_FILE_SAVE, "Сохраняет запись\nСохранить (Ctrl+S)"},
        {ID_EDIT_CUT, "Вырезает выделенное и помещает его в буфер обмена\nВырезать (Ctrl+X)"},
        {ID_EDIT_COPY, "Копирует выделенное в буфер обмена\nКопировать (Ctrl+C)"},
        {ID_EDIT_PASTE, "Вставляет содержимое буфера обмена\nВставить (Ctrl+V)"},
        {ID_EDIT_UNDO, "Отменяет последнее действие\nОтменить (Ctrl+Z)"},
        {ID_EDIT_REDO, "Повторяет отмененное действие\nПовтор (Ctrl+Y)"},
        {ID_PLAY_SECTION, "Воспроизводит выделенное\nВоспроизвести выделенное (Space)"},
        {ID_PLAY_ALL, "Воспроизводит всю запись\nВоспроизвести всё (Shift+Space)"},
        {ID_PLAY_STOP, "Останавливает воспроизведение\nОстановить"},
        {ID_ZOOM_IN, "Увеличивает масштаб\nУвеличить (Shift+I)"},
        {ID_ZOOM_OUT, "Уменьшает масштаб\nУменьшить (Shift+O)"},
        {ID_ZOOM_SELECTION, "Показывает выделенное во всё окно\nПоказать выделенное (Shift+S)"},
        {ID_ZOOM_ALL, "Показывает запись целиком\nПоказать целиком (Shift+A)"},

        {IDS_STATUS_READY, "Готово"},
        {ID_INDICATOR_SELECTION, "Выделено: 00:00:00:000 - 00:00:00:000"},
        {ID_INDICATOR_VIEW, "Просмотрено: 00:00:00:000 - 00:00:00:000"},
        {IDS_STATUS_SELECTED, "Выбрано:"},
        {IDS_STATUS_VIEWED, "Просмотрено:"},
        {IDS_ZOOM_FIT, "По пику"},
        {IDS_CLIPBOARD_NOT_READABLE, "Данные буфера обмена нельзя вставить:"},
        {IDS_SAVING_FILE, "Сохранение %s"},
        {IDS_SOURCE_CHANGED_WHILE_OPEN, "Файл %s был изменен другой программой. Запись, которая его использует, может звучать иначе, чем прежде."},
        {IDS_SAVE_FROM_CHANGED_SOURCE, "Файл %s был изменен другой программой после открытия записи. Сохранить запись все равно?"},
        {IDS_LOST_STORE_SET_ASIDE, "Временный файл записи поврежден, и восстановить запись не удалось. Файл сохранен как %s и больше не будет предлагаться для восстановления."},
        {IDS_FILE_FORMAT_MISMATCH, "Формат отсчетов файла %s не соответствует формату отсчетов записи."},
        {IDS_SOURCE_CHANGED, "Файл %s изменился после сохранения записи. Запись открыта с его текущим содержимым; недостающие участки заполнены тишиной."},
    };
    return table;
}

const StringResource* findString(std::uint32_t id)
{
    const auto& table = stringTable();
    auto it = std::find_if(table.begin(), table.end(),
                           [id](const StringResource& s) { return s.id == id; });
    return it == table.end() ? nullptr : &*it;
}

} // namespace quen::resources
