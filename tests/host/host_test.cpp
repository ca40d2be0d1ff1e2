// Tests of the host with a real module on the real platform: registration,
// controls on forms, property storage by type, string handles, the
// property-change and pop-up messages, and batches. HOSTFIX logs every
// message its control procedure receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host_test_util.h"

namespace {

using namespace vk::host;

TEST_F(HostTest, RegistersTheModelsClassWithItsProperties) {
  const ControlClass* cls = FindClass("fixo");  // without regard to case
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->className, "Fixo");
  EXPECT_EQ(cls->module, fixModule);
  ASSERT_EQ(cls->properties.size(), 15u);
  EXPECT_EQ(cls->properties[kFixCount].name, "Count");
  EXPECT_EQ(cls->properties[kFixCount].defaultValue, 7);
  EXPECT_EQ(cls->properties[kFixShade].valueTexts.size(), 3u);
  EXPECT_EQ(cls->properties[kFixIndex].name, "Index");
  EXPECT_EQ(cls->eventCount, 0);
  // A second load of the same module changes nothing.
  EXPECT_TRUE(LoadControlModule("hostfix"));
  EXPECT_EQ(Classes().size(), 1u);
  // The model cannot be registered twice.
  auto init = reinterpret_cast<VBINITCC_NATIVE>(vk::platform::ResolveProc(GetProcAddress(fixModule, "VBINITCC")));
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init(VB_VERSION, 0), 0);
  // A model outside the module's data segment is refused.
  MODEL outside{};
  outside.usVersion = VB_VERSION;
  EXPECT_EQ(VBREGISTERMODEL(fixModule, &outside), 0);
  EXPECT_EQ(VBREGISTERMODEL(0, &outside), 0);
}

TEST_F(HostTest, RefusedModulesLeaveNothingLoaded) {
  const vk::platform::LiveCounts before = vk::platform::Live();
  Status missing = LoadControlModule("NOSUCHMOD");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.message.find("NOSUCHMOD"), std::string::npos) << missing.message;

  Status bad = LoadControlModule("HOSTBAD");
  EXPECT_FALSE(bad);
  EXPECT_NE(bad.message.find("HOSTBAD"), std::string::npos) << bad.message;
  EXPECT_NE(bad.message.find("control procedure 0xDEAD0001 does not resolve"), std::string::npos) << bad.message;
  EXPECT_EQ(vk::platform::Live(), before);
  EXPECT_EQ(Classes().size(), 1u);
}

TEST_F(HostTest, NewControlStartsWithDefaultsAndOneNotification) {
  HCTL a = AddControl(form, "Fixo");
  ASSERT_NE(a, 0u);
  const HWND hwnd = ControlWindow(a);
  std::vector<HostfixMessage> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().msg, WM_CREATE);
  EXPECT_EQ(log.front().hctl, a);
  EXPECT_EQ(log.front().hwnd, hwnd);
  std::vector<HostfixMessage> changed = Log(VBM_PROPCHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].wp, 0);
  EXPECT_EQ(changed[0].lp, 0);

  EXPECT_EQ(Get16(a, kFixCount), 7);
  EXPECT_EQ(Get16(a, kFixLit), 0);
  EXPECT_EQ(Get16(a, kFixShade), 1);
  EXPECT_EQ(Get16(a, kFixQuiet), -3);
  EXPECT_EQ(Get16(a, kFixEnabled), 1);
  EXPECT_EQ(Get16(a, kFixVisible), 1);
  EXPECT_EQ(Get16(a, kFixLeft), 120);
  EXPECT_EQ(Get16(a, kFixWidth), 3615);
  EXPECT_EQ(Get16(a, kFixHwnd), static_cast<int16_t>(hwnd));
  EXPECT_EQ(GetText(a, kFixCaption), "");
  EXPECT_EQ(GetText(a, kFixName), "Fixo1");

  // A child of the form, 3615 x 855 twips = 241 x 57 pixels.
  EXPECT_EQ(GetParent(hwnd), FormWindow(form));
  EXPECT_TRUE(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  RECT rc;
  GetClientRect(hwnd, &rc);
  EXPECT_EQ(rc.right - rc.left, 241);
  EXPECT_EQ(rc.bottom - rc.top, 57);

  HCTL b = AddControl(form, "Fixo");
  EXPECT_EQ(GetProperty(b, "Name"), "Fixo2");
  EXPECT_EQ(AddControl(form, "Fixo", "Fixo1"), 0u);  // the name is taken
  EXPECT_EQ(AddControl(form, "Fixo", "2bad"), 0u);
  EXPECT_EQ(AddControl(form, "Nothing"), 0u);
  EXPECT_EQ(Controls(form), (std::vector<HCTL>{a, b}));
}

