// The Lumaro control end to end: VANTIK loaded into the real host and
// platform, one control on a form, the virtual clock stepped tick by tick.
// After every scroll tick the control window's pixels must equal the frame
// the independent sign model computes from the LED pictures in resources/.
// Each test runs in a process of its own, so each starts from a freshly
// loaded library.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace e2e {
namespace {

using vk::platform::RunUntil;

class SignTest : public LumaroOnAForm {
 protected:
    // Runs the scroll ticks at `first`, first + 200, ... for `count` ticks,
    // stepping the model along and comparing every frame.
    void Ticks(uint32_t first, int count) {
        for (int i = 0; i < count; ++i) {
            const uint32_t t = first + 200u * static_cast<uint32_t>(i);
            RunTo(t);
            model.Step();
            ASSERT_TRUE(ShowsModel()) << "at " << t << " ms";
        }
    }
};

TEST_F(SignTest, TheDemonstrationTextScrollsOneColumnPerTick) {
    // 180 columns make the demonstration text; 200 ticks see it wrap.
    Ticks(200, 200);
}

TEST_F(SignTest, ACaptionIsUpperCasedAndStartsFromItsFirstColumn) {
    Ticks(200, 10);
    Set("Caption", "Hi, vantik 3");
    model.Caption("Hi, vantik 3");
    // The caption restarted the scroll timer at 2000 ms.
    Ticks(2200, 80);
}

TEST_F(SignTest, ALengthChangeWidensAndNarrowsTheSign) {
    Ticks(200, 5);
    Set("Length", "45");
    model.across = 45;
    Ticks(1200, 60);
    // Narrower: only the first 12 columns are painted from now on; the rest
    // of the window keeps the last wide frame.
    const Image wide = vk::platform::CaptureWindow(hwnd);
    Set("Length", "12");
    model.across = 12;
    Ticks(1200 + 200 * 60, 30);
    const Image now = vk::platform::CaptureWindow(hwnd);
    ASSERT_EQ(now.width, wide.width);
    for (int y = 0; y < 7 * 8; ++y)
        for (int x = 12 * 7; x < 45 * 7; ++x)
            ASSERT_EQ(now.At(x, y), wide.At(x, y)) << "pixel (" << x << ", " << y << ") was touched";
}

TEST_F(SignTest, EachLedTypeDrawsItsLook) {
    uint32_t t = 200;
    for (int ledType : {0, 2, 3, 1}) {
        SCOPED_TRACE(ledType);
        Ticks(t, 3);
        t += 600;
        Set("LedType", std::to_string(ledType));
        model.ledType = ledType;
        Ticks(t, 3);
        t += 600;
    }
}

TEST_F(SignTest, FlashingInvertsEveryOtherSecond) {
    Ticks(200, 5);
    // Between two scroll ticks, so that no flash tick falls on a scroll tick.
    RunTo(1100);
    Set("Flash", "True");
    int inverted = 0, normal = 0;
    for (uint32_t t = 1200; t <= 6000; t += 200) {
        RunTo(t);
        model.Step();
        // Flash ticks at 2100, 3100, ...: each one flips the phase that the
        // following scroll tick paints.
        model.inverse = ((t - 1100) / 1000) % 2 == 1;
        ASSERT_TRUE(ShowsModel()) << "at " << t << " ms";
        (model.inverse ? inverted : normal) += 1;
    }
    EXPECT_GT(inverted, 0);
    EXPECT_GT(normal, 0);

    RunTo(6100);
    Set("Flash", "False");
    model.inverse = false;
    Ticks(6200, 10);
}

class AboutBoxTest : public SignTest, public ::testing::WithParamInterface<std::pair<uint16_t, char>> {};

TEST_P(AboutBoxTest, TheSignStandsStillWhileTheBoxIsOpenAndGoesOnAfterIt) {
    Ticks(200, 5);
    RunTo(1100);
    const Image before = model.Frame();
    bool sawTheBox = false;
    vk::platform::ScheduleAt(2500, [&] {
        sawTheBox = vk::platform::ModalDepth() == 1;
        // No tick ran while the box was open: the frame of 1000 ms stands.
        EXPECT_TRUE(SameImage(Crop(vk::platform::CaptureWindow(hwnd), before.width, before.height), before));
        vk::platform::InjectKey(GetParam().first, 0, GetParam().second);
    });
    const vk::host::Status popup = vk::host::PopUp(hctl, "About");
    ASSERT_TRUE(popup.ok) << popup.message;
    RunTo(2600);
    EXPECT_TRUE(sawTheBox);
    EXPECT_EQ(vk::platform::ModalDepth(), 0) << "the key closed the box";
    // The box closed at 2500 ms and restarted the scroll timer: the sign
    // goes on from the column where it stopped.
    Ticks(2700, 20);
}

INSTANTIATE_TEST_SUITE_P(EnterAndEsc, AboutBoxTest,
                         ::testing::Values(std::pair<uint16_t, char>{VK_RETURN, '\r'},
                                           std::pair<uint16_t, char>{VK_ESCAPE, '\x1b'}));

TEST_F(SignTest, NothingLeaksOverTenThousandTicksAndAThousandChanges) {
    Ticks(200, 2);
    const vk::platform::LiveCounts before = vk::platform::Live();
    const int stringsBefore = vk::host::LiveStringHandles();
    RunUntil(400 + 200 * 10000);
    EXPECT_EQ(vk::platform::Live(), before);

    uint32_t t = 400 + 200 * 10000;
    for (int i = 0; i < 1000; ++i) {
        switch (i % 5) {
        case 0: Set("Caption", "change " + std::to_string(i)); break;
        case 1: Set("Length", std::to_string(10 + i % 40)); break;
        case 2: Set("LedType", std::to_string(i % 4)); break;
        case 3: Set("Flash", i % 2 ? "True" : "False"); break;
        case 4: Set("Enabled", i % 3 ? "True" : "False"); break;
        }
        t += 700;
        RunUntil(t);
    }
    // Back to the settings of the start, then compare.
    Set("Flash", "False");
    Set("Enabled", "True");
    Set("LedType", "1");
    RunUntil(t + 1000);
    EXPECT_EQ(vk::platform::Live(), before);
    EXPECT_EQ(vk::host::LiveStringHandles(), stringsBefore);
}

}  // namespace
}  // namespace e2e
