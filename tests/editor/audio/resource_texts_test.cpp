#include <gtest/gtest.h>

#include "editor/audio/TempStore.h"
#include "editor/audio/WaveFormat.h"
#include "editor/resources/ResourceIds.h"
#include "editor/resources/Resources.h"

using namespace quen;

// The audio folder carries the system's texts for the messages it formats or reports; they
// must be the string table's, id for id.
TEST(AudioTexts, MatchTheStringTable)
{
    const auto text = [](int id) {
        const auto* s = resources::findString(static_cast<std::uint32_t>(id));
        return s ? s->text : std::string("<missing>");
    };
    EXPECT_EQ(text(audio::msg::CreatingPeakFile), audio::msg::CreatingPeakFileText);
    EXPECT_EQ(text(audio::msg::CannotCreateTempFile), audio::msg::CannotCreateTempFileText);
    EXPECT_EQ(text(audio::msg::FormatMono), audio::msg::FormatMonoText);
    EXPECT_EQ(text(audio::msg::FormatStereo), audio::msg::FormatStereoText);
    EXPECT_EQ(audio::crashguard::Dialog, static_cast<int>(resources::IDD_CRASH_GUARD));
    EXPECT_EQ(audio::crashguard::RestoreButton, static_cast<int>(resources::IDC_CRASH_RESTORE));
    EXPECT_EQ(audio::crashguard::DeleteButton, static_cast<int>(resources::IDC_CRASH_DELETE));
    EXPECT_EQ(audio::crashguard::KeepButton, static_cast<int>(resources::IDC_CRASH_KEEP));
}
