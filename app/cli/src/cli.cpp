// The command line, with CLI11. Durations and numbers are checked while
// parsing, so a bad one is a usage error that names the option, like any
// other bad value; every usage error is said as "vantik COMMAND: ...".
#include "vantik/cli/cli.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include <CLI/CLI.hpp>

#include "vantik/cli/duration.h"
#include "vantik/cli/sign_font.h"
#include "vantik/cli/text1252.h"
#include "vantik/engine/sign_rules.h"
#include "vantik/printable.h"

namespace vk::app {
namespace {

// The validators below have no description of their own: the help shows the
// option's type name (N, TIME, ...) and says the range in its text.
CLI::Validator DurationCheck() {
  return CLI::Validator(
      [](std::string& text) {
        DurationResult d = ParseDuration(text);
        return d.ok ? std::string() : d.error;
      },
      "");
}

// A number as a person reads it: decimal digits only, leading zeros
// allowed and meaning nothing (010 is ten; 0x10 and 1e3 are no numbers).
// The text is handed on rewritten without them, since the library reads
// what it is given as a C literal (010 would be eight).
CLI::Validator NumberIn(int low, int high) {
  return CLI::Validator(
      [low, high](std::string& text) {
        long value = 0;
        bool ok = !text.empty() && text.size() <= 32;
        for (const char c : text) {
          if (c < '0' || c > '9') ok = false;
          if (ok && value <= high) value = value * 10 + (c - '0');
        }
        if (ok && value >= low && value <= high) {
          text = std::to_string(value);
          return std::string();
        }
        return Quoted(text) + " is no whole number from " + std::to_string(low) + " to " + std::to_string(high);
      },
      "");
}

CLI::Validator OneOf(std::vector<std::string> words) {
  return CLI::Validator(
      [words](std::string& text) {
        if (std::find(words.begin(), words.end(), text) != words.end()) return std::string();
        std::string list;
        for (size_t i = 0; i < words.size(); ++i) list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
        return Quoted(text) + " is none of " + list;
      },
      "");
}

// The words an option's value may be, for the checks and the shell's
// completion; made when first asked for, as nothing made at the program's
// start is free.
using Choices = std::map<std::string, std::vector<std::string>>;
const Choices& ChoiceLists() {
  static const Choices choices = {
      {"--display", {"terminal", "window", "none"}},
      {"--capture", {kCaptureNames.begin(), kCaptureNames.end()}},
      {"--led-type", {"0", "1", "2", "3"}},
  };
  return choices;
}

std::string Words(const std::vector<std::string>& words) {
  std::string all;
  for (const std::string& w : words) all += (all.empty() ? "" : " ") + w;
  return all;
}

// A bash completion script made from the commands and options as they are
// defined, so that it always offers what the program takes: commands first,
// each command's options, the words of an option with a fixed set, file
// names where a file goes (FORM, --script, -o).
std::string BashCompletion(const CLI::App& app) {
  std::string commands, perCommand, valued, files;
  auto optionsOf = [&](const CLI::App& sub) {
    std::string names;
    for (const CLI::Option* opt : sub.get_options()) {
      if (opt->get_group().empty() || opt->get_positional()) continue;
      for (const std::string& l : opt->get_lnames()) {
        const std::string name = "--" + l;
        names += (names.empty() ? "" : " ") + name;
        if (opt->get_expected_min() > 0) {
          const std::string type = opt->get_type_name();
          std::string& list = (type == "FILE" || type == "OUT") ? files : valued;
          if (list.find(" " + name + " ") == std::string::npos) list += " " + name + " ";
        }
      }
      for (const std::string& sn : opt->get_snames()) names += " -" + sn;
    }
    return names;
  };
  std::string runOptions;
  for (const CLI::App* sub : app.get_subcommands({})) {
    commands += (commands.empty() ? "" : " ") + sub->get_name();
    const std::string names = optionsOf(*sub);
    if (sub->get_name() == "run") runOptions = names;
    perCommand += "    " + sub->get_name() + ") words=\"" + names + "\" ;;\n";
  }
  // -o names its file too.
  if (files.find(" --output ") != std::string::npos) files += " -o ";
  auto pattern = [](const std::string& list) {
    std::string p;
    for (size_t i = 0; i < list.size();) {
      const size_t a = list.find_first_not_of(' ', i);
      if (a == std::string::npos) break;
      const size_t b = std::min(list.find(' ', a), list.size());
      p += (p.empty() ? "" : "|") + list.substr(a, b - a);
      i = b;
    }
    return p;
  };
  std::string choiceCases;
  for (const auto& [option, words] : ChoiceLists())
    choiceCases += "    " + option + ") COMPREPLY=($(compgen -W \"" + Words(words) + "\" -- \"$cur\")); return ;;\n";
  return "# bash completion for vantik, written by vantik --bash-completion\n"
         "_vantik() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} cmd= words i\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case ${COMP_WORDS[i]} in " + pattern(" " + commands + " ") + ") cmd=${COMP_WORDS[i]}; break ;; esac\n"
         "  done\n"
         "  case $prev in\n" + choiceCases +
         "    " + pattern(files) + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
         "    " + pattern(valued) + ") return ;;\n"
         "  esac\n"
         "  case $cmd in\n" + perCommand +
         "    *) words=\"" + commands + " help --version -V " + runOptions + "\" ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
         "  elif [[ -z $cmd ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" + commands + " help\" -- \"$cur\") $(compgen -f -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _vantik vantik\n";
}

// Which of a command's options are made. Making an option costs more than
// anything else a start does before the command runs, so a line is first
// parsed with only the options it names (a name on its own or before '=',
// a short letter after a single '-', among others or with its value); every
// option is made for the help and the completion, and for the line again
// when that first parse fails, so every message is what the whole command
// says. An option the line does not name cannot change how its words are
// read. The positionals and the required options are always made.
class Wanted {
 public:
  Wanted(const std::vector<std::string>& words, bool every) : words_(words), every_(every) {}
  bool every() const { return every_; }
  // names as CLI11 takes them: "--caption", "-q,--quiet".
  bool operator()(std::string_view names) const {
    if (every_) return true;
    for (size_t at = 0; at < names.size();) {
      const size_t end = std::min(names.find(',', at), names.size());
      if (Named(names.substr(at, end - at))) return true;
      at = end + 1;
    }
    return false;
  }

