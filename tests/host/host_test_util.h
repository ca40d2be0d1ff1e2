// host_test_util.h: the fixture of the host tests: a fresh platform on the
// virtual clock, the HOSTFIX module loaded with its one shared state, one
// empty form, and readers for the module's message log and for property
// values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hostfix_state.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"
#include "vantik/vbcdk.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vk::host::Reset();
    vk::platform::Reset();
    // HOSTFIX's log is one for all its controls, read from outside any of
    // them: the module's one shared state, not a copy for each control
    // (which the platform's and the control's tests are about).
    ASSERT_TRUE(vk::platform::SetModuleState(vk::platform::ModuleState::Shared));
    vk::platform::UseClock(vk::platform::ClockKind::Virtual);
    vk::platform::SetModulePath({VANTIK_TEST_MODULE_DIR});
    vk::host::Status loaded = vk::host::LoadControlModule("HOSTFIX");
    ASSERT_TRUE(loaded) << loaded.message;
    fixModule = GetModuleHandle("HOSTFIX");
    auto state = reinterpret_cast<HOSTFIXSTATE_NATIVE>(
        vk::platform::ResolveProc(GetProcAddress(fixModule, "HOSTFIXSTATE")));
    ASSERT_NE(state, nullptr);
    fix = state();
    fix->count = 0;
    fix->storeOnCreate = -32768;
    fix->dialogOwner = 0;
    fix->dialogResult = 42;
    form = vk::host::NewForm();
    ASSERT_NE(form, 0u);
  }
  void TearDown() override {
    vk::host::Reset();
    vk::platform::Reset();
  }

  // The messages the control procedure received, all or of one number.
  std::vector<HostfixMessage> Log(int msg = -1) const {
    std::vector<HostfixMessage> out;
    for (int i = 0; i < fix->count; ++i)
      if (msg < 0 || fix->log[i].msg == msg) out.push_back(fix->log[i]);
    return out;
  }

  // A 16-bit value through VBGETCONTROLPROPERTY (-999 if the call fails).
  static int16_t Get16(HCTL hctl, int index) {
    int16_t v = -999;
    if (VBGETCONTROLPROPERTY(hctl, index, &v) != VB_OK) return -999;
    return v;
  }
  // A text property through a string handle, released again.
  static std::string GetText(HCTL hctl, int index) {
    HSZ hsz = 0;
    if (VBGETCONTROLPROPERTY(hctl, index, &hsz) != VB_OK) return "<failed>";
    const char* text = VBLOCKHSZ(hsz);
    std::string out = text ? text : "<no text>";
    VBUNLOCKHSZ(hsz);
    VBDESTROYHSZ(hsz);
    return out;
  }

  // Where a window stands in its form's client area, in pixels: its place
  // on the screen less the form's frame (the bottom border is as thick as
  // the side ones, the rest of the height is the caption bar).
  static std::pair<int, int> PlaceInForm(HWND form, HWND window) {
    RECT outer, client, inner;
    GetWindowRect(form, &outer);
    GetClientRect(form, &client);
    GetWindowRect(window, &inner);
    const int border = ((outer.right - outer.left) - client.right) / 2;
    const int caption = (outer.bottom - outer.top) - client.bottom - border;
    return {inner.left - outer.left - border, inner.top - outer.top - caption};
  }

  HINSTANCE fixModule = 0;
  HostfixState* fix = nullptr;
  vk::host::FormId form = 0;
};
