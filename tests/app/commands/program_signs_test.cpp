// The program with a form of several signs: each records as it would alone
// on a form, `--shared-module-state` gives back the one shared state of the
// original platform (every sign shows the last sign's message and look,
// stepped by the ticks of all of them), and `info` says which a run uses.
#include <string>
#include <vector>

#include "program_support.h"
#include "vantik/platform.hpp"

namespace {

using vk::platform::Image;

// A: "Mono one" in the large silver look; B: "Red two" in red.
const char* const kTwoSigns =
    "VERSION 2.00\r\nBegin Form Form1\r\n"
    "   Begin Lumaro A\r\n      Caption = \"Mono one\"\r\n      LedType = 1\r\n   End\r\n"
    "   Begin Lumaro B\r\n      Caption = \"Red two\"\r\n      LedType = 3\r\n      Top = 1200\r\n   End\r\n"
    "End\r\n";

std::string Alone(const std::string& name, const std::string& caption, int ledType) {
  return "VERSION 2.00\r\nBegin Form Form1\r\n   Begin Lumaro " + name + "\r\n      Caption = \"" + caption +
         "\"\r\n      LedType = " + std::to_string(ledType) + "\r\n   End\r\nEnd\r\n";
}

class SignsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    choosesModuleState = true;
  }

  // The sign's frames, five a second for `seconds`, from `vantik record`
  // with `extra` options.
  std::vector<Image> Record(const fs::path& form, const std::string& prefix, int seconds,
                            std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"record", form.string(), "--for", std::to_string(seconds) + "s",
                                     "-o", (dir / (prefix + "%03d.png")).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Image> frames;
    for (int i = 0; i < 5 * seconds; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%03d.png", i);
      Image image;
      std::string error;
      EXPECT_TRUE(vk::platform::ReadPng((dir / (prefix + name)).string(), &image, &error)) << error;
      frames.push_back(std::move(image));
    }
    return frames;
  }
};

TEST_F(SignsTest, EachSignRecordsAsItWouldAloneUnlessTheModuleStateIsShared) {
  const fs::path two = Write("two.frm", kTwoSigns);
  const std::vector<Image> aloneA = Record(Write("a.frm", Alone("A", "Mono one", 1)), "alone_a", 8);
  const std::vector<Image> aloneB = Record(Write("b.frm", Alone("B", "Red two", 3)), "alone_b", 8);
  ASSERT_NE(aloneA[10], aloneB[10]);

  const std::vector<Image> a = Record(two, "a", 8, {"--control", "A"});
  const std::vector<Image> b = Record(two, "b", 8, {"--control", "B"});
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i], aloneA[i]) << "sign A, frame " << i;
    EXPECT_EQ(b[i], aloneB[i]) << "sign B, frame " << i;
  }

  // The one shared state: B's property change came last, so both signs show
  // B's message in B's look, and every tick of either steps it: from one
  // frame to the next each sign moves on two columns, the two signs one
  // step apart (which of them paints first in a period is the host's order
  // of making them).
  const std::vector<Image> sharedA = Record(two, "shared_a", 4, {"--control", "A", "--shared-module-state"});
  const std::vector<Image> sharedB = Record(two, "shared_b", 4, {"--control", "B", "--shared-module-state"});
  size_t first = 0;  // A's frame 1 is B's alone after this many steps
  while (first < 4 && sharedA[1] != aloneB[first]) ++first;
  ASSERT_LT(first, 4u) << "sign A does not show sign B's message";
  const size_t other = sharedB[1] == aloneB[first + 1] || first == 0 ? first + 1 : first - 1;
  for (size_t k = 1; k + 1 < sharedA.size(); ++k) {
    EXPECT_EQ(sharedA[k], aloneB[first + 2 * (k - 1)]) << "sign A, frame " << k;
    EXPECT_EQ(sharedB[k], aloneB[other + 2 * (k - 1)]) << "sign B, frame " << k;
  }
}

TEST_F(SignsTest, InfoSaysHowARunKeepsTheModulesState) {
  const fs::path two = Write("two.frm", kTwoSigns);
  const Result own = Run({"info", two.string()});
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_NE(own.out.find("  module state  each sign its own copy of the module's data ("), std::string::npos) << own.out;
  const Result shared = Run({"info", two.string(), "--shared-module-state"});
  ASSERT_EQ(shared.status, 0) << shared.err;
  EXPECT_NE(shared.out.find("  module state  one for all signs (--shared-module-state)"), std::string::npos) << shared.out;
}

}  // namespace
