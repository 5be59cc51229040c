#pragma once
// Names for the numbers of the editor's resources, so that code never writes bare ids.
// Every number here is the system's own (the system's numbering) unless it sits under
// "ids of our choosing" below. Kinds are separate number spaces: a string, a menu, a
// dialog and a control may share a number (string 182 and dialog 6036 are unrelated to
// control 182 or menu 6036), and control ids only need to be unique within their dialog.
//
// Conventions (those of the system's resource module):
// - A command's prompt (status-bar help, then "\n" and the tooltip) is the string whose id
//   is the command id: findString(ID_SOUND_RECORD) is the record command's prompt.
// - The frame window's resources share id 128: menu, accelerators, title string, icon,
//   toolbar.

#include <cstdint>

namespace quen::resources {

using ResourceId = std::uint32_t;

// ---- Standard dialog results and the static without id ---------------------------------
inline constexpr ResourceId IDOK = 1;
inline constexpr ResourceId IDCANCEL = 2;
inline constexpr ResourceId IDC_STATIC = 0xFFFF;

// ---- Strings (string table) -----------------------------------------------------------
inline constexpr ResourceId IDS_APP_TITLE = 128;                  // "Wave-редактор Quen"
inline constexpr ResourceId IDS_FILTER_ALL_FILES = 131;           // "Все файлы (*.*)|*.*|"
inline constexpr ResourceId IDS_BAR_TRANSPORT = 135;              // level meter bar title
inline constexpr ResourceId IDS_BAR_STANDARD = 136;               // toolbar title
inline constexpr ResourceId IDS_BAR_VERTICAL_ZOOM = 138;
inline constexpr ResourceId IDS_ERROR_READING_FILE = 141;         // %s = path
inline constexpr ResourceId IDS_ERROR_OPEN_WAVE_OUT = 142;
inline constexpr ResourceId IDS_SAVE_CHANGES_QUESTION = 143;      // %s = path
inline constexpr ResourceId IDS_ERROR_WRITING_FILE = 144;         // %s = path
inline constexpr ResourceId IDS_OUT_OF_MEMORY = 145;
inline constexpr ResourceId IDS_OPTIONS_SHEET_CAPTION = 146;
inline constexpr ResourceId IDS_PRESET_EXISTS = 150;
inline constexpr ResourceId IDS_PRESET_DELETE_QUESTION = 151;     // %s = preset name
inline constexpr ResourceId IDS_STATUS_LOADING_FILE = 153;        // %s = path
inline constexpr ResourceId IDS_BAR_SPECTRUM_ANALYZER = 155;
inline constexpr ResourceId IDS_FORMAT_CONVERSION_CAPTION = 156;  // progress dialog title
inline constexpr ResourceId IDS_FORMAT_CONVERSION_ERROR = 157;
inline constexpr ResourceId IDS_NOISE_SELECTION_TOO_SHORT = 158;
inline constexpr ResourceId IDS_STATUS_NOISE_PROFILE = 161;
inline constexpr ResourceId IDS_CLIPBOARD_FORMAT_MISMATCH = 162;
inline constexpr ResourceId IDS_STATUS_POSITION = 164;
inline constexpr ResourceId IDS_STATUS_AMPLITUDE = 165;           // %.1f = dB
inline constexpr ResourceId IDS_STATUS_AMPLITUDE_MINUS_INF = 166;
// Note names of the wavelet display: IDS_NOTE_FIRST + (semitone above A), each "...%d".
inline constexpr ResourceId IDS_NOTE_FIRST = 167;                 // "A%d"
inline constexpr ResourceId IDS_NOTE_A = 167;
inline constexpr ResourceId IDS_NOTE_B_FLAT = 168;
inline constexpr ResourceId IDS_NOTE_B = 169;
inline constexpr ResourceId IDS_NOTE_C = 170;
inline constexpr ResourceId IDS_NOTE_C_SHARP = 171;
inline constexpr ResourceId IDS_NOTE_D = 172;
inline constexpr ResourceId IDS_NOTE_D_SHARP = 173;
inline constexpr ResourceId IDS_NOTE_E = 174;
inline constexpr ResourceId IDS_NOTE_F = 175;
inline constexpr ResourceId IDS_NOTE_F_SHARP = 176;
inline constexpr ResourceId IDS_NOTE_G = 177;
inline constexpr ResourceId IDS_NOTE_G_SHARP = 178;
inline constexpr ResourceId IDS_NOTE_LAST = 178;
inline constexpr ResourceId IDS_PEAK_BUILD_CAPTION = 182;         // progress dialog title
inline constexpr ResourceId IDS_OPTIONS_BUTTON = 184;             // "Опции..." (save dialog)
inline constexpr ResourceId IDS_ERROR_CREATE_PEAK_FILE = 185;
inline constexpr ResourceId IDS_ERROR_CREATE_TEMP_FILE = 186;     // %s = folder
inline constexpr ResourceId IDS_SAVE_CANCEL_DELETES_FILE = 187;   // %s = path
inline constexpr ResourceId IDS_FILTER_ALL_SOUND_FILES = 188;
inline constexpr ResourceId IDS_STATUS_RECORDING = 189;
inline constexpr ResourceId IDS_STEP_DELETE = 190;
inline constexpr ResourceId IDS_STEP_TRIM = 191;
inline constexpr ResourceId IDS_STEP_PASTE = 192;
inline constexpr ResourceId IDS_STEP_FORMAT_CONVERSION = 194;
inline constexpr ResourceId IDS_MENU_VOLUME = 195;                // plug-in category "VOLUME"
inline constexpr ResourceId IDS_MENU_TOOLS = 196;                 // "TOOLS"
inline constexpr ResourceId IDS_MENU_ENHANCEMENT = 197;           // "ENHANCEMENT"
inline constexpr ResourceId IDS_MENU_EFFECTS = 198;               // "EFFECTS"
inline constexpr ResourceId IDS_STEP_PAUSE_DETECTION = 199;
inline constexpr ResourceId IDS_STEP_TRACK_DIVIDER_MOVED = 201;
inline constexpr ResourceId IDS_TRACKS_OVERWRITE_QUESTION = 203;
inline constexpr ResourceId IDS_STEP_EFFECT_REMOVED = 204;        // %s = effect name
inline constexpr ResourceId IDS_DELETE_STEPS_QUESTION = 205;
inline constexpr ResourceId IDS_MENU_UNDO = 206;                  // "Отменить %s\tCtrl+Z"
inline constexpr ResourceId IDS_MENU_REDO = 207;                  // "Повтор %s\tCtrl+Y"
inline constexpr ResourceId IDS_BAR_EDIT_HISTORY = 208;
inline constexpr ResourceId IDS_HISTORY_COLUMN_COMMAND = 209;
inline constexpr ResourceId IDS_HISTORY_COLUMN_SECTION = 210;
inline constexpr ResourceId IDS_STEP_CUT = 211;
inline constexpr ResourceId IDS_ERROR_FILE_IN_USE = 213;          // %s = path
inline constexpr ResourceId IDS_FORMAT_MONO = 214;                // %.1f kHz, %d bits
inline constexpr ResourceId IDS_FORMAT_STEREO = 215;
inline constexpr ResourceId IDS_STEP_CROSSFADE_TIME = 216;
inline constexpr ResourceId IDS_OWN_FILE_TYPE = 217;              // description of "qwf"
inline constexpr ResourceId IDS_ERROR_MISSING_PLUGIN_CLASS = 218;
inline constexpr ResourceId IDS_NOT_A_VST_PLUGIN = 219;
inline constexpr ResourceId IDS_FILTER_VST_PLUGINS = 220;
inline constexpr ResourceId IDS_ERROR_OPEN_RECORDING_DEVICE = 221;
inline constexpr ResourceId IDS_ORIGIN_CHANGED_QUESTION = 223;
inline constexpr ResourceId IDS_STEP_SPLICE_SHIFT = 224;
inline constexpr ResourceId IDS_SOME_STEPS_NOT_DELETED = 226;
inline constexpr ResourceId IDS_PRESET_NEW = 228;                 // "(новый)"
inline constexpr ResourceId IDS_ERROR_PLUGIN_MANAGER_MISSING = 230;
inline constexpr ResourceId IDS_MENU_NOISE_ANALYSIS = 234;
inline constexpr ResourceId IDS_ORIGIN_TEMP_PARTS_QUESTION = 235;
inline constexpr ResourceId IDS_NOISE_REDUCER_NOT_FOUND = 236;
inline constexpr ResourceId IDS_TRACKS_COLUMN_FILE_NAME = 237;
inline constexpr ResourceId IDS_NOISE_ANALYSIS_DONE = 239;
inline constexpr ResourceId IDS_TRACK_DEFAULT_NAME = 240;         // "Дорожка%d "
inline constexpr ResourceId IDS_PLAYLIST_DEFAULT_NAME = 241;      // "MyPlaylist.m3u"
inline constexpr ResourceId IDS_TRACK_NAME_EXISTS = 242;
inline constexpr ResourceId IDS_PLUGIN_SETUP_UNSUPPORTED = 243;
inline constexpr ResourceId IDS_ERROR_PLUGIN_WINDOW = 244;
inline constexpr ResourceId IDS_ERROR_CONTROL_NOT_REGISTERED = 245;
inline constexpr ResourceId IDS_ABOUT_VERSION = 246;              // "Версия %d.%d.%d.%d"
inline constexpr ResourceId IDS_UNTITLED_RECORDING = 248;
inline constexpr ResourceId IDS_ERROR_TEMP_FILE_UNAVAILABLE = 249;
inline constexpr ResourceId IDS_TRACKS_INVALID_FOLDER = 250;
inline constexpr ResourceId IDS_STATUS_READY = 57345;             // "Готово" (idle message)
inline constexpr ResourceId IDS_STATUS_SELECTED = 61207;          // "Выбрано:"
inline constexpr ResourceId IDS_STATUS_VIEWED = 61208;            // "Просмотрено:"
// The status panes 61205 and 61206 (ID_INDICATOR_*) have strings of the same ids that size
// the panes. Prompts of commands: see the command ids (32773, 32775, 32818-32821, 32824,
// 32826, 32828).

// ---- Menus and accelerators -------------------------------------------------------------
inline constexpr ResourceId IDR_MAINFRAME = 128;        // menu, accelerators, icon, toolbar
inline constexpr ResourceId IDR_HISTORY_CONTEXT = 6033; // context menu of the history list
inline constexpr ResourceId IDR_EFFECT_CONTEXT = 6045;  // context menu of an effect in the view
inline constexpr ResourceId IDR_DISPLAY_CONTEXT = 6203; // context menu of the spectrogram and wavelet display

// ---- Toolbars, bitmaps and icons (not part of this module's data; named for their users)
inline constexpr ResourceId IDR_TOOLBAR_MAIN = 128;
inline constexpr ResourceId IDR_TOOLBAR_LEVEL_BAR = 6063;
inline constexpr ResourceId IDR_TOOLBAR_CONSOLE = 6021;
inline constexpr ResourceId IDB_MAIN_TOOLBAR_NORMAL = 6072;
inline constexpr ResourceId IDB_MAIN_TOOLBAR_HOT = 6071;
inline constexpr ResourceId IDB_MAIN_TOOLBAR_DISABLED = 6073;
inline constexpr ResourceId IDB_LEVEL_TOOLBAR_NORMAL = 6069;
inline constexpr ResourceId IDB_LEVEL_TOOLBAR_HOT = 6068;
inline constexpr ResourceId IDB_LEVEL_TOOLBAR_DISABLED = 6070;
inline constexpr ResourceId IDB_CONSOLE_TOOLBAR_NORMAL = 6082;
inline constexpr ResourceId IDB_CONSOLE_TOOLBAR_HOT = 6080;
inline constexpr ResourceId IDB_CONSOLE_TOOLBAR_DISABLED = 6081;
inline constexpr ResourceId IDI_MAINFRAME = 128;
inline constexpr ResourceId IDI_PREVIEW_START = 6001;
inline constexpr ResourceId IDI_PREVIEW_STOP = 6002;

// ---- Window ids of the frame's panes and bars -------------------------------------------
inline constexpr ResourceId IDW_PANE_FIRST = 59648;     // AFX_IDW_PANE_FIRST: the wave view
inline constexpr ResourceId IDW_TOOLBAR = 100;
inline constexpr ResourceId IDW_STATUS_BAR = 59393;
inline constexpr ResourceId IDW_ZOOM_BAR = 59397;
inline constexpr ResourceId IDW_LEVEL_BAR = 102;
inline constexpr ResourceId IDW_SPECTRUM_BAR = 154;
inline constexpr ResourceId IDW_HISTORY_BAR = 6030;
inline constexpr ResourceId ID_INDICATOR_SELECTION = 61205; // status pane and its sizing string
inline constexpr ResourceId ID_INDICATOR_VIEW = 61206;

// ---- Commands ---------------------------------------------------------------------------
// File
inline constexpr ResourceId ID_FILE_NEW = 57600;
inline constexpr ResourceId ID_FILE_OPEN = 57601;
inline constexpr ResourceId ID_FILE_SAVE = 57603;
inline constexpr ResourceId ID_FILE_SAVE_AS = 57604;
inline constexpr ResourceId ID_FILE_MRU_FIRST = 57616;  // recent files 57616..57621
inline constexpr ResourceId ID_FILE_MRU_LAST = 57621;
inline constexpr ResourceId ID_FILE_COPY_TO_FILE = 32810;
inline constexpr ResourceId ID_FILE_INSERT_FILE = 32811;
inline constexpr ResourceId ID_FILE_SAVE_TRACKS = 32806;
// Edit
inline constexpr ResourceId ID_EDIT_UNDO = 57643;
inline constexpr ResourceId ID_EDIT_REDO = 57644;
inline constexpr ResourceId ID_EDIT_CUT = 57635;
inline constexpr ResourceId ID_EDIT_COPY = 57634;
inline constexpr ResourceId ID_EDIT_PASTE = 57637;
inline constexpr ResourceId ID_EDIT_DELETE = 32813;
inline constexpr ResourceId ID_EDIT_TRIM = 32809;
inline constexpr ResourceId ID_EDIT_COPY_TO_SYSTEM_CLIPBOARD = 32808;
inline constexpr ResourceId ID_EDIT_SELECT_ALL = 57642;
inline constexpr ResourceId ID_EDIT_MANUAL_MARKERS = 32807;
inline constexpr ResourceId ID_EDIT_INSERT_TRACK_DIVIDER = 32822;
inline constexpr ResourceId ID_EDIT_PAUSE_DETECTION = 32805;
inline constexpr ResourceId ID_EDIT_CONVERT_FORMAT = 32829;
inline constexpr ResourceId ID_EDIT_STATISTICS = 32782;
inline constexpr ResourceId ID_NOISE_ANALYSIS = 32843;  // inserted at run time (ENHANCEMENT)
// View
inline constexpr ResourceId ID_VIEW_TOOLBAR = 59392;
inline constexpr ResourceId ID_VIEW_STATUS_BAR = 59393;
inline constexpr ResourceId ID_VIEW_LEVEL_METER = 32820;
inline constexpr ResourceId ID_VIEW_ZOOM_BAR = 32823;
inline constexpr ResourceId ID_VIEW_SPECTRUM_ANALYZER = 32828;
inline constexpr ResourceId ID_VIEW_EDIT_HISTORY = 32774;
inline constexpr ResourceId ID_VIEW_WAVEFORM = 32825;
inline constexpr ResourceId ID_VIEW_SPECTROGRAM = 32826;
inline constexpr ResourceId ID_VIEW_WAVELET = 32773;
inline constexpr ResourceId ID_ZOOM_IN = 32797;
inline constexpr ResourceId ID_ZOOM_ALL = 32798;
inline constexpr ResourceId ID_ZOOM_OUT = 32799;
inline constexpr ResourceId ID_ZOOM_SELECTION = 32800;
// Sound
inline constexpr ResourceId ID_PLAY_SECTION = 32776;
inline constexpr ResourceId ID_PLAY_ALL = 32777;
inline constexpr ResourceId ID_PLAY_STOP = 32778;
inline constexpr ResourceId ID_PLAY_LOOP = 32818;
inline constexpr ResourceId ID_SOUND_RECORD = 32775;
// Window, options, help
inline constexpr ResourceId ID_WINDOW_CLOSE_ALL = 32816;
inline constexpr ResourceId ID_WINDOW_FIRST = 4000;     // window list 4000..4100
inline constexpr ResourceId ID_WINDOW_LAST = 4100;
inline constexpr ResourceId ID_OPTIONS_DEVICES = 32824;
inline constexpr ResourceId ID_LEVEL_MUTE = 32890;      // level bar: output muted / not
inline constexpr ResourceId ID_OPTIONS_EDITOR = 32827;
inline constexpr ResourceId ID_OPTIONS_SOUND_FORMAT = 32815;
inline constexpr ResourceId ID_APP_ABOUT = 57664;
inline constexpr ResourceId ID_HELP_FINDER = 57667;
inline constexpr ResourceId ID_CONTEXT_HELP = 57669;
inline constexpr ResourceId ID_HELP = 57670;
inline constexpr ResourceId ID_DEFAULT_HELP = 57671;
// Processing plug-ins (catalogue order) 2000..3000
inline constexpr ResourceId ID_PLUGIN_FIRST = 2000;
inline constexpr ResourceId ID_PLUGIN_LAST = 3000;
// Edit history (bar, context menu 6033). 32778 is also ID_PLAY_STOP: the system uses the number for both.
inline constexpr ResourceId ID_HISTORY_EDIT_SETTINGS = 32778;
inline constexpr ResourceId ID_HISTORY_GO_TO_LEVEL = 32779;
inline constexpr ResourceId ID_HISTORY_BYPASS = 32785;
inline constexpr ResourceId ID_HISTORY_DELETE_KEY = 32794;   // Delete key in the history list
inline constexpr ResourceId ID_HISTORY_DELETE_STEPS = 32795;
// Effect under the pointer (context menu 6045)
inline constexpr ResourceId ID_EFFECT_REMOVE = 32789;
inline constexpr ResourceId ID_EFFECT_BYPASS = 32790;
inline constexpr ResourceId ID_EFFECT_PROPERTIES = 32792;
// The time-frequency displays' context menu: fine resolution, frequency scale, FFT size
// (33210 + log2(size / 256) for 256 ... 8192).
inline constexpr ResourceId ID_DISPLAY_FINE = 33201;
inline constexpr ResourceId ID_DISPLAY_LOG_SCALE = 33202;
inline constexpr ResourceId ID_DISPLAY_FFT_FIRST = 33210;
inline constexpr ResourceId ID_DISPLAY_FFT_LAST = 33215;
// Record console toolbar (its tooltips are the strings of the same ids; 32818 and 32820
// are also ID_PLAY_LOOP and ID_VIEW_LEVEL_METER of the main window: the system uses the number for both).
inline constexpr ResourceId ID_CONSOLE_PAUSE = 32818;
inline constexpr ResourceId ID_CONSOLE_RECORD = 32819;
inline constexpr ResourceId ID_CONSOLE_TO_END = 32820;
inline constexpr ResourceId ID_CONSOLE_TO_START = 32821;

// ---- Dialog templates -------------------------------------------------------------------
inline constexpr ResourceId IDD_ABOUT = 100;
inline constexpr ResourceId IDD_ZOOM_BAR = 128;          // dialog bar
inline constexpr ResourceId IDD_RECORD_CONSOLE = 131;
inline constexpr ResourceId IDD_PLUGIN_HOST = 134;
inline constexpr ResourceId IDD_LEVEL_BAR = 136;         // dialog bar
inline constexpr ResourceId IDD_DEVICE_SETTINGS = 148;
inline constexpr ResourceId IDD_VIEW_PAGE = 151;         // property page
inline constexpr ResourceId IDD_DIRECTORIES_PAGE = 152;  // property page
inline constexpr ResourceId IDD_SPECTRUM_BAR = 154;      // dialog bar
inline constexpr ResourceId IDD_FORMAT_CONVERSION = 167;
inline constexpr ResourceId IDD_PASTE_SOURCE = 170;
inline constexpr ResourceId IDD_AUDIO_PAGE = 6005;       // property page
inline constexpr ResourceId IDD_SAVE_QUESTION = 6015;
inline constexpr ResourceId IDD_HISTORY_BAR = 6030;      // dialog bar
inline constexpr ResourceId IDD_STATISTICS = 6034;
inline constexpr ResourceId IDD_CRASH_GUARD = 6036;
inline constexpr ResourceId IDD_VST_PAGE = 6040;         // property page
inline constexpr ResourceId IDD_PAUSE_DETECTION = 6059;
inline constexpr ResourceId IDD_SAVE_TRACKS = 6061;
inline constexpr ResourceId IDD_MANUAL_MARKERS = 6062;

// ---- Controls, by dialog ------------------------------------------------------------------
// 100 about box
inline constexpr ResourceId IDC_ABOUT_VERSION = 6089;
// 128 vertical zoom bar
inline constexpr ResourceId IDC_ZOOM_FACTOR = 1033;
// 131 record console
inline constexpr ResourceId IDC_CONSOLE_TIME = 1030;
inline constexpr ResourceId IDC_CONSOLE_METER_LEFT = 1031;
inline constexpr ResourceId IDC_CONSOLE_METER_RIGHT = 1032;
inline constexpr ResourceId IDC_CONSOLE_AXIS = 1043;
inline constexpr ResourceId IDC_CONSOLE_OVERWRITE = 1022;
inline constexpr ResourceId IDC_CONSOLE_INSERT = 1023;
inline constexpr ResourceId IDC_CONSOLE_MONITOR = 6093;
inline constexpr ResourceId IDC_CONSOLE_TOOLBAR_PLACE = 6087; // hidden; the toolbar takes its place
inline constexpr ResourceId IDC_CONSOLE_TOOLBAR = 1000;       // the toolbar created there
// 134 processing plug-in host
inline constexpr ResourceId IDC_HOST_PRESET = 1010;
inline constexpr ResourceId IDC_HOST_ADD = 1054;
inline constexpr ResourceId IDC_HOST_DELETE = 1055;
inline constexpr ResourceId IDC_HOST_START = 1008;
inline constexpr ResourceId IDC_HOST_STOP = 1009;
inline constexpr ResourceId IDC_HOST_PRESET_GROUP = 6037;
inline constexpr ResourceId IDC_HOST_PREVIEW_GROUP = 6038;
inline constexpr ResourceId IDC_HOST_BYPASS = 6021;
// 136 level meter bar
inline constexpr ResourceId IDC_LEVEL_METER_LEFT = 1057;
inline constexpr ResourceId IDC_LEVEL_METER_RIGHT = 1058;
inline constexpr ResourceId IDC_LEVEL_VOLUME = 1059;
inline constexpr ResourceId IDC_LEVEL_BALANCE = 1060;
inline constexpr ResourceId IDC_LEVEL_AXIS = 1043;
inline constexpr ResourceId IDC_LEVEL_TOOLBAR_PLACE = 6074;   // replaced by toolbar 6063
// 148 device settings
inline constexpr ResourceId IDC_DEVICE_INPUT = 1034;
inline constexpr ResourceId IDC_DEVICE_OUTPUT = 1006;
// 151 view page
inline constexpr ResourceId IDC_VIEW_SHOW_AXIS = 1043;
inline constexpr ResourceId IDC_VIEW_SHOW_RULER = 1042;
inline constexpr ResourceId IDC_VIEW_TRACE_PLAYBACK = 1044;
// 152 directories page
inline constexpr ResourceId IDC_DIR_USE_MY_MUSIC = 6090;
inline constexpr ResourceId IDC_DIR_TEMPORARY = 1047;
inline constexpr ResourceId IDC_DIR_MY_MUSIC = 1017;
inline constexpr ResourceId IDC_DIR_PLUGIN = 1014;
inline constexpr ResourceId IDC_DIR_PEAKFILES = 1016;
inline constexpr ResourceId IDC_DIR_TEMPORARY_BROWSE = 1045;
inline constexpr ResourceId IDC_DIR_MY_MUSIC_BROWSE = 1046;
inline constexpr ResourceId IDC_DIR_PLUGIN_BROWSE = 1049;
inline constexpr ResourceId IDC_DIR_PEAKFILES_BROWSE = 1050;
// 154 spectrum analyser bar
inline constexpr ResourceId IDC_SPECTRUM_CURVE_LEFT = 1057;
inline constexpr ResourceId IDC_SPECTRUM_CURVE_RIGHT = 1058;
inline constexpr ResourceId IDC_SPECTRUM_AXIS_LEFT = 1064;
inline constexpr ResourceId IDC_SPECTRUM_AXIS_RIGHT = 1066;
inline constexpr ResourceId IDC_SPECTRUM_AXIS_LEVEL = 1063;
inline constexpr ResourceId IDC_SPECTRUM_LABEL_LEFT = 6022;
inline constexpr ResourceId IDC_SPECTRUM_LABEL_RIGHT = 6023;
// 167 sample format conversion
inline constexpr ResourceId IDC_CONVERT_RATE = 1038;
inline constexpr ResourceId IDC_CONVERT_BITS = 1006;
inline constexpr ResourceId IDC_CONVERT_STEREO = 1035;
inline constexpr ResourceId IDC_CONVERT_FILTER = 1007;
// 170 paste source
inline constexpr ResourceId IDC_PASTE_INTERNAL = 1071;
inline constexpr ResourceId IDC_PASTE_SYSTEM = 1070;
// 6005 audio page
inline constexpr ResourceId IDC_AUDIO_RESOLUTION = 1006;
inline constexpr ResourceId IDC_AUDIO_NOISE_SHAPING = 6006;
inline constexpr ResourceId IDC_AUDIO_DITHERING = 6005;
inline constexpr ResourceId IDC_AUDIO_RESTORE_VOLUME = 6007;
// 6015 save question
inline constexpr ResourceId IDC_SAVEQ_TEXT = 6012;
inline constexpr ResourceId IDC_SAVEQ_SAVE = 6009;            // choice 1
inline constexpr ResourceId IDC_SAVEQ_SAVE_AS = 6010;         // choice 2
inline constexpr ResourceId IDC_SAVEQ_DONT_SAVE = 6007;       // choice 3
// 6030 edit history bar
inline constexpr ResourceId IDC_HISTORY_LIST = 6030;
// 6034 statistics (id of our choosing: the system defines no content)
inline constexpr ResourceId IDC_STATISTICS_LIST = 1000;
// 6036 Crash Guard
inline constexpr ResourceId IDC_CRASH_RESTORE = 6040;         // value 0
inline constexpr ResourceId IDC_CRASH_DELETE = 6041;          // value 1
inline constexpr ResourceId IDC_CRASH_KEEP = 6043;            // value 2
// 6040 VST page
inline constexpr ResourceId IDC_VST_LIST = 6045;
inline constexpr ResourceId IDC_VST_ADD = 6046;
inline constexpr ResourceId IDC_VST_REMOVE = 6041;
inline constexpr ResourceId IDC_VST_SCAN = 6048;
// 6059 pause detection
inline constexpr ResourceId IDC_PAUSE_THRESHOLD = 6057;       // level slider
inline constexpr ResourceId IDC_PAUSE_MIN_PAUSE = 6077;
inline constexpr ResourceId IDC_PAUSE_MIN_PAUSE_SPIN = 6080;
inline constexpr ResourceId IDC_PAUSE_MIN_SONG = 6078;
inline constexpr ResourceId IDC_PAUSE_MIN_SONG_SPIN = 6079;
inline constexpr ResourceId IDC_PAUSE_ACTION_INSERT = 6061;   // action 0 (first of the group)
inline constexpr ResourceId IDC_PAUSE_ACTION_REMOVE = 6041;   // action 1
inline constexpr ResourceId IDC_PAUSE_ACTION_BOTH = 6042;     // action 2
// 6061 save tracks
inline constexpr ResourceId IDC_TRACKS_FOLDER = 6064;
inline constexpr ResourceId IDC_TRACKS_BROWSE = 6066;
inline constexpr ResourceId IDC_TRACKS_LIST = 6080;
inline constexpr ResourceId IDC_TRACKS_FORMAT = 6086;
inline constexpr ResourceId IDC_TRACKS_OPTIONS = 6017;
inline constexpr ResourceId IDC_TRACKS_PLAYLIST = 6082;
inline constexpr ResourceId IDC_TRACKS_PLAYLIST_NAME = 6083;
// 6062 manual markers: edits and their up-down controls
inline constexpr ResourceId IDC_MARK_START_HOURS = 6068;
inline constexpr ResourceId IDC_MARK_START_MINUTES = 6069;
inline constexpr ResourceId IDC_MARK_START_SECONDS = 6070;
inline constexpr ResourceId IDC_MARK_START_MILLISECONDS = 6071;
inline constexpr ResourceId IDC_MARK_START_HOURS_SPIN = 6072;
inline constexpr ResourceId IDC_MARK_START_MINUTES_SPIN = 6076;
inline constexpr ResourceId IDC_MARK_START_SECONDS_SPIN = 6077;
inline constexpr ResourceId IDC_MARK_START_MILLISECONDS_SPIN = 6078;
inline constexpr ResourceId IDC_MARK_END_HOURS = 6073;
inline constexpr ResourceId IDC_MARK_END_MINUTES = 6075;
inline constexpr ResourceId IDC_MARK_END_SECONDS = 6080;
inline constexpr ResourceId IDC_MARK_END_MILLISECONDS = 6082;
inline constexpr ResourceId IDC_MARK_END_HOURS_SPIN = 6074;
inline constexpr ResourceId IDC_MARK_END_MINUTES_SPIN = 6079;
inline constexpr ResourceId IDC_MARK_END_SECONDS_SPIN = 6081;
inline constexpr ResourceId IDC_MARK_END_MILLISECONDS_SPIN = 6083;
// Extended save dialog (built at run time, no template): its options button
inline constexpr ResourceId IDC_EXTFILE_OPTIONS = 100;

// ---- Strings of our choosing -------------------------------------------------------------
// System texts without an id of their own, kept here so that they are translated like the
// rest. The ids are ours (400..499), not the system's.
inline constexpr ResourceId IDS_STATUS_PLAYING = 400;        // "Playing - " + time
inline constexpr ResourceId IDS_FREQUENCY_HZ = 401;          // "%d Hz" (spectrogram status)
inline constexpr ResourceId IDS_WAVE_MAPPER = 402;           // "(wave mapper)" device entry
// Prompt of the loop command 32818: its own id 32818 holds the record console's
// "Пауза" tooltip, so the loop prompt lives here.
inline constexpr ResourceId IDS_PROMPT_PLAY_LOOP = 403;
// Our own: the vertical zoom bar's last factor, fitting the loudest peak in view.
inline constexpr ResourceId IDS_ZOOM_FIT = 404;
// Our own: a system clipboard's wave data that cannot be pasted (the reason follows).
inline constexpr ResourceId IDS_CLIPBOARD_NOT_READABLE = 405;
// Our own: a source file of a saved document changed since it was saved (%s: the file).
inline constexpr ResourceId IDS_SOURCE_CHANGED = 406;
// Our own: the progress dialog of a save (%s: the file).
inline constexpr ResourceId IDS_SAVING_FILE = 407;
// Our own: a file to insert whose sample format is not the document's (%s: the file).
inline constexpr ResourceId IDS_FILE_FORMAT_MISMATCH = 408;
// Our own: a file the document reads was changed by another program while it was open
// (%s: the file); told once, and asked before a save writes from it.
inline constexpr ResourceId IDS_SOURCE_CHANGED_WHILE_OPEN = 409;
inline constexpr ResourceId IDS_SAVE_FROM_CHANGED_SOURCE = 430;
// Our own: a lost store that could not be restored was damaged; it is kept as %s.
inline constexpr ResourceId IDS_LOST_STORE_SET_ASIDE = 431;
// List items of the conversion dialog 167 and of the audio page 6005 (in list order).
inline constexpr ResourceId IDS_RATE_96000 = 410;
inline constexpr ResourceId IDS_RATE_48000 = 411;
inline constexpr ResourceId IDS_RATE_44100 = 412;
inline constexpr ResourceId IDS_RATE_32000 = 413;
inline constexpr ResourceId IDS_RATE_22050 = 414;
inline constexpr ResourceId IDS_RATE_11025 = 415;
inline constexpr ResourceId IDS_RATE_8000 = 416;
inline constexpr ResourceId IDS_BITS_16 = 420;               // "16 бит (CD и DAT)"
inline constexpr ResourceId IDS_BITS_8 = 421;                // "8 бит (телефон)"
inline constexpr ResourceId IDS_FILTER_FAST = 425;           // anti-aliasing filter 0
inline constexpr ResourceId IDS_FILTER_MEDIUM = 426;         // 1
inline constexpr ResourceId IDS_FILTER_PRECISE = 427;        // 2
// Statistics dialog 6034: the rows, the columns and the progress caption.
inline constexpr ResourceId IDS_STAT_PEAK = 440;
inline constexpr ResourceId IDS_STAT_PEAK_POSITION = 441;
inline constexpr ResourceId IDS_STAT_RMS = 442;
inline constexpr ResourceId IDS_STAT_DC_OFFSET = 443;
inline constexpr ResourceId IDS_STAT_CLIPPED = 444;
inline constexpr ResourceId IDS_STAT_LOUDNESS = 445;
inline constexpr ResourceId IDS_STAT_LOUDNESS_RANGE = 446;
inline constexpr ResourceId IDS_STAT_MEASURE = 447;
inline constexpr ResourceId IDS_STAT_CHANNEL = 448;          // "Канал %d"
inline constexpr ResourceId IDS_STAT_MONO = 449;
inline constexpr ResourceId IDS_STAT_LEFT = 450;
inline constexpr ResourceId IDS_STAT_RIGHT = 451;
inline constexpr ResourceId IDS_STAT_ALL_CHANNELS = 452;
inline constexpr ResourceId IDS_STAT_PROGRESS = 453;
// Our own: recording stopped because its file could not take more (%s: the file and the reason).
inline constexpr ResourceId IDS_RECORDING_WRITE_FAILED = 454;

} // namespace quen::resources
