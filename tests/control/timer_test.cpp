// TimerProc against the fakes: the dispatch on the timer id, the flash
// toggle, and the painting of a scroll tick as its exact sequence of GDI
// calls: every LED copied into the off-screen image column by column, with
// the picture its display cell and the flash phase choose, then one copy to
// the window and every object released.
#include <gtest/gtest.h>

#include "control_test_support.h"
#include "fake_module.h"

namespace fake {
namespace {

constexpr HDC kMemory = kFirstMemoryDC;       // LED pictures are selected here
constexpr HDC kMemory2 = kFirstMemoryDC + 1;  // the off-screen image
constexpr HBITMAP kRegion = kFirstCreatedBitmap;

class TimerTest : public ControlTest {
 protected:
    // A created control, with an asymmetric picture in the display matrix
    // (a few lit dots and one cell holding 2) so that the step's shift and
    // the picture choice show in the log.
    void SetUp() override {
        ControlTest::SetUp();
        Create();
        for (int c = 0; c <= 30; ++c)
            for (int r = 1; r <= 5; ++r)
                state.iDisplay_Matrix[c][r] = static_cast<int16_t>((c * 3 + r) % 4 == 0);
        state.iDisplay_Matrix[5][2] = 2;
    }

    // The expected log of painting the current display matrix.
    Seq Painting(int16_t w, int16_t h) {
        const int16_t across = state.Leds_Accross;
        Seq s = Seq{Call("GetDC", kHwnd), Call("CreateCompatibleDC", kWindowDC),
                    Call("CreateCompatibleDC", kWindowDC), Call("GetObject", state.hbmpOn),
                    Call("CreateCompatibleBitmap", kWindowDC, w * across, h * 7),
                    Call("SelectObject", kMemory2, kRegion)};
        for (int c = 0; c <= across; ++c) {
            for (int r = 0; r <= 6; ++r) {
                const HBITMAP picture = Picture(state.iDisplay_Matrix[c][r]);
                s = s + Seq{Call("GetObject", picture), Call("SelectObject", kMemory, picture),
                            Call("BitBlt", kMemory2, c * state.iBitmap_Width, r * state.iBitmap_Height, w, h, kMemory,
                                 0, 0, SRCCOPY)};
            }
        }
        return s + Seq{Call("SelectObject", kMemory, kDefaultBitmap), Call("DeleteDC", kMemory),
                       Call("BitBlt", kWindowDC, 0, 0, w * across, h * 7, kMemory2, 0, 0, SRCCOPY),
                       Call("SelectObject", kMemory2, kDefaultBitmap), Call("DeleteDC", kMemory2),
                       Call("DeleteObject", kRegion), Call("ReleaseDC", kHwnd, kWindowDC)};
    }

    // Lit for 1 in the normal phase and for 0 in the inverted one; any other
    // value is dark in both.
    HBITMAP Picture(int16_t v) const {
        const bool lit = state.bInverse == 1 ? v == 0 : v == 1;
        return lit ? state.hbmpOn : state.hbmpOff;
    }