TEST_F(HostTest, ValueStoredByTheControlAtCreationIsSeenWithoutAMessage) {
  fix->storeOnCreate = 30;
  HCTL a = AddControl(form, "Fixo");
  std::vector<HostfixMessage> changed = Log(VBM_PROPCHANGED);
  ASSERT_EQ(changed.size(), 1u);  // the control's own store sends nothing
  EXPECT_EQ(changed[0].countSeen, 30);
  EXPECT_EQ(Get16(a, kFixCount), 30);
}

TEST_F(HostTest, StoresTextValuesByType) {
  HCTL a = AddControl(form, "Fixo");
  struct Case {
    const char* property;
    const char* text;
    bool accepted;
    int index;
    int16_t stored;  // read back through VBGETCONTROLPROPERTY
  };
  const Case cases[] = {
      {"Count", "-32768", true, kFixCount, -32768},
      {"Count", "32767", true, kFixCount, 32767},
      {"Count", "32768", false, kFixCount, 32767},  // above the 16-bit range: unchanged
      {"Count", "12x", false, kFixCount, 32767},
      {"Lit", "True", true, kFixLit, -1},  // the host's True
      {"Lit", "false", true, kFixLit, 0},
      {"LIT", "-1", true, kFixLit, -1},
      {"Lit", "0", true, kFixLit, 0},
      {"Lit", "1", true, kFixLit, -1},  // any number but 0 is True, stored as the host's True
      {"Lit", "yes", false, kFixLit, -1},
      {"Count", "&H1F", true, kFixCount, 31},  // the host's hexadecimal
      {"Shade", "2", true, kFixShade, 2},
      {"Shade", "3", false, kFixShade, 2},  // above enumMax
      {"Shade", " 1 - Mid", true, kFixShade, 1},
      {"Shade", "0 - pale", true, kFixShade, 0},
      {"Shade", "Mid", false, kFixShade, 0},
      {"Quiet", "-200", true, kFixQuiet, -200},
      {"Enabled", "False", true, kFixEnabled, 0},  // the standard Booleans read back as 1 or 0
      {"Enabled", "-1", true, kFixEnabled, 1},
      {"Visible", "0", true, kFixVisible, 0},
      {"Left", "1500", true, kFixLeft, 1500},
      {"Width", "-1", false, kFixWidth, 3615},
      {"Index", "4", true, kFixIndex, 4},
  };
  for (const Case& c : cases) {
    Status s = SetProperty(a, c.property, c.text);
    EXPECT_EQ(static_cast<bool>(s), c.accepted) << c.property << " = " << c.text << ": " << s.message;
    if (!c.accepted) {
      EXPECT_NE(s.message.find(c.property), std::string::npos) << s.message;
      EXPECT_NE(s.message.find(c.text), std::string::npos) << s.message;
      EXPECT_EQ(s.property, c.property);
    }
    EXPECT_EQ(Get16(a, c.index), c.stored) << c.property << " = " << c.text;
  }
  EXPECT_FALSE(SetProperty(a, "hWnd", "5"));
  Status unknown = SetProperty(a, "Sparkle", "1");
  EXPECT_NE(unknown.message.find("Sparkle"), std::string::npos);
  EXPECT_EQ(unknown.property, "Sparkle");
  // The refused property in the class's spelling, whatever the value says.
  EXPECT_EQ(CheckPropertyValue(a, "shade", "Lit").property, "Shade");
  EXPECT_EQ(GetProperty(a, "Lit"), "True");
  EXPECT_EQ(GetProperty(a, "Shade"), "0");
  EXPECT_EQ(GetProperty(a, "Enabled"), "True");
  // The typed getters read what GetProperty writes.
  EXPECT_EQ(GetBoolProperty(a, "Lit"), true);
  EXPECT_EQ(GetIntProperty(a, "Lit"), -1);
  EXPECT_EQ(GetIntProperty(a, "Shade"), 0);
  EXPECT_EQ(GetBoolProperty(a, "Shade"), false);
  EXPECT_EQ(GetIntProperty(a, "Width"), 3615);
  EXPECT_EQ(GetIntProperty(a, "Caption"), std::nullopt);
  EXPECT_EQ(GetBoolProperty(a, "Sparkle"), std::nullopt);
  EXPECT_EQ(GetIntProperty(0, "Shade"), std::nullopt);
}

