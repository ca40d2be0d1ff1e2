// The vantik program run end to end, as a person runs it: its exit status
// and messages for bad input, recordings compared frame by frame with the
// sign the script should give, save and info.
//
// The recordings run on the virtual clock and take no real time. The LED
// states are read back from each frame at one probe pixel per LED, whose
// colour tells lit from dark for each LED look.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_support.h"
#include "vantik/engine/engine.h"
#include "vantik/platform.hpp"

namespace {

using vk::platform::Image;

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
  Write("bom.frm", "\xEF\xBB\xBFVERSION 2.00\r\nBegin Form F\r\n   Begin Lumaro L\r\n   End\r\nEnd\r\n");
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
      {{"save", "nosign.frm", "--caption", "Hi", "-o", "y.frm"}, "", 1,
       "nosign.frm: the form holds no Lumaro control to give Caption to"},
      {{"record", "--for", "1s", "-o", "/nonexistent/dir/x.gif"}, "", 1, "/nonexistent/dir/x.gif"},
      {{"run", "--for", "1s"}, "", 1, "needs a terminal"},  // standard input is /dev/null
      {{"serve", "--bind", "0.0.0.0", "--for", "1s"}, "", 2, "--bind 0.0.0.0 lets other machines reach the sign"},
      {{"serve", "--token", "a", "--token-file", "t.txt"}, "", 2, "--token and --token-file contradict"},
      {{"serve", "--port", "65536"}, "", 2, "--port"},
      {{"serve", "--bind", "sign.example", "--token", "t", "--for", "1s"}, "", 1, "--bind sign.example: no IP address"},
      {{"run", "--caption-from", "missing.txt", "--display", "none", "--for", "1s"}, "", 1,
       "--caption-from missing.txt: cannot open it"},
      {{"info", "one", "extra"}, "", 2, "extra"},
      {{"save", "--control", "Lumaro2", "-o", "y.frm"}, "", 1,
       "--control Lumaro2: no sign is named \"Lumaro2\"; the form's signs are Lumaro1"},
      {{"save", "--control", "Lumaro1(x)", "-o", "y.frm"}, "", 1, "write NAME or NAME(INDEX)"},
      {{"save", "bom.frm", "-o", "y.frm"}, "", 1, "bom.frm:1:1: the file starts with a UTF-8 byte order mark"},
      // A script where a form goes is told as what it is.
      {{"record", "bad.vts", "-o", "x.gif"}, "0s Caption = Hi\n", 1, "bad.vts is a script, not a form: give it as --script "},
      {{"bad.vts"}, "0s Caption = Hi\n", 1, "is a script, not a form"},  // vantik FILE
      // A value the sign cannot use is refused before the run, with its line.
      {{"record", "--for", "1s", "--script", "bad.vts", "-o", "x.png"}, "0s Caption = Hi\n1s Length = 9999\n", 1,
       "bad.vts:2: Lumaro1.Length: \"9999\" is no value of Length: use a whole number from 0 to 1999"},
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

// Every error of a bad script is told, in the order of its lines: a line's
// own fault and a value's are found apart, the values in time order.
TEST_F(ProgramTest, AScriptsErrorsAreToldInLineOrder) {
  const fs::path script = Write("bad.vts", "0s Caption = ok\n5s Length = 9999\n1s Colour = red\noops\n2s LedType = 7\n");
  Result r = Run({"record", "--for", "1s", "--script", script.string(), "-o", (dir / "x.png").string()});
  EXPECT_EQ(r.status, 1);
  std::vector<size_t> at;
  for (const char* line : {"bad.vts:2: ", "bad.vts:3: ", "bad.vts:4: ", "bad.vts:5: "}) {
    at.push_back(r.err.find(line));
    EXPECT_NE(at.back(), std::string::npos) << line << " in: " << r.err;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << r.err;
}

// In a terminal the help is wrapped to the terminal's width (script(1)
// gives the program a terminal of 60 columns).
TEST_F(ProgramTest, HelpIsWrappedToTheTerminalsWidth) {
  const std::string command = "script -qec 'stty cols 60 rows 20; " + std::string(VANTIK_EXE) + " record --help' /dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string help;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) help.append(buf, n);
  ASSERT_EQ(pclose(pipe), 0) << help;
  std::erase(help, '\r');
  ASSERT_NE(help.find("Usage: vantik record"), std::string::npos) << help;
  std::istringstream lines(help);
  size_t widest = 0;
  for (std::string line; std::getline(lines, line);) widest = std::max(widest, line.size());
  EXPECT_LE(widest, 60u) << help;
  EXPECT_GT(widest, 50u) << "the lines do not use the terminal's width:\n" << help;
}

// save says what it wrote, as record does; --quiet silences both.
TEST_F(ProgramTest, SaveSaysWhatItWroteAndQuietSilencesBoth) {
  const std::string form = (dir / "shop.frm").string();
  Result said = Run({"save", "--caption", "Open", "-o", form});
  EXPECT_EQ(said.status, 0);
  EXPECT_EQ(said.err, "vantik save: wrote " + form + "\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"save", "--caption", "Open", "-q", "-o", form},
        std::vector<std::string>{"record", "--for", "1s", "--quiet", "-o", (dir / "x.gif").string()}}) {
    Result quiet = Run(args);
    EXPECT_EQ(quiet.status, 0) << args[0];
    EXPECT_EQ(quiet.err, "") << args[0];
  }
  EXPECT_TRUE(fs::exists(dir / "x.gif"));
}

TEST_F(ProgramTest, HelpVersionAndOutOfCharacterSetNotice) {
  Result v = Run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "vantik " VANTIK_VERSION "\n");
  Result h = Run({"record", "--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--capture"), std::string::npos);
  Result s = Run({"save", "--caption", "caf\xC3\xA9 \xE6\x97\xA5", "-o", (dir / "c.frm").string()});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_NE(s.err.find("shown as '?' in --caption"), std::string::npos) << s.err;
  EXPECT_NE(Slurp(dir / "c.frm").find("\"caf\xE9 ?\""), std::string::npos) << "saved in Windows-1252";
}

