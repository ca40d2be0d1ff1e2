// cli.h: the command line of the vantik program.
//
//   vantik                         the default form, live in the terminal
//   vantik run    [FORM] [props] [--script F] [--display D] [--for T] [--scale K]
//                 [--speed X] [--cells pixels|led] [--caption-from F] [broker]
//   vantik record [FORM] [props] [--script F] [--for T | --passes N] [--fps N]
//                 [--start T] [--capture control|form|screen] [--scale K]
//                 [--speed X] [--yes] -o OUT
//   vantik serve  [FORM] [props] [--bind A] [--port N] [--token T | --token-file F]
//                 [--caption-from F] [--display D] [--for T] [--scale K] [broker]
//   vantik design [FORM] [--bind A] [--port N] [--token T | --token-file F]
//                 [--grid TWIPS] [--no-snap] [--allow-save-anywhere] [--open] [--for T]
//   vantik save   [FORM] [props] -o FILE
//   vantik info   [FORM]
// Each of these but info without a form also takes --shared-module-state.
//   vantik FORM [props] ...        the same as vantik run FORM ...
//
// broker: --mqtt URL [--mqtt-ca F] [--mqtt-user U] [--mqtt-password-file F]
// [--mqtt-device ID] [--mqtt-prefix P] [--mqtt-group G]... [--mqtt-discovery
// [--mqtt-discovery-prefix P] [--mqtt-discovery-cleanup]]
//
// props: --control NAME, --caption TEXT, --length N, --led-type N, --flash /
// --no-flash, --disabled / --enabled. Numbers are decimal (leading zeros
// allowed).
//
// Errors: bad usage is one message "vantik COMMAND: ..." naming the option
// and the value, and the exit status 2; nothing runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vk::app {

enum class Command { Run, Record, Save, Info, Serve, Design };
enum class DisplayKind { Terminal, Window, None };
enum class CaptureKind { Control, Form, Screen };
// The names of the capture kinds (--capture, the server's ?capture=), in
// their order.
inline constexpr std::array<const char*, 3> kCaptureNames = {"control", "form", "screen"};
inline constexpr size_t kCaptureKinds = kCaptureNames.size();
static_assert(static_cast<size_t>(CaptureKind::Screen) + 1 == kCaptureKinds, "a name for every capture kind");
// The capture kind of that name (exactly, as it is written); nullopt for any
// other text.
[[nodiscard]] std::optional<CaptureKind> CaptureKindNamed(std::string_view name);
// How the terminal shows the sign: Auto is pixels when the form fits the
// terminal, one LED a half cell when it does not.
enum class CellsKind { Auto, Pixels, Leds };

// Property values given on the command line; unset ones keep what the form
// (or the new control) has. Caption is UTF-8 as typed.
struct PropertyOptions {
  std::optional<std::string> caption;
  std::optional<int> length;
  std::optional<int> ledType;
  std::optional<bool> flash;
  std::optional<bool> enabled;
  [[nodiscard]] bool any() const { return caption || length || ledType || flash || enabled; }
};

// run, serve: the broker (--mqtt and the options beside it), as given;
// the broker client checks them (vantik/mqtt.hpp).
struct MqttOptions {
  std::string url;           // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]; empty: no broker
  std::string caFile;        // mqtts: the CA to trust instead of the system's store
  std::string user;
  std::string passwordFile;  // its first line; others may not read the file
  std::string device;        // empty: the host name, made topic-safe
  std::string prefix = "vantik";
  std::vector<std::string> groups;
  bool discovery = false;
  std::string discoveryPrefix = "homeassistant";
  bool discoveryCleanup = false;
};

struct Options {
  Command command = Command::Run;
  std::string form;  // empty: the default form
  std::string control;  // the sign to drive, NAME or NAME(INDEX); empty: the form's first
  PropertyOptions props;
  std::string script;
  DisplayKind display = DisplayKind::Terminal;
  std::optional<uint32_t> forMs;  // record: without it, whole passes of the message
  std::optional<int> passes;
  int fps = 5;
  uint32_t startMs = 0;
  bool startGiven = false;
  // The platform's clock against real time (run) or the recording's time
  // (record): the sign keeps its 200 ms steps, the world runs this much faster.
  double speed = 1.0;
  CaptureKind capture = CaptureKind::Control;
  int scale = 0;  // 0: the default (3 for the window, 1 for files)
  CellsKind cells = CellsKind::Auto;
  std::string out;
  bool yes = false;  // record: even a very long or large recording
  bool quiet = false;  // record, save: nothing said when all went well
  std::string captionFrom;  // run, serve: a file or "-" whose lines become the Caption
  std::string bind = "127.0.0.1";  // serve
  int port = 8080;                 // serve; 0 picks a free one
  std::string token;               // serve
  std::string tokenFile;           // serve
  int grid = 120;                  // design: twips between the grid's dots, 0 for none
  bool snap = true;                // design: places and sizes snap to the grid
  bool allowSaveAnywhere = false;  // design: "Save as" outside the form's and the current folder
  bool openBrowser = false;        // design: xdg-open the page
  MqttOptions mqtt;                // run, serve
  // Every command that loads a form: the control module's one state for all
  // its signs, as the original platform kept it, instead of each sign's own.
  bool sharedModuleState = false;
  // run, record, serve, info: no placeholder boxes for controls of unknown classes.
  bool noPlaceholders = false;
};

// Parses the command line into `options`. Returns -1 when the program should
// go on, or the exit status after printing help or the version to `out`
// (0) or a message about bad usage to `err` (2).
int ParseCommandLine(int argc, const char* const* argv, Options* options, std::ostream& out, std::ostream& err);

// The help's text wrapped to `width` columns: prose paragraphs are filled,
// the lines of a two-column list ("  --for TIME   stop after ...") wrap
// under their second column, and no line is longer than `width` (a word
// longer than a line is cut).
[[nodiscard]] std::string WrapHelp(std::string_view text, int width);

// The name among `names` that `typed` is a slip of (at most two letters
// put in, left out, changed or swapped), or empty when none is that close.
[[nodiscard]] std::string Nearest(std::string_view typed, const std::vector<std::string>& names);

// The version, one number for the program, its manual page and its package:
// the project's, given by the build.
inline constexpr const char* kVersion = "vantik " VANTIK_VERSION;

}  // namespace vk::app