TEST_F(HostTest, EachValueKeepsToItsOwnBytes) {
  // Shade (1 byte at 4) sits right before Quiet (2 bytes at 5), Info (1 byte
  // at 7) right after it: a store of the wrong width shows in a neighbour.
  HCTL a = AddControl(form, "Fixo");
  ASSERT_EQ(VBSETCONTROLPROPERTY(a, kFixQuiet, 0x1234), VB_OK);
  ASSERT_EQ(VBSETCONTROLPROPERTY(a, kFixShade, 2), VB_OK);
  ASSERT_EQ(VBSETCONTROLPROPERTY(a, kFixCount, -2), VB_OK);
  EXPECT_EQ(Get16(a, kFixQuiet), 0x1234);
  EXPECT_EQ(Get16(a, kFixShade), 2);
  EXPECT_EQ(Get16(a, kFixInfo), 0);
  EXPECT_EQ(Get16(a, kFixLit), 0);
  EXPECT_EQ(Get16(a, kFixCount), -2);
}

TEST_F(HostTest, CallsRefuseBadHandlesIndicesAndValues) {
  HCTL a = AddControl(form, "Fixo");
  int16_t dest = 99;
  EXPECT_EQ(VBGETCONTROLPROPERTY(0, kFixCount, &dest), VB_ERR_BAD_CONTROL);
  EXPECT_EQ(VBGETCONTROLPROPERTY(a + 1000, kFixCount, &dest), VB_ERR_BAD_CONTROL);
  EXPECT_EQ(VBGETCONTROLPROPERTY(a, 15, &dest), VB_ERR_BAD_PROPERTY);
  EXPECT_EQ(VBGETCONTROLPROPERTY(a, kFixCount, nullptr), VB_ERR_BAD_VALUE);
  EXPECT_EQ(dest, 99);  // a failing call leaves its destination as it was
  EXPECT_EQ(VBSETCONTROLPROPERTY(a, kFixShade, 3), VB_ERR_BAD_VALUE);
  EXPECT_EQ(VBSETCONTROLPROPERTY(a, kFixCount, 40000), VB_ERR_BAD_VALUE);
  EXPECT_EQ(VBSETCONTROLPROPERTY(a, kFixHwnd, 1), VB_ERR_BAD_PROPERTY);
  EXPECT_EQ(VBSETCONTROLPROPERTY(a, kFixCaption, 0x7777), VB_ERR_BAD_VALUE);  // no such string handle
  EXPECT_EQ(Get16(a, kFixShade), 1);
  EXPECT_EQ(Get16(a, kFixCount), 7);
  EXPECT_EQ(VBSETCONTROLPROPERTY(a, kFixLit, 1), VB_OK);  // any nonzero is True
  EXPECT_EQ(Get16(a, kFixLit), -1);

  RemoveControl(a);
  EXPECT_EQ(VBGETCONTROLPROPERTY(a, kFixCount, &dest), VB_ERR_BAD_CONTROL);  // stale
  EXPECT_EQ(VBSETCONTROLPROPERTY(a, kFixCount, 1), VB_ERR_BAD_CONTROL);
}

