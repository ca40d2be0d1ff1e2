// The command line: what each subcommand takes, and the exit status and
// message of bad usage.
#include "vantik/cli/cli.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vk::app {
namespace {

// Each test hands the words of one command line to Parse, which runs them through ParseCommandLine
// and keeps the returned status, the filled Options and the text of both streams for the checks.
// Commands are only parsed here, so the media and form names in the tables are mostly just words.
// Most tests are tables of lines with the outcome each must have. Where the options matter, the
// status is asserted first, with the error text as the failure message, since options from a
// refused line would say little. One test changes the process's working directory and has to put
// it back for the others.
struct Parsed {
  // -1 is no exit status: it says that the line parsed and its command is to go ahead. 0 means
  // that help or version text was the whole answer, 2 that the usage was bad.
  int status;
  Options options;
  std::string out, err;
};

// The vector is taken by value because the program name is put in front of it. The caller's own
// list stays as it was, so args[0] in the tests is still the first word after the program name.
Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "vantik");
  Parsed p;
  std::ostringstream out, err;
  // The pointers in args are borrowed for the call, and the count alone marks their end, as no
  // null pointer follows the last one. This call is also what first gives p.status a value.
  p.status = ParseCommandLine(static_cast<int>(args.size()), args.data(), &p.options, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(CommandLine, AloneRunsTheDefaultForm) {
  Parsed p = Parse({});
  EXPECT_EQ(p.status, -1);
  EXPECT_EQ(p.options.command, Command::Run);
  EXPECT_TRUE(p.options.form.empty());
  EXPECT_EQ(p.options.display, DisplayKind::Terminal);
  EXPECT_FALSE(p.options.props.any());
}

TEST(CommandLine, OptionsWithoutACommandAreRuns) {
  Parsed p = Parse({"--caption", "Hi", "--for", "2s"});
  ASSERT_EQ(p.status, -1) << p.err;
  EXPECT_EQ(p.options.command, Command::Run);
  EXPECT_EQ(p.options.props.caption, "Hi");
  // Times are kept in milliseconds: 2s is 2 * 1000.
  EXPECT_EQ(p.options.forMs, 2000u);
  // Without --cells the kind stays Auto. The next two lines set it once without a command and once
  // after run, to show that both spellings reach the same option.
  EXPECT_EQ(p.options.cells, CellsKind::Auto);
  EXPECT_EQ(Parse({"--cells", "led"}).options.cells, CellsKind::Leds);
  EXPECT_EQ(Parse({"run", "--cells", "pixels"}).options.cells, CellsKind::Pixels);
}

// A first word that names a file runs that form, but a command stays its
// command beside a file of the same name (a script called serve, say).
TEST(CommandLine, AFileRunsButACommandBesideAFileOfItsNameStaysTheCommand) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vantik_cli_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path was = std::filesystem::current_path();
  // The names in the table are relative, so the files written below and the parser's look at the
  // disk must both resolve here. The working directory belongs to the whole process, and so do the
  // consequences of leaving it changed.
  std::filesystem::current_path(dir);
  struct Case {
    std::vector<const char*> args;
    Command command;
  };
  const std::vector<Case> cases = {
      {{"shop.frm"}, Command::Run},
      {{"run"}, Command::Run},
      {{"record", "--for", "1s", "-o", "x.gif"}, Command::Record},
      {{"save", "-o", "x.frm"}, Command::Save},
      {{"info"}, Command::Info},
      {{"serve", "--port", "0"}, Command::Serve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // The temporary stream closes at the end of this statement, so an empty file of that name
    // exists before Parse runs. The files pile up: by the row for serve, those named shop.frm,
    // run, record, save and info are there too.
    std::ofstream(c.args[0]) << "";
    const Parsed p = Parse(c.args);
    EXPECT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.options.command, c.command);
    // Only shop.frm is expected as a form. The line "run" is also one word and also a Run, but its
    // word is the command, and "info" is one word with another command, so both expect an empty
    // form.
    EXPECT_EQ(p.options.form, c.args.size() == 1 && c.command == Command::Run && std::string(c.args[0]) != "run" ? c.args[0] : "");
  }
  // The loop uses EXPECT, which carries on after a failure, so this line is still reached. It
  // comes before the removal so that the process doesn't sit in a directory that is being deleted.
  std::filesystem::current_path(was);
  std::filesystem::remove_all(dir);
}

