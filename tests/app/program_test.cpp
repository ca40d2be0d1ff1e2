// The vantik program run end to end, as a person runs it: its exit status
// and messages for bad input, recordings compared frame by frame with the
// sign the script should give, save and info.
//
// The recordings run on the virtual clock and take no real time. The LED
// states are read back from each frame at one probe pixel per LED, whose
// colour tells lit from dark for each LED look.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vantik/engine/engine.h"
#include "vantik/platform.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using vk::platform::Image;

struct Result {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProgramTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vantik_program_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }

  // Runs the program with stdin from /dev/null, in the test's folder,
  // without the environment variables named in `drop`.
  Result Run(std::vector<std::string> args, const std::vector<std::string>& drop = {}) {
    args.insert(args.begin(), VANTIK_EXE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
      if (std::none_of(drop.begin(), drop.end(), [&](const std::string& d) { return std::string(*e).rfind(d + "=", 0) == 0; }))
        env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = 0;
    Result r;
    if (posix_spawn(&pid, VANTIK_EXE, &actions, nullptr, argv.data(), env.data()) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }
};

// ---- Errors -------------------------------------------------------------------

struct BadRun {
  std::vector<std::string> args;
  std::string script;  // written to bad.vts when not empty
  int status;
  std::string says;
};

TEST_F(ProgramTest, EveryBadInputGivesItsMessageAndStatus) {
  Write("broken.frm", "VERSION 2.00\r\nBegin Form\r\n   Begin Lumaro\r\n");
  Write("nosign.frm", "VERSION 2.00\r\nBegin Form F\r\n   Begin Gadget G1\r\n   End\r\nEnd\r\n");
  const BadRun cases[] = {
      {{"run", "--length", "x"}, "", 2, "--length"},
      {{"record", "--for", "1s", "-o", "x.jpg"}, "", 2, "-o x.jpg: write OUT.gif"},
      {{"record", "--for", "1s", "-o", "f/%s.png"}, "", 2, "one %d"},
      {{"record", "--for", "1s", "-o", "f/%d.gif"}, "", 2, "plain name"},
      {{"record", "--for", "1s", "--start", "1s", "-o", "f/%d.png"}, "", 2, "leaves no time"},
      {{"record", "--for", "1s", "--script", "missing.vts", "-o", "x.png"}, "", 1, "missing.vts: cannot read the script"},
      {{"record", "--for", "1s", "--script", "bad.vts", "-o", "x.png"}, "# ok\noops\n", 1, "bad.vts:2: bad time: 'oops'"},
      {{"record", "--for", "1s", "--script", "bad.vts", "-o", "x.png"}, "1s Colour = red\n", 1,
       "bad.vts:1: Lumaro has no property 'Colour'"},
      {{"record", "--for", "2s", "--script", "bad.vts", "-o", "x.png", "--start", "2s"}, "0.5s Length = lots\n", 1,
       "bad.vts:1: "},
      {{"record", "missing.frm", "--for", "1s", "-o", "x.png"}, "", 1, "missing.frm"},
      {{"save", "broken.frm", "-o", "y.frm"}, "", 1, "broken.frm"},
      {{"save", "nosign.frm", "-o", "y.frm"}, "", 1, "nosign.frm: the form holds no Lumaro control"},
      {{"record", "--for", "1s", "-o", "/nonexistent/dir/x.gif"}, "", 1, "/nonexistent/dir/x.gif"},
      {{"run", "--for", "1s"}, "", 1, "needs a terminal"},  // standard input is /dev/null
      {{"info", "extra"}, "", 2, "extra"},
      {{"serve", "--bind", "0.0.0.0", "--for", "1s"}, "", 2, "--bind 0.0.0.0 lets other machines reach the sign"},
      {{"serve", "--token", "a", "--token-file", "t.txt"}, "", 2, "--token and --token-file contradict"},
      {{"serve", "--port", "65536"}, "", 2, "--port"},
      {{"serve", "--bind", "sign.example", "--token", "t", "--for", "1s"}, "", 1, "--bind sign.example: no IP address"},
      {{"run", "--caption-from", "missing.txt", "--display", "none", "--for", "1s"}, "", 1,
       "--caption-from missing.txt: cannot open it"},
  };
  for (const BadRun& c : cases) {
    if (!c.script.empty()) Write("bad.vts", c.script);
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a.find(".vts") != std::string::npos || a.find(".frm") != std::string::npos) a = (dir / a).string();
    Result r = Run(args);
    EXPECT_EQ(r.status, c.status) << args[0] << " " << args.back() << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << "wanted '" << c.says << "' in: " << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "y.frm"));

  // Without a desktop the window would be drawn where nobody sees it, and
  // nothing could end the run.
  Result noDesktop = Run({"run", "--display", "window", "--for", "1s"}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(noDesktop.status, 1);
  EXPECT_NE(noDesktop.err.find("the window display needs a desktop"), std::string::npos) << noDesktop.err;
}

