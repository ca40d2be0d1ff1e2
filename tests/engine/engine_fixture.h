// Shared helpers of the engine tests: a fixture that starts every test from a
// freshly loaded state, and small readers for matrix columns and glyphs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "vantik/engine/engine.h"

class Engine_Test : public ::testing::Test {
protected:
    void SetUp() override { vfnReset_Display_State(); }
    void TearDown() override { vfnReset_Display_State(); }
};

using Dots = std::array<int16_t, 5>;

// Cells 0..4 of a message column.
inline Dots Message_Column(int x)
{
    return {iMatrix[x][0], iMatrix[x][1], iMatrix[x][2], iMatrix[x][3], iMatrix[x][4]};
}

// Column k (0..3) of a glyph, top to bottom.
inline Dots Glyph_Column(const GRID_3x3& g, int k)
{
    return {g.a[k], g.b[k], g.c[k], g.d[k], g.e[k]};
}

inline constexpr Dots DARK{0, 0, 0, 0, 0};
