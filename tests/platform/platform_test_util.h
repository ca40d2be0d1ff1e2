// platform_test_util.h: what the platform tests share: a fixture that
// starts each test on a fresh platform (virtual clock at 0), and a window
// class whose procedure records the messages it gets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "vantik/platform.hpp"
#include "vantik/win16.h"

namespace vk::platform::testing {

struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

// The messages recorded by RecordingProc, and an optional hook that sees
// each one first (its result, if it returns one, is answered).
inline std::vector<Received>& Log() {
  static std::vector<Received> log;
  return log;
}
inline std::function<bool(const Received&, LRESULT*)>& Hook() {
  static std::function<bool(const Received&, LRESULT*)> hook;
  return hook;
}

inline LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Received r{hwnd, msg, wp, lp};
  Log().push_back(r);
  LRESULT result = 0;
  if (Hook() && Hook()(r, &result)) return result;
  return DefWindowProc(hwnd, msg, wp, lp);
}

// Messages of one kind that a window got, in order.
inline std::vector<Received> Only(UINT msg) {
  std::vector<Received> out;
  for (const Received& r : Log())
    if (r.msg == msg) out.push_back(r);
  return out;
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    Log().clear();
    Hook() = nullptr;
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "TESTWND";
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  void TearDown() override {
    Hook() = nullptr;
    Reset();
  }
  // A top-level window of the recording class.
  static HWND Top(int16_t x, int16_t y, int16_t w, int16_t h, DWORD style = WS_POPUP | WS_VISIBLE) {
    return CreateWindow("TESTWND", "", style, x, y, w, h, 0, 0, 0, nullptr);
  }
  static HWND Child(HWND parent, int16_t id, int16_t x, int16_t y, int16_t w, int16_t h,
                    DWORD style = WS_CHILD | WS_VISIBLE) {
    return CreateWindow("TESTWND", "", style, x, y, w, h, parent, static_cast<HMENU>(id), 0, nullptr);
  }
};

}  // namespace vk::platform::testing