TEST(CommandLine, RecordWithEverything) {
  Parsed p = Parse({"record", "my.frm", "--caption", "Hi", "--length", "40", "--led-type", "3", "--flash",
                    "--disabled", "--script", "s.vts", "--for", "1m30s", "--fps", "10", "--start", "1.5s",
                    "--capture", "screen", "--scale", "2", "-o", "out.gif"});
  ASSERT_EQ(p.status, -1) << p.err;
  const Options& o = p.options;
  EXPECT_EQ(o.command, Command::Record);
  EXPECT_EQ(o.form, "my.frm");
  EXPECT_EQ(o.props.caption, "Hi");
  EXPECT_EQ(o.props.length, 40);
  EXPECT_EQ(o.props.ledType, 3);
  // A property that wasn't given is unset, which equals neither true nor false, so these two
  // checks also prove that the flags were seen. --disabled has no field of its own: it sets
  // enabled to false.
  EXPECT_EQ(o.props.flash, true);
  EXPECT_EQ(o.props.enabled, false);
  EXPECT_EQ(o.script, "s.vts");
  // The parts of a time add up: 1m30s is 60000 + 30000. The start below is a fraction, 1.5 * 1000
  // = 1500, and lies before this end, as it must.
  EXPECT_EQ(o.forMs, 90000u);
  EXPECT_EQ(o.fps, 10);
  EXPECT_EQ(o.startMs, 1500u);
  EXPECT_EQ(o.capture, CaptureKind::Screen);
  EXPECT_EQ(o.scale, 2);
  EXPECT_EQ(o.out, "out.gif");
}

TEST(CommandLine, ControlNamesTheSign) {
  const std::vector<const char*> commands[] = {
      {"run", "board.frm", "--control", "ledRow(1)"},
      {"record", "board.frm", "--control", "ledRow(1)", "--for", "1s", "-o", "x.gif"},
      {"save", "board.frm", "--control", "ledRow(1)", "-o", "x.frm"},
  };
  for (const std::vector<const char*>& args : commands) {
    Parsed p = Parse(args);
    ASSERT_EQ(p.status, -1) << args[0] << ": " << p.err;
    EXPECT_EQ(p.options.control, "ledRow(1)") << args[0];
  }
  Parsed info = Parse({"info", "board.frm"});
  ASSERT_EQ(info.status, -1) << info.err;
  EXPECT_EQ(info.options.command, Command::Info);
  EXPECT_EQ(info.options.form, "board.frm");
  EXPECT_EQ(Parse({"run"}).options.control, "");  // the first sign
}

TEST(CommandLine, RecordWithoutForRecordsPassesAtASpeed) {
  Parsed p = Parse({"record", "--passes", "3", "--speed", "2.5", "-o", "x.gif"});
  ASSERT_EQ(p.status, -1) << p.err;
  // An unset forMs, rather than a zero one, tells a recording measured in passes from one measured
  // in time. The two options can't be given together.
  EXPECT_FALSE(p.options.forMs);
  EXPECT_EQ(p.options.passes, 3);
  EXPECT_DOUBLE_EQ(p.options.speed, 2.5);
  EXPECT_FALSE(p.options.startGiven);
  Parsed plain = Parse({"record", "-o", "x.gif"});
  ASSERT_EQ(plain.status, -1) << plain.err;
  // With neither --for nor --passes the parser leaves both unset and fills in no count of its own,
  // while speed does have a default.
  EXPECT_FALSE(plain.options.passes);
  EXPECT_DOUBLE_EQ(plain.options.speed, 1.0);
}

TEST(CommandLine, NegatedFlags) {
  Parsed p = Parse({"save", "--no-flash", "--enabled", "-o", "x.frm"});
  ASSERT_EQ(p.status, -1) << p.err;
  // A flag has three states: --no-flash stores false, --flash stores true, and leaving both out
  // stores nothing, as the caption shows below.
  EXPECT_EQ(p.options.props.flash, false);
  EXPECT_EQ(p.options.props.enabled, true);
  EXPECT_FALSE(p.options.props.caption);
}

