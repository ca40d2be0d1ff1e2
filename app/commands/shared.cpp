// shared.cpp: what the commands share: the messages, and the form opened on
// a session with its script checked.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "commands.h"
#include "vantik/printable.h"

namespace vk::app::commands {
namespace {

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
      const bool caption = a.kind == ScriptAction::Kind::SetProperty && EqualsNoCase(a.property, "caption");
      if (caption && holdsBlank(a.value)) lines.push_back(a.line);
    }
    if (!lines.empty()) where.push_back(ScriptLines(*script, lines));
  }
  if (blank.empty()) return;
  Say(command, BlankNotice(blank) + " in " + JoinedList(where) + " (the sign's font has " + kSignCharacters + ")");
}

// Loads the script (if any) and checks it against the control class; false
// after saying what is wrong with it.
bool PrepareScript(const std::string& command, const Options& o, const Session& session, Script* script) {
  if (o.script.empty()) return true;
  *script = LoadScript(o.script);
  std::vector<std::string> errors = script->errors;
  for (const std::string& e : session.CheckScript(*script)) errors.push_back(e);
  // In the order of the lines: the lines' own faults and their values'
  // are found apart, the values in the order of their times.
  const std::string prefix = script->name + ":";
  const auto lineOf = [&](const std::string& e) {
    return e.starts_with(prefix) ? std::strtol(e.c_str() + prefix.size(), nullptr, 10) : 0L;
  };
  std::stable_sort(errors.begin(), errors.end(), [&](const std::string& a, const std::string& b) { return lineOf(a) < lineOf(b); });
  for (const std::string& e : errors) Say(command, e);
  return errors.empty();
}

void FitScreen(const Session& session) {
  // Room for the form where it stands when restored, if it is minimized.
  WINDOWPLACEMENT place{};
  GetWindowPlacement(session.formWindow(), &place);
  const RECT r = place.rcNormalPosition;
  platform::SetScreenSize(std::max<int>(640, r.right + 8), std::max<int>(480, r.bottom + 8));
}

}  // namespace

uint32_t SignMs(uint32_t ms, double speed) { return static_cast<uint32_t>(std::llround(ms * speed)); }

void Say(const std::string& command, const std::string& message) {
  // One write: standard error is unbuffered.
  std::cerr << "vantik " + command + ": " + PrintableUtf8(message) + "\n";
}

namespace {
std::function<int()>& AtEnd() {
  static std::function<int()> finish;
  return finish;
}
}  // namespace

void FinishAtEnd(std::function<int()> finish) { AtEnd() = std::move(finish); }

int Finish(int status) {
  std::function<int()> finish = std::move(AtEnd());
  AtEnd() = nullptr;
  return finish && status == 0 ? finish() : status;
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

bool StartSession(const std::string& command, const Options& o, Session* session) {
  std::string error;
  if (session->Start(o, &error)) return true;
  // A script where the form goes ("vantik record play.vts -o x.gif") is
  // told as what it is, not by the first line no form file has.
  if (!o.form.empty()) {
    const Script script = LoadScript(o.form);
    if (script.ok() && !script.actions.empty()) {
      Say(command, o.form + " is a script, not a form: give it as --script " + o.form);
      return false;
    }
  }
  for (const std::string& n : session->notices()) Say(command, n);
  Say(command, error);
  return false;
}

bool OpenForm(const std::string& command, const Options& o, Session* session, Script* script) {
  if (!StartSession(command, o, session)) return false;
  FitScreen(*session);
  if (!PrepareScript(command, o, *session, script)) return false;
  SayNotices(command, o, *session, script);
  return true;
}

}  // namespace vk::app::commands
