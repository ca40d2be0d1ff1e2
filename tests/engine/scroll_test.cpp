// The scroll step: where a pass starts and ends, how columns travel across
// the sign, and the guards. Most tests tag each message column with its own
// number (cell 0 holds column + 1), so the staging column tells exactly which
// message column a step fed; the steady-state scenario uses real glyphs.
#include "engine_fixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class Scroll_Test : public Engine_Test {
protected:
    // Tags every message column; `base` tells two messages apart.
    static void Tag_Message(int base = 0)
    {
        for (int x = 0; x < 2000; ++x) {
            iMatrix[x][0] = static_cast<int16_t>(base + x + 1);
            iMatrix[x][4] = static_cast<int16_t>(-(base + x + 1)); // bottom row, to catch flips
        }
    }

    // The message column that a display column shows, -1 if it is dark.
    static int Shown(int display_column)
    {
        return iDisplay_Matrix[display_column][1] - 1;
    }

    // Runs `steps` steps at width n and returns the message column fed by each.
    static std::vector<int> Feed(int16_t n, int steps)
    {
        std::vector<int> fed;
        for (int i = 0; i < steps; ++i) {
            vfnScroll_Matrix(n);
            fed.push_back(Shown(n));
        }
        return fed;
    }
};

TEST_F(Scroll_Test, FirstStepOnlyFillsTheStagingColumn)
{
    Tag_Message();
    vfnScroll_Matrix(30);
    EXPECT_EQ(Shown(30), 0);
    // Glyph rows 0..4 go to LED rows 1..5 in order.
    EXPECT_EQ(iDisplay_Matrix[30][5], -1);
    for (int c = 0; c < 30; ++c)
        EXPECT_EQ(Shown(c), -1) << "visible column " << c;
    vfnScroll_Matrix(30);
    EXPECT_EQ(Shown(29), 0);
    EXPECT_EQ(Shown(30), 1);
}

struct Pass_Case {
    const char* what;
    int16_t n;
    int16_t text_length;
    int last_fed; // a pass feeds message columns 0..last_fed, then starts again
};

TEST_F(Scroll_Test, APassFeedsFromColumnZeroToItsLastColumnThenRepeats)
{
    const Pass_Case cases[] = {
        {"HI, narrower than the sign: n - 1 columns", 30, 3, 28},
        {"demonstration text: column 179 is never fed", 30, 36, 178},
        {"40-character caption: its 200 columns and 4 of the tail", 30, 41, 203},
        {"the widest message below the cap: 1020 columns", 30, 204, 1018},
        {"Text_Length 211 is capped", 30, 211, 1022},
        {"Text_Length 211 on a sign of 1024 columns", 1024, 211, 1022},
        {"a sign of 1500 columns is capped", 1500, 3, 1022},
        {"the widest sign", 1999, 0, 1022},
        {"n = 0: the staging column is column 0", 0, 3, 13},
        {"no message and no sign: column 0 every step", 0, 0, 0},
        {"a 16-bit product that wraps negative", 30, 13108, 28},
    };
    for (const Pass_Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Tag_Message();
        Text_Length = c.text_length;
        bReset_Content = 1;
        const int pass = c.last_fed + 1;
        const std::vector<int> fed = Feed(c.n, 3 * pass + 1);
        for (size_t i = 0; i < fed.size(); ++i)
            ASSERT_EQ(fed[i], static_cast<int>(i) % pass) << "step " << i;
        EXPECT_EQ(bReset_Content, 0);
        // What the programs foresee of a pass is what the step does.
        EXPECT_EQ(vk::engine::PassColumns(c.n, c.text_length), pass);
    }
}

TEST_F(Scroll_Test, SteadyStateOfAShortCaption)
{
    // "HI" on a 30-column sign with real glyphs over 3000 steps. Every step
    // moves the sign exactly one column to the left, the border rows stay
    // dark, and once the first pass has filled the sign its leftmost and
    // rightmost columns always show the same message column.
    const int16_t n = 30;
    vfnCreate_Matrix("HI");
    Text_Length = 3;
    bReset_Content = 1;
    bool lit_seen = false;
    for (int step = 1; step <= 3000; ++step) {
        int16_t before[31][10];
        std::memcpy(before, iDisplay_Matrix, sizeof before);
        vfnScroll_Matrix(n);
        for (int c = 0; c < n; ++c)
            for (int cell = 1; cell <= 5; ++cell)
                ASSERT_EQ(iDisplay_Matrix[c][cell], before[c + 1][cell])
                    << "step " << step << " column " << c;
        for (int c = 0; c <= n; ++c) {
            ASSERT_EQ(iDisplay_Matrix[c][0], 0);
            ASSERT_EQ(iDisplay_Matrix[c][6], 0);
            lit_seen = lit_seen || iDisplay_Matrix[c][3] != 0;
        }
        if (step > n) {
            ASSERT_EQ(std::memcmp(iDisplay_Matrix[0], iDisplay_Matrix[n - 1], 7 * sizeof(int16_t)), 0)
                << "step " << step;
        }
    }
    EXPECT_TRUE(lit_seen);
}