// Every way CLI11 takes an option's name reaches the option: short flags
// together, a value joined to its short name or after '='.
TEST(CommandLine, OptionsTakenEveryWayTheyAreSpelt) {
  struct Case {
    std::vector<const char*> args;
    const char* out;
    bool quiet;
    // 5 is the default, expected in the rows whose line has no --fps. The save row expects it as
    // well, because the field is there whatever the command.
    int fps;
  };
  const Case cases[] = {
      {{"record", "-qo", "a.gif"}, "a.gif", true, 5},
      {{"record", "-oa.gif", "--fps=7"}, "a.gif", false, 7},
      {{"record", "--output=a.gif", "-q", "--fps", "4"}, "a.gif", true, 4},
      {{"save", "-qoa.frm"}, "a.frm", true, 5},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.args);
    // The label is the second word, since the first is the command and three of the rows share it.
    ASSERT_EQ(p.status, -1) << c.args[1] << ": " << p.err;
    EXPECT_EQ(p.options.out, c.out) << c.args[1];
    EXPECT_EQ(p.options.quiet, c.quiet) << c.args[1];
    EXPECT_EQ(p.options.fps, c.fps) << c.args[1];
  }
}

// A command's name given as a value is that value, and the command the line
// runs keeps all of its options, however many command names the line holds.
TEST(CommandLine, ACommandsNameAsAValueIsThatValue) {
  struct Case {
    std::vector<const char*> args;
    Command command;
    const char* caption;
    const char* form;
  };
  const Case cases[] = {
      {{"--caption", "record"}, Command::Run, "record", ""},
      {{"record", "--caption", "save", "--fps", "7", "-o", "x.gif"}, Command::Record, "save", ""},
      {{"save", "--caption", "info", "-o", "serve"}, Command::Save, "info", ""},
      {{"info", "design"}, Command::Info, nullptr, "design"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.args);
    ASSERT_EQ(p.status, -1) << c.args[0] << ": " << p.err;
    EXPECT_EQ(p.options.command, c.command) << c.args[0];
    // A null caption in the table means that the option must be unset. It needs its own branch,
    // because comparing a string with a null pointer is undefined.
    if (c.caption) EXPECT_EQ(p.options.props.caption, c.caption) << c.args[0];
    else EXPECT_FALSE(p.options.props.caption) << c.args[0];
    EXPECT_EQ(p.options.form, c.form) << c.args[0];
  }
  // Both options stand after the word that is also a command's name. Had save switched the
  // command, --fps would have been lost to record and the default 5 would show here.
  EXPECT_EQ(Parse({"record", "--caption", "save", "--fps", "7", "-o", "x.gif"}).options.fps, 7);
  EXPECT_EQ(Parse({"save", "--caption", "info", "-o", "serve"}).options.out, "serve");
}

// A line that must be refused with status 2. The text is searched for anywhere in the message, so
// a row can give the whole wording or just the part it is about.
struct Bad {
  std::vector<const char*> args;
  const char* says;  // part of the message on stderr
};

TEST(CommandLine, HelpAndVersionExitZero) {
  struct Help {
    std::vector<const char*> args;
    // The two leading spaces in most of these match an indented example line, not the usage line.
    // The row for info looks for its usage line instead.
    const char* example;  // each help shows how its command is used
  };
  const Help cases[] = {{{"--help"}, "  vantik record --"},       {{"run", "--help"}, "  vantik run --"},
                        {{"record", "--help"}, "  vantik record --"}, {{"save", "--help"}, "  vantik save --"},
                        {{"info", "--help"}, "Usage: vantik info"}};
  for (const Help& c : cases) {
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.status, 0) << c.args[0];
    EXPECT_NE(p.out.find(c.example), std::string::npos) << p.out;
  }
  for (const char* flag : {"--version", "-V"}) {
    Parsed v = Parse({flag});
    EXPECT_EQ(v.status, 0) << flag;
    EXPECT_EQ(v.out, std::string(kVersion) + "\n") << flag;
  }
  // VANTIK_VERSION must be a string literal, as it is joined to the one before it when compiled.
  // STREQ compares the characters, where EQ would compare the two pointers.
  EXPECT_STREQ(kVersion, "vantik " VANTIK_VERSION);

  // vantik help [COMMAND] is the same help.
  EXPECT_EQ(Parse({"help"}).out, Parse({"--help"}).out);
  for (const char* command : {"run", "record", "save", "serve", "info"}) {
    Parsed help = Parse({"help", command});
    EXPECT_EQ(help.status, 0) << command;
    // The two routes are compared with each other, so the wording of a help text can change
    // without touching this test.
    EXPECT_EQ(help.out, Parse({command, "--help"}).out) << command;
  }
  Parsed unknown = Parse({"help", "recrod"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("vantik help: 'recrod' is no command; did you mean record?"), std::string::npos) << unknown.err;
}

