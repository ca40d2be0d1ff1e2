// The commands: run (real clock, a display), record (virtual clock, image
// files), save (a form file) and info (the module's facts).
//
// Captures and script actions are events on the platform's clock, so they
// also happen while the About box's modal loop runs. A capture at t must see
// everything due at or before t: the event at t schedules a second event at
// the same instant, which comes after every timer tick already due then
// (ties go in the order the timers and events were started).
#include "program.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "displays.h"
#include "duration.h"
#include "gif_writer.h"
#include "script.h"
#include "serve.h"
#include "session.h"
#include "text1252.h"
#include "vantik/resource_format.h"

namespace vk::app {
namespace {

// Only s is folded to lower case, so suffix must be given in lower case, as the callers here do:
// "SIGN.GIF" matches ".gif", but nothing would match ".GIF".
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

void Say(const std::string& command, const std::string& message) {
  std::cerr << "vantik " << command << ": " << message << "\n";
}

// script may be null, as Save passes it. The session's notices go out one by one, while the places
// where characters were replaced are gathered into a single message.
void SayNotices(const std::string& command, const Session& session, const Script* script) {
  for (const std::string& n : session.notices()) Say(command, n);
  std::vector<std::string> where = session.replacedIn();
  if (script && !script->replacedLines.empty()) {
    std::string lines;
    for (int l : script->replacedLines) lines += (lines.empty() ? "" : ", ") + std::to_string(l);
    where.push_back(script->name + " (line" + (script->replacedLines.size() > 1 ? "s " : " ") + lines + ")");
  }
  if (where.empty()) return;
  std::string list;
  for (const std::string& w : where) list += (list.empty() ? "" : ", ") + w;
  Say(command, "characters outside the host's character set (Windows-1252) are shown as '?' in " + list);
}

// Each pixel as a k x k square; a scale of 1 (or the default 0) leaves the
// capture as it is rather than copying it.
void ScaleUp(platform::Image* image, int k) {
  if (k <= 1) return;
  const platform::Image& in = *image;
  platform::Image out{in.width * k, in.height * k, {}};
  // The cast comes before the multiplication, so that the pixel count is worked out in size_t and
  // not in int.
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  // Integer division picks the source pixel: with k = 3, output columns 0 to 2 read column 0 and
  // columns 3 to 5 read column 1, and rows work the same way.
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.pixels[static_cast<size_t>(y) * out.width + x] = in.At(x / k, y / k);
  *image = std::move(out);
}

// Loads the script (if any) and checks it against the control class; false
// after saying what is wrong with it.
bool PrepareScript(const std::string& command, const Options& o, const Session& session, Script* script) {
  // Having no script counts as success, and *script stays empty, so the callers can schedule it
  // without asking.
  if (o.script.empty()) return true;
  *script = LoadScript(o.script);
  // What LoadScript found and what the control class rejects are joined before anything is
  // printed, so one attempt shows the whole list.
  std::vector<std::string> errors = script->errors;
  for (const std::string& e : session.CheckScript(*script)) errors.push_back(e);
  for (const std::string& e : errors) Say(command, e);
  return errors.empty();
}

// Starts the session; on failure the form's warnings (the blocks it
// skipped) come before the error, since they may be why it failed.
bool StartSession(const std::string& command, const Options& o, Session* session) {
  std::string error;
  if (session->Start(o, &error)) return true;
  for (const std::string& n : session->notices()) Say(command, n);
  Say(command, error);
  return false;
}

// Makes the virtual screen reach 8 pixels past the form's right and bottom edges, but no smaller
// than 640 x 480: a form whose right edge is at 700 gets a width of 708. The session must have
// started, since its form window is measured here.
void FitScreen(const Session& session) {
  RECT r{};
  GetWindowRect(session.formWindow(), &r);
  platform::SetScreenSize(std::max<int>(640, r.right + 8), std::max<int>(480, r.bottom + 8));
}

// What run and record share before the clock runs: the session on a screen
// that fits its form, the script checked, the notices said. False after
// saying why not (the program then ends with 1).
bool OpenForm(const std::string& command, const Options& o, Session* session, Script* script) {
  // The order matters: FitScreen measures a window that exists only once the session has started,
  // and PrepareScript looks property names up in the class that Start found.
  if (!StartSession(command, o, session)) return false;
  FitScreen(*session);
  if (!PrepareScript(command, o, *session, script)) return false;
  SayNotices(command, *session, script);
  return true;
}

// ---- run --------------------------------------------------------------------

int Run(const Options& o) {
  // The clock is chosen before the session exists, so that a timer started while the form loads
  // already runs on it.
  platform::UseClock(platform::ClockKind::Real);
  Session session;
  Script script;
  if (!OpenForm("run", o, &session, &script)) return 1;
  // Opened before the display, so a source that cannot be read ends the command while there is no
  // display yet to take down.
  CaptionFeed captions;
  if (std::string error; !o.captionFrom.empty() && !captions.Open(o.captionFrom, &error)) {
    Say("run", error);
    return 1;
  }
  // Needed only when captions come from "-" and the terminal is also the display. The result is
  // ignored: the run goes on even if this does not succeed.
  if (o.captionFrom == "-" && o.display == DisplayKind::Terminal) (void)ReattachTerminalInput();

  std::unique_ptr<ProgramDisplay> display = o.display == DisplayKind::Terminal ? MakeTerminalDisplay(session)
                                            : o.display == DisplayKind::Window ? MakeWindowDisplay(session, o.scale ? o.scale : 3)
                                                                               : MakeNullDisplay();
  if (std::string error; !display->Open(&error)) {
    Say("run", error);
    return 1;
  }
  // The platform gets a bare pointer while the unique_ptr keeps ownership, so the driver has to be
  // unset again before display is destroyed.
  platform::SetDisplayDriver(display.get());
  session.InstallKeys();
  std::vector<std::string> failures;
  // Script times count from the start of the run, but the real clock need not be at 0 here. With
  // begin at 5000, an action written for 2000 ms is scheduled at 7000.
  const uint32_t begin = platform::Now();
  Script shifted = script;
  for (ScriptAction& a : shifted.actions) a.time += begin;
  session.ScheduleScript(shifted, [&](const std::string& message) {
    // A script error does not stop the run. It becomes the session's message at once, and it is
    // kept so that it can be printed after the display has closed and turn the exit status into 1.
    failures.push_back(message);
    session.SetMessage(Cp1252ToUtf8(message));
  });
  CaptionMessages captionMessages;
  if (!o.captionFrom.empty()) StartCaptions(captions, session, o.captionFrom, &captionMessages);
  if (o.forMs) {
    (void)platform::RunUntil(begin + *o.forMs);
  } else {
    (void)platform::RunForever();
  }
  // The feed was given the address of captionMessages, so it is stopped before the lists in there
  // are read.
  captions.Stop();
  for (const std::string& m : captionMessages.failures) failures.push_back(m);
  // The key filter holds a pointer to session and the driver slot a pointer to display. Both are
  // cleared while the two objects still exist, and Close comes after the platform has let go of
  // the display.
  platform::SetKeyFilter(nullptr);
  platform::SetDisplayDriver(nullptr);
  display->Close();
  for (const std::string& m : captionMessages.notices) Say("run", m);
  for (const std::string& f : failures) Say("run", f);
  // Script and caption failures make the status 1 even though the run went through to its end;
  // caption notices do not count.
  return failures.empty() ? 0 : 1;
}

// ---- serve ------------------------------------------------------------------

int ServeCommand(const Options& o) {
  std::string token, error;
  // Settled before anything is loaded. Status 2 sets this apart from a form or script that fails
  // to open, which gives 1.
  if (!ServeToken(o, &token, &error)) {
    Say("serve", error);
    return 2;
  }
  platform::UseClock(platform::ClockKind::Real);
  Session session;
  Script script;
  if (!OpenForm("serve", o, &session, &script)) return 1;
  return Serve(o, session, token);
}

// ---- record -----------------------------------------------------------------

class ProgressBar {
 public:
  // end_ is at least 1 because Show divides by it. Nothing is drawn unless stderr is a terminal,
  // so redirected output holds no control characters.
  explicit ProgressBar(uint32_t endMs) : end_(std::max<uint32_t>(1, endMs)), on_(isatty(STDERR_FILENO) != 0) {}
  void Show(uint32_t now) {
    if (!on_) return;
    const int width = 30;
    // The product is taken in 64 bits, since 32 bits would overflow after about 39 hours of
    // recorded time. With an end of 4000 ms, 1000 ms gives 1000 * 30 / 4000 = 7 filled cells; min
    // keeps the bar from passing 30.
    const int filled = static_cast<int>(static_cast<uint64_t>(std::min(now, end_)) * width / end_);
    // Redraws only when another cell fills, which limits the output to 31 drawings however many
    // captures there are. shown_ starts at -1, so that the empty bar with 0 cells is drawn too.
    if (filled == shown_) return;
    shown_ = filled;
    std::cerr << "\rvantik record: [" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(width - filled), '.') << "] " << FormatDuration(now) << " of "
              << FormatDuration(end_) << std::flush;
  }
  // Returns to the start of the line and erases it, so the next message does not land on the
  // remains of the bar. If nothing was drawn, nothing is sent.
  void Clear() {
    if (on_ && shown_ >= 0) std::cerr << "\r\x1b[K" << std::flush;
  }