TEST_F(HostTest, CaptionTravelsInStringHandlesTheCallerReleases) {
  HCTL a = AddControl(form, "Fixo");
  const int live = LiveStringHandles();
  std::string longCaption(1000, 'x');
  longCaption += "\"end\"";
  ASSERT_TRUE(SetProperty(a, "Caption", longCaption));
  HSZ hsz = 0;
  ASSERT_EQ(VBGETCONTROLPROPERTY(a, kFixCaption, &hsz), VB_OK);
  EXPECT_EQ(LiveStringHandles(), live + 1);
  ASSERT_NE(VBLOCKHSZ(hsz), nullptr);
  EXPECT_EQ(std::string(VBLOCKHSZ(hsz)), longCaption);
  VBUNLOCKHSZ(hsz);
  VBDESTROYHSZ(hsz);
  EXPECT_EQ(LiveStringHandles(), live);
  EXPECT_EQ(VBLOCKHSZ(hsz), nullptr);  // released: never found again

  // The control may set a text through a handle of its own.
  HSZ mine = VBCREATEHSZ("Mine");
  EXPECT_EQ(VBSETCONTROLPROPERTY(a, kFixCaption, static_cast<LONG>(mine)), VB_OK);
  VBDESTROYHSZ(mine);
  EXPECT_EQ(GetProperty(a, "Caption"), "Mine");
  EXPECT_EQ(LiveStringHandles(), live);
  // A caption is one line: a line break would break the form file.
  EXPECT_FALSE(SetProperty(a, "Caption", "two\r\nlines"));
  EXPECT_EQ(GetProperty(a, "Caption"), "Mine");
}

TEST_F(HostTest, StoresFromOutsideNotifyTheControl) {
  HCTL a = AddControl(form, "Fixo");
  fix->count = 0;
  ASSERT_TRUE(SetProperty(a, "Count", "5"));
  ASSERT_TRUE(SetProperty(a, "Quiet", "4"));  // its record asks for no message
  ASSERT_TRUE(SetProperty(a, "Top", "300"));  // a standard property always notifies
  ASSERT_EQ(VBSETCONTROLPROPERTY(a, kFixCount, 9), VB_OK);  // the control's own store: silent
  EXPECT_FALSE(SetProperty(a, "Shade", "7"));                // refused: silent
  std::vector<HostfixMessage> changed = Log(VBM_PROPCHANGED);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].wp, kFixCount);
  EXPECT_EQ(changed[0].countSeen, 5);  // stored before the message
  EXPECT_EQ(changed[1].wp, kFixTop);
}

TEST_F(HostTest, TheStoredHandlerSeesEveryStoreWhicheverPathAndNoRefusal) {
  HCTL a = AddControl(form, "Fixo");
  HCTL b = AddControl(form, "Fixo");
  std::vector<HCTL> stored;
  SetPropertyStoredHandler([&](HCTL c) { stored.push_back(c); });
  ASSERT_TRUE(SetProperty(a, "Quiet", "4"));                // asks for no message, still a store
  ASSERT_EQ(VBSETCONTROLPROPERTY(b, kFixCount, 9), VB_OK);  // the control's own store
  BeginBatch(a);
  ASSERT_TRUE(SetProperty(a, "Caption", "x"));  // inside a batch, before its message
  EXPECT_EQ(stored.size(), 3u);
  EndBatch(a);
  EXPECT_FALSE(SetProperty(a, "Shade", "7"));  // refused: nothing stored
  EXPECT_FALSE(SetProperty(a, "Nothing", "1"));
  EXPECT_EQ(stored, (std::vector<HCTL>{a, b, a}));
  SetPropertyStoredHandler(nullptr);
  ASSERT_TRUE(SetProperty(a, "Quiet", "5"));
  EXPECT_EQ(stored.size(), 3u);
}

