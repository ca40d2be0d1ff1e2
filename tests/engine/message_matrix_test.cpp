// The message matrix after a build: glyph columns, separators, the blank tail,
// what is left alone above it, and that nothing lands past column 1999. The
// matrix is filled with a sentinel first, so a column that was not written,
// or a cell 5..9 that was, shows.
#include "engine_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int16_t SENTINEL = 7;
const std::string DEMO = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

class Message_Matrix_Test : public Engine_Test {
protected:
    void SetUp() override
    {
        Engine_Test::SetUp();
        for (auto& column : iMatrix)
            std::fill(std::begin(column), std::end(column), SENTINEL);
    }
};

// Text of n characters cycling through every kind: capitals, digits, a space,
// punctuation and a code from 0x80 up.
std::string Mixed_Text(size_t n)
{
    const std::string pool = "Q7 .K3\xC9" "J0";
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += pool[i % pool.size()];
    return text;
}

// The column a build of `text` must leave at x.
Dots Expected_Column(const std::string& text, int x)
{
    const size_t i = static_cast<size_t>(x / 5);
    const int k = x % 5;
    if (i >= text.size() || k == 4)
        return DARK;
    return Glyph_Column(Create_Char(text[i]), k);
}

// Checks a build of `text`: columns 0..last hold the layout, cells 5..9 and
// every column above `last` still hold the sentinel.
void Expect_Layout(const std::string& text, int last)
{
    for (int x = 0; x < 2000; ++x) {
        const Dots want = x <= last ? Expected_Column(text, x) : Dots{7, 7, 7, 7, 7};
        ASSERT_EQ(Message_Column(x), want) << "column " << x << " of a text of " << text.size();
        for (int cell = 5; cell < 10; ++cell)
            ASSERT_EQ(iMatrix[x][cell], SENTINEL) << "column " << x << " cell " << cell;
    }
}

struct Layout_Case {
    const char* what;
    std::string text;
    int last; // last column written
};

TEST_F(Message_Matrix_Test, LayoutOfATextAndItsTail)
{
    const Layout_Case cases[] = {
        {"empty: only the 1025-column tail", "", 1024},
        {"one character", "A", 4 * 1 + 1024},
        {"the demonstration text", DEMO, 4 * 36 + 1024},
        {"a space takes five dark columns", "A B", 4 * 3 + 1024},
        {"243 characters: the last that fits with its tail", Mixed_Text(243), 1996},
        {"244 characters: the tail stops at the last column", Mixed_Text(244), 1999},
        {"254 characters, the longest caption", Mixed_Text(254), 1999},
        {"500 characters: even its glyphs are cut at the last column", Mixed_Text(500), 1999},
    };
    for (const Layout_Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        vfnCreate_Matrix(c.text.c_str());
        Expect_Layout(c.text, c.last);
    }
}

TEST_F(Message_Matrix_Test, GlyphsStandUprightInTextOrder)
{
    // Spelled out by hand: A's columns top to bottom, a separator, then the
    // space's five dark columns and B; a transposed or mirrored build fails.
    vfnCreate_Matrix("A B");
    EXPECT_EQ(Message_Column(0), (Dots{0, 1, 1, 1, 1}));
    EXPECT_EQ(Message_Column(1), (Dots{1, 0, 1, 0, 0}));
    EXPECT_EQ(Message_Column(2), (Dots{1, 0, 1, 0, 0}));
    EXPECT_EQ(Message_Column(3), (Dots{0, 1, 1, 1, 1}));
    for (int x = 4; x <= 9; ++x)
        EXPECT_EQ(Message_Column(x), DARK) << x;
    EXPECT_EQ(Message_Column(10), (Dots{1, 1, 1, 1, 1}));
    EXPECT_EQ(Message_Column(13), (Dots{0, 1, 0, 1, 0}));
}

TEST_F(Message_Matrix_Test, ShortTextAfterALongOneLeavesTheColumnsAboveItsTail)
{
    const std::string long_text = Mixed_Text(254);
    vfnCreate_Matrix(long_text.c_str());
    std::vector<Dots> before;
    for (int x = 0; x < 2000; ++x)
        before.push_back(Message_Column(x));

    vfnCreate_Matrix("HI");
    const int last = 4 * 2 + 1024;
    for (int x = 0; x < 2000; ++x) {
        const Dots want = x <= last ? Expected_Column("HI", x) : before[static_cast<size_t>(x)];
        ASSERT_EQ(Message_Column(x), want) << "column " << x;
    }
    // The long text's own columns really reach above the short one's tail.
    EXPECT_NE(Message_Column(last + 3), DARK);
}

} // namespace