// The help fits 80 columns when it goes to no terminal (a pipe, help2man),
// and an option's text names only options its command has, as the
// program's own text is its own.
TEST(CommandLine, HelpFitsEightyColumnsAndSaysOnlyWhatTheCommandHas) {
  for (const char* command : {"", "run", "record", "save", "serve", "design", "info"}) {
    std::vector<const char*> args = {"--help"};
    // The empty name stands for the program's own help: the line is then --help alone, and
    // otherwise the command followed by --help.
    if (*command) args.insert(args.begin(), command);
    const std::string help = Parse(args).out;
    std::istringstream lines(help);
    // The length is counted in bytes without the newline, and exactly 80 is allowed. A character
    // of several bytes would count as that many columns.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << command << ": " << line;
    // The newline and two spaces match only the option's own entry at the start of a line, not a
    // mention inside another option's text. The next check then works both ways: the phrase must
    // be there with the entry and absent without it.
    const bool hasCapture = help.find("\n  --capture ") != std::string::npos;
    EXPECT_EQ(help.find("--capture control") != std::string::npos, hasCapture) << command << ":\n" << help;
    // What a line without a command does is the program's own help only.
    EXPECT_EQ(help.find("Without a command") != std::string::npos, !*command) << command << ":\n" << help;
  }
}

TEST(CommandLine, WrapHelpFillsProseAndWrapsListsUnderTheirSecondColumn) {
  const std::string help =
      "Options:\n"
      "  --for TIME      stop after this time (1.5s, 200ms, 2m); default: until q\n"
      "\n"
      "A paragraph written for a wider screen, whose lines\n"
      "end where that screen did.\n"
      "  vantik record --script examples/playlist.vts -o frames/%04d.png\n"
      "  ThisWordIsLongerThanAnyLineOfTheWidthGiven\n";
  // The second column of --for starts after 18 characters. "stop after this time" brings the line
  // to 38, and "(1.5s," would pass 40, so it moves down under column 18. The vantik line has no
  // second column, so its continuation is indented by four more than its own two. The overlong
  // word is cut after 38 letters, which with the indent fill the 40 exactly.
  EXPECT_EQ(WrapHelp(help, 40),
            "Options:\n"
            "  --for TIME      stop after this time\n"
            "                  (1.5s, 200ms, 2m);\n"
            "                  default: until q\n"
            "\n"
            "A paragraph written for a wider screen,\n"
            "whose lines end where that screen did.\n"
            "  vantik record --script\n"
            "      examples/playlist.vts -o\n"
            "      frames/%04d.png\n"
            "  ThisWordIsLongerThanAnyLineOfTheWidthG\n"
            "      iven\n");
  // At 200 columns the entries and the example come back unchanged, but the paragraph still loses
  // its own line break: prose is joined first and then filled to the width.
  EXPECT_EQ(WrapHelp(help, 200), help.substr(0, help.find("A paragraph")) +
                                     "A paragraph written for a wider screen, whose lines end where that screen did.\n" +
                                     help.substr(help.find("  vantik")));
}

