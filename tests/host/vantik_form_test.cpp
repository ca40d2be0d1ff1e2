// Tests of the host with the real VANTIK module: a Lumaro saved with the
// form and loaded again keeps Caption, Flash, Length and LedType, and the
// control applies them all from the one notification of the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_test_util.h"

namespace {

using namespace vk::host;

class VantikFormTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    Status loaded = LoadControlModule("VANTIK");
    ASSERT_TRUE(loaded) << loaded.message;
  }
};

TEST_F(VantikFormTest, RegistersLumaro) {
  const ControlClass* cls = FindClass("Lumaro");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->defaultName, "Lumaro");
  ASSERT_EQ(cls->properties.size(), 14u);
  EXPECT_EQ(cls->properties[3].name, "About");
  EXPECT_EQ(cls->properties[13].valueTexts.size(), 4u);
}

TEST_F(VantikFormTest, SavedLumaroLoadsWithEveryValueApplied) {
  HCTL a = AddControl(form, "Lumaro");
  ASSERT_NE(a, 0u);
  EXPECT_EQ(GetProperty(a, "Length"), "30");  // written by the control at its creation
  const int scrollOnly = vk::platform::Live().timers;
  for (auto [name, text] : {std::pair{"Caption", "Hello, world"}, {"Flash", "True"}, {"Length", "45"},
                            {"LedType", "3"}}) {
    Status s = SetProperty(a, name, text);
    ASSERT_TRUE(s) << s.message;
  }
  EXPECT_EQ(vk::platform::Live().timers, scrollOnly + 1);  // the flash timer runs
  std::string saved = *FormText(form);
  EXPECT_NE(saved.find("   Begin Lumaro Lumaro1\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("      Caption         =   \"Hello, world\"\r\n"), std::string::npos);
  EXPECT_NE(saved.find("      Flash           =   -1  'True\r\n"), std::string::npos);
  EXPECT_NE(saved.find("      LedType         =   3  'Normal\r\n"), std::string::npos);
  EXPECT_NE(saved.find("      Length          =   45\r\n"), std::string::npos);
  EXPECT_EQ(saved.find("About"), std::string::npos);  // never saved
  CloseForm(form);
  EXPECT_EQ(vk::platform::Live().timers, 0);

  LoadResult r = LoadFormText(saved, "form1.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  ASSERT_EQ(Controls(r.form).size(), 1u);
  HCTL b = Controls(r.form)[0];
  EXPECT_EQ(GetProperty(b, "Caption"), "Hello, world");
  EXPECT_EQ(GetProperty(b, "Flash"), "True");
  EXPECT_EQ(GetProperty(b, "Length"), "45");  // the file's, not the 30 of creation
  EXPECT_EQ(GetProperty(b, "LedType"), "3");
  EXPECT_EQ(vk::platform::Live().timers, scrollOnly + 1);  // flashing again
  EXPECT_EQ(FormText(r.form), saved);
}

// A program that shows one class picks its control by ClassOf, wherever it
// stands among the others on the form.
TEST_F(VantikFormTest, ClassOfTellsEachControlsClass) {
  LoadResult r = LoadFormText("VERSION 2.00\r\nBegin Form F\r\n   Begin Fixo Fixo1\r\n   End\r\n"
                              "   Begin Lumaro Sign\r\n   End\r\n   Begin Fixo Fixo2\r\n   End\r\nEnd\r\n",
                              "mixed.frm");
  ASSERT_TRUE(r.status) << r.status.message;
  const std::vector<HCTL> controls = Controls(r.form);
  ASSERT_EQ(controls.size(), 3u);
  const ControlClass* fixo = FindClass("Fixo");
  const ControlClass* lumaro = FindClass("Lumaro");
  EXPECT_EQ(ClassOf(controls[0]), fixo);
  EXPECT_EQ(ClassOf(controls[1]), lumaro);
  EXPECT_EQ(ClassOf(controls[2]), fixo);
  EXPECT_EQ(GetProperty(controls[1], "Name"), "Sign");
  RemoveControl(controls[1]);
  EXPECT_EQ(ClassOf(controls[1]), nullptr);  // no longer a control
  EXPECT_EQ(ClassOf(0), nullptr);
}

TEST_F(VantikFormTest, ManyPropertyChangesLeaveNoStringHandles) {
  HCTL a = AddControl(form, "Lumaro");
  const int strings = LiveStringHandles();
  const vk::platform::LiveCounts before = vk::platform::Live();
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(SetProperty(a, "Caption", "Text " + std::to_string(i)));
  EXPECT_EQ(LiveStringHandles(), strings);  // the control releases each caption handle
  EXPECT_EQ(vk::platform::Live(), before);
}

}  // namespace
