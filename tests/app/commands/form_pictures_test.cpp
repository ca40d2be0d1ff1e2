// form_pictures_test.cpp: whole forms as `vantik record --capture form`
// draws them, pixel for pixel against reference pictures in tests/forms/,
// each made once and checked by eye. A form that draws differently writes
// its picture and a diff (changed pixels in magenta over a faded copy of
// the reference) beside the test's folder and names both.
//
// VANTIK_UPDATE_PICTURES=1 writes the references anew from what the
// program draws now; look at every one before committing it.
#include <cstdlib>

#include "program_support.h"
#include "vantik/platform.hpp"

namespace {

using vk::platform::Image;

struct Picture {
  const char* form;   // in tests/forms/
  const char* start;  // the moment of the capture
  const char* picture;
};

const Picture kPictures[] = {
    // Panels with their bevels, outline, flood and 3-D text, a 3-D frame
    // holding option buttons and check boxes (one disabled), a 3-D button
    // and ribbon buttons up and down, and a sign inside a panel.
    {"threed.frm", "1s", "threed.png"},
    // Every standard control of the host, a picture box in pixels holding
    // a shape and a line, the invisible Timer left out.
    {"all_controls.frm", "1s", "all_controls.png"},
    // A sign three containers deep (a frame, a picture box in pixels, a
    // frame), with a transparent label and a button beside.
    {"nested.frm", "1s", "nested.png"},
    // A form in pixels with no control box and no maximize box.
    {"pixels.frm", "1s", "pixels.png"},
    // Every shape with every hatch, clipped to the shape: over an opaque
    // back colour, inside a thick outline, and with no outline at all.
    {"shapes.frm", "1s", "shapes.png"},
    // The pixels form minimized: its bar alone, with no control box.
    {"minimized.frm", "1s", "minimized.png"},
};

// The changed pixels in magenta over the reference at a third of its
// contrast, so the eye finds them at once.
Image DiffOf(const Image& want, const Image& got) {
  Image d;
  d.width = std::max(want.width, got.width);
  d.height = std::max(want.height, got.height);
  d.pixels.assign(static_cast<size_t>(d.width) * static_cast<size_t>(d.height), 0xFF00FF);
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      const bool inWant = x < want.width && y < want.height, inGot = x < got.width && y < got.height;
      if (!inWant || !inGot || want.At(x, y) != got.At(x, y)) continue;
      const uint32_t p = want.At(x, y);
      uint32_t faded = 0;
      for (int shift : {0, 8, 16}) faded |= ((0xAAu + (((p >> shift) & 0xFFu) / 3u)) & 0xFFu) << shift;
      d.pixels[static_cast<size_t>(y) * static_cast<size_t>(d.width) + static_cast<size_t>(x)] = faded;
    }
  return d;
}

class FormPictures : public ProgramTest, public ::testing::WithParamInterface<Picture> {};

TEST_P(FormPictures, DrawnAsTheReference) {
  const Picture& p = GetParam();
  const fs::path forms = fs::path(VANTIK_SOURCE_DIR) / "tests" / "forms";
  const fs::path reference = forms / p.picture;
  const fs::path got = dir / p.picture;
  const Result r = Run({"record", (forms / p.form).string(), "--capture", "form", "--for", "1s", "--start", p.start,
                        "-o", got.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  Image drawn, want;
  std::string error;
  ASSERT_TRUE(vk::platform::ReadPng(got.string(), &drawn, &error)) << error;
  if (const char* update = std::getenv("VANTIK_UPDATE_PICTURES"); update && *update == '1') {
    fs::copy_file(got, reference, fs::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote " << reference;
  }
  ASSERT_TRUE(vk::platform::ReadPng(reference.string(), &want, &error)) << error;
  if (drawn == want) return;
  // Kept outside the test's folder, which is removed at its end.
  const fs::path keep = fs::temp_directory_path() / ("vantik_picture_" + std::string(p.picture));
  fs::copy_file(got, keep, fs::copy_options::overwrite_existing);
  const fs::path diff = fs::temp_directory_path() / ("vantik_picture_diff_" + std::string(p.picture));
  ASSERT_TRUE(vk::platform::WritePng(DiffOf(want, drawn), diff.string(), &error)) << error;
  ADD_FAILURE() << p.form << " is drawn " << drawn.width << " x " << drawn.height << " unlike " << reference << " ("
                << want.width << " x " << want.height << "): the picture is " << keep << ", the changed pixels in "
                << diff;
}

// Minimized, a form's sign goes on scrolling unseen: its own pictures are
// those of the same sign on the form as it stands normally.
TEST_F(ProgramTest, TheSignOfAMinimizedFormGoesOnScrolling) {
  const fs::path forms = fs::path(VANTIK_SOURCE_DIR) / "tests" / "forms";
  auto sign = [&](const char* form) {
    const fs::path out = dir / (std::string(form) + ".png");
    const Result r = Run({"record", (forms / form).string(), "--capture", "control", "--for", "4s", "--start", "3s",
                          "-o", out.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    Image image;
    std::string error;
    EXPECT_TRUE(vk::platform::ReadPng(out.string(), &image, &error)) << error;
    return image;
  };
  const Image minimized = sign("minimized.frm");
  EXPECT_GT(minimized.width, 0);
  EXPECT_EQ(minimized, sign("pixels.frm"));
}

INSTANTIATE_TEST_SUITE_P(Forms, FormPictures, ::testing::ValuesIn(kPictures),
                         [](const auto& info) {
                           std::string name = info.param.picture;
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

}  // namespace
