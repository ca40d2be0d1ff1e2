// fuzz_blocks.h: what the platform's fuzz targets share: little-endian
// writers for the records they build around fuzzed bytes (the block itself
// is packed by the resource compiler's PackResources), and a check that a
// run left no object behind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vantik/platform.hpp"
#include "vantik/win16.h"

namespace vk::fuzz {

inline void Put16(std::vector<BYTE>& b, uint32_t v) {
  b.push_back(static_cast<BYTE>(v));
  b.push_back(static_cast<BYTE>(v >> 8));
}
inline void Put32(std::vector<BYTE>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

[[noreturn]] inline void Fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

// Every window, DC, bitmap, brush, icon, timer, proc instance and module a
// run made is gone again.
inline void ExpectNothingLeft(const char* target, const platform::LiveCounts& before) {
  const platform::LiveCounts now = platform::Live();
  if (!(now == before))
    Fail(target, "objects left behind: windows " + std::to_string(now.windows) + ", dcs " + std::to_string(now.dcs) +
                     ", bitmaps " + std::to_string(now.bitmaps) + ", brushes " + std::to_string(now.brushes) +
                     ", icons " + std::to_string(now.icons) + ", timers " + std::to_string(now.timers) +
                     ", proc instances " + std::to_string(now.procInstances) + ", modules " +
                     std::to_string(now.modules));
}

}  // namespace vk::fuzz
