// The command line, with CLI11. Durations are checked while parsing, so a bad
// one is a usage error that names the option, like any other bad value.
#include "cli.h"

#include <CLI/CLI.hpp>

#include "duration.h"

namespace vk::app {
namespace {

// Turns the argument list into a filled Options or an exit status. ParseCommandLine binds the
// subcommands to shared local variables, lets CLI11 fill them, then converts what was read as text
// or as negatable flags. This validator hands CLI11 an empty string for a good duration and the
// error otherwise, so the later conversions can call ParseDuration again without looking at ok.
// The caller's Options is written only after every check has passed.
CLI::Validator DurationCheck() {
  return CLI::Validator(
      [](std::string& text) {
        DurationResult d = ParseDuration(text);
        return d.ok ? std::string() : d.error;
      },
      "DURATION");
}

// Keeps a flag's value apart from whether it was given: a false value alone can't tell --no-flash
// from no option at all.
struct Flags {
  bool flash = false;
  bool disabled = false;
  // One of each per subcommand; only the parsed one can have a count.
  std::vector<CLI::Option*> flashOptions;
  std::vector<CLI::Option*> disabledOptions;
  static bool Given(const std::vector<CLI::Option*>& options) {
    for (const CLI::Option* option : options)
      if (option->count() > 0) return true;
    return false;
  }
};

// CLI11 keeps the addresses of these fields and writes to them during the parse, so props and
// flags must outlive it. Several subcommands can share them because at most one is parsed.
void AddPropertyOptions(CLI::App* sub, PropertyOptions* props, Flags* flags) {
  sub->add_option("--caption", props->caption, "the text the sign shows (UTF-8; shown in Windows-1252)");
  sub->add_option("--length", props->length, "the sign's width in LED columns")->check(CLI::Range(0, 1999));
  sub->add_option("--led-type", props->ledType,
                  "the LED look: 0 mono small, 1 mono, 2 small (red), 3 normal (red)")
      ->check(CLI::Range(0, 3));
  // The "!" makes --no-flash store false in the same variable; either spelling raises the option's
  // count.
  flags->flashOptions.push_back(sub->add_flag("--flash,!--no-flash", flags->flash, "flash the sign (inverted every other second)"));
  flags->disabledOptions.push_back(sub->add_flag("--disabled,!--enabled", flags->disabled, "set Enabled to False"));
}

void AddForm(CLI::App* sub, std::string* form) {
  sub->add_option("FORM", *form, "a form file in the host's text form format (default: one Lumaro control)");
}

}  // namespace

// Returns -1 when the program should go on, 0 after help or version output, and 2 for a usage
// error. *options is untouched unless the result is -1.
int ParseCommandLine(int argc, const char* const* argv, Options* options, std::ostream& out, std::ostream& err) {
  CLI::App app("vantik: the Lumaro LED sign, live in a terminal or a window, or recorded to images", "vantik");
  app.set_version_flag("--version", kVersion);
  app.require_subcommand(0, 1);
  app.footer("Without a command, vantik runs the default form in the terminal (q quits).");

  Options o;
  Flags flags;
  // The defaults of display and capture stand when the option is absent, and must agree with the
  // last branch of each conversion below.
  std::string forText, startText, display = "terminal", capture = "control";

  CLI::App* run = app.add_subcommand("run", "run a form live on the real clock (keys: c f e t + - a s q)");
  AddForm(run, &o.form);
  AddPropertyOptions(run, &o.props, &flags);
  run->add_option("--script", o.script, "a script of timed actions");
  run->add_option("--display", display, "where to show it")->check(CLI::IsMember({"terminal", "window", "none"}));
  run->add_option("--for", forText, "stop after this time (1.5s, 200ms, 2m); default: until q")->check(DurationCheck());
  run->add_option("--scale", o.scale, "pixels per screen pixel in the window (default 3)")->check(CLI::Range(1, 16));

  CLI::App* record = app.add_subcommand("record", "record a form on the virtual clock into a GIF, frames or a snapshot");
  AddForm(record, &o.form);
  AddPropertyOptions(record, &o.props, &flags);
  record->add_option("--script", o.script, "a script of timed actions");
  record->add_option("--for", forText, "how long the form runs (1.5s, 200ms, 2m)")->required()->check(DurationCheck());
  record->add_option("--fps", o.fps, "captures per second (default 5)")->check(CLI::Range(1, 100));
  record->add_option("--start", startText, "time of the first capture (default 0s)")->check(DurationCheck());
  record->add_option("--capture", capture, "what to capture: the control's window, the form, or the whole screen")
      ->check(CLI::IsMember({"control", "form", "screen"}));
  record->add_option("--scale", o.scale, "pixels per captured pixel (default 1)")->check(CLI::Range(1, 16));
  record->add_option("-o,--output", o.out, "OUT.gif, a numbered pattern such as frames/%04d.png, or one .png/.bmp")
      ->required();

  CLI::App* save = app.add_subcommand("save", "write a form with the given properties in the host's text form format");
  AddForm(save, &o.form);
  AddPropertyOptions(save, &o.props, &flags);
  save->add_option("-o,--output", o.out, "the form file to write")->required();

  CLI::App* info = app.add_subcommand("info", "show the control module's facts: exports, class, properties, resources");

  // "vantik --caption HI" is "vantik run --caption HI": options without a
  // command are run's.
  std::vector<std::string> args;
  for (int i = argc - 1; i >= 1; --i) args.emplace_back(argv[i]);  // CLI11 takes them reversed
  if (!args.empty()) {
    const std::string& first = args.back();
    // args is reversed, so back() is the first argument and appending "run" puts it in front. Help
    // and version stay with the top-level app. A first word without a dash is left for CLI11 to
    // match.
    if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" && first != "--version") {
      args.emplace_back("run");
    }
  }

  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e, out, err);
    // CLI11 reports help and version as parse errors with status 0; its various failure codes all
    // become 2.
    return status == 0 ? 0 : 2;
  }

  // A subcommand tests true if it was parsed; with none parsed, the command is Run.
  if (*record) o.command = Command::Record;
  else if (*save) o.command = Command::Save;
  else if (*info) o.command = Command::Info;
  else o.command = Command::Run;
  if (Flags::Given(flags.flashOptions)) o.props.flash = flags.flash;
  // The flag is the inverse of the property: --disabled gives enabled = false, --enabled gives
  // true.
  if (Flags::Given(flags.disabledOptions)) o.props.enabled = !flags.disabled;
  // An empty text means the option was not given, so forMs stays without a value.
  if (!forText.empty()) o.forMs = ParseDuration(forText).ms;
  if (!startText.empty()) o.startMs = ParseDuration(startText).ms;
  o.display = display == "window" ? DisplayKind::Window : display == "none" ? DisplayKind::None : DisplayKind::Terminal;
  o.capture = capture == "form" ? CaptureKind::Form : capture == "screen" ? CaptureKind::Screen : CaptureKind::Control;

  if (o.command == Command::Record) {
    if (o.forMs && *o.forMs == 0) {
      err << "vantik record: --for: the recording needs a time above 0s\n";
      return 2;
    }
    // A start equal to the end passes; --start 3s with --for 2s does not.
    if (o.startMs > o.forMs.value_or(0)) {
      err << "vantik record: --start " << startText << " is after the end of the recording (--for " << forText << ")\n";
      return 2;
    }
  }
  *options = std::move(o);
  return -1;
}

}  // namespace vk::app