TEST_F(ProgramTest, HelpVersionAndOutOfCharacterSetNotice) {
  Result v = Run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "vantik 1.0\n");
  Result h = Run({"record", "--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--capture"), std::string::npos);
  Result s = Run({"save", "--caption", "caf\xC3\xA9 \xE6\x97\xA5", "-o", (dir / "c.frm").string()});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.err.find("shown as '?' in --caption"), std::string::npos) << s.err;
  EXPECT_NE(Slurp(dir / "c.frm").find("\"caf\xE9 ?\""), std::string::npos) << "saved in Windows-1252";
}

// ---- Recordings -----------------------------------------------------------------

// Probe pixel of an LED and its colours lit and dark, per LED look.
struct Look {
  int pitchX, pitchY, probeX, probeY;
  uint32_t lit, dark;
};
Look LookOf(int ledType) {
  switch (ledType) {
    case 0: return {4, 5, 0, 1, 0xC0C0C0, 0x000000};
    case 2: return {4, 5, 0, 1, 0xFF0000, 0x800000};
    case 3: return {7, 8, 1, 1, 0xFF0000, 0x800000};
    default: return {7, 8, 1, 1, 0xC0C0C0, 0x000000};
  }
}

// The LED states of a frame: [row][column], 1 lit; -1 where the probe shows
// neither colour of the look.
std::vector<std::vector<int>> Leds(const Image& img, int ledType) {
  const Look look = LookOf(ledType);
  std::vector<std::vector<int>> leds(7);
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < img.width / look.pitchX; ++c) {
      const uint32_t p = img.At(c * look.pitchX + look.probeX, r * look.pitchY + look.probeY) & 0xFFFFFF;
      leds[r].push_back(p == look.lit ? 1 : p == look.dark ? 0 : -1);
    }
  return leds;
}

// Whether the message columns of `text` (font rows on LED rows 1..5) stand
// somewhere on the sign.
bool ShowsText(const std::vector<std::vector<int>>& leds, const char* text) {
  vfnReset_Display_State();
  vfnCreate_Matrix(text);
  const int columns = static_cast<int>(std::strlen(text)) * 5 - 1;
  const int width = static_cast<int>(leds[0].size());
  for (int at = 0; at + columns <= width; ++at) {
    bool all = true;
    for (int x = 0; x < columns && all; ++x)
      for (int r = 0; r < 5 && all; ++r) all = leds[r + 1][at + x] == iMatrix[x][r];
    if (all) return true;
  }
  return false;
}

int Count(const std::vector<std::vector<int>>& leds, int value) {
  int n = 0;
  for (const auto& row : leds)
    for (int v : row) n += v == value;
  return n;
}

const char* kScript =
    "# every property, and the About box opened and closed\n"
    "0.2s Caption = hi\n"
    "3s   Length = 20\n"
    "3.4s LedType = 3\n"
    "4s   LedType = 0\n"
    "4.4s Flash = True\n"
    "6.2s about\n"
    "7s   key Enter\n";

// The window takes its new size at once; the new look shows from the next
// scroll tick, which a property change restarts 200 ms after itself. Frames
// taken at the instant of a size change show no look yet (-1).
struct Expected {
  int width, height, ledType;
};
Expected At(uint32_t t) {
  if (t < 3000) return {210, 56, 1};
  if (t == 3000) return {140, 56, -1};
  if (t < 3600) return {140, 56, 1};
  if (t < 4000) return {140, 56, 3};
  if (t < 4200) return {80, 35, -1};
  return {80, 35, 0};
}

