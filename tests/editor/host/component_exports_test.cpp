#include <gtest/gtest.h>

#include <cstring>

#include "editor/host/ClassTable.h"
#include "include/quen_wave_editor.h"
#include "platform/registry/Profile.h"
#include "tests/editor/host/HostFixture.h"

using namespace quen;
using host::classKeyFromText;

namespace {

using ComponentExportsTest = test::HostFixture;

int32_t matchCount(const CcClassKey& key)
{
    return ccGetMatchCount(key.words[0], key.words[1], key.words[2], key.words[3]);
}

int32_t create(const CcClassKey& key, int32_t index, CcComponentRef* out)
{
    return ccCreateInterfaces(key.words[0], key.words[1], key.words[2], key.words[3], index, out);
}

} // namespace

TEST(ClassKey, TextFormGivesTheInMemoryLayout)
{
    const CcClassKey key = classKeyFromText("{0818D5A4-4DEE-2A0D-DA13-278815C09569}");
    EXPECT_EQ(key.words[0], 0x0818D5A4u);
    EXPECT_EQ(key.words[1], 0x2A0D4DEEu);
    EXPECT_EQ(key.words[2], 0x882713DAu);
    EXPECT_EQ(key.words[3], 0x6995C015u);
    for (const char* bad : {"", "{0818D5A4-4DEE-2A0D-DA13-278815C0956}", "{0818D5A4_4DEE-2A0D-DA13-278815C09569}",
             "{0818D5A4-4DEE-2A0D-DA13-278815C0956G}"}) {
        const CcClassKey zero = classKeyFromText(bad);
        EXPECT_EQ(zero.words[0] | zero.words[1] | zero.words[2] | zero.words[3], 0u) << bad;
    }
}

TEST_F(ComponentExportsTest, TheEditorServesItsThreeClasses)
{
    for (const char* text : {WE_CLASS_FIRST_KIND, WE_CLASS_SECOND_KIND, WE_CLASS_SERVICE})
        EXPECT_EQ(matchCount(classKeyFromText(text)), 1) << text;
    EXPECT_EQ(matchCount(classKeyFromText("{DB98BC4C-4983-DE9A-D480-E185438D2FCD}")), 0);

    const CcClassKey service = classKeyFromText(WE_CLASS_SERVICE);
    CcComponentRef untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    CcComponentRef ref = untouched;
    EXPECT_EQ(create(service, 1, &ref), 0) << "an index past the matching entries";
    EXPECT_EQ(std::memcmp(&ref, &untouched, sizeof ref), 0) << "the reference stays unfilled";
    EXPECT_EQ(create(service, -1, &ref), 0);

    ASSERT_EQ(create(service, 0, &ref), 1);
    EXPECT_EQ(ref.call, &ccCallMethod);
    EXPECT_EQ(ref.destroy, &ccDeleteInterface);
    EXPECT_TRUE(host::operator==(ref.key, service));

    // Sizes are checked before anything is read or written.
    WeSelectLanguageData language{"rus", -1};
    EXPECT_EQ(ref.call(&ref, WE_SERVICE_SELECT_LANGUAGE, &language, 8), CC_WRONG_SIZE);
    EXPECT_EQ(language.result, -1);
    EXPECT_EQ(ref.call(&ref, WE_SERVICE_SELECT_LANGUAGE, &language, sizeof language), CC_OK);
    EXPECT_EQ(language.result, 0);
    EXPECT_EQ(registry::Profile().getString("General", "Language", ""), "rus");

    int32_t count = -1;
    EXPECT_EQ(ref.call(&ref, WE_SERVICE_SERVER_COUNT, &count, 4), CC_OK);
    EXPECT_EQ(count, 0);
    WeServerHandlesData handles{nullptr, 0};
    EXPECT_EQ(ref.call(&ref, WE_SERVICE_SERVER_HANDLES, &handles, sizeof handles), CC_OK);
    EXPECT_EQ(ref.call(&ref, WE_SERVICE_RELEASE_LINK, nullptr, 4), CC_WRONG_SIZE);
    EXPECT_EQ(ref.call(&ref, WE_SERVICE_RELEASE_LINK, nullptr, 0), CC_OK);
    EXPECT_FALSE(m_link->isStarted());
    EXPECT_EQ(ref.call(&ref, 999, nullptr, 0), CC_UNKNOWN_METHOD);

    ccDeleteInterface(&ref);
    EXPECT_EQ(ref.object, nullptr);
    ccDeleteInterface(&ref); // a deleted reference is safe to delete again
    EXPECT_EQ(ccCallMethod(&ref, WE_SERVICE_SERVER_COUNT, &count, 4), CC_UNKNOWN_METHOD);
}
