// Spot checks of exact texts that other code depends on.

#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"

#include <gtest/gtest.h>

namespace quen::resources {
namespace {

// Returns the first item with the id, or nullptr when the dialog has none.
const winsys::DialogItemResource* control(const winsys::DialogResource& d, std::uint32_t id)
{
    for (const auto& item : d.items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// An unknown id gives "<missing>", so the failure shows up in the EXPECT_EQ message rather than as
// a null dereference.
std::string text(std::uint32_t id)
{
    const auto* s = findString(id);
    return s ? s->text : "<missing>";
}

// Compares the stored texts directly, while loadString with "eng" goes through translation. The
// indicator texts hold zeroed times, and the format texts keep their printf placeholders.
TEST(ResourceStringTable, ExactTexts)
{
    EXPECT_EQ(text(IDS_PEAK_BUILD_CAPTION), "Создание пик-файла");
    EXPECT_EQ(loadString(IDS_PEAK_BUILD_CAPTION, "eng"), "Creating Peak File");
    EXPECT_EQ(text(ID_INDICATOR_SELECTION), "Выделено: 00:00:00:000 - 00:00:00:000");
    EXPECT_EQ(text(ID_INDICATOR_VIEW), "Просмотрено: 00:00:00:000 - 00:00:00:000");
    EXPECT_EQ(text(IDS_STATUS_SELECTED), "Выбрано:");
    EXPECT_EQ(text(IDS_STATUS_VIEWED), "Просмотрено:");
    EXPECT_EQ(loadString(IDS_STATUS_SELECTED, "eng"), "Selected:");
    EXPECT_EQ(loadString(IDS_STATUS_VIEWED, "eng"), "Viewed:");
    EXPECT_EQ(text(IDS_STATUS_READY), "Готово");
    EXPECT_EQ(text(IDS_SAVE_CHANGES_QUESTION), "Запись %s была изменена.\n\nСохранить изменения?");
    // The trailing space after %d is part of the expected text.
    EXPECT_EQ(text(IDS_TRACK_DEFAULT_NAME), "Дорожка%d ");
    // The filter ends with '|', the separator the dictionary test counts.
    EXPECT_EQ(text(IDS_FILTER_ALL_FILES), "Все файлы (*.*)|*.*|");
    // IDS_NOTE_FIRST + 4 relies on the note names lying at consecutive ids.
    EXPECT_EQ(text(IDS_NOTE_FIRST + 4), "C#%d");
    EXPECT_EQ(text(ID_OPTIONS_DEVICES), "Выбор входных и выходных audio устройств");
    EXPECT_EQ(findString(999999), nullptr);
}

TEST(ResourceDialogs, CrashGuard)
{
    const auto* d = findDialog(IDD_CRASH_GUARD);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->caption, "Crash Guard");
    const struct {
        std::uint32_t id;
        const char* text;
    } radios[] = {{6040, "Восстановить содержимое"}, {6041, "Удалить файлы"}, {6043, "Оставить файлы"}};
    for (const auto& r : radios) {
        const auto* item = control(*d, r.id);
        ASSERT_NE(item, nullptr) << r.id;
        EXPECT_EQ(item->className, winsys::controlclass::Button);
        EXPECT_EQ(item->text, r.text);
        // The low four style bits hold the button kind, which must be the auto radio kind.
        EXPECT_EQ(item->style & 0xF, winsys::style::AutoRadioButton);
        // One group: the first radio starts it, the others follow it without a new group.
        EXPECT_EQ((item->style & winsys::style::Group) != 0, r.id == 6040) << r.id;
    }
    const auto* ok = control(*d, IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text, "Да");
    EXPECT_EQ(ok->style & 0xF, winsys::style::DefPushButton);
    EXPECT_EQ(translate(ok->text, "eng"), "OK");
    int statics = 0;
    for (const auto& item : d->items)
        if (item.className == winsys::controlclass::Static)
            ++statics;
    // Exactly two static controls, so any added or missing label fails the test.
    EXPECT_EQ(statics, 2);
}

TEST(ResourceDialogs, CustomControlsAndBars)
{
    const auto* level = findDialog(IDD_LEVEL_BAR);
    ASSERT_NE(level, nullptr);
    // Bars and property pages use fixed style constants rather than per-dialog styles.
    EXPECT_EQ(level->style, kDialogBarStyle);
    EXPECT_EQ(control(*level, IDC_LEVEL_METER_LEFT)->className, customclass::LedMeter);
    EXPECT_EQ(control(*level, IDC_LEVEL_VOLUME)->className, customclass::Knob);
    EXPECT_EQ(control(*level, IDC_LEVEL_AXIS)->className, customclass::Axis);
    const auto* spectrum = findDialog(IDD_SPECTRUM_BAR);
    ASSERT_NE(spectrum, nullptr);
    EXPECT_EQ(control(*spectrum, IDC_SPECTRUM_CURVE_LEFT)->className, customclass::CurveEdit);
    EXPECT_EQ(control(*findDialog(IDD_PAUSE_DETECTION), IDC_PAUSE_THRESHOLD)->className,
              customclass::LevelSlider);
    EXPECT_EQ(findDialog(IDD_AUDIO_PAGE)->style, kPropertyPageStyle);
    // An unknown dialog id gives nullptr.
    EXPECT_EQ(findDialog(999999), nullptr);
}

} // namespace
} // namespace quen::resources
