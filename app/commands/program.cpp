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
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iterator>
#include <iostream>
#include <sstream>

#include "vantik/display.hpp"
#include "vantik/cli.hpp"
#include "vantik/record.hpp"
#include "vantik/serve.hpp"
#include "vantik/session.hpp"
#include "vantik/printable.h"
#include "vantik/resource_format.h"
#include "vantik/safe_file.h"

namespace vk::app {
namespace {

bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
  return true;
}

// A time of the recording or of a person's watch as the sign's clock has it.
uint32_t SignMs(uint32_t ms, double speed) { return static_cast<uint32_t>(std::llround(ms * speed)); }

// Every message of the program goes here. It may quote an input (a line of
// a script, a value, a file name), so it is escaped: no byte from a file
// reaches the terminal as a control code (the characters a notice names
// stay readable).
void Say(const std::string& command, const std::string& message) {
  std::cerr << "vantik " << command << ": " << PrintableUtf8(message) << "\n";
}

std::string JoinedList(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& w : items) list += (list.empty() ? "" : ", ") + w;
  return list;
}

// "play.vts (line 2)", "play.vts (lines 2, 5)".
std::string ScriptLines(const Script& script, const std::vector<int>& lines) {
  std::vector<std::string> numbers;
  for (int l : lines) numbers.push_back(std::to_string(l));
  return script.name + " (line" + (lines.size() > 1 ? "s " : " ") + JoinedList(numbers) + ")";
}

// One notice for every caption the sign will show with blank blocks: the
// option's (or the form's, when no option replaces it) and the script's.
void SayBlankCharacters(const std::string& command, const Options& o, const Session& session, const Script* script) {
  std::vector<std::string> blank, where;
  const auto holdsBlank = [&](std::string_view caption) {
    const std::vector<std::string> found = ShownBlank(caption);
    for (const std::string& c : found)
      if (std::find(blank.begin(), blank.end(), c) == blank.end()) blank.push_back(c);
    return !found.empty();
  };
  if (o.props.caption && holdsBlank(Utf8To1252(*o.props.caption))) where.push_back("--caption");
  if (!o.props.caption && !o.form.empty() && holdsBlank(session.Get("Caption"))) where.push_back(o.form);
  if (script) {
    std::vector<int> lines;
    for (const ScriptAction& a : script->actions) {
      const bool caption = a.kind == ScriptAction::Kind::SetProperty && a.property.size() == 7 && EndsWithNoCase(a.property, "caption");
      if (caption && holdsBlank(a.value)) lines.push_back(a.line);
    }
    if (!lines.empty()) where.push_back(ScriptLines(*script, lines));
  }
  if (blank.empty()) return;
  Say(command, BlankNotice(blank) + " in " + JoinedList(where) + " (the sign's font has " + kSignCharacters + ")");
}

void SayNotices(const std::string& command, const Options& o, const Session& session, const Script* script) {
  for (const std::string& n : session.notices()) Say(command, n);
  SayBlankCharacters(command, o, session, script);
  std::vector<std::string> where = session.replacedIn();
  if (script && !script->replacedLines.empty()) {
    where.push_back(ScriptLines(*script, script->replacedLines));
  }
  if (where.empty()) return;
  Say(command, "characters outside the host's character set (Windows-1252) are shown as '?' in " + JoinedList(where));
}