// A slip of a command's or an option's name gets the nearest one.
TEST(CommandLine, AMistypedNameGetsTheNearestOne) {
  const Bad cases[] = {
      {{"recrod"}, "vantik: 'recrod' is no command; did you mean record? The commands are run, record, save, serve, design and info"},
      {{"srve"}, "did you mean serve?"},  // a letter left out, rather than one changed (save)
      {{"inf"}, "did you mean info?"},
      {{"record", "--captoin", "Hi", "-o", "x.gif"}, "vantik record: '--captoin' is no option of vantik record; did you mean --caption?"},
      {{"--captoin", "Hi"}, "vantik run: '--captoin' is no option of vantik run; did you mean --caption?"},
      {{"record", "--lenght=5", "-o", "x.gif"}, "did you mean --length?"},
      {{"save", "--passes", "2", "-o", "x.frm"}, "'--passes' is no option of vantik save\n"},  // record's, and far from save's
      {{"dance"}, "'dance' is no command; the commands are"},                                // nothing near
  };
  // Rows ending in a newline also prove that no suggestion follows, since the message has to stop
  // there.
  for (const Bad& c : cases) {
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.status, 2) << c.args[0];
    EXPECT_NE(p.err.find(c.says), std::string::npos) << "message: " << p.err;
  }
  // Something is always the least distant, so there is a limit beyond which the answer is empty.
  // Case doesn't count: compared letter by letter, RECORD would differ from record in all six
  // places.
  EXPECT_EQ(Nearest("x", {"-o"}), "");
  EXPECT_EQ(Nearest("RECORD", {"run", "record"}), "record");
}

// Numbers are read as a person reads them, never as C literals (where 010
// is eight and 0x7CF is 1999).
TEST(CommandLine, NumbersAreDecimal) {
  const struct {
    const char* text;
    // -1 can mark a refusal because the accepted range starts at 0.
    int length;  // -1: refused
  } cases[] = {
      {"010", 10},      // a leading zero changes nothing
      {"09", 9},        // no octal digit to complain about
      {"0001999", 1999},
      {"0", 0},
      {"0x7CF", -1},    // no hexadecimal
      {"0b11", -1},
      {"1e3", -1},
      {"+5", -1},
      {" 5", -1},
      {"99999999999999999999", -1},  // too large, not wrapped round
  };
  for (const auto& c : cases) {
    Parsed q = Parse({"record", "--for", "1s", "--length", c.text, "-o", "x.gif"});
    EXPECT_EQ(q.status, c.length < 0 ? 2 : -1) << c.text << ": " << q.err;
    if (c.length >= 0) {
      EXPECT_EQ(q.options.props.length, c.length) << c.text;
    } else {
      // Wrong spellings and a number too large for the type get the same message, which names the
      // range.
      EXPECT_NE(q.err.find("is no whole number from 0 to 1999"), std::string::npos) << q.err;
    }
  }
  // Read as octal, 010 would be 8 and 08 would be no number at all, so these values show that the
  // other whole-number options follow the same rule as --length.
  Parsed fps = Parse({"record", "--fps", "010", "--scale", "08", "--passes", "007", "-o", "x.gif"});
  ASSERT_EQ(fps.status, -1) << fps.err;
  EXPECT_EQ(fps.options.fps, 10);
  EXPECT_EQ(fps.options.scale, 8);
  EXPECT_EQ(fps.options.passes, 7);
  // --speed takes a decimal fraction, nothing else a C library would read.
  for (const char* speed : {"0x1p3", "1e1", "inf", "nan", ".", "1.2.3", "-1"}) {
    // 0x1p3 is 8 and 1e1 is 10, both within the allowed 0.1 to 20, so it is their spelling that
    // gets them refused and not their size.
    Parsed bad = Parse({"run", "--speed", speed});
    EXPECT_EQ(bad.status, 2) << speed;
  }
  // Only the first entry names its type; the bare braces after it are converted to that pair. 20
  // is the upper limit and is still accepted.
  for (const auto& [text, value] : {std::pair{"2.5", 2.5}, {"02", 2.0}, {".5", 0.5}, {"20", 20.0}}) {
    Parsed ok = Parse({"run", "--speed", text});
    ASSERT_EQ(ok.status, -1) << text << ": " << ok.err;
    EXPECT_DOUBLE_EQ(ok.options.speed, value) << text;
  }
}