// One notice names every character the sign shows blank and where each
// caption came from; the help says what the font has.
TEST_F(ProgramTest, CharactersTheSignShowsBlankAreNamedOnce) {
  const std::string font = "the sign's font has A-Z, 0-9 and the blank";
  const auto notices = [&](const std::string& err) {
    size_t n = 0;
    for (size_t at = err.find("show"); at != std::string::npos; at = err.find("show", at + 1))
      n += err.compare(at, 11, "shows blank") == 0 || err.compare(at, 10, "show blank") == 0;
    return n;
  };
  const fs::path script = Write("s.vts", "1s Caption = ok\n2s caption = 50%\n3s Caption = 10:30!\n");
  Result r = Run({"record", "--caption", "vantik: the sign!", "--script", script.string(), "--for", "1s", "-o",
                  (dir / "x.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("':', '!' and '%' show blank in --caption, " + script.string() + " (lines 2, 3) (" + font + ")"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(notices(r.err), 1u) << r.err;

  Write("f.frm", "VERSION 2.00\r\nBegin Form F\r\n   Begin Lumaro L\r\n      Caption = \"caf\xE9\"\r\n   End\r\nEnd\r\n");
  Result form = Run({"save", (dir / "f.frm").string(), "-o", (dir / "g.frm").string()});
  EXPECT_NE(form.err.find("'\xC3\xA9' shows blank in " + (dir / "f.frm").string()), std::string::npos) << form.err;
  Result clean = Run({"save", (dir / "f.frm").string(), "--caption", "Open 9 to 5", "-o", (dir / "g.frm").string()});
  EXPECT_EQ(notices(clean.err), 0u) << "the option's caption replaces the form's: " << clean.err;

  for (const char* command : {"run", "record", "save"}) {
    Result h = Run({command, "--help"});
    EXPECT_NE(h.out.find("A-Z, 0-9 and the blank"), std::string::npos) << command << " --help:\n" << h.out;
  }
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
  // From the platform's 0 s, so that frame k is at k x 200 ms.
  Result r = Run({"record", "--script", script.string(), "--for", "8s", "--start", "0s", "-o",
                  (dir / "f" / "%03d.png").string()});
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
    ASSERT_TRUE(vk::platform::ReadPng((dir / (std::string("s") + std::to_string(k) + ".png")).string(), &img, &error)) << error;
    white.push_back(WhitePixels(img));
  }
  // The About box is a large white face over the desktop.
  EXPECT_GT(white[1], white[0] + 50000) << "no dialog at 6.5 s";
  EXPECT_LT(white[2], white[0] + 5000) << "the dialog did not close at 7 s";
  EXPECT_LT(white[3], white[0] + 5000);
}

// A GIF decoded: each frame drawn over the ones before it, its delay, and
// whether it loops.
struct Gif {
  int width = 0, height = 0;
  bool loops = false;
  std::vector<Image> frames;
  std::vector<int> delaysCs;
};
Gif ReadGif(const fs::path& path) {
  Gif out;
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (gif == nullptr) {
    ADD_FAILURE() << path << ": not a GIF";
    return out;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    ADD_FAILURE() << path << ": a broken GIF";
    DGifCloseFile(gif, &err);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  for (int e = 0; gif->ImageCount > 0 && e < gif->SavedImages[0].ExtensionBlockCount; ++e) {
    const ExtensionBlock& b = gif->SavedImages[0].ExtensionBlocks[e];
    out.loops |= b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0;
  }
  Image canvas{gif->SWidth, gif->SHeight, std::vector<uint32_t>(static_cast<size_t>(gif->SWidth) * gif->SHeight, 0)};
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb{};
    if (DGifSavedExtensionToGCB(gif, i, &gcb) != GIF_OK) ADD_FAILURE() << path << ": frame " << i << " has no delay";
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
    out.frames.push_back(canvas);
    out.delaysCs.push_back(gcb.DelayTime);
  }
  DGifCloseFile(gif, &err);
  return out;
}

TEST_F(ProgramTest, GifHoldsTheSameFramesAsTheSequence) {
  const fs::path script = Write("play.vts", kScript);
  Result g = Run({"record", "--script", script.string(), "--for", "8s", "-o", (dir / "sign.gif").string()});
  ASSERT_EQ(g.status, 0) << g.err;
  Result s = Run({"record", "--script", script.string(), "--for", "8s", "-o", (dir / "%d.png").string()});
  ASSERT_EQ(s.status, 0) << s.err;

  const Gif gif = ReadGif(dir / "sign.gif");
  EXPECT_EQ(gif.width, 210);
  EXPECT_EQ(gif.height, 56);
  EXPECT_TRUE(gif.loops);
  // A capture equal to the one before is the frame before shown longer:
  // every frame lasts a whole number of captures (1/5 s each), 40 in all,
  // and no two frames in a row are the same.
  std::vector<Image> shown;
  for (size_t i = 0; i < gif.frames.size(); ++i) {
    EXPECT_EQ(gif.delaysCs[i] % 20, 0) << "frame " << i;
    if (i > 0) {
      EXPECT_NE(gif.frames[i], gif.frames[i - 1]) << "frame " << i;
    }
    for (int n = 0; n < gif.delaysCs[i] / 20; ++n) shown.push_back(gif.frames[i]);
  }
  ASSERT_EQ(shown.size(), 40u);
  for (size_t i = 0; i < shown.size(); ++i) {
    Image png;
    std::string error;
    ASSERT_TRUE(vk::platform::ReadPng((dir / (std::to_string(i) + ".png")).string(), &png, &error)) << error;
    for (int y = 0; y < png.height; ++y)
      for (int x = 0; x < png.width; ++x)
        ASSERT_EQ(shown[i].At(x, y), png.At(x, y) & 0xFFFFFF) << "capture " << i << " pixel " << x << "," << y;
  }
}

// A numbered series is put in place whole once the recording ends: a frame
// whose name cannot be written (a folder in its place) fails the recording
// naming it, and leaves no frame, new or half written, and no temporary
// folder; recorded again, a file that was there is replaced by a whole PNG.
TEST_F(ProgramTest, ASeriesIsPutInPlaceWholeOrNotAtAll) {
  const fs::path frames = dir / "frames";
  fs::create_directories(frames / "7.png");
  Write("frames/2.png", "old frame");
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(frames)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> args = {"record", "--for", "2s", "--fps", "5", "-o", (frames / "%d.png").string()};
  Result bad = Run(args);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find((frames / "7.png").string() + ": it is a directory, not a regular file"), std::string::npos)
      << bad.err;
  EXPECT_EQ(names(), (std::vector<std::string>{"2.png", "7.png"}));
  EXPECT_EQ(Slurp(frames / "2.png"), "old frame");

  fs::remove(frames / "7.png");
  Result good = Run(args);
  ASSERT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(names().size(), 10u);
  for (int k = 0; k < 10; ++k) {
    Image png;
    std::string error;
    EXPECT_TRUE(vk::platform::ReadPng((frames / (std::to_string(k) + ".png")).string(), &png, &error)) << error;
  }
}

// Without --for the GIF is whole passes of the message: every frame painted,
// and the frame that would follow the last is the first again. A long timed
// recording from 0 s is the reference: the GIF must be a stretch of it that
// starts after the first paint, and the reference's next frame after that
// stretch must equal the GIF's first.
TEST_F(ProgramTest, GifWithoutForLoopsWithoutAJump) {
  struct LoopCase {
    const char* what;
    std::vector<std::string> props;
    size_t frames;  // one pass, or with Flash whole flash periods as well
  };
  // A script's actions at 0 s make the message whose pass is recorded.
  const std::string start = Write("start.vts", "0s Caption = Hello\n0s Length = 30\n").string();
  const LoopCase cases[] = {
      // "HELLO" fills 25 columns; with its 4 dark ones a pass is 29 on 30.
      {"one pass of a short caption", {"--caption", "Hello"}, 29},
      {"a caption a script sets at 0 s", {"--script", start}, 29},
      {"two passes", {"--caption", "Hello", "--passes", "2"}, 58},
      // 29 columns of 200 ms and 2 s of flash meet after 58 s.
      {"Flash: whole flash periods too", {"--caption", "Hello", "--flash"}, 290},
      // A caption wider than the sign: 5 x 13 columns less one.
      {"a caption wider than the sign", {"--caption", "abcdefghijkl", "--length", "20", "--led-type", "0"}, 64},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> pass = {"record"}, timed = {"record", "--for", "100s"};
    for (const std::string& p : c.props) {
      pass.push_back(p);
      if (p != "--passes" && p != "2") timed.push_back(p);
    }
    pass.insert(pass.end(), {"-o", (dir / "loop.gif").string()});
    timed.insert(timed.end(), {"-o", (dir / "timed.gif").string()});
    Result r = Run(pass);
    ASSERT_EQ(r.status, 0) << r.err;
    Result t = Run(timed);
    ASSERT_EQ(t.status, 0) << t.err;
    const Gif loop = ReadGif(dir / "loop.gif"), reference = ReadGif(dir / "timed.gif");
    ASSERT_EQ(loop.frames.size(), c.frames);
    EXPECT_TRUE(loop.loops);

    for (size_t i = 0; i < loop.frames.size(); ++i) {
      const Image& f = loop.frames[i];
      EXPECT_TRUE(std::any_of(f.pixels.begin(), f.pixels.end(), [&](uint32_t p) { return p != f.pixels[0]; }))
          << "frame " << i << " is flat";
      EXPECT_EQ(loop.delaysCs[i], 20) << "frame " << i;
    }
    // A frame may show what another one shows, so the whole stretch is
    // looked for.
    const auto stretchAt = [&](size_t at) {
      for (size_t i = 0; i < loop.frames.size(); ++i)
        if (loop.frames[i] != reference.frames[at + i]) return false;
      return true;
    };
    size_t at = 0;
    while (at + loop.frames.size() < reference.frames.size() && !stretchAt(at)) ++at;
    ASSERT_LT(at + loop.frames.size(), reference.frames.size()) << "the GIF is no stretch of the sign's frames";
    EXPECT_EQ(reference.frames[at + loop.frames.size()], loop.frames[0]) << "the loop jumps from its last frame to its first";
  }
}

// A recording starts at the sign's first paint (its first scroll tick,
// 200 ms after 0 s), so no GIF opens on the grey window the platform shows
// before it; --start 0s still gives that window, as the platform shows it.
TEST_F(ProgramTest, ARecordingStartsAtTheSignsFirstPaint) {
  const auto flat = [](const Image& f) {
    return std::all_of(f.pixels.begin(), f.pixels.end(), [&](uint32_t p) { return p == f.pixels[0]; });
  };
  const auto png = [&](const char* name) {
    Image img;
    std::string error;
    EXPECT_TRUE(vk::platform::ReadPng((dir / name).string(), &img, &error)) << error;
    return img;
  };
  for (const char* capture : {"control", "form"}) {
    SCOPED_TRACE(capture);
    Result gif = Run({"record", "--caption", "Hello", "--for", "2s", "--capture", capture, "-o", (dir / "sign.gif").string()});
    ASSERT_EQ(gif.status, 0) << gif.err;
    Result painted = Run({"record", "--caption", "Hello", "--for", "2s", "--start", "200ms", "--capture", capture, "-o",
                          (dir / "painted.png").string()});
    ASSERT_EQ(painted.status, 0) << painted.err;
    Result zero = Run({"record", "--caption", "Hello", "--for", "2s", "--start", "0s", "--capture", capture, "-o",
                       (dir / "zero.png").string()});
    ASSERT_EQ(zero.status, 0) << zero.err;
    Result still = Run({"record", "--caption", "Hello", "--for", "2s", "--capture", capture, "-o", (dir / "still.png").string()});
    ASSERT_EQ(still.status, 0) << still.err;

    const Gif g = ReadGif(dir / "sign.gif");
    ASSERT_EQ(g.frames.size(), 10u);
    EXPECT_EQ(g.frames[0], png("painted.png")) << "the first frame is not the first paint";
    EXPECT_EQ(png("still.png"), png("painted.png")) << "a snapshot without --start is not the first paint";
    const Image before = png("zero.png");
    EXPECT_NE(before, g.frames[0]) << "--start 0s shows the sign painted already";
    if (std::string_view(capture) == "control") {
      EXPECT_TRUE(flat(before)) << "--start 0s is not the window before the first paint";
      EXPECT_FALSE(flat(g.frames[0]));
    }
  }
}

// --speed runs the sign's clock against the recording's (or a person's)
// time: at 2 each frame of a 5 fps recording is 400 ms of the sign.
TEST_F(ProgramTest, SpeedRunsTheSignsClockFasterOrSlower) {
  ASSERT_EQ(Run({"record", "--caption", "Hello", "--for", "4s", "-o", (dir / "one.gif").string()}).status, 0);
  Result fast = Run({"record", "--caption", "Hello", "--for", "2s", "--speed", "2", "-o", (dir / "two.gif").string()});
  ASSERT_EQ(fast.status, 0) << fast.err;
  const Gif one = ReadGif(dir / "one.gif"), two = ReadGif(dir / "two.gif");
  ASSERT_EQ(one.frames.size(), 20u);
  ASSERT_EQ(two.frames.size(), 10u);
  for (size_t k = 0; k < two.frames.size(); ++k) {
    EXPECT_EQ(two.frames[k], one.frames[2 * k]) << "frame " << k;
    EXPECT_EQ(two.delaysCs[k], 20) << "frame " << k;
  }

  // At 10, 0.9 s of the recording's time is 9 s of the sign: the script's
  // change at 5 s (the red LEDs) shows in a snapshot then, and at 1 it
  // does not yet. (Every value is checked before a run, so a bad value
  // cannot show when an action runs.)
  const fs::path script = Write("late.vts", "5s LedType = 3\n");
  auto snapshot = [&](const char* name, std::vector<std::string> more) {
    std::vector<std::string> args = {"record", "--start", "900ms", "-o", (dir / name).string()};
    args.insert(args.end(), more.begin(), more.end());
    Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    Image image;
    std::string error;
    EXPECT_TRUE(vk::platform::ReadPng((dir / name).string(), &image, &error)) << error;
    return image.pixels;
  };
  const std::string scripted = script.string();
  EXPECT_EQ(snapshot("slow.png", {"--script", scripted}), snapshot("slow_plain.png", {})) << "the change at 5 s ran within a second";
  EXPECT_NE(snapshot("fast.png", {"--speed", "10", "--script", scripted}), snapshot("fast_plain.png", {"--speed", "10"}))
      << "the change at 5 s did not run";
  // A script's keys go to the form, never to the program's own: s and
  // Enter save nothing.
  const std::string form = (dir / "late.frm").string();
  ASSERT_EQ(Run({"save", "-o", form}).status, 0);
  const std::string before = Slurp(form);
  const fs::path keys = Write("keys.vts", "1s key s\n2s key Enter\n");
  Result run = Run({"run", form, "--display", "none", "--for", "1s", "--speed", "10", "--script", keys.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Slurp(form), before) << "a script's key saved the form";
}

// --scale reaches both writers: each PNG is the unscaled capture with every
// pixel a 3 x 3 square, and the GIF is three times as large.
TEST_F(ProgramTest, ScaledRecordingsAreTheCapturesScaledUp) {
  for (const char* scale : {"1", "3"}) {
    Result r = Run({"record", "--for", "1s", "--fps", "4", "--scale", scale, "-o", (dir / (std::string("x") + scale + "_%d.png")).string()});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  Result g = Run({"record", "--for", "1s", "--fps", "4", "--scale", "3", "-o", (dir / "x3.gif").string()});
  ASSERT_EQ(g.status, 0) << g.err;
  for (int k = 0; k < 4; ++k) {
    Image one, three;
    std::string error;
    ASSERT_TRUE(vk::platform::ReadPng((dir / ("x1_" + std::to_string(k) + ".png")).string(), &one, &error)) << error;
    ASSERT_TRUE(vk::platform::ReadPng((dir / ("x3_" + std::to_string(k) + ".png")).string(), &three, &error)) << error;
    ASSERT_EQ(three.width, one.width * 3);
    ASSERT_EQ(three.height, one.height * 3);
    for (int y = 0; y < three.height; ++y)
      for (int x = 0; x < three.width; ++x) ASSERT_EQ(three.At(x, y), one.At(x / 3, y / 3)) << "frame " << k << " at " << x << "," << y;
  }
  int err = 0;
  GifFileType* gif = DGifOpenFileName((dir / "x3.gif").c_str(), &err);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->ImageCount, 4);
  EXPECT_EQ(gif->SWidth, 630);
  EXPECT_EQ(gif->SHeight, 168);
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

// The sign is the form's first Lumaro, not its first block, unless
// --control names another: the options reach that one only, and every other
// line is kept as it was.
TEST_F(ProgramTest, OptionsReachTheSignControlNames) {
  const std::string text =
      "VERSION 2.00\r\nBegin Form F\r\n   Begin Gadget G1\r\n      Caption = \"g\"\r\n   End\r\n"
      "   Begin Lumaro Sign\r\n   End\r\n   Begin Frame Box\r\n      Left = 300\r\n"
      "      Begin Lumaro Other\r\n         Width = 1500\r\n      End\r\n   End\r\nEnd\r\n";
  const fs::path form = Write("mixed.frm", text);
  struct Case {
    std::vector<std::string> control;  // the --control option, if any
    const char* expected;              // the saved form
  } cases[] = {
      {{},
       "VERSION 2.00\r\nBegin Form F\r\n   Begin Gadget G1\r\n      Caption = \"g\"\r\n   End\r\n"
       "   Begin Lumaro Sign\r\n      Caption         =   \"Hi\"\r\n   End\r\n   Begin Frame Box\r\n"
       "      Left = 300\r\n      Begin Lumaro Other\r\n         Width = 1500\r\n      End\r\n   End\r\nEnd\r\n"},
      {{"--control", "OTHER"},
       "VERSION 2.00\r\nBegin Form F\r\n   Begin Gadget G1\r\n      Caption = \"g\"\r\n   End\r\n"
       "   Begin Lumaro Sign\r\n   End\r\n   Begin Frame Box\r\n      Left = 300\r\n      Begin Lumaro Other\r\n"
       "         Caption = \"Hi\"\r\n         Width = 1500\r\n      End\r\n   End\r\nEnd\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"save", form.string(), "--caption", "Hi", "-o", (dir / "out.frm").string()};
    args.insert(args.end(), c.control.begin(), c.control.end());
    Result r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("mixed.frm:3: control class Gadget"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(dir / "out.frm"), c.expected);
  }
  // Saved with no option, the form is the file it was.
  Result same = Run({"save", form.string(), "-o", (dir / "same.frm").string()});
  ASSERT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(Slurp(dir / "same.frm"), text);

  // --capture control records the sign --control names.
  for (auto [name, width] : {std::pair{"Sign", 3615 / 15}, {"Other", 1500 / 15}}) {
    const std::string png = (dir / "sign.png").string();
    Result snap = Run({"record", form.string(), "--control", name, "--for", "1s", "-o", png});
    ASSERT_EQ(snap.status, 0) << snap.err;
    Image img;
    std::string error;
    ASSERT_TRUE(vk::platform::ReadPng(png, &img, &error)) << error;
    EXPECT_EQ(img.width, width) << name;
  }
}

// info FORM lists the form's signs by the names --control takes, and
// --control picks an element of a control array by its index.
TEST_F(ProgramTest, InfoListsTheSignsOfAFormByTheirNames) {
  const fs::path form = Write("board.frm",
                              "VERSION 2.00\r\nBegin MDIForm Main\r\n   Begin PictureBox Bar\r\n"
                              "      Begin Lumaro ledRow\r\n         Index = 1\r\n         Caption = \"UP\x1b[2J\"\r\n"
                              "      End\r\n   End\r\n   Begin Lumaro ledRow\r\n      Index = 0\r\n      Length = 12\r\n"
                              "   End\r\nEnd\r\n");
  Result r = Run({"info", form.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* part : {"Module VANTIK", "Signs of ", "board.frm (2, in file order)",
                           "  ledRow(1)     Left 120, Top 120, Width 3615, Height 855 twips inside Bar\n",
                           "Caption \"UP\\x1B[2J\", Length 30", "  ledRow(0)", "twips on the form\n", "Length 12"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << " in:\n" << r.out;
  EXPECT_LT(r.out.find("ledRow(1)"), r.out.find("ledRow(0)"));

  // The same names pick the sign the options act on.
  Result ambiguous = Run({"save", form.string(), "--control", "ledRow", "-o", (dir / "out.frm").string()});
  EXPECT_EQ(ambiguous.status, 1);
  EXPECT_NE(ambiguous.err.find("--control ledRow: \"ledRow\" is a control array of 2 signs; name one: ledRow(1), "
                               "ledRow(0)"),
            std::string::npos)
      << ambiguous.err;
  Result second = Run({"save", form.string(), "--control", "LEDROW(0)", "--length", "20", "-o", (dir / "out.frm").string()});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(Slurp(dir / "out.frm").find("      Index = 0\r\n      Length = 20\r\n   End\r\nEnd\r\n"), std::string::npos)
      << Slurp(dir / "out.frm");
}

// A name too long for the column still stands apart from what follows it,
// and the form's own name is shown with its control bytes escaped.
TEST_F(ProgramTest, InfoKeepsLongNamesApartAndEscapesTheFormName) {
  const std::string name(40, 'n');
  const fs::path form = Write("a\x1b]0;x\x07.frm", "VERSION 2.00\r\nBegin Form F\r\n   Begin Lumaro " + name +
                                                     "\r\n      Index = 32767\r\n   End\r\nEnd\r\n");
  Result r = Run({"info", form.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  " + name + "(32767) Left 120, Top 120"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("a\\x1B]0;x\\x07.frm (1, in file order)"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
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

// ---- Where the program looks for its modules ------------------------------------

// A copy of the program with no library folder beside it, started in a
// folder holding the real VANTIK.DLL: if the current folder were searched,
// info would load it and succeed.
TEST_F(ProgramTest, AModuleInTheCurrentFolderIsNotLoaded) {
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "work");
  const fs::path exe = dir / "bin" / "vantik";
  fs::copy_file(VANTIK_EXE, exe);
  const fs::path built = fs::path(VANTIK_EXE).parent_path() / VANTIK_LIBRARY_FROM_EXE / "VANTIK.DLL";
  ASSERT_TRUE(fs::exists(built)) << built;
  fs::copy_file(built, dir / "work" / "VANTIK.DLL");
  Result r = RunAs(exe.string(), {"info"}, dir / "work", {});
  EXPECT_EQ(r.status, 1);
  const std::string library = (dir / "bin" / VANTIK_LIBRARY_FROM_EXE).lexically_normal().string();
  EXPECT_NE(r.err.find("VANTIK.DLL was not found in " + library + "\n"), std::string::npos) << r.err;

  // The same program beside its library folder needs nothing else.
  Result real = RunAs(VANTIK_EXE, {"info"}, dir / "work", {});
  EXPECT_EQ(real.status, 0) << real.err;
}

TEST_F(ProgramTest, ModulePathRefusesFoldersOthersCanWrite) {
  fs::create_directories(dir / "open");
  fs::permissions(dir / "open", fs::perms::all);
  fs::create_directories(dir / "mine");
  fs::permissions(dir / "mine", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const std::string open = (dir / "open").string(), mine = (dir / "mine").string();
  struct Case {
    std::string path;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {open, 1, "VANTIK_MODULE_PATH: the folder '" + open + "' is writable by everyone"},
      {mine + ":" + open, 1, "'" + open + "'"},  // one bad folder refuses the whole path
      {mine + "::", 0, ""},                      // empty entries are no folder, not the current one
      {(dir / "missing").string(), 0, ""},       // holds nothing: searched, never refused
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = {"VANTIK_MODULE_PATH=" + c.path};
    Result r = RunAs(VANTIK_EXE, {"info"}, dir, env);
    EXPECT_EQ(r.status, c.status) << c.path << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // run and record check it as info does.
  Result rec = RunAs(VANTIK_EXE, {"record", "--for", "1s", "-o", (dir / "x.png").string()}, dir,
                     {"VANTIK_MODULE_PATH=" + open});
  EXPECT_EQ(rec.status, 1);
  EXPECT_NE(rec.err.find("is writable by everyone"), std::string::npos) << rec.err;
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

TEST_F(ProgramTest, AFormFileAloneIsRun) {
  const std::string form = (dir / "shop.frm").string();
  ASSERT_EQ(Run({"save", "--caption", "Open", "-o", form}).status, 0);
  Result r = Run({form, "--display", "none", "--for", "200ms"});
  EXPECT_EQ(r.status, 0) << r.err;
  // A word that is neither a command nor a file is still a mistyped command.
  Result typo = Run({"recrod", "--for", "1s"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_NE(typo.err.find("'recrod' is no command"), std::string::npos) << typo.err;
}

// The completion, sourced into bash as a user's shell does, offers what the
// program takes.
TEST_F(ProgramTest, BashCompletionOffersCommandsOptionsAndValues) {
  Result r = Run({"--bash-completion"});
  ASSERT_EQ(r.status, 0) << r.err;
  Write("completion.bash", r.out);
  struct Case {
    std::string line;  // the words typed, the last one being completed
    std::string offers;
  };
  const Case cases[] = {
      {"vantik rec", "record"},
      {"vantik record --capture s", "screen"},
      {"vantik run --display ", "terminal window none"},
      {"vantik --led-type ", "0 1 2 3"},
      {"vantik save --out", "--output"},
      {"vantik record --f", "--flash --for --fps"},
      {"vantik info --", "--help --shared-module-state --no-placeholders"},
  };
  for (const Case& c : cases) {
    const std::string script = "source '" + (dir / "completion.bash").string() + "'; read -ra COMP_WORDS <<< '" +
                               c.line + "'; [[ '" + c.line + "' == *' ' ]] && COMP_WORDS+=(''); " +
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vantik; echo \"${COMPREPLY[*]}\"";
    Result shell = RunAs("/bin/bash", {"-c", script}, dir, {});
    EXPECT_EQ(shell.status, 0) << c.line << ": " << shell.err;
    EXPECT_EQ(shell.out, c.offers + "\n") << c.line;
  }
}

}  // namespace
