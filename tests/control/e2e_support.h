// Support for the end-to-end tests of the control on the real host and
// platform: an independent model of what the sign should show (the glyph
// table written out as pictures, the message layout and the scroll rule
// re-stated here, not taken from the engine), the LED pictures decoded from
// the .bmp files in resources/, a renderer that turns the model into the
// frame the control must paint, and a fixture that runs a form with one
// Lumaro control on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "vantik/host.hpp"
#include "vantik/platform.hpp"

namespace e2e {

using vk::platform::Image;

// A .bmp file (uncompressed, 4, 8 or 24 bits per pixel), top-down.
[[nodiscard]] Image ReadBmp(const std::string& path);

// How the module's state is kept in the scenarios that do not choose
// (e2e_main.cpp: --shared-module-state); each control's own by default.
extern vk::platform::ModuleState gModuleState;

// A fresh host and platform on the virtual clock at 0 with the VANTIK module
// loaded and the module state of gModuleState, as every scenario here
// starts; a failure to load fails the test.
void LoadControlModuleOnVirtualClock();

// One LED look: its lit and dark pictures; the pitch is their size.
struct Look {
    Image on;
    Image off;
};
// The look LedType selects: 0, 1, 2, or anything else.
[[nodiscard]] const Look& LookFor(int ledType);

// What the sign shows: the message columns and the display columns, moved
// one step per scroll tick.
class SignModel {
 public:
    SignModel();
    // A new message: five columns per character (four glyph columns and a
    // dark one), then a dark tail through column 4n + 1024.
    void Build(std::string_view text);
    // The caption path: upper-cased, cut to 254 characters, Text_Length =
    // length + 1 and the next step reads from the first column.
    void Caption(std::string_view text);
    // The demonstration text as creation builds it (Text_Length 36).
    void Demo();
    void Step();
    void Steps(int n) {
        for (int i = 0; i < n; ++i)
            Step();
    }

    int across = 30;   // visible columns; column `across` is the staging one
    bool inverse = false;
    int ledType = 1;

    // LED (column, row) as the display holds it: 1 lit, 0 dark.
    [[nodiscard]] int Led(int column, int row) const { return display_[column][row]; }
    // The frame the control paints: across x 7 LEDs at the look's pitch.
    [[nodiscard]] Image Frame() const;

 private:
    std::array<std::array<int8_t, 5>, 2000> message_{};
    std::array<std::array<int8_t, 7>, 2000> display_{};
    int textLength_ = 0;
    int position_ = 1;
    bool reset_ = false;
};

// The top-left width x height pixels of an image.
[[nodiscard]] Image Crop(const Image& image, int width, int height);
// Equal images, or the first pixel that differs.
[[nodiscard]] ::testing::AssertionResult SameImage(const Image& actual, const Image& expected);

// A fresh platform and host on the virtual clock, with VANTIK loaded and a
// form holding one Lumaro control large enough for a wide sign.
class LumaroOnAForm : public ::testing::Test {
 protected:
    void SetUp() override;
    void TearDown() override;

    // The control window's sign area (or that of another sign's window),
    // compared with the model's frame.
    [[nodiscard]] ::testing::AssertionResult ShowsModel() const { return ShowsModel(hwnd); }
    [[nodiscard]] ::testing::AssertionResult ShowsModel(HWND window) const;
    // Runs to time t, which must be a scroll tick of the running timer.
    void RunTo(uint32_t t) { (void)vk::platform::RunUntil(t); }
    void Set(const std::string& name, const std::string& value);

    vk::host::FormId form = 0;
    HCTL hctl = 0;
    HWND hwnd = 0;
    SignModel model;
};

}  // namespace e2e