// A value quoted in a message never reaches the terminal as a control code.
TEST(CommandLine, QuotedValuesAreEscaped) {
  // One option takes a number and the other a name from a list, so two different messages quote
  // the value.
  for (const char* option : {"--length", "--display"}) {
    Parsed p = Parse({"run", option, "\x1b]0;owned\x07\r"});
    EXPECT_EQ(p.status, 2);
    // The message must hold the escapes as visible text, a backslash followed by x1B, while the
    // next two checks make sure that the raw bytes are gone.
    EXPECT_NE(p.err.find("'\\x1B]0;owned\\x07\\r'"), std::string::npos) << p.err;
    EXPECT_EQ(p.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(p.err.find('\r'), std::string::npos);
  }
  // A surplus word is reported by another message than a bad value, and has to be escaped there
  // too.
  Parsed stray = Parse({"run", "a.frm", "b\x1b[2J.frm"});
  EXPECT_EQ(stray.status, 2);
  EXPECT_EQ(stray.err.find('\x1b'), std::string::npos) << stray.err;
}

TEST(CommandLine, BadUsageExitsTwoNamingTheInput) {
  // The first three rows tell a word that could be a command from one that looks like a file:
  // dance is no command, while a name with an extension or a slash is a missing file. They hold
  // only while the working directory has no files of those names.
  const Bad cases[] = {
      {{"dance", "now"}, "vantik: 'dance' is no command"},      // no such command
      {{"nosuch.frm"}, "vantik: 'nosuch.frm': there is no such file to run"},  // a missing form
      {{"forms/shop"}, "'forms/shop': there is no such file to run"},               // a missing path
      {{"run", "--length", "2000"}, "--length"},                // past the 2000 display columns
      {{"run", "--length", "ten"}, "vantik run: --length: 'ten' is no whole number from 0 to 1999"},
      {{"run", "--led-type", "4"}, "--led-type"},
      {{"run", "--display", "hologram"}, "--display: 'hologram' is none of terminal, window or none"},
      {{"run", "--cells", "dots"}, "--cells: 'dots' is none of pixels or led"},
      {{"run", "--for", "5"}, "needs a unit"},
      {{"run", "--for", "soon"}, "'soon'"},
      {{"record", "--for", "2s", "--passes", "2", "-o", "x.gif"}, "--for and --passes contradict"},
      {{"record", "--passes", "0", "-o", "x.gif"}, "--passes"},
      {{"run", "--speed", "25"}, "--speed: '25' is no number from 0.1 to 20"},
      {{"record", "--speed", "0.05", "-o", "x.gif"}, "--speed"},
      {{"record", "--for", "2s"}, "--output"},                  // required
      {{"record", "--for", "2s", "--fps", "0", "-o", "x.gif"}, "--fps"},
      {{"record", "--for", "2s", "--capture", "desk", "-o", "x.gif"}, "--capture"},
      {{"record", "--for", "0s", "-o", "x.gif"}, "above 0s"},
      {{"record", "--for", "2s", "--start", "3s", "-o", "x.gif"}, "--start 3s is after the end"},
      {{"save"}, "--output"},
      {{"info", "a.frm", "extra"}, "not expected: extra"},
      {{"run", "a.frm", "b.frm", "c.frm"}, "vantik run: not expected: b.frm c.frm"},  // in the order given
      {{"save", "--flash", "--no-flash", "-o", "x.frm"}, "--flash and --no-flash contradict"},
      {{"--enabled", "--disabled"}, "vantik run: --disabled and --enabled contradict"},
  };
  for (const Bad& c : cases) {
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.status, 2) << c.args[0] << " " << p.err;
    EXPECT_NE(p.err.find(c.says), std::string::npos) << "message: " << p.err;
  }
}

TEST(CommandLine, CaptureNamesAreTheKindsInOrder) {
  // A name's place in kCaptureNames is the value of its kind, so a kind added or moved in the enum
  // needs the same change in the array, and kCaptureKinds must match.
  for (size_t k = 0; k < kCaptureKinds; ++k) EXPECT_EQ(CaptureKindNamed(kCaptureNames[k]), static_cast<CaptureKind>(k));
  // A text that names no kind gives an empty optional, not a default kind, which lets the caller
  // refuse it.
  EXPECT_EQ(CaptureKindNamed("Form"), std::nullopt);
  EXPECT_EQ(CaptureKindNamed(""), std::nullopt);
}

}  // namespace
}  // namespace vk::app