// Each pixel as a k x k square; a scale of 1 (or the default 0) leaves the
// capture as it is rather than copying it.
void ScaleUp(platform::Image* image, int k) {
  if (k <= 1) return;
  const platform::Image& in = *image;
  platform::Image out{in.width * k, in.height * k, {}};
  out.pixels.resize(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.pixels[static_cast<size_t>(y) * out.width + x] = in.At(x / k, y / k);
  *image = std::move(out);
}

// Loads the script (if any) and checks it against the control class; false
// after saying what is wrong with it.
bool PrepareScript(const std::string& command, const Options& o, const Session& session, Script* script) {
  if (o.script.empty()) return true;
  *script = LoadScript(o.script);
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

void FitScreen(const Session& session) {
  RECT r{};
  GetWindowRect(session.formWindow(), &r);
  platform::SetScreenSize(std::max<int>(640, r.right + 8), std::max<int>(480, r.bottom + 8));
}

// What run and record share before the clock runs: the session on a screen
// that fits its form, the script checked, the notices said. False after
// saying why not (the program then ends with 1).
bool OpenForm(const std::string& command, const Options& o, Session* session, Script* script) {
  if (!StartSession(command, o, session)) return false;
  FitScreen(*session);
  if (!PrepareScript(command, o, *session, script)) return false;
  SayNotices(command, o, *session, script);
  return true;
}

// ---- run --------------------------------------------------------------------

int Run(const Options& o) {
  platform::UseClock(platform::ClockKind::Real);
  platform::SetClockRate(o.speed);
  Session session;
  Script script;
  if (!OpenForm("run", o, &session, &script)) return 1;
  // What the sign does at this speed, until the display has measured it.
  session.SetMeasuredRate(1000.0 / kColumnMs * o.speed);
  CaptionFeed captions;
  if (std::string error; !o.captionFrom.empty() && !captions.Open(o.captionFrom, &error)) {
    Say("run", error);
    return 1;
  }
  if (o.captionFrom == "-" && o.display == DisplayKind::Terminal) (void)ReattachTerminalInput();

  std::unique_ptr<ProgramDisplay> display = o.display == DisplayKind::Terminal ? MakeTerminalDisplay(session, o.cells)
                                            : o.display == DisplayKind::Window ? LoadWindowDisplay(session, o.scale ? o.scale : 3)
                                                                               : MakeNullDisplay();
  if (std::string error; !display->Open(&error)) {
    Say("run", error);
    return 1;
  }
  platform::SetDisplayDriver(display.get());
  session.InstallKeys();
  std::vector<std::string> failures;
  const uint32_t begin = platform::Now();
  session.ScheduleScript(std::move(script), begin, [&](const std::string& message) {
    failures.push_back(message);
    session.SetMessage(PrintableUtf8(Cp1252ToUtf8(message)));
  });
  CaptionMessages captionMessages;
  if (!o.captionFrom.empty()) StartCaptions(captions, session, o.captionFrom, &captionMessages);
  if (o.forMs) {
    (void)platform::RunUntil(begin + SignMs(*o.forMs, o.speed));
  } else {
    (void)platform::RunForever();
  }
  captions.Stop();
  for (const std::string& m : captionMessages.failures) failures.push_back(m);
  platform::SetKeyFilter(nullptr);
  platform::SetDisplayDriver(nullptr);
  display->Close();
  for (const std::string& m : captionMessages.notices) Say("run", m);
  for (const std::string& f : failures) Say("run", f);
  return failures.empty() ? 0 : 1;
}

// ---- serve ------------------------------------------------------------------

int ServeCommand(const Options& o) {
  std::string token, error;
  if (!ServeToken(o, &token, &error)) {
    Say("serve", error);
    return 2;
  }
  platform::UseClock(platform::ClockKind::Real);
  Session session;
  Script script;
  if (!OpenForm("serve", o, &session, &script)) return 1;
  session.SetMeasuredRate(1000.0 / kColumnMs);  // until the first second is measured
  return Serve(o, session, token);
}

// ---- record -----------------------------------------------------------------

class ProgressBar {
 public:
  explicit ProgressBar(uint32_t endMs) : end_(std::max<uint32_t>(1, endMs)), on_(isatty(STDERR_FILENO) != 0) {}
  void Show(uint32_t now) {
    if (!on_) return;
    const int width = 30;
    const int filled = static_cast<int>(static_cast<uint64_t>(std::min(now, end_)) * width / end_);
    if (filled == shown_) return;
    shown_ = filled;
    std::cerr << "\rvantik record: [" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(width - filled), '.') << "] " << FormatDuration(now) << " of "
              << FormatDuration(end_) << std::flush;
  }
  void Clear() {
    if (on_ && shown_ >= 0) std::cerr << "\r\x1b[K" << std::flush;
  }

 private:
  uint32_t end_;
  bool on_;
  int shown_ = -1;
};

// The limits past which a recording needs --yes: more than this many
// captures, or an output that may grow past this many bytes.
constexpr uint64_t kAskAboveCaptures = 100000;
constexpr uint64_t kAskAboveBytes = 2ull << 30;

std::string Bytes(uint64_t n) {
  char text[32];
  if (n >= 1ull << 30) std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(n) / (1ull << 30));
  else std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(n) / (1ull << 20));
  return text;
}