TEST_F(HostTest, BatchEndsWithOneNotification) {
  HCTL a = AddControl(form, "Fixo");
  fix->count = 0;
  BeginBatch(a);
  ASSERT_TRUE(SetProperty(a, "Count", "11"));
  BeginBatch(a);  // nested: only the outermost End notifies
  ASSERT_TRUE(SetProperty(a, "Shade", "2"));
  EndBatch(a);
  ASSERT_TRUE(SetProperty(a, "Quiet", "1"));  // stored, no message of its own
  EXPECT_TRUE(Log(VBM_PROPCHANGED).empty());
  EndBatch(a);
  std::vector<HostfixMessage> changed = Log(VBM_PROPCHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].wp, kFixShade);  // the last store that asks for a message
  EXPECT_EQ(changed[0].countSeen, 11);

  fix->count = 0;
  BeginBatch(a);
  EndBatch(a);
  EndBatch(a);  // unbalanced: ignored
  changed = Log(VBM_PROPCHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].wp, 0);
}

TEST_F(HostTest, PopUpAsksThePropertyAndTheDialogIsOwnedByTheForm) {
  HCTL a = AddControl(form, "Fixo");
  fix->count = 0;
  ASSERT_TRUE(PopUp(a, "info"));
  std::vector<HostfixMessage> popups = Log(VBM_PROPPOPUP);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].wp, kFixInfo);
  EXPECT_EQ(popups[0].lp, 0);
  EXPECT_EQ(fix->dialogOwner, FormWindow(form));
  EXPECT_FALSE(PopUp(a, "Nothing"));
}

TEST_F(HostTest, DefaultProcessingIsThePlatformsOwn) {
  HCTL a = AddControl(form, "Fixo");
  HWND hwnd = ControlWindow(a);
  SetWindowText(hwnd, "abc");
  EXPECT_EQ(VBDEFCONTROLPROC(a, hwnd, WM_GETTEXTLENGTH, 0, 0), 3);
  // WM_CLOSE by default destroys the window, and the host forgets the control.
  VBDEFCONTROLPROC(a, hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(Controls(form).empty());
}

TEST_F(HostTest, ClosingFormsAndRemovingControlsFreesEverything) {
  const vk::platform::LiveCounts before = vk::platform::Live();
  FormId second = NewForm("Form2");
  std::vector<FormId> closed;
  SetFormClosedHandler([&](FormId id) { closed.push_back(id); });
  HCTL a = AddControl(second, "Fixo");
  HCTL b = AddControl(second, "Fixo");
  RemoveControl(a);
  EXPECT_EQ(Controls(second), std::vector<HCTL>{b});
  EXPECT_FALSE(Log(WM_NCDESTROY).empty());
  // A person closes the form.
  SendMessage(FormWindow(second), WM_CLOSE, 0, 0);
  EXPECT_EQ(closed, std::vector<FormId>{second});
  EXPECT_EQ(FormWindow(second), 0);
  EXPECT_EQ(ControlWindow(b), 0);
  EXPECT_EQ(VBSETCONTROLPROPERTY(b, kFixCount, 1), VB_ERR_BAD_CONTROL);
  EXPECT_EQ(vk::platform::Live(), before);
}

TEST_F(HostTest, FormPropertiesMoveTheWindow) {
  ASSERT_TRUE(SetFormProperty(form, "Caption", "Signs"));
  ASSERT_TRUE(SetFormProperty(form, "width", "6000"));
  EXPECT_FALSE(SetFormProperty(form, "Height", "-5"));
  EXPECT_FALSE(SetFormProperty(form, "BackColor", "1"));
  EXPECT_EQ(GetFormProperty(form, "Caption"), "Signs");
  EXPECT_EQ(GetFormProperty(form, "Width"), "6000");
  char text[32] = {};
  GetWindowText(FormWindow(form), text, sizeof text);
  EXPECT_STREQ(text, "Signs");
  RECT rc;
  GetWindowRect(FormWindow(form), &rc);
  EXPECT_EQ(rc.right - rc.left, 400);
}

}  // namespace
