// The Lumaro control end to end through the parts of its life that involve
// more than one sign on a form: an About box that stays open while its
// properties change, two signs that share the one message and the LED
// pictures when the module's state is shared, and a sign that a form file
// brings in disabled. Every scenario runs on the real host and platform with
// the virtual clock, in a process of its own (a freshly loaded library).
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace e2e {
namespace {

using vk::platform::CaptureWindow;
using vk::platform::Image;
using vk::platform::RunUntil;

// ---- The About box ----------------------------------------------------------

TEST_F(LumaroOnAForm, TheAboutBoxStaysStillThroughPropertyChangesAndASecondRequest) {
    for (uint32_t t = 200; t <= 1000; t += 200) {
        RunTo(t);
        model.Step();
    }
    RunTo(1100);
    ASSERT_TRUE(ShowsModel());
    const Image before = model.Frame();

    // While the box is shown: a new caption and Flash switched on would each
    // start a timer, and a second request would open a box in the box.
    const auto standsStill = [&] { return SameImage(Crop(CaptureWindow(hwnd), before.width, before.height), before); };
    vk::platform::ScheduleAt(1500, [&] {
        Set("Caption", "Still");
        Set("Flash", "True");
    });
    vk::platform::ScheduleAt(2400, [&] {
        EXPECT_TRUE(standsStill()) << "the sign moved behind the box";
        EXPECT_TRUE(vk::host::PopUp(hctl, "About").ok);
    });
    int depth = -1;
    vk::platform::ScheduleAt(2950, [&] {
        depth = vk::platform::ModalDepth();
        EXPECT_TRUE(standsStill()) << "the sign moved behind the box";
        vk::platform::InjectKey(VK_RETURN, 0, '\r');
    });
    ASSERT_TRUE(vk::host::PopUp(hctl, "About").ok);
    RunTo(3000);
    EXPECT_EQ(depth, 1) << "one box, however often it is asked for";
    EXPECT_EQ(vk::platform::ModalDepth(), 0);

    // Both changes take effect as the box closes at 2950 ms: the caption runs
    // from its first column, and the flash ticks come 1000 ms after the
    // close (a flash tick due with a scroll tick comes after it).
    model.Caption("Still");
    for (uint32_t t = 3150; t <= 7150; t += 200) {
        RunTo(t);
        model.Step();
        model.inverse = (t - 2950 - 1) / 1000 % 2 == 1;
        ASSERT_TRUE(ShowsModel()) << "at " << t << " ms";
    }
}

// ---- Two signs on one form --------------------------------------------------

// With the module's one shared state, as the original platform kept it: the
// second sign shares and overwrites the first one's message, so each tick of
// either window steps the one message (each sign moves on two columns from
// one of its frames to the next, ten a second), and the LED pictures and the timer instance are the first sign's
// until the last one goes.
class TwoSignsTest : public LumaroOnAForm, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoSignsTest, InTheSharedModuleStateShareTheMessageUntilTheLastIsGoneAndLeaveNothingBehind) {
    // From a form without a sign, so that the counts below are the form's.
    vk::host::RemoveControl(hctl);
    ASSERT_TRUE(vk::platform::SetModuleState(vk::platform::ModuleState::Shared));
    const vk::platform::LiveCounts formAlone = vk::platform::Live();

    const HCTL first = vk::host::AddControl(form, "Lumaro");
    const HCTL second = vk::host::AddControl(form, "Lumaro");
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(vk::host::SetProperty(second, "Top", "1200").ok);
    const HWND hwndFirst = vk::host::ControlWindow(first), hwndSecond = vk::host::ControlWindow(second);

    // Both scroll timers started at 0 ms, the first sign's first: each tick
    // of each window steps the one message and paints that window.
    for (uint32_t t = 200; t <= 2000; t += 200) {
        RunTo(t);
        model.Step();
        ASSERT_TRUE(ShowsModel(hwndFirst)) << "first sign at " << t << " ms";
        model.Step();
        ASSERT_TRUE(ShowsModel(hwndSecond)) << "second sign at " << t << " ms";
    }

    const bool firstGoesFirst = GetParam();
    RunTo(2100);
    vk::host::RemoveControl(firstGoesFirst ? first : second);
    const HWND survivor = firstGoesFirst ? hwndSecond : hwndFirst;
    for (uint32_t t = 2200; t <= 6000; t += 200) {
        RunTo(t);
        model.Step();
        ASSERT_TRUE(ShowsModel(survivor)) << "the survivor at " << t << " ms";
    }

    vk::host::RemoveControl(firstGoesFirst ? second : first);
    EXPECT_EQ(vk::platform::Live(), formAlone) << "pictures, instance and timers all freed";
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, TwoSignsTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "FirstMadeGoesFirst" : "LastMadeGoesFirst"; });

// ---- A sign loaded disabled --------------------------------------------------

// A freshly loaded library and a form file, with no control made beforehand:
// the control's first property change is the one of the loaded form.
class LoadedFormTest : public ::testing::Test {
 protected:
    void SetUp() override { e2e::LoadControlModuleOnVirtualClock(); }
    void TearDown() override {
        vk::host::Reset();
        vk::platform::Reset();
    }
};

TEST_F(LoadedFormTest, ASignSavedDisabledWithoutACaptionStandsStillUntilEnabled) {
    const vk::host::LoadResult loaded = vk::host::LoadFormText(
        "VERSION 2.00\r\n"
        "Begin Form Form1\r\n"
        "   Begin Lumaro Lumaro1\r\n"
        "      Enabled         =   0   'False\r\n"
        "   End\r\n"
        "End\r\n",
        "disabled.frm");
    ASSERT_TRUE(loaded.status.ok) << loaded.status.message;
    const HCTL hctl = vk::host::Controls(loaded.form).at(0);
    const HWND hwnd = vk::host::ControlWindow(hctl);

    (void)RunUntil(1000);
    const Image still = CaptureWindow(hwnd);
    (void)RunUntil(5000);
    EXPECT_EQ(CaptureWindow(hwnd), still) << "a disabled sign without a caption scrolls";

    ASSERT_TRUE(vk::host::SetProperty(hctl, "Enabled", "True").ok);
    (void)RunUntil(5400);
    EXPECT_NE(CaptureWindow(hwnd), still) << "enabling starts it";
}

}  // namespace
}  // namespace e2e