 private:
  bool Named(std::string_view name) const {
    for (const std::string& w : words_) {
      if (name.starts_with("--")) {
        if (w.starts_with(name) && (w.size() == name.size() || w[name.size()] == '=')) return true;
      } else if (w.size() > 1 && w[0] == '-' && w[1] != '-' && w.find(name.substr(1), 1) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  const std::vector<std::string>& words_;
  bool every_;
};

// `captures`: the command has --capture, which --control's text then names.
void AddPropertyOptions(CLI::App* sub, const Wanted& want, std::string* control, PropertyOptions* props, bool captures = false) {
  if (want("--control")) sub->add_option("--control", *control,
                  std::string("the sign the options ") + (captures ? "(and --capture control) " : "") +
                      "act on: NAME, or NAME(INDEX) in a control array (default: the form's first sign)")
      ->type_name("NAME");
  if (want("--caption")) sub->add_option("--caption", props->caption, "the text the sign shows (characters outside Windows-1252 become ?)")
      ->type_name("TEXT");
  if (want("--length")) sub->add_option("--length", props->length, "the sign's width in LED columns, 0 to " + std::to_string(engine::kMaxLength))
      ->type_name("N")
      ->transform(NumberIn(0, engine::kMaxLength));
  if (want("--led-type")) sub->add_option("--led-type", props->ledType, "the LED look: 0 mono small, 1 mono, 2 small red, 3 normal red")
      ->type_name("N")
      ->transform(NumberIn(0, 3));
  // A pair of plain flags each, so the help shows both as they are typed.
  if (want("--flash")) sub->add_flag_callback("--flash", [props] { props->flash = true; }, "flash the sign (inverted every other second)");
  if (want("--no-flash")) sub->add_flag_callback("--no-flash", [props] { props->flash = false; }, "do not flash (over a form that does)");
  if (want("--disabled")) sub->add_flag_callback("--disabled", [props] { props->enabled = false; }, "set Enabled to False");
  if (want("--enabled")) sub->add_flag_callback("--enabled", [props] { props->enabled = true; }, "set Enabled to True (over a form that is disabled)");
}

// Whether the line gave the option (one that was not made was not given).
bool Given(const CLI::App* sub, const char* name) {
  const CLI::Option* opt = sub->get_option_no_throw(name);
  return opt && opt->count() > 0;
}

// Both of a pair given: neither may win silently.
std::string Contradiction(const CLI::App* sub) {
  for (auto [a, b] : {std::pair{"--flash", "--no-flash"}, {"--disabled", "--enabled"}})
    if (Given(sub, a) && Given(sub, b)) return std::string(a) + " and " + b + " contradict each other; give one";
  return {};
}

// --speed, for every command whose sign runs against a clock a person sees.
void AddSpeed(CLI::App* sub, const Wanted& want, double* speed) {
  if (want("--speed")) sub->add_option("--speed", *speed, "run the platform's clock X times as fast, 0.1 to 20 (default 1: 5 columns a second)")
      ->type_name("X")
      ->check(CLI::Validator(
          [](std::string& text) {
            // Decimal, as for whole numbers: digits with one point at most
            // (no 0x1p3, 1e1, inf).
            const bool decimal = !text.empty() && text.size() <= 32 && text.find_first_not_of("0123456789.") == std::string::npos &&
                                 std::count(text.begin(), text.end(), '.') <= 1 && text.find_first_of("0123456789") != std::string::npos;
            double value = 0;
            if (decimal && CLI::detail::lexical_cast(text, value) && value >= 0.1 && value <= 20) return std::string();
            return Quoted(text) + " is no number from 0.1 to 20";
          },
          ""));
}

void AddForm(CLI::App* sub, std::string* form) {
  sub->add_option("FORM", *form, "a form file in the host's text form format (default: a new form with one Lumaro)")
      ->type_name("");
}

void AddCaptionFrom(CLI::App* sub, const Wanted& want, std::string* path) {
  if (want("--caption-from")) sub->add_option("--caption-from", *path, "each line of FILE (- for standard input) becomes the Caption; a file is followed as it grows")
      ->type_name("FILE");
}

void AddMqtt(CLI::App* sub, const Wanted& want, MqttOptions* m) {
  const char* group = "Broker (MQTT)";
  if (want("--mqtt")) sub->add_option("--mqtt", m->url, "connect to an MQTT broker (in the background; the sign runs whether or not it answers)")
      ->type_name("mqtt://HOST[:PORT]|mqtts://HOST[:PORT]")
      ->group(group);
  if (want("--mqtt-ca")) sub->add_option("--mqtt-ca", m->caFile, "mqtts: trust the CA in FILE (PEM) instead of the system's store")->type_name("FILE")->group(group);
  if (want("--mqtt-user")) sub->add_option("--mqtt-user", m->user, "the user to log in to the broker as")->type_name("NAME")->group(group);
  if (want("--mqtt-password-file")) sub->add_option("--mqtt-password-file", m->passwordFile, "the password, from the first line of FILE (readable by you alone)")
      ->type_name("FILE")
      ->group(group);
  if (want("--mqtt-device")) sub->add_option("--mqtt-device", m->device, "this vantik's level in the topics (default: the host name)")->type_name("ID")->group(group);
  if (want("--mqtt-prefix")) sub->add_option("--mqtt-prefix", m->prefix, "the topics' first level(s) (default vantik)")->type_name("P")->group(group);
  if (want("--mqtt-group")) sub->add_option("--mqtt-group", m->groups, "also obey P/group/G/set and P/group/G/caption/set (may be repeated)")
      ->type_name("G")
      ->group(group);
  if (want("--mqtt-discovery")) sub->add_flag("--mqtt-discovery", m->discovery, "publish home-automation discovery configs for each sign")->group(group);
  if (want("--mqtt-discovery-prefix")) sub->add_option("--mqtt-discovery-prefix", m->discoveryPrefix, "the discovery configs' prefix (default homeassistant)")
      ->type_name("P")
      ->group(group);
  if (want("--mqtt-discovery-cleanup")) sub->add_flag("--mqtt-discovery-cleanup", m->discoveryCleanup, "remove the discovery configs again on exit")->group(group);
}

// For every command that loads a form.
void AddModuleState(CLI::App* sub, const Wanted& want, bool* shared) {
  if (want("--shared-module-state")) sub->add_flag("--shared-module-state", *shared,
                "keep the control module's one state for all signs, as the original platform did: the signs of a form "
                "then share one message, look and pace (default: each sign its own)");
}

// The form and what is set over it, for every command that loads one and
// sets its sign.
void AddFormAndSign(CLI::App* sub, const Wanted& want, Options* o, bool captures = false) {
  AddForm(sub, &o->form);
  AddPropertyOptions(sub, want, &o->control, &o->props, captures);
  AddModuleState(sub, want, &o->sharedModuleState);
}

// For every command that shows a form.
void AddPlaceholders(CLI::App* sub, const Wanted& want, bool* hide) {
  if (want("--no-placeholders")) sub->add_flag("--no-placeholders", *hide,
                "leave out the labelled boxes that stand in for controls of classes neither the host nor a module has");
}

void AddScript(CLI::App* sub, const Wanted& want, std::string* script) {
  if (want("--script")) sub->add_option("--script", *script, "a script of timed actions (see below)")->type_name("FILE");
}

std::string Properties() {
  return std::string("The property options apply over what FORM holds; text is UTF-8 and reaches the sign in Windows-1252.\n") +
         "The sign's font has " + kSignCharacters + ": lower case shows as upper case, every other character blank.\n";
}
const char* kScripts =
    "\nA script has one action a line: '0s Caption = Hi', '+4s Flash = True' (4 s after the line before),\n"
    "'10s about' (opens the About box), '11s key Enter' (a key to the focused window); # starts a comment.\n";

// The server's address and token, the same for serve and design.
void AddServerOptions(CLI::App* sub, const Wanted& want, Options* o) {
  if (want("--bind")) sub->add_option("--bind", o->bind, "the address to listen on (default 127.0.0.1; any other needs a token)")->type_name("ADDRESS");
  if (want("--port")) sub->add_option("--port", o->port, "the port, 0 to 65535 (default 8080; 0 picks a free one and prints it)")
      ->type_name("N")
      ->check(NumberIn(0, 65535));
  if (want("--token")) sub->add_option("--token", o->token, "a token every request must carry (Authorization: Bearer, or open the page as /?token=...)")
      ->type_name("TOKEN");
  if (want("--token-file")) sub->add_option("--token-file", o->tokenFile, "the token, from the first line of FILE (not seen in the process list)")
      ->type_name("FILE");
}

// How long a server runs, the same for serve and design.
void AddStopAfter(CLI::App* sub, const Wanted& want, std::string* forText) {
  if (want("--for")) sub->add_option("--for", *forText, "stop after this time; default: until Ctrl-C")->type_name("TIME")->check(DurationCheck());
}

// The commands, in the order the help lists them.
struct CommandDef {
  const char* name;
  const char* about;
};
constexpr CommandDef kCommands[] = {
    {"run", "run a form live in the terminal or a window until q (the default command)"},
    {"record", "record a form on the virtual clock into a GIF, numbered images or one snapshot"},
    {"save", "write a form with the given properties in the host's text form format"},
    {"serve", "run a form live and serve it over HTTP: a page with the live sign, a JSON API, a frame stream"},
    {"design", "design a form in the browser: draw signs and controls, set their properties, save"},
    {"info", "show the control module's facts: exports, class, properties, resources"},
};

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const CommandDef& c : kCommands) names.emplace_back(c.name);
  return names;
}

bool IsCommand(std::string_view word) {
  return std::any_of(std::begin(kCommands), std::end(kCommands), [&](const CommandDef& c) { return word == c.name; });
}

// "run, record, save, serve and info".
std::string CommandList() {
  const std::vector<std::string> names = CommandNames();
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return list;
}

// Every spelling of the command's options: --name and -n.
std::vector<std::string> OptionNames(const CLI::App& sub) {
  std::vector<std::string> names;
  for (const CLI::Option* opt : sub.get_options()) {
    if (opt->get_positional()) continue;
    for (const std::string& l : opt->get_lnames()) names.push_back("--" + l);
    for (const std::string& s : opt->get_snames()) names.push_back("-" + s);
  }
  return names;
}

// The edits that turn a into b: a character put in, taken out, changed,
// or two neighbours swapped ("recrod" is one from "record").
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

namespace {

size_t IndentOf(std::string_view line) { return std::min(line.find_first_not_of(' '), line.size()); }

// Where a line's second column starts ("  --for TIME    stop after ..."):
// after the first run of two blanks or more past its indentation; npos for
// a line of one column.
size_t ColumnOf(std::string_view line) {
  const size_t gap = line.find("  ", IndentOf(line));
  if (gap == std::string_view::npos) return gap;
  return line.find_first_not_of(' ', gap);
}

// One paragraph of the help: its first line's head (kept as it is, the
// indentation and an option's name), its words, and where the lines after
// the first start.
struct Paragraph {
  std::string head;
  std::string words;
  size_t hang = 0;
  bool blank = false;
  bool column = false;  // the second column of a list: the lines under it go on it
};

}  // namespace

std::string WrapHelp(std::string_view text, int width) {
  const size_t w = static_cast<size_t>(std::max(width, 20));
  std::vector<Paragraph> paragraphs;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (line.empty()) {
      paragraphs.push_back({{}, {}, 0, true});
      continue;
    }
    const size_t indent = IndentOf(line);
    Paragraph* last = paragraphs.empty() || paragraphs.back().blank ? nullptr : &paragraphs.back();
    // A line of prose goes on the prose before it; an indented one on the
    // second column of the line before it, when it starts there.
    const bool prose = indent == 0 && last && last->hang == 0 && last->head.empty() && !last->words.empty() &&
                       last->words.back() != ':' && !line.starts_with("Usage:");
    const bool continued =
        indent > 0 && last && last->column && last->hang == indent && ColumnOf(line) == std::string_view::npos;
    if (prose || continued) {
      last->words += " " + std::string(line.substr(indent));
      continue;
    }
    Paragraph p;
    const size_t column = indent > 0 ? ColumnOf(line) : std::string_view::npos;
    if (column != std::string_view::npos) {
      p.head = std::string(line.substr(0, column));
      p.words = std::string(line.substr(column));
      p.hang = column;
      p.column = true;
    } else {
      p.head = std::string(line.substr(0, indent));
      p.words = std::string(line.substr(indent));
      // An indented line (an example) goes on a little further in.
      p.hang = indent > 0 ? indent + 4 : 0;
    }
    paragraphs.push_back(std::move(p));
  }
  if (!text.empty() && text.back() == '\n' && !paragraphs.empty() && paragraphs.back().blank) paragraphs.pop_back();

