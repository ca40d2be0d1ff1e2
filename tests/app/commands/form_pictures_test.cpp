// form_pictures_test.cpp: whole forms on screen. Each fixture form of
// tests/app/forms (every standard control; a sign three containers deep;
// a form in pixels) is recorded with --capture form and compared pixel by
// pixel with its picture beside it, made once and checked by eye. A
// picture that differs is written next to a diff (changed pixels red, the
// rest faded) and both are named in the failure. VANTIK_UPDATE_PICTURES=1
// writes the pictures anew instead.
#include <cstdlib>

#include "program_support.h"
#include "vantik/platform.hpp"

namespace {

using vk::platform::Image;

// The changed pixels in red over a faded copy of the expected picture.
Image Diff(const Image& want, const Image& got, int* changed) {
  const int w = std::max(want.width, got.width), h = std::max(want.height, got.height);
  Image d{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, 0xFF0000)};
  *changed = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inWant = x < want.width && y < want.height, inGot = x < got.width && y < got.height;
      if (inWant && inGot && want.At(x, y) == got.At(x, y)) {
        const uint32_t p = want.At(x, y);
        const uint32_t r = (p >> 16 & 0xFF) / 4 + 191, g = (p >> 8 & 0xFF) / 4 + 191, b = (p & 0xFF) / 4 + 191;
        d.pixels[static_cast<size_t>(y) * w + x] = r << 16 | g << 8 | b;
      } else {
        ++*changed;
      }
    }
  return d;
}

class FormPicturesTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FormPicturesTest, TheRecordedFormIsItsPicture) {
  const std::string name = GetParam();
  const fs::path form = fs::path(VANTIK_FORMS_DIR) / (name + ".frm");
  const fs::path picture = fs::path(VANTIK_FORMS_DIR) / (name + ".png");
  Result r = Run({"record", form.string(), "--capture", "form", "--start", "1s", "-o", (dir / "got.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  Image got, want;
  std::string error;
  ASSERT_TRUE(vk::platform::ReadPng((dir / "got.png").string(), &got, &error)) << error;
  if (const char* update = std::getenv("VANTIK_UPDATE_PICTURES"); update && std::string(update) == "1") {
    ASSERT_TRUE(vk::platform::WritePng(got, picture.string(), &error)) << error;
    GTEST_SKIP() << "wrote " << picture;
  }
  ASSERT_TRUE(vk::platform::ReadPng(picture.string(), &want, &error)) << error;
  if (got == want) return;
  int changed = 0;
  const Image diff = Diff(want, got, &changed);
  const fs::path keep = fs::temp_directory_path() / ("vantik_" + name);
  ASSERT_TRUE(vk::platform::WritePng(got, keep.string() + "_got.png", &error)) << error;
  ASSERT_TRUE(vk::platform::WritePng(diff, keep.string() + "_diff.png", &error)) << error;
  ADD_FAILURE() << name << ": " << changed << " pixels differ from " << picture << " (" << want.width << " x "
                << want.height << " there, " << got.width << " x " << got.height << " recorded); the recording is "
                << keep.string() << "_got.png and the changed pixels are red in " << keep.string() << "_diff.png";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FormPicturesTest, ::testing::Values("all_controls", "nested", "pixels"));

}  // namespace