 private:
  uint32_t end_;
  bool on_;
  int shown_ = -1;
};

// The output name and the capture times are settled first and give status 2 when they don't work
// out; failures from loading, running or writing give 1. The captures then run as a chain of
// events on the virtual clock, and the flags failed and finished tell afterwards how the chain
// ended.
int Record(const Options& o) {
  std::string why;
  const OutputKind kind = ClassifyOutput(o.out, &why);
  if (kind == OutputKind::Bad) {
    Say("record", "-o " + o.out + ": " + why);
    return 2;
  }
  // Without a duration the end is 0, so a GIF or a sequence gets no capture times and stops at the
  // check below. A snapshot takes its one time from startMs alone.
  const uint32_t end = o.forMs.value_or(0);
  std::vector<uint32_t> times;
  if (kind == OutputKind::Snapshot) {
    times.push_back(o.startMs);
  } else {
    for (uint64_t k = 0;; ++k) {
      // Each time is worked out from k rather than by adding a rounded step, so rounding errors
      // don't pile up: at 30 fps the captures fall at 0, 33, 67 and 100 ms. fps must be above
      // zero.
      const uint64_t t = o.startMs + (k * 1000 + static_cast<uint64_t>(o.fps) / 2) / static_cast<uint64_t>(o.fps);
      // The end itself is left out: 1000 ms at 10 fps from 0 gives ten captures, at 0 to 900.
      if (t >= end) break;
      times.push_back(static_cast<uint32_t>(t));
    }
  }
  if (times.empty()) {
    Say("record", "--start " + FormatDuration(o.startMs) + " leaves no time to record before --for " + FormatDuration(end));
    return 2;
  }
  if (kind == OutputKind::Sequence) {
    // The pattern is expanded for capture 0 first, so that the folder is named as the written
    // files will name it. An error from creating it is not reported here; it shows when the first
    // image cannot be written.
    const std::filesystem::path parent = std::filesystem::path(SequenceFileName(o.out, 0)).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  }

  // This clock starts at 0, so script times can be used as they stand, without the shift that Run
  // makes.
  platform::UseClock(platform::ClockKind::Virtual, 0);
  Session session;
  Script script;
  if (!OpenForm("record", o, &session, &script)) return 1;
  session.InstallKeys();

  std::string error;
  GifWriter gif;
  // Opened before the clock runs, so a path that cannot be written fails before any capture is
  // made. A return that comes before Close leaves the unfinished file to the destructor, which
  // removes it.
  if (kind == OutputKind::Gif && !gif.Open(o.out, &error)) {
    Say("record", error);
    return 1;
  }
  bool failed = false;
  bool finished = false;
  int written = 0;
  ProgressBar progress(kind == OutputKind::Snapshot ? o.startMs : end);
  session.ScheduleScript(script, [&](const std::string& message) {
    Say("record", message);
    // Unlike in Run, a failing script action ends the whole recording: the flag keeps a capture
    // that is already scheduled from being written, and the quit message ends the loop.
    failed = true;
    PostQuitMessage(1);
  });

  auto capture = [&](size_t k) {
    platform::Image image;
    switch (o.capture) {
      case CaptureKind::Control: image = platform::CaptureWindow(session.controlWindow()); break;
      case CaptureKind::Form: image = platform::CaptureWindow(session.formWindow(), true); break;
      case CaptureKind::Screen: image = platform::CaptureScreen(); break;
    }
    // A window without any area still yields one black pixel, so capture k is written all the
    // same, and the file numbers and GIF delays keep matching the times.
    if (image.width <= 0 || image.height <= 0) image = platform::Image{1, 1, {0}};
    ScaleUp(&image, o.scale);
    bool ok = true;
    if (kind == OutputKind::Gif) {
      ok = gif.AddFrame(image, FrameDelayCs(static_cast<int>(k), o.fps), &error);
    } else {
      const std::string path = kind == OutputKind::Sequence ? SequenceFileName(o.out, static_cast<int>(k)) : o.out;
      // ClassifyOutput let only .png and .bmp through for single images, so whatever is not .bmp
      // here is a .png.
      ok = EndsWithNoCase(path, ".bmp") ? platform::WriteBmp(image, path, &error) : platform::WritePng(image, path, &error);
    }
    if (!ok) {
      Say("record", error);
      failed = true;
      PostQuitMessage(1);
      return;
    }
    ++written;
    progress.Show(times[k]);
  };
  // Step one at t only re-schedules at t, so that step two runs after every
  // tick due at t (see the top of this file).
  std::function<void(size_t)> arm = [&](size_t k) {
    // k is captured by value because arm has returned by the time the event runs. times and arm
    // itself are captured by reference and live until Record returns, after the loop.
    platform::ScheduleAt(times[k], [&, k] {
      platform::ScheduleAt(times[k], [&, k] {
        // Checked again on both sides of the capture: a script action due at the same instant may
        // have failed before it, and the capture itself may fail.
        if (failed) return;
        capture(k);
        if (failed) return;
        // The next capture is scheduled only once this one is written, so no more than one is
        // pending at a time.
        if (k + 1 < times.size()) {
          arm(k + 1);
        } else {
          finished = true;
          PostQuitMessage(0);
        }
      });
    });
  };
  arm(0);
  (void)platform::RunUntil(std::max(end, times.back()));
  progress.Clear();
  platform::SetKeyFilter(nullptr);
  // Comes before Close, so that a failed recording never puts its GIF in place of an existing
  // file.
  if (failed) return 1;
  if (kind == OutputKind::Gif && !gif.Close(&error)) {
    Say("record", error);
    return 1;
  }
  // Neither flag is set when something else ended the loop. A quit asked for through the session,
  // such as the q key sent by a script, is a normal end and counts as success with the captures
  // made so far.
  if (!finished && !session.quitRequested()) {
    Say("record", "the recording stopped early after " + std::to_string(written) + " of " + std::to_string(times.size()) + " captures");
    return 1;
  }
  std::cerr << "vantik record: wrote " << written << (written == 1 ? " capture" : " captures") << " to " << o.out << "\n";
  return 0;
}

// ---- save -------------------------------------------------------------------

int Save(const Options& o) {
  // StartSession has already applied the property options of the command line, so the saved form
  // carries them. There is no script here, hence the null pointer for the notices.
  platform::UseClock(platform::ClockKind::Virtual, 0);
  Session session;
  if (!StartSession("save", o, &session)) return 1;
  SayNotices("save", session, nullptr);
  (void)platform::RunPending();
  host::Status st = host::SaveForm(session.form(), o.out);
  if (!st) {
    Say("save", st.message);
    return 1;
  }
  return 0;
}

// ---- info -------------------------------------------------------------------

uint32_t Rd16(const BYTE* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
// Puts the value together from two little-endian halves, byte by byte, so p needs no alignment:
// the bytes 78 56 34 12 give 0x12345678.
uint32_t Rd32(const BYTE* p) { return Rd16(p) | Rd16(p + 2) << 16; }

// The resource type's name, or "type N" for one the module has no use for.
std::string TypeName(uint32_t type) {
  switch (type) {
    case 2: return "BITMAP";
    case 3: return "ICON";
    case 5: return "DIALOG";
    case 14: return "GROUP_ICON";
    default: return "type " + std::to_string(type);
  }
}

// Lists the compiled resources, checking every length against the block.
void ListResources(std::ostream& out, const BYTE* block, size_t size) {
  // The order of the tests matters: the size is checked before Rd32 reads the first four bytes. A
  // missing, short or differently marked block is listed as having no resources.
  if (!block || size < 8 || Rd32(block) != VK_RESOURCE_MAGIC) {
    out << "  (none)\n";
    return;
  }
  const uint32_t count = Rd16(block + 6);
  size_t at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    // An entry begins with 10 bytes: type, id and name length in two bytes each, then the data
    // length in four. The name and the data follow directly.
    if (at + 10 > size) break;
    const uint32_t type = Rd16(block + at), id = Rd16(block + at + 2), nameLength = Rd16(block + at + 4);
    const uint32_t bytes = Rd32(block + at + 6);
    at += 10;
    // An entry that runs past the end of the block ends the list; the ones printed before it stay.
    if (at + nameLength > size || at + nameLength + bytes > size) break;
    // A name length of 0 marks a resource known by its number, which is then printed instead.
    const std::string name = nameLength ? std::string(reinterpret_cast<const char*>(block + at), nameLength) : std::to_string(id);
    const BYTE* data = block + at + nameLength;
    at += nameLength + bytes;
    out << "  " << TypeName(type) << " " << name;
    // 16 bytes are needed because the colour depth is read from offsets 14 and 15 of the bitmap
    // header.
    if ((type == 2 || type == 3) && bytes >= 16) {
      const int32_t w = static_cast<int32_t>(Rd32(data + 4));
      int32_t h = static_cast<int32_t>(Rd32(data + 8));
      // An icon's header counts the colour image and the mask below it as one height, so a 32 x 32
      // icon says 64. A negative height, which marks a bitmap stored from the top down, is printed
      // without its sign.
      if (type == 3) h /= 2;
      out << ": " << w << " x " << (h < 0 ? -h : h) << " pixels, " << Rd16(data + 14) << " bits a pixel";
    } else if (type == 5 && bytes >= 13) {
      // The fixed part of a 16-bit dialog template takes 13 bytes; the menu and class names follow
      // as zero-terminated strings, and the caption comes after them. If a terminator is missing,
      // the position ends up at or past the end of the data and the caption stays empty.
      const size_t captionAt = [&] {
        size_t p = 13;
        for (int s = 0; s < 2 && p < bytes; ++s) {
          while (p < bytes && data[p]) ++p;
          ++p;
        }
        return p;
      }();
      std::string caption;
      for (size_t p = captionAt; p < bytes && data[p]; ++p) caption += static_cast<char>(data[p]);
      out << ": \"" << Cp1252ToUtf8(caption) << "\", " << static_cast<int>(data[4]) << " items, "
          << static_cast<int16_t>(Rd16(data + 9)) << " x " << static_cast<int16_t>(Rd16(data + 11)) << " dialog units";
    }
    out << " (" << bytes << " bytes)\n";
  }
}

// Everything is collected in a string stream and printed in one go at the end, so a failure on the
// way leaves nothing on standard output.
int Info(const Options&) {
  platform::UseClock(platform::ClockKind::Virtual, 0);
  platform::SetModulePath(ModuleSearchPath());
  if (host::Status st = host::LoadControlModule("VANTIK"); !st) {
    Say("info", "cannot load the control module VANTIK: " + st.message);
    return 1;
  }
  std::ostringstream out;
  const std::vector<const host::ControlClass*> classes = host::Classes();
  const HINSTANCE module = classes.empty() ? 0 : classes.front()->module;
  const VKMODULEDEF* def = platform::ModuleDefinition(module);
  if (!def) {
    Say("info", "the module VANTIK registered no control class");
    return 1;
  }
  out << "Module " << (def->name ? def->name : "?") << "\n";
  out << "  description  " << Cp1252ToUtf8(def->description ? def->description : "") << "\n";
  // The high byte is the major version and the low byte the minor one, padded to two digits:
  // 0x030A prints as 3.10. The fill character is set back to a space because the tables below use
  // setw as well.
  out << "  marked for   platform " << (def->expectedVersion >> 8) << "." << std::setw(2) << std::setfill('0')
      << (def->expectedVersion & 0xFF) << std::setfill(' ') << "\n";
  for (WORD i = 0; i < def->segmentCount; ++i) {
    const VKSEGMENTDEF& s = def->segments[i];
    out << "  segment " << i + 1 << "    " << (s.kind == VK_SEG_CODE ? "code" : "data");
    // The definition gives no size for the automatic data segment: the
    // module's own data decides it, and the local heap comes on top.
    if (s.kind == VK_SEG_DATA && (s.flags & VK_SEGF_AUTODATA))
      out << ", " << platform::ModuleDataSegment(module).size() << " bytes + " << def->heapSize << "-byte local heap";
    else if (s.kind == VK_SEG_DATA)
      out << ", " << s.size << " bytes";
    if (s.flags & VK_SEGF_AUTODATA) out << ", automatic data";
    if (s.flags & VK_SEGF_MOVEABLE) out << ", moveable";
    if (s.flags & VK_SEGF_PRELOAD) out << ", preload";
    if (s.flags & VK_SEGF_SHARED) out << ", shared";
    out << "\n";
  }
  out << "\nExports (ordinal, name)\n";
  for (WORD i = 0; i < def->exportCount; ++i) out << "  " << std::setw(3) << def->exports[i].ordinal << "  " << def->exports[i].name << "\n";
  for (const host::ControlClass* cls : classes) {
    out << "\nControl class " << cls->className << "\n";
    out << "  default name " << cls->defaultName << "\n";
    out << "  events       " << cls->eventCount << "\n";
    out << "\nProperties of " << cls->className << "\n";
    out << "  index  name      type       default  saved  values\n";
    for (const host::PropertyInfo& p : cls->properties) {
      // The standard flag is looked at before the data type, and such a property also shows "-" in
      // place of a default value.
      const char* type = p.standard ? "standard" : p.dataType == 2 ? "Integer" : p.dataType == 4 ? "Boolean" : p.dataType == 6 ? "Enum" : "other";
      std::string values;
      for (const std::string& v : p.valueTexts) values += (values.empty() ? "" : " |") + Cp1252ToUtf8(v);
      out << "  " << std::setw(5) << p.index << "  " << std::left << std::setw(10) << p.name << std::setw(11) << type
          << std::setw(9) << (p.standard ? std::string("-") : std::to_string(p.defaultValue)) << std::setw(7)
          << (p.saved ? "yes" : "no") << std::right << values << "\n";
    }
  }
  out << "\nResources\n";
  ListResources(out, def->resources, def->resourcesSize);
  std::cout << out.str();
  return 0;
}

}  // namespace

