#pragma once
// The editor's resource module: the string table, the menus, the accelerator table, the
// dialog templates and the English dictionary, as plain data for the window system
// (platform/winsys/ResourceTypes.h), with a small lookup API. Ids are named in
// ResourceIds.h.
//
// Texts are the system's own, exactly as the system has them (Russian, with their "&"
// mnemonics, "\t" shortcut texts and printf placeholders). They are translated when windows,
// menus and dialogs are built, for the language stored in the registry value
// "General\Language" (default "eng"): "eng" through the English dictionary, "rus" as they
// stand. Texts without Cyrillic letters (file patterns, "A%d", "...") have no dictionary
// entry and come back unchanged.
//
// Shapes the window system can rely on:
// - Menu 128 is the menu bar: Файл, Правка, Вид, Звук (plug-in menus are inserted at
//   position 4 at run time), Окно (the Windows menu, third from the end; its last two items
//   are a separator and "&Закрыть все окна"), Настройки, Справка.
// - A context menu (6033, 6045) holds one popup, "_POPUP_", whose children are the entries
//   (the code shows submenu 0).
// - Dialog rectangles are pixels at 96 dpi; a dialog's rect gives its client size. Combo
//   boxes give the height of their closed field (21); the drop-down list is sized by the
//   window system. Up-down controls are placed right of the edit they serve and have no
//   buddy styles (the code pairs them).
// - Dialog bars (128, 136, 154, 6030) have the style Child and no caption; property pages
//   (151, 152, 6005, 6040) have Child | Caption, the caption being the tab text.
// - Custom controls are named by the class names in customclass below.

#include "platform/winsys/ResourceTypes.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/Profile.h"

namespace quen::resources {

// Class names of the controls that stand in for the system's ActiveX controls (design.md:
// winsys controls with the same property and method numbers). The window system registers
// them under these names.
namespace customclass {
inline constexpr const char* Knob = "QuenKnob";               // CKnob
inline constexpr const char* LedMeter = "QuenLedMeter";       // CLEDMeter
inline constexpr const char* LevelSlider = "QuenLevelSlider"; // CLevelSlider
inline constexpr const char* Axis = "QuenAxis";               // CAxisCtrl
inline constexpr const char* CurveEdit = "QuenCurveEdit";     // CCurveEdit
} // namespace customclass

// Styles of the two kinds of non-modal templates.
inline constexpr std::uint32_t kDialogBarStyle = winsys::style::Child;
inline constexpr std::uint32_t kPropertyPageStyle = winsys::style::Child | winsys::style::Caption;

// Text of the popup that carries a context menu's entries.
inline constexpr const char* kContextPopupText = "_POPUP_";

// Language codes.
inline constexpr const char* kLanguageEnglish = "eng"; // default
inline constexpr const char* kLanguageRussian = "rus";

// The interface language the user chose (profile "General", "Language"); an empty or missing
// value is English. Every reader of the setting asks here.
std::string LanguageSetting(const registry::Profile& profile);
std::string LanguageSetting();

const std::vector<winsys::StringResource>& stringTable();
const winsys::StringResource* findString(std::uint32_t id); // nullptr if none

const std::vector<winsys::MenuResource>& menus();
const winsys::MenuResource* findMenu(std::uint32_t id);     // nullptr if none

const std::vector<winsys::AcceleratorResource>& accelerators();
const winsys::AcceleratorResource* findAccelerators(std::uint32_t id);

const std::vector<winsys::DialogResource>& dialogs();
const winsys::DialogResource* findDialog(std::uint32_t id); // nullptr if none

const std::vector<winsys::DictionaryEntry>& englishDictionary();

// Translates a resource text for a language code ("eng" -> dictionary, "rus" -> as is;
// an unknown code falls back to "eng"; codes compare without regard to case); texts not in
// the dictionary come back unchanged.
std::string translate(const std::string& text, const std::string& language);

// Conveniences for the code that builds windows: the string of an id translated (empty
// when there is no such string), and copies of a menu or dialog with every text translated.
std::string loadString(std::uint32_t id, const std::string& language);
winsys::MenuResource translatedMenu(const winsys::MenuResource& menu, const std::string& language);
winsys::DialogResource translatedDialog(const winsys::DialogResource& dialog,
                                        const std::string& language);

} // namespace quen::resources