  std::string out;
  for (Paragraph p : paragraphs) {
    if (p.blank) {
      out += "\n";
      continue;
    }
    // A head wider than the line is words too; a second column too far
    // right for the width goes on at a third of it.
    if (p.head.size() > w) {
      const size_t indent = IndentOf(p.head);
      p.words = p.head.substr(indent) + " " + p.words;
      p.head.resize(indent);
    }
    const size_t hang = p.hang <= w * 2 / 3 ? p.hang : w / 3;
    std::string line = p.head;
    bool hasWords = false;  // past the head
    std::istringstream words(p.words);
    for (std::string word; words >> word;) {
      const size_t gap = hasWords ? 1 : 0;
      if (line.size() + gap + word.size() > w && (hasWords || line.find_first_not_of(' ') != std::string::npos)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
        line = std::string(hang, ' ');
        hasWords = false;
      }
      if (hasWords) line += ' ';
      // A word longer than a whole line is cut where the line ends.
      while (line.size() + word.size() > w) {
        const size_t fits = w - line.size();
        out += line + word.substr(0, fits) + "\n";
        word.erase(0, fits);
        line = std::string(hang, ' ');
      }
      line += word;
      hasWords = true;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

std::string Nearest(std::string_view typed, const std::vector<std::string>& names) {
  // Past 64 characters it is no typing slip (and the table stays small).
  if (typed.empty() || typed.size() > 64) return {};
  std::string lower(typed);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Of two as near, the one the typed letters are all in, in order: "srve"
  // is serve with a letter left out rather than save with one changed.
  const auto within = [&](const std::string& name) {
    size_t i = 0;
    for (const char c : name) i += i < lower.size() && lower[i] == c;
    return i == lower.size();
  };
  std::string best;
  size_t bestDistance = std::string::npos;
  for (const std::string& name : names) {
    const size_t d = EditDistance(lower, name);
    if (d < bestDistance || (d == bestDistance && within(name) && !within(best))) {
      best = name;
      bestDistance = d;
    }
  }
  // Close enough to be a slip: at most two edits, and fewer than half of
  // what was typed (so "-x" is no "-o").
  const size_t letters = typed.size() - std::min(typed.find_first_not_of('-'), typed.size());
  return bestDistance <= 2 && bestDistance * 2 < std::max<size_t>(letters, 2) ? best : std::string();
}

namespace {

// The terminal's width for the help, or 80 columns when the help goes to a
// file or a pipe (help2man, less); never below 40.
int HelpWidth() {
  winsize ws{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
    return std::max(40, static_cast<int>(ws.ws_col));
  return 80;
}

// The subcommand whose options were being read (the app itself before one).
CLI::App* Parsed(CLI::App& app) {
  for (CLI::App* sub : app.get_subcommands({}))
    if (sub->parsed()) return sub;
  return &app;
}

}  // namespace

namespace {

// What ParseWith returns when the line is to be parsed again with every
// option.
constexpr int kEveryOption = -2;

int ParseWith(int argc, const char* const* argv, bool everyOption, Options* options, std::ostream& out, std::ostream& err) {
  CLI::App app("vantik: the Lumaro LED sign, live in a terminal or a window, or recorded to images", "vantik");
  app.set_version_flag("-V,--version", kVersion);
  bool completion = false;
  app.add_flag("--bash-completion", completion, "print a bash completion script and exit")->group("");
  app.require_subcommand(0, 1);

  Options o;
  std::string forText, startText, display = "terminal", capture = "control", cells;

  // "vantik help [COMMAND]" is "vantik [COMMAND] --help".
  std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  if (!words.empty() && words[0] == "help") {
    if (words.size() > 2) {
      err << "vantik help: give one command at most\n";
      return 2;
    }
    if (words.size() == 2 && !IsCommand(words[1])) {
      const std::string hint = Nearest(words[1], CommandNames());
      err << "vantik help: " << Printable(Quoted(words[1])) << " is no command; "
          << (hint.empty() ? "the commands" : "did you mean " + hint + "? The commands") << " are " << CommandList()
          << "\n";
      return 2;
    }
    words.erase(words.begin());
    words.push_back("--help");
  }

  // "vantik --caption HI" is "vantik run --caption HI": options without a
  // command are run's.
  std::vector<std::string> args(words.rbegin(), words.rend());  // CLI11 takes them reversed
  // So is "vantik shop.frm": a first word that is no command but a file.
  if (!args.empty()) {
    const std::string& first = args.back();
    const bool option = first.size() > 1 && first[0] == '-';
    const bool command = IsCommand(first);
    std::error_code ec;
    if (option ? first != "-h" && first != "--help" && first != "-V" && first != "--version" && first != "--bash-completion"
               : !command && std::filesystem::is_regular_file(first, ec)) {
      args.emplace_back("run");
    }
  }

  // Only the commands the line names are made, and only they get their
  // options: a command's options are most of what a start costs before it
  // does anything, and a command whose name is not on the line is never
  // parsed. The completion, which lists every option, gets them all; every
  // command is made (without its options) for the help, which lists the
  // commands, and for a line that names none or may end its options before
  // the name ("--").
  const auto onLine = [&](std::string_view name) { return std::find(args.begin(), args.end(), name) != args.end(); };
  const auto anyWord = [&](auto&& test) { return std::any_of(args.begin(), args.end(), test); };
  const bool completing = anyWord([](const std::string& a) { return a.starts_with("--bash-completion"); });
  const bool everyCommand = completing || !anyWord([](const std::string& a) { return IsCommand(a); }) ||
                            anyWord([](const std::string& a) {
                              const bool shortFlags = a.size() > 1 && a[0] == '-' && a[1] != '-';  // -h, or -qh
                              return a.starts_with("--help") || a == "--" || (shortFlags && a.find('h') != std::string::npos);
                            });
  CLI::App* made[std::size(kCommands)] = {};
  for (size_t i = 0; i < std::size(kCommands); ++i)
    if (everyCommand || onLine(kCommands[i].name)) made[i] = app.add_subcommand(kCommands[i].name, kCommands[i].about);
  CLI::App *run = made[0], *record = made[1], *save = made[2], *serve = made[3], *design = made[4], *info = made[5];
  const auto withOptions = [&](const CLI::App* sub) { return sub && (completing || onLine(sub->get_name())); };
  const Wanted want(args, everyOption || everyCommand);
  // After the commands are made, which would each take it as their own.
  app.footer(
      "Without a command, vantik runs the sign in the terminal; options given without a command are run's.\n"
      "\nExamples:\n"
      "  vantik                                        the sign here until q\n"
      "  vantik --caption Hello --led-type 3           the same, a caption, red LEDs\n"
      "  vantik run --display window --scale 4         in a desktop window\n"
      "  vantik record --caption Hello --for 10s -o sign.gif\n"
      "  vantik serve --caption Hello                  then open http://127.0.0.1:8080/\n"
      "  vantik save --caption Hello -o hello.frm      then: vantik hello.frm\n"
      "  vantik info                                   or: info examples/board.frm\n"
      "\nEach command has --help (or: vantik help COMMAND). Exit status: 0 done, 1 failed, 2 bad usage.\n"
      "\nEnvironment:\n"
      "  VANTIK_MODULE_PATH  folders (colon-separated) searched for the control module VANTIK.DLL before\n"
      "                      the program's own library folder. A module found there runs with your rights:\n"
      "                      name trusted folders only. A folder that anyone but its owner (you or root)\n"
      "                      can write to is refused. The current folder is never searched.");
  const auto given = [](const CLI::App* sub) { return sub && sub->parsed(); };
  std::string serveDisplay = "none";
  bool noSnap = false;
  if (withOptions(run)) {
    AddFormAndSign(run, want, &o);
    AddPlaceholders(run, want, &o.noPlaceholders);
    AddScript(run, want, &o.script);
    if (want("--display")) run->add_option("--display", display, "where to show it: terminal (the default), window, or none")
        ->type_name("WHERE")
        ->check(OneOf(ChoiceLists().at("--display")));
    if (want("--for")) run->add_option("--for", forText, "stop after this time (1.5s, 200ms, 2m); default: until q")
        ->type_name("TIME")
        ->check(DurationCheck());
    if (want("--scale")) run->add_option("--scale", o.scale,
                    "the window's pixels per screen pixel, 1 to 16 (default 3; less when the screen is smaller)")
        ->type_name("K")
        ->transform(NumberIn(1, 16));
    if (want("--cells")) run->add_option("--cells", cells,
                    "how the terminal shows the sign: pixels (the form as it is drawn) or led (one LED a half "
                    "cell); default: pixels when the form fits the terminal, led when it does not")
        ->type_name("pixels|led")
        ->check(OneOf({"pixels", "led"}));
    AddSpeed(run, want, &o.speed);
    AddCaptionFrom(run, want, &o.captionFrom);
    AddMqtt(run, want, &o.mqtt);
    run->footer(Properties() + kScripts +
                "\nKeys: c edits the caption, f toggles Flash, e toggles Enabled, t steps LedType, = and - change\n"
                "Length by 1 (+ and _ by 10), a opens the About box (Enter, Esc or Alt+O close it), s saves the\n"
                "form, q or Ctrl-C quits.\n"
                "\nExamples:\n"
                "  vantik run --caption Hello --led-type 3 --flash\n"
                "  vantik run shop.frm --display window --scale 4\n"
                "  vantik run --script examples/playlist.vts --display none --for 30s");
  }
  if (withOptions(record)) {
    AddFormAndSign(record, want, &o, true);
    AddPlaceholders(record, want, &o.noPlaceholders);
    AddScript(record, want, &o.script);
    if (want("--for")) record->add_option("--for", forText, "how long the form runs (1.5s, 200ms, 2m); default: one pass of the message")
        ->type_name("TIME")
        ->check(DurationCheck());
    if (want("--passes")) record->add_option("--passes", o.passes, "record N passes of the message (a GIF that loops without a jump), 1 to 100")
        ->type_name("N")
        ->transform(NumberIn(1, 100));
    if (want("--fps")) record->add_option("--fps", o.fps, "captures a second, 1 to 100 (default 5)")->type_name("N")->transform(NumberIn(1, 100));
    if (want("--start")) record->add_option("--start", startText, "the time of the first capture; default: the sign's first paint, 200 ms after 0s (--start 0s is the grey window before it)")
        ->type_name("TIME")
        ->check(DurationCheck());
    if (want("--capture")) record->add_option("--capture", capture, "the sign's window (the default), the form, or the whole screen with any dialog")
        ->type_name("control|form|screen")
        ->check(OneOf(ChoiceLists().at("--capture")));
    if (want("--scale")) record->add_option("--scale", o.scale, "pixels per captured pixel, 1 to 16 (default 1)")->type_name("K")->transform(NumberIn(1, 16));
    AddSpeed(record, want, &o.speed);
    record->add_option("-o,--output", o.out, "where to write: see OUT below")->type_name("OUT")->required();
    if (want("--yes")) record->add_flag("--yes", o.yes, "record even a recording of over 100000 captures or 2 GB (refused without it)");
    if (want("-q,--quiet")) record->add_flag("-q,--quiet", o.quiet, "say nothing when all went well (no progress, no \"wrote\" line)");
    record->footer(Properties() + kScripts +
                   "\nOUT ending in .gif is an animated GIF; a name with %d (or %04d) writes one PNG or BMP file per\n"
                   "capture, numbered from 0 (the %d goes in the file's name, not in a folder's); a plain .png or\n"
                   ".bmp is one snapshot taken at --start (or the first paint). A link is followed to the file it names; a device,\n"
                   "FIFO or folder is never written over.\n"
                   "\nWithout --for the recording is one pass of the message (--passes N: N passes; with Flash, whole\n"
                   "flash periods too) from a moment the sign is full, so a GIF loops without a jump. With --for it starts\n"
                   "at the sign's first paint, unless --start says when. --for and --start are times of the recording;\n"
                   "at --speed 2 it shows 2 s of the sign in each of its seconds.\n"
                   "\nExamples:\n"
                   "  vantik record --caption Hello -o hello.gif\n"
                   "  vantik record --caption Hello --for 10s -o sign.gif\n"
                   "  vantik record --script examples/playlist.vts --for 24s --capture screen -o frames/%04d.png\n"
                   "  vantik record --length 20 --for 2s --start 1.5s -o still.png\n"
                   "  vantik record examples/board.frm --control 'ledRow(1)' --for 10s -o row1.gif");
  }
  if (withOptions(save)) {
    AddFormAndSign(save, want, &o);
    save->add_option("-o,--output", o.out, "the form file to write (it may be FORM itself)")->type_name("FILE")->required();
    if (want("-q,--quiet")) save->add_flag("-q,--quiet", o.quiet, "say nothing when all went well (no \"wrote\" line)");
    save->footer(Properties() +
                 "\nExamples:\n"
                 "  vantik save --caption \"Open 9 to 5\" --length 40 -o shop.frm\n"
                 "  vantik save shop.frm --flash -o shop.frm");
  }
  if (withOptions(serve)) {
    AddFormAndSign(serve, want, &o);
    AddPlaceholders(serve, want, &o.noPlaceholders);
    AddServerOptions(serve, want, &o);
    AddCaptionFrom(serve, want, &o.captionFrom);
    AddMqtt(serve, want, &o.mqtt);
    if (want("--display")) serve->add_option("--display", serveDisplay, "where else to show it: none (the default), terminal or window")
        ->type_name("WHERE")
        ->check(OneOf({"terminal", "window", "none"}));
    AddStopAfter(serve, want, &forText);
    if (want("--scale")) serve->add_option("--scale", o.scale, "the window's pixels per screen pixel, 1 to 16 (default 3)")->type_name("K")->check(NumberIn(1, 16));
    serve->footer(Properties() +
                  "\nThe page is at http://ADDRESS:PORT/ (add ?capture=form or ?capture=screen for the form or the whole\n"
                  "screen). The API: GET /api/form, PATCH /api/controls/NAME with {\"Caption\": \"...\", \"Length\": 40},\n"
                  "POST /api/controls/NAME/about, POST /api/keys with {\"key\": \"Enter\"}, GET /api/frame.png, and\n"
                  "GET /api/stream, a WebSocket of PNG frames.\n"
                  "\nExamples:\n"
                  "  vantik serve --caption Hello\n"
                  "  tail -f build.log | vantik serve --caption-from - --display window\n"
                  "  vantik serve shop.frm --bind 0.0.0.0 --token-file ~/.vantik-token\n"
                  "  vantik serve --mqtt mqtt://127.0.0.1:1883 --mqtt-group shop     # and: mosquitto_pub -t\n"
                  "      vantik/group/shop/caption/set -m Sale   (topics P/ID/SIGN/set, .../caption/set, .../state, P/ID/status)");
  }
  if (withOptions(design)) {
    design->add_option("FORM", o.form, "the form file to design (default: a new form Form1, saved where the first save says)")
        ->type_name("");
    AddServerOptions(design, want, &o);
    if (want("--grid")) design->add_option("--grid", o.grid, "twips between the form's grid dots, 15 to 32767, or 0 for none (default 120)")
        ->type_name("TWIPS")
        ->check(NumberIn(0, 32767));
    if (want("--no-snap")) design->add_flag("--no-snap", noSnap, "place and size controls to the pixel, not to the grid");
    if (want("--allow-save-anywhere")) design->add_flag("--allow-save-anywhere", o.allowSaveAnywhere,
                     "let \"Save as\" write outside the form's folder and the current folder");
    if (want("--open")) design->add_flag("--open", o.openBrowser, "open the page in the browser (xdg-open)");
    AddStopAfter(design, want, &forText);
    design->footer(
        "\nThe designer is at http://ADDRESS:PORT/. The API: GET /api/classes, GET /api/form, PATCH /api/form,\n"
        "POST /api/controls {\"class\": \"Lumaro\", \"Left\": 240, \"Top\": 240, \"Width\": 4200, \"Height\": 840},\n"
        "PATCH and DELETE /api/controls/NAME, POST /api/controls/NAME/about, POST /api/undo, POST /api/redo,\n"
        "POST /api/save (with {\"path\": FILE} to save as), GET /api/toolbox/CLASS.png?state=up|down|mono.\n"
        "Ctrl-C or SIGTERM stop it; unsaved changes are kept in .FORM.vantik-recover beside the form.\n"
        "\nExamples:\n"
        "  vantik design --open\n"
        "  vantik design shop.frm --grid 60");
  }
  if (withOptions(info)) {
    info->add_option("FORM", o.form, "also list the signs of this form file, with the names --control takes")
        ->type_name("");
    AddModuleState(info, want, &o.sharedModuleState);
    AddPlaceholders(info, want, &o.noPlaceholders);
  }

  // Help, the version and every error of the line come from the whole
  // command, parsed again with every option.
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    if (!want.every()) return kEveryOption;
    // Wrapped to the terminal, or to 80 columns for a file, a pipe, help2man.
    std::ostringstream help;
    const int status = app.exit(e, help, err);
    out << WrapHelp(help.str(), HelpWidth());
    return status;
  } catch (const CLI::CallForVersion& e) {
    if (!want.every()) return kEveryOption;
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    if (!want.every()) return kEveryOption;
    CLI::App* where = Parsed(app);
    const std::string name = where == &app ? "vantik" : "vantik " + where->get_name();
    std::string message = e.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
      // In the order they were given (the library's own message reverses them).
      const std::vector<std::string> rest = where->remaining();
      std::string extras;
      for (const std::string& a : rest) extras += (extras.empty() ? "" : " ") + a;
      // A word that names a form file (a .frm, or a path) is one the user
      // meant to run: say that the file is missing, not only that it is no
      // command.
      const auto namesAFile = [](const std::string& word) {
        return EndsWithNoCase(word, ".frm") || word.find('/') != std::string::npos;
      };
      if (!rest.empty() && rest[0].size() > 1 && rest[0][0] == '-') {
        // A mistyped option: the nearest one the command has.
        const std::string typed = rest[0].substr(0, rest[0].find('='));
        const std::string hint = Nearest(typed, OptionNames(*where));
        message = Quoted(typed) + " is no option of " + name + (hint.empty() ? "" : "; did you mean " + hint + "?");
        if (rest.size() > 1) message += " (not expected: " + extras + ")";
      } else if (where != &app || rest.empty()) {
        message = "not expected: " + extras;
      } else if (namesAFile(rest[0])) {
        message = Quoted(rest[0]) + ": there is no such file to run, and no command of that name";
      } else {
        const std::string hint = Nearest(rest[0], CommandNames());
        message = Quoted(rest[0]) + " is no command; " + (hint.empty() ? "the commands" : "did you mean " + hint + "? The commands") +
                  " are " + CommandList();
      }
    }
    // The library's messages quote what was typed: escaped, like every input
    // the program shows.
    err << name << ": " << Printable(message) << "\n" << "Run '" << name << " --help' for what it takes.\n";
    return 2;
  }

  if (completion) {
    out << BashCompletion(app);
    return 0;
  }
  if (given(record) && Given(record, "--for") && Given(record, "--passes")) {
    err << "vantik record: --for and --passes contradict each other; give one\n";
    return 2;
  }
  if (const std::string clash = Contradiction(Parsed(app)); !clash.empty()) {
    err << "vantik " << Parsed(app)->get_name() << ": " << clash << "\n";
    return 2;
  }
  if (given(record)) o.command = Command::Record;
  else if (given(save)) o.command = Command::Save;
  else if (given(info)) o.command = Command::Info;
  else if (given(serve)) o.command = Command::Serve;
  else if (given(design)) o.command = Command::Design;
  else o.command = Command::Run;
  if (!forText.empty()) o.forMs = ParseDuration(forText).ms;
  if (!startText.empty()) o.startMs = ParseDuration(startText).ms;
  o.startGiven = !startText.empty();
  if (given(serve)) display = serveDisplay;
  o.display = display == "window" ? DisplayKind::Window : display == "none" ? DisplayKind::None : DisplayKind::Terminal;
  o.cells = cells == "pixels" ? CellsKind::Pixels : cells == "led" ? CellsKind::Leds : CellsKind::Auto;
  o.capture = CaptureKindNamed(capture).value_or(CaptureKind::Control);

  if ((o.command == Command::Serve || o.command == Command::Design) && !o.token.empty() && !o.tokenFile.empty()) {
    err << "vantik " << (o.command == Command::Serve ? "serve" : "design")
        << ": --token and --token-file contradict each other; give one\n";
    return 2;
  }
  if (o.command == Command::Design) {
    o.snap = !noSnap;
    if (o.grid != 0 && o.grid < 15) {
      err << "vantik design: --grid " << o.grid << ": the grid's step is at least 15 twips (one pixel), or 0 for none\n";
      return 2;
    }
  }
  if (o.command == Command::Record) {
    if (o.forMs && *o.forMs == 0) {
      err << "vantik record: --for: the recording needs a time above 0s\n";
      return 2;
    }
    if (o.forMs && o.startMs > *o.forMs) {
      err << "vantik record: --start " << startText << " is after the end of the recording (--for " << forText << ")\n";
      return 2;
    }
  }
  *options = std::move(o);
  return -1;
}

}  // namespace

int ParseCommandLine(int argc, const char* const* argv, Options* options, std::ostream& out, std::ostream& err) {
  const int status = ParseWith(argc, argv, false, options, out, err);
  return status == kEveryOption ? ParseWith(argc, argv, true, options, out, err) : status;
}

std::optional<CaptureKind> CaptureKindNamed(std::string_view name) {
  for (size_t k = 0; k < kCaptureKinds; ++k)
    if (name == kCaptureNames[k]) return static_cast<CaptureKind>(k);
  return std::nullopt;
}

}  // namespace vk::app