// Checks each % first, then the extension, so a malformed % is reported even for a GIF. *why is
// set only when the result is Bad.
OutputKind ClassifyOutput(const std::string& out, std::string* why) {
  const bool image = EndsWithNoCase(out, ".png") || EndsWithNoCase(out, ".bmp");
  size_t conversions = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '%') continue;
    if (i + 1 < out.size() && out[i + 1] == '%') {
      ++i;
      continue;
    }
    // Takes at most two digits between % and d: "%04d" passes, while "%123d" stops at the 3 and is
    // refused. This also bounds the width that SequenceFileName reads later.
    size_t j = i + 1;
    while (j < out.size() && std::isdigit(static_cast<unsigned char>(out[j])) && j - i <= 2) ++j;
    if (j >= out.size() || out[j] != 'd') {
      *why = "a numbered name takes one %d (or %04d and the like) and nothing else after a %";
      return OutputKind::Bad;
    }
    ++conversions;
    i = j;
  }
  if (EndsWithNoCase(out, ".gif")) {
    if (conversions == 0) return OutputKind::Gif;
    *why = "a GIF holds every frame; give it a plain name such as sign.gif";
    return OutputKind::Bad;
  }
  if (!image) {
    *why = "write OUT.gif, a numbered name such as frames/%04d.png, or one .png or .bmp";
    return OutputKind::Bad;
  }
  if (conversions > 1) {
    *why = "a numbered name takes exactly one %d";
    return OutputKind::Bad;
  }
  return conversions == 1 ? OutputKind::Sequence : OutputKind::Snapshot;
}

