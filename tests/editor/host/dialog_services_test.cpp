#include <gtest/gtest.h>

#include "editor/host/DialogServices.h"
#include "platform/winsys/dialogs/Dialog.h"
#include "platform/winsys/headless/Headless.h"
#include "tests/editor/host/HostFixture.h"

using namespace quen;

namespace {

using DialogServicesTest = test::HostFixture;

// Answers the Crash Guard dialog: clicks the radio button, then OK.
int answerCrashGuard(int radio)
{
    winsys::headless::setModalResponder([radio](const winsys::ModalLoop& loop) {
        if (radio)
            winsys::clickDlgButton(loop.window, radio);
        winsys::clickDlgButton(loop.window, 1);
    });
    const int choice = host::MakeCrashGuardDialog()->choose({"/tmp/~zpt_temp1.qcg"});
    winsys::headless::setModalResponder(std::function<void(const winsys::ModalLoop&)>{});
    return choice;
}

} // namespace

TEST_F(DialogServicesTest, CrashGuardGivesTheChosenValue)
{
    struct Case {
        int radio;
        int value;
    };
    const Case cases[] = {{0, 0}, {6040, 0}, {6041, 1}, {6043, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(answerCrashGuard(c.radio), c.value) << c.radio;
}

TEST_F(DialogServicesTest, AnUnansweredCrashGuardTouchesNoFile)
{
    winsys::headless::setModalTimeout(200);
    winsys::headless::setModalResponder([](const winsys::ModalLoop&) {});
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::MakeCrashGuardDialog()->choose({"/tmp/~zpt_temp1.qcg"}), 2);
    testing::internal::GetCapturedStderr();
    winsys::headless::setModalResponder(std::function<void(const winsys::ModalLoop&)>{});
    winsys::headless::setModalTimeout(30000);
}

TEST_F(DialogServicesTest, MessagesAreMessageBoxesInTheUsersLanguage)
{
    testing::internal::CaptureStderr();
    host::MakeMessageBoxMessages()->show(141, "/music/take.wav");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("/music/take.wav"), std::string::npos) << said;
    EXPECT_NE(said.find("[OK]"), std::string::npos) << "answered with its default button: " << said;
}
