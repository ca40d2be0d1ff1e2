// The sign's fixed rules, for the control module that keeps them and for the
// programs that foresee what a sign will do (its size, the length of a pass):
// the LED looks with their pictures and pitch, the periods of the two
// timers, and where the scroll step ends a pass. Constants and pure
// functions only, with none of the engine's state, so a program may include
// this without linking the engine.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vk::engine {

// Timer 1 moves the sign one column; timer 2 flips the flash phase.
inline constexpr uint32_t kScrollStepMs = 200;
inline constexpr uint32_t kFlashStepMs = 1000;

// One LED look: the module's bitmaps of a lit and a dark LED, and the pitch
// in pixels (the pictures' size).
struct LedLook {
  uint16_t litPicture;
  uint16_t darkPicture;
  int16_t width;
  int16_t height;
};
// The look of LedType 0 (mono, small), 1 (mono), 2 (red, small) and 3 (red);
// every other value looks like 3.
constexpr LedLook LedLookOf(int ledType) {
  switch (ledType) {
    case 0: return {8014, 8020, 4, 5};
    case 1: return {8012, 8011, 7, 8};
    case 2: return {8018, 8019, 4, 5};
    default: return {8015, 8017, 7, 8};
  }
}

// The widest sign: the display matrix's 2000 columns less the staging one.
// The control keeps Length within 0..kMaxLength.
inline constexpr int kMaxLength = 1999;
// The longest caption the sign shows; the rest is cut off.
inline constexpr int kCaptionCap = 254;
// What a sign shows until a caption is set, and the message length it counts
// for it (Text_Length, which counts one more for a caption).
inline constexpr const char* kDemonstrationText = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
inline constexpr int kDemonstrationTextLength = 36;

// The read position never reaches this; the scroll step starts again there.
inline constexpr int kPositionCap = 1024;

// The message columns one pass feeds on a sign `displayLength` columns wide
// whose message counts `textLength` characters of five columns (Text_Length,
// in 16 bits as the step counts it): the step starts again once the read
// position has reached both, or the cap. At least one column.
constexpr int PassColumns(int displayLength, int textLength) {
  const int widest = std::max(displayLength, static_cast<int>(static_cast<int16_t>(textLength * 5)));
  return std::max(1, std::min(widest, kPositionCap) - 1);
}

}  // namespace vk::engine