TEST_F(Scroll_Test, NewMessageFollowsTheOldOneWithoutAGap)
{
    Tag_Message();
    Text_Length = 41;
    Feed(30, 100); // the old message is halfway across: columns 70..99 visible, 99 staged
    Tag_Message(5000);
    bReset_Content = 1;
    vfnScroll_Matrix(30);
    EXPECT_EQ(Shown(30), 5000);  // new column 0 staged
    EXPECT_EQ(Shown(29), 99);    // the last old column right before it
    for (int c = 0; c < 30; ++c) // nothing of the sign was cleared
        EXPECT_EQ(Shown(c), 70 + c) << "visible column " << c;
    EXPECT_EQ(Feed(30, 2), (std::vector<int>{5001, 5002}));
}

TEST_F(Scroll_Test, BorderRowsDarkAndOtherCellsUntouched)
{
    Tag_Message();
    for (auto& column : iDisplay_Matrix)
        for (int16_t& cell : column)
            cell = 9;
    vfnScroll_Matrix(30);
    for (int c = 0; c <= 30; ++c) {
        EXPECT_EQ(iDisplay_Matrix[c][0], 0) << c;
        EXPECT_EQ(iDisplay_Matrix[c][6], 0) << c;
        for (int cell = 7; cell < 10; ++cell)
            EXPECT_EQ(iDisplay_Matrix[c][cell], 9) << c;
    }
    for (int c = 31; c < 2000; ++c)
        for (int cell = 0; cell < 10; ++cell)
            ASSERT_EQ(iDisplay_Matrix[c][cell], 9) << "column " << c << " beyond the staging one";
}

struct Shrink_Case {
    const char* what;
    int16_t text_length;
    int expected_fed; // what the first step at the narrower width feeds
};

TEST_F(Scroll_Test, ShrinkingTheSign)
{
    const Shrink_Case cases[] = {
        {"position past both the new width and the message: the pass restarts", 3, 0},
        {"position past the new width only: reading goes on", 10, 20},
    };
    for (const Shrink_Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Tag_Message();
        Text_Length = c.text_length;
        Feed(30, 20); // position now 21: the next feed at width 30 would be column 20
        int16_t wide[2000][10];
        std::memcpy(wide, iDisplay_Matrix, sizeof wide);
        vfnScroll_Matrix(10);
        EXPECT_EQ(Shown(10), c.expected_fed);
        // Columns beyond the new staging column keep their old content.
        EXPECT_EQ(std::memcmp(iDisplay_Matrix[11], wide[11], sizeof(int16_t) * 10 * 1989), 0);
    }
}

TEST_F(Scroll_Test, DisplayLengthOutOfRangeDoesNothing)
{
    Tag_Message();
    Text_Length = 3;
    for (int16_t n : {int16_t{-1}, int16_t{2000}, int16_t{-32768}, int16_t{32767}}) {
        SCOPED_TRACE(n);
        iCurrent_Position = 5;
        bReset_Content = 1;
        int16_t matrix[2000][10], display[2000][10];
        std::memcpy(matrix, iMatrix, sizeof matrix);
        std::memcpy(display, iDisplay_Matrix, sizeof display);
        vfnScroll_Matrix(n);
        EXPECT_EQ(iCurrent_Position, 5);
        EXPECT_EQ(bReset_Content, 1);
        EXPECT_EQ(std::memcmp(matrix, iMatrix, sizeof matrix), 0);
        EXPECT_EQ(std::memcmp(display, iDisplay_Matrix, sizeof display), 0);
    }
}

TEST_F(Scroll_Test, AReadPositionBelowOneRestartsThePass)
{
    // The step never leaves such a position; one written from outside must
    // not make it read before the first message column.
    Tag_Message();
    Text_Length = 41;
    for (int16_t position : {int16_t{0}, int16_t{-7}}) {
        iCurrent_Position = position;
        EXPECT_EQ(Feed(30, 2), (std::vector<int>{0, 1})) << position;
    }
}

} // namespace