TEST_F(ProgramTest, RecordedFramesFollowTheScript) {
  const fs::path script = Write("play.vts", kScript);
  Result r = Run({"record", "--script", script.string(), "--for", "8s", "-o", (dir / "f" / "%03d.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Image> frames;
  for (int k = 0; k < 40; ++k) {
    Image img;
    std::string error;
    char name[16];
    std::snprintf(name, sizeof name, "%03d.png", k);
    ASSERT_TRUE(vk::platform::ReadPng((dir / "f" / name).string(), &img, &error)) << error;
    frames.push_back(img);
  }
  EXPECT_FALSE(fs::exists(dir / "f" / "040.png"));

  bool sawInverse = false;
  for (int k = 0; k < 40; ++k) {
    const uint32_t t = static_cast<uint32_t>(k) * 200;
    const Expected e = At(t);
    const Image& img = frames[static_cast<size_t>(k)];
    ASSERT_EQ(img.width, e.width) << "frame " << k;
    ASSERT_EQ(img.height, e.height) << "frame " << k;
    if (e.ledType < 0) continue;
    const auto leds = Leds(img, e.ledType);
    EXPECT_EQ(Count(leds, -1), 0) << "frame " << k << " has LEDs of another look than LedType " << e.ledType;
    if (t >= 4400) sawInverse |= Count(leds, 1) > Count(leds, 0);  // a blank tail drawn inverted
  }
  // The caption has come in from the right by 2.8 s, and is still there
  // (restarted) after the Length change.
  EXPECT_TRUE(ShowsText(Leds(frames[14], 1), "HI"));
  EXPECT_FALSE(ShowsText(Leds(frames[1], 1), "HI"));
  EXPECT_TRUE(sawInverse) << "Flash never showed the inverted sign";
  // While the About box is open (6.2 s to 7 s) the sign stands still; it
  // moves again after Enter closed it.
  for (int k = 32; k < 35; ++k) EXPECT_EQ(frames[static_cast<size_t>(k)], frames[32]) << "frame " << k;
  EXPECT_FALSE(frames[36] == frames[39] && frames[37] == frames[39]);
}

size_t WhitePixels(const Image& img) {
  return static_cast<size_t>(std::count(img.pixels.begin(), img.pixels.end(), 0xFFFFFFu));
}

TEST_F(ProgramTest, ScreenCapturesShowTheAboutBoxWhileItIsOpen) {
  const fs::path script = Write("play.vts", kScript);
  Result r = Run({"record", "--script", script.string(), "--for", "8s", "--start", "6s", "--fps", "2",
                  "--capture", "screen", "-o", (dir / "s%d.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<size_t> white;
  for (int k = 0; k < 4; ++k) {  // 6 s, 6.5 s, 7 s, 7.5 s
    Image img;
    std::string error;
    ASSERT_TRUE(vk::platform::ReadPng((dir / ("s" + std::to_string(k) + ".png")).string(), &img, &error)) << error;
    white.push_back(WhitePixels(img));
  }
  // The About box is a large white face over the desktop.
  EXPECT_GT(white[1], white[0] + 50000) << "no dialog at 6.5 s";
  EXPECT_LT(white[2], white[0] + 5000) << "the dialog did not close at 7 s";
  EXPECT_LT(white[3], white[0] + 5000);
}

TEST_F(ProgramTest, GifHoldsTheSameFramesAsTheSequence) {
  const fs::path script = Write("play.vts", kScript);
  Result g = Run({"record", "--script", script.string(), "--for", "8s", "-o", (dir / "sign.gif").string()});
  ASSERT_EQ(g.status, 0) << g.err;
  Result s = Run({"record", "--script", script.string(), "--for", "8s", "-o", (dir / "%d.png").string()});
  ASSERT_EQ(s.status, 0) << s.err;

  int err = 0;
  GifFileType* gif = DGifOpenFileName((dir / "sign.gif").c_str(), &err);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->ImageCount, 40);
  EXPECT_EQ(gif->SWidth, 210);
  EXPECT_EQ(gif->SHeight, 56);
  bool loops = false;
  for (int e = 0; e < gif->SavedImages[0].ExtensionBlockCount; ++e) {
    const ExtensionBlock& b = gif->SavedImages[0].ExtensionBlocks[e];
    loops |= b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0;
  }
  EXPECT_TRUE(loops);
  Image canvas{gif->SWidth, gif->SHeight, std::vector<uint32_t>(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0)};
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, 20) << "frame " << i;
    const SavedImage& f = gif->SavedImages[i];
    const ColorMapObject* map = f.ImageDesc.ColorMap ? f.ImageDesc.ColorMap : gif->SColorMap;
    for (int y = 0; y < f.ImageDesc.Height; ++y)
      for (int x = 0; x < f.ImageDesc.Width; ++x) {
        const int index = f.RasterBits[y * f.ImageDesc.Width + x];
        if (index == gcb.TransparentColor) continue;
        const GifColorType c = map->Colors[index];
        canvas.pixels[static_cast<size_t>(f.ImageDesc.Top + y) * canvas.width + f.ImageDesc.Left + x] =
            static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
      }
    Image png;
    std::string error;
    ASSERT_TRUE(vk::platform::ReadPng((dir / (std::to_string(i) + ".png")).string(), &png, &error)) << error;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x)
        ASSERT_EQ(canvas.At(x, y), png.At(x, y) & 0xFFFFFF) << "frame " << i << " pixel " << x << "," << y;
  }
  DGifCloseFile(gif, &err);
}

// ---- save and info --------------------------------------------------------------

TEST_F(ProgramTest, SavedFormsLoadBackWithTheirSize) {
  const std::string first = (dir / "a.frm").string(), second = (dir / "b.frm").string();
  Result a = Run({"save", "--caption", "Hi", "--length", "12", "--led-type", "2", "--flash", "-o", first});
  ASSERT_EQ(a.status, 0) << a.err;
  const std::string text = Slurp(first);
  for (const char* line : {"Caption         =   \"Hi\"", "Length          =   12", "LedType         =   2",
                           "Flash           =   -1", "Width           =   720", "Height          =   525"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " missing in:\n" << text;
  Result b = Run({"save", first, "-o", second});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(Slurp(second), text);

  // A form's own Width and Height win over the sign's size.
  Result snap = Run({"record", first, "--length", "20", "--for", "1s", "-o", (dir / "x.png").string()});
  ASSERT_EQ(snap.status, 0) << snap.err;
  Image img;
  std::string error;
  ASSERT_TRUE(vk::platform::ReadPng((dir / "x.png").string(), &img, &error)) << error;
  EXPECT_EQ(img.width, 48);
  EXPECT_EQ(img.height, 35);
}

// The sign is the form's first Lumaro, not its first block: the options
// reach it, and the block before it is kept as it was.
TEST_F(ProgramTest, FormsSignIsItsFirstLumaro) {
  const fs::path form = Write("mixed.frm",
                              "VERSION 2.00\r\nBegin Form F\r\n   Begin Gadget G1\r\n      Caption = \"g\"\r\n   End\r\n"
                              "   Begin Lumaro Sign\r\n   End\r\n   Begin Lumaro Other\r\n   End\r\nEnd\r\n");
  Result r = Run({"save", form.string(), "--caption", "Hi", "-o", (dir / "out.frm").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("mixed.frm:3: control class Gadget"), std::string::npos) << r.err;
  const std::string text = Slurp(dir / "out.frm");
  EXPECT_NE(text.find("   Begin Gadget G1\r\n      Caption = \"g\"\r\n   End\r\n"), std::string::npos) << text;
  const size_t sign = text.find("Begin Lumaro Sign"), other = text.find("Begin Lumaro Other");
  const size_t hi = text.find("Caption         =   \"Hi\"");
  ASSERT_NE(other, std::string::npos) << text;
  EXPECT_TRUE(sign < hi && hi < other) << text;
  EXPECT_EQ(text.find("\"Hi\""), text.rfind("\"Hi\"")) << "only the first Lumaro takes the options";
}

// The program sizes a new form to its sign through the host, so the saved
// form says the size the window has, and brings it back.
TEST_F(ProgramTest, SavedFormHoldsTheSizeOfTheSizedForm) {
  auto formSize = [&](std::vector<std::string> args) {
    const std::string png = (dir / "form.png").string();
    for (const char* a : {"--for", "1s", "--capture", "form", "-o"}) args.emplace_back(a);
    args.push_back(png);
    Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    Image img;
    std::string error;
    EXPECT_TRUE(vk::platform::ReadPng(png, &img, &error)) << error;
    return std::pair{img.width, img.height};
  };
  const std::string form = (dir / "f.frm").string();
  Result s = Run({"save", "-o", form, "--length", "45", "--led-type", "0"});
  ASSERT_EQ(s.status, 0) << s.err;
  const auto [w, h] = formSize({"record", "--length", "45", "--led-type", "0"});
  EXPECT_GT(w, 45 * 4 + 16);  // the sign, the margins and the frame
  const std::string text = Slurp(form);
  // The form's own lines are indented by three blanks, its control's by six.
  EXPECT_NE(text.find("\r\n   Width           =   " + std::to_string(w * 15) + "\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n   Height          =   " + std::to_string(h * 15) + "\r\n"), std::string::npos) << text;
  EXPECT_EQ(formSize({"record", form}), std::pair(w, h));
}

TEST_F(ProgramTest, InfoListsTheModule) {
  Result r = Run({"info"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* part : {"Module VANTIK", "Visual Basic vantik Custom Control",
                           "data, 262 bytes + 1024-byte local heap, automatic data", "  1  LUMAROCTLPROC", "  5  TIMERPROC",
                           "Control class Lumaro", "LedType", "0 - Mono Small | 1 - Mono | 2 - Small | 3 - Normal",
                           "BITMAP 8012: 7 x 8 pixels", "DIALOG ABOUT: \"About Lumaro...\""})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

}  // namespace