// The recording's time of capture k for --for.
uint64_t TimedCaptureMs(const Options& o, uint64_t k) {
  const uint64_t fps = static_cast<uint64_t>(o.fps);
  return o.startMs + (k * 1000 + fps / 2) / fps;
}

// How many captures --for takes, worked out without making them: a
// recording of days would take gigabytes before its first frame.
uint64_t TimedCaptureCount(const Options& o, OutputKind kind) {
  if (kind == OutputKind::Snapshot) return 1;
  // The first k whose time is at or past the end.
  uint64_t lo = 0, hi = static_cast<uint64_t>(*o.forMs) * static_cast<uint64_t>(o.fps) / 1000 + 2;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (TimedCaptureMs(o, mid) >= *o.forMs) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Captures for --for: `fps` a second of the recording from --start, each
// taken at the sign's time of that moment.
Captures TimedCaptures(const Options& o, OutputKind kind) {
  Captures c;
  if (kind == OutputKind::Snapshot) {
    c.times.push_back(SignMs(o.startMs, o.speed));
    c.delaysCs.push_back(0);
    return c;
  }
  const uint64_t count = TimedCaptureCount(o, kind);
  c.times.reserve(count);
  c.delaysCs.reserve(count);
  for (uint64_t k = 0; k < count; ++k) {
    c.times.push_back(SignMs(static_cast<uint32_t>(TimedCaptureMs(o, k)), o.speed));
    // The delays repeat every second (fps captures).
    c.delaysCs.push_back(FrameDelayCs(static_cast<int>(k % static_cast<uint64_t>(o.fps)), o.fps));
  }
  return c;
}

// Captures without --for: whole passes of the message the form shows now,
// from the first moment the sign is full and a pass begins (or --start), so
// that every frame is painted and the last one leads into the first.
Captures PassCaptures(const Options& o, OutputKind kind, const Session& session) {
  const int length = session.GetInt("Length", 30);
  const int pass = PassColumns(MessageTextLength(session.Get("Caption")), length);
  const uint32_t start = o.startGiven ? SignMs(o.startMs, o.speed) : FirstFullPassTick(pass, length) * kColumnMs;
  if (kind == OutputKind::Snapshot) return Captures{{start}, {0}};
  return LoopCaptures(start, LoopSpanMs(pass, o.passes.value_or(1), session.GetBool("Flash")), o.fps, o.speed);
}

int Record(const Options& o) {
  std::string why;
  const OutputKind kind = ClassifyOutput(o.out, &why);
  if (kind == OutputKind::Bad) {
    Say("record", "-o " + o.out + ": " + why);
    return 2;
  }
  if (o.forMs && TimedCaptureCount(o, kind) == 0) {
    Say("record", "--start " + FormatDuration(o.startMs) + " leaves no time to record before --for " + FormatDuration(*o.forMs));
    return 2;
  }

  platform::UseClock(platform::ClockKind::Virtual, 0);
  Session session;
  Script script;
  if (!OpenForm("record", o, &session, &script)) return 1;
  session.InstallKeys();

  auto grab = [&] {
    platform::Image image;
    switch (o.capture) {
      case CaptureKind::Control: image = platform::CaptureWindow(session.controlWindow()); break;
      case CaptureKind::Form: image = platform::CaptureWindow(session.formWindow(), true); break;
      case CaptureKind::Screen: image = platform::CaptureScreen(); break;
    }
    if (image.width <= 0 || image.height <= 0) image = platform::Image{1, 1, {0}};
    return image;
  };
  // The GIF and PNG writers scale as they write, from the capture as it is;
  // only a BMP is scaled first.
  const int scale = std::max(1, o.scale);
  Captures plan;
  if (!o.forMs) {
    // The property actions a script starts with at 0 s make the message
    // whose pass is recorded, so they are done first; they would run before
    // the sign's first tick all the same.
    size_t done = 0;
    for (; done < script.actions.size(); ++done) {
      const ScriptAction& action = script.actions[done];
      if (action.time != 0 || action.kind != ScriptAction::Kind::SetProperty) break;
      if (host::Status st = session.RunAction(action); !st) {
        Say("record", script.name + ":" + std::to_string(action.line) + ": " + st.message);
        return 1;
      }
    }
    script.actions.erase(script.actions.begin(), script.actions.begin() + static_cast<std::ptrdiff_t>(done));
    plan = PassCaptures(o, kind, session);
  }
  // Before anything is made or written: what the recording will take, from
  // the first capture's size, at most (a GIF keeps a byte a pixel before it
  // compresses, a PNG or BMP three).
  {
    const uint64_t count = o.forMs ? TimedCaptureCount(o, kind) : plan.times.size();
    const platform::Image first = grab();
    const int width = first.width * scale, height = first.height * scale;
    const uint64_t perCapture = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * (kind == OutputKind::Gif ? 1 : 3);
    const uint64_t bytes = perCapture * count;
    if ((count > kAskAboveCaptures || bytes > kAskAboveBytes) && !o.yes) {
      Say("record", "this recording would take " + std::to_string(count) + " captures of " +
                        std::to_string(width) + " x " + std::to_string(height) + " pixels and up to " +
                        Bytes(bytes) + " of output; give --yes to record it anyway (or a shorter --for, a lower --fps)");
      return 2;
    }
  }
  if (o.forMs) plan = TimedCaptures(o, kind);
  const std::vector<uint32_t>& times = plan.times;
  const uint32_t end = o.forMs ? SignMs(*o.forMs, o.speed) : times.back();
  if (kind == OutputKind::Sequence) {
    const std::filesystem::path parent = std::filesystem::path(SequenceFileName(o.out, 0)).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  }

  std::string error;
  GifWriter gif;
  if (kind == OutputKind::Gif && !gif.Open(o.out, &error)) {
    Say("record", error);
    return 1;
  }
  bool failed = false;
  bool finished = false;
  int written = 0;
  ProgressBar progress(kind == OutputKind::Snapshot ? times.back() : end);
  session.ScheduleScript(std::move(script), 0, [&](const std::string& message) {
    Say("record", message);
    failed = true;
    PostQuitMessage(1);
  });

  auto capture = [&](size_t k) {
    platform::Image image = grab();
    bool ok = true;
    if (kind == OutputKind::Gif) {
      ok = gif.AddFrame(image, plan.delaysCs[k], &error, scale);
    } else {
      const std::string path = kind == OutputKind::Sequence ? SequenceFileName(o.out, static_cast<int>(k)) : o.out;
      if (EndsWithNoCase(path, ".bmp")) {
        ScaleUp(&image, scale);
        ok = platform::WriteBmp(image, path, &error);
      } else {
        ok = platform::WritePng(image, path, &error, scale);
      }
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
    platform::ScheduleAt(times[k], [&, k] {
      platform::ScheduleAt(times[k], [&, k] {
        if (failed) return;
        capture(k);
        if (failed) return;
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
  if (failed) return 1;
  if (kind == OutputKind::Gif && !gif.Close(&error)) {
    Say("record", error);
    return 1;
  }
  if (!finished && !session.quitRequested()) {
    Say("record", "the recording stopped early after " + std::to_string(written) + " of " + std::to_string(times.size()) + " captures");
    return 1;
  }
  Say("record", "wrote " + std::to_string(written) + (written == 1 ? " capture" : " captures") + " to " + o.out);
  return 0;
}

// ---- save -------------------------------------------------------------------

int Save(const Options& o) {
  platform::UseClock(platform::ClockKind::Virtual, 0);
  Session session;
  if (!StartSession("save", o, &session)) return 1;
  SayNotices("save", o, session, nullptr);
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
  if (!block || size < 8 || Rd32(block) != VK_RESOURCE_MAGIC) {
    out << "  (none)\n";
    return;
  }
  const uint32_t count = Rd16(block + 6);
  size_t at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 10 > size) break;
    const uint32_t type = Rd16(block + at), id = Rd16(block + at + 2), nameLength = Rd16(block + at + 4);
    const uint32_t bytes = Rd32(block + at + 6);
    at += 10;
    if (at + nameLength > size || at + nameLength + bytes > size) break;
    const std::string name = nameLength ? std::string(reinterpret_cast<const char*>(block + at), nameLength) : std::to_string(id);
    const BYTE* data = block + at + nameLength;
    at += nameLength + bytes;
    out << "  " << TypeName(type) << " " << name;
    if ((type == 2 || type == 3) && bytes >= 16) {
      const int32_t w = static_cast<int32_t>(Rd32(data + 4));
      int32_t h = static_cast<int32_t>(Rd32(data + 8));
      if (type == 3) h /= 2;
      out << ": " << w << " x " << (h < 0 ? -h : h) << " pixels, " << Rd16(data + 14) << " bits a pixel";
    } else if (type == 5 && bytes >= 13) {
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

// A form's text for the terminal: its letters in UTF-8, control bytes
// escaped so that the file cannot steer the terminal.
std::string Shown(std::string_view text) {
  std::string safe;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    safe += c < 0x20 || c == 0x7F ? Printable(std::string_view(&ch, 1)) : std::string(1, ch);
  }
  return Cp1252ToUtf8(safe);
}

// The form's signs with the names --control takes, where each lies in the
// form and what it shows. False after saying why the form cannot be read.
bool ListSigns(std::ostream& out, const std::string& formPath) {
  Options form;
  form.form = formPath;
  Session session;
  if (!StartSession("info", form, &session)) return false;
  for (const std::string& n : session.notices()) Say("info", n);
  const std::vector<HCTL> signs = session.controls();
  out << "\nSigns of " << PrintableUtf8(formPath) << " (" << signs.size() << ", in file order)\n";
  for (HCTL sign : signs) {
    auto get = [&](const char* name) { return host::GetProperty(sign, name).value_or("?"); };
    std::string where;
    for (const std::string& block : host::EnclosingBlocks(sign)) where += (where.empty() ? "" : " > ") + block;
    // A name as long as the column or longer keeps one blank after it.
    const std::string name = SignName(sign);
    out << "  " << std::left << std::setw(14) << (name.size() < 14 ? name : name + " ") << std::right << "Left " << get("Left") << ", Top "
        << get("Top") << ", Width " << get("Width") << ", Height " << get("Height") << " twips"
        << (where.empty() ? std::string(" on the form") : " inside " + where) << "\n";
    out << "  " << std::string(14, ' ') << "Caption \"" << Shown(get("Caption")) << "\", Length " << get("Length")
        << ", LedType " << get("LedType") << ", Flash " << get("Flash") << ", Enabled " << get("Enabled") << "\n";
  }
  return true;
}

int Info(const Options& o) {
  platform::UseClock(platform::ClockKind::Virtual, 0);
  if (std::string error; !UseModuleSearchPath(&error)) {
    Say("info", error);
    return 1;
  }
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
  if (!o.form.empty() && !ListSigns(out, o.form)) return 1;
  std::cout << out.str();
  return 0;
}

}  // namespace

OutputKind ClassifyOutput(const std::string& out, std::string* why) {
  const bool image = EndsWithNoCase(out, ".png") || EndsWithNoCase(out, ".bmp");
  size_t conversions = 0;
  size_t lastConversion = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '%') continue;
    if (i + 1 < out.size() && out[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < out.size() && std::isdigit(static_cast<unsigned char>(out[j])) && j - i <= 2) ++j;
    if (j >= out.size() || out[j] != 'd') {
      *why = "a numbered name takes one %d (or %04d and the like) and nothing else after a %";
      return OutputKind::Bad;
    }
    ++conversions;
    lastConversion = i;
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
  // One folder for every capture, made before the first: a %d in a
  // folder's name would ask for a folder a capture.
  if (conversions == 1 && out.find('/', lastConversion) != std::string::npos) {
    *why = "the %d goes in the file's name, not in a folder's (write frames/%04d.png)";
    return OutputKind::Bad;
  }
  return conversions == 1 ? OutputKind::Sequence : OutputKind::Snapshot;
}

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
    if (static_cast<int>(number.size()) < width) number.insert(0, static_cast<size_t>(width) - number.size(), '0');
    out += number;
    i = j;
  }
  return out;
}

int RunProgram(const Options& options) {
  // In the order of Command.
  const char* names[] = {"run", "record", "save", "info", "serve"};
  static_assert(std::size(names) == static_cast<size_t>(Command::Serve) + 1, "a name for every command");
  const std::string command = names[static_cast<int>(options.command)];
  // A file written over whose owner could not be kept: said, not fatal.
  platform::SetSafeFileWarnings([command](const std::string& warning) { Say(command, warning); });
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
  platform::SetSafeFileWarnings(nullptr);
  return status;
}

}  // namespace vk::app