// Expects a pattern that ClassifyOutput accepted: it takes the character after the digits to be
// the d without looking at it. "frames/%04d.png" with k = 7 gives "frames/0007.png", and "%%"
// gives a single %.
std::string SequenceFileName(const std::string& pattern, int k) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    int width = 0;
    while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) width = width * 10 + (pattern[j++] - '0');
    std::string number = std::to_string(k);
    // Padding is with zeros even for "%4d", and a number longer than the width is kept whole:
    // 12345 with width 4 stays 12345.
    if (static_cast<int>(number.size()) < width) number.insert(0, static_cast<size_t>(width) - number.size(), '0');
    out += number;
    // j is at the d, and the loop's own step then moves past it.
    i = j;
  }
  return out;
}

// Each command keeps its Session in a local variable, so the session is gone before the host and
// the platform are reset below.
int RunProgram(const Options& options) {
  int status = 1;
  switch (options.command) {
    case Command::Run: status = Run(options); break;
    case Command::Record: status = Record(options); break;
    case Command::Save: status = Save(options); break;
    case Command::Info: status = Info(options); break;
    case Command::Serve: status = ServeCommand(options); break;
  }
  // Forms, controls, windows, timers and the module go in order, so the
  // control sees its destruction and nothing is left behind.
  host::Reset();
  platform::Reset();
  return status;
}

}  // namespace vk::app