    int CountOf(const std::string& prefix) const {
        int n = 0;
        for (const std::string& call : Log())
            n += call.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_F(TimerTest, AScrollTickStepsThenPaintsEveryLedInOrder) {
    for (int16_t inverse : {0, 1}) {
        SCOPED_TRACE(inverse ? "inverted phase" : "normal phase");
        SetUp();
        state.bInverse = inverse;
        const int16_t shifted = state.iDisplay_Matrix[6][2];  // moves into column 5
        const int16_t position = state.iCurrent_Position;

        Tick(1);
        EXPECT_EQ(state.iCurrent_Position, position + 1) << "the scroll step ran first";
        EXPECT_EQ(state.iDisplay_Matrix[5][2], shifted);
        EXPECT_EQ(state.iDisplay_Matrix[4][2], 2);
        EXPECT_EQ(Log(), Painting(7, 8));
        EXPECT_EQ(CountOf("BitBlt"), 217 + 1);
        EXPECT_EQ(LiveObjects().dcs, 0);
        EXPECT_EQ(LiveObjects().bitmaps, 2) << "only the two LED pictures outlive the tick";
        EXPECT_EQ(DeletedWhileSelected(), 0) << "each context gets its own bitmap back before deletion";
    }
}

TEST_F(TimerTest, TheInvertedPhaseLightsTheBorderAndDarkensTheText) {
    state.bInverse = 1;
    Tick(1);
    // Column 0's copies are the first 7 after the set-up calls; rows 0 and 6
    // are always dark cells, so lit here.
    const auto blitOf = [&](int c, int r) { return Log()[6 + 3 * (c * 7 + r) + 1]; };
    EXPECT_EQ(blitOf(0, 0), Call("SelectObject", kMemory, 8012));
    EXPECT_EQ(blitOf(0, 6), Call("SelectObject", kMemory, 8012));
    EXPECT_EQ(blitOf(4, 2), Call("SelectObject", kMemory, 8011)) << "a cell holding 2 stays dark";
}

TEST_F(TimerTest, TheSmallLooksPaintA120By35Image) {
    HostValues().ledType.value = 2;
    Send(0x1005, 13, 0);
    Log().clear();
    Tick(1);
    EXPECT_EQ(Log(), Painting(4, 5));
    EXPECT_NE(std::find(Log().begin(), Log().end(), Call("CreateCompatibleBitmap", kWindowDC, 120, 35)), Log().end());
}

TEST_F(TimerTest, ZeroColumnsPaintOnlyTheHiddenStagingColumn) {
    state.Leds_Accross = 0;
    const int16_t position = state.iCurrent_Position;
    Tick(1);
    EXPECT_EQ(state.iCurrent_Position, position + 1);
    EXPECT_EQ(Log(), Painting(7, 8));
    EXPECT_EQ(CountOf("BitBlt"), 7 + 1);
}

TEST_F(TimerTest, FlashTicksToggleThePhaseWithoutPainting) {
    const std::pair<int16_t, int16_t> toggles[] = {{0, 1}, {1, 0}, {5, 1}, {-1, 1}};
    for (auto [before, after] : toggles) {
        state.bInverse = before;
        Tick(2);
        EXPECT_EQ(state.bInverse, after) << "from " << before;
    }
    EXPECT_TRUE(Log().empty());
}

TEST_F(TimerTest, OtherTimerIdsDoNothing) {
    const int16_t position = state.iCurrent_Position;
    for (UINT id : {0u, 3u, 0xFFFFu})
        Tick(id);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(state.iCurrent_Position, position);
    EXPECT_EQ(state.bInverse, 0);
}

TEST_F(TimerTest, AMissingPictureScrollsButPaintsNothing) {
    for (WORD missing : {8011, 8012}) {
        SCOPED_TRACE(missing);
        SetUp();
        MissingPictures() = {missing};
        Send(0x1005, 13, 0);
        EXPECT_EQ(missing == 8011 ? state.hbmpOff : state.hbmpOn, 0);
        Log().clear();
        const int16_t position = state.iCurrent_Position;
        Tick(1);
        EXPECT_EQ(state.iCurrent_Position, position + 1);
        EXPECT_TRUE(Log().empty());
        // A later successful load paints again.
        MissingPictures().clear();
        Send(0x1005, 13, 0);
        Log().clear();
        Tick(1);
        EXPECT_EQ(Log(), Painting(7, 8));
    }
}

TEST_F(TimerTest, ManyTicksLeaveNothingBehind) {
    const Live before = LiveObjects();
    for (int i = 0; i < 500; ++i) {
        Log().clear();
        Tick(i % 5 == 4 ? 2 : 1);
    }
    EXPECT_EQ(LiveObjects(), before);
    EXPECT_EQ(DeletedWhileSelected(), 0);
}

}  // namespace
}  // namespace fake
