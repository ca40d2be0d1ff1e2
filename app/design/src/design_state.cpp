// The design's state. A file's bytes are read whole to be compared: a form
// is small, and a change of the file's time alone (a touch, a copy kept
// with its time) is no change of the form.
#include "design_state.h"

#include <fstream>
#include <iterator>

#include "vantik/design.hpp"
#include "vantik/printable.h"
#include "vantik/safe_file.h"

namespace vk::app {
namespace {

namespace fs = std::filesystem;

// A form file larger than this is none the host wrote.
constexpr std::streamoff kMaxFormBytes = 16 * 1024 * 1024;

// An empty file gives an empty string, while a missing file, a folder, one that cannot be opened
// or one past the limit gives nullopt; callers cannot tell those apart.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char piece[64 * 1024];
  // The last read comes up short and fails the stream, so gcount() is what keeps the tail: 100000
  // bytes arrive as 65536, then 34464, then 0 ends the loop.
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    bytes.append(piece, static_cast<size_t>(in.gcount()));
    if (static_cast<std::streamoff>(bytes.size()) > kMaxFormBytes) return std::nullopt;
  }
  return bytes;
}

// The folder as the system names it, links resolved; the path itself when
// it cannot be resolved.
fs::path Resolved(const fs::path& p) {
  // Save compares folders for equality, so both sides have to pass through here or two spellings
  // of one folder would differ.
  std::error_code ec;
  fs::path r = fs::weakly_canonical(fs::absolute(p, ec), ec);
  return ec ? p : r;
}

}  // namespace

// "forms/a.frm" gives "forms/.a.frm.vantik-recover"; an empty path gives
// ".Form1.frm.vantik-recover" in the current folder.
std::string RecoveryPath(const std::string& formPath) {
  const fs::path p = formPath.empty() ? fs::path("Form1.frm") : fs::path(formPath);
  // Appended, not "." + ...: GCC 12 at -O3 takes that for an overlapping copy.
  std::string name = ".";
  name += p.filename().string();
  name += ".vantik-recover";
  return (p.parent_path() / name).string();
}

bool DesignState::Open(const Options& o, std::string* error, std::vector<std::string>* warnings) {
  anywhere_ = o.allowSaveAnywhere;
  snap_ = o.snap && o.grid > 0;
  std::error_code ec;
  saveFolders_.push_back(Resolved(fs::current_path(ec)));
  if (!o.form.empty()) {
    host::LoadResult loaded = host::LoadForm(o.form);
    if (!loaded.status) {
      *error = loaded.status.message;
      return false;
    }
    *warnings = loaded.warnings;
    form_ = loaded.form;
    path_ = o.form;
    diskText_ = ReadWhole(o.form);
    // A bare file name has an empty parent, so "." stands in for it. This folder goes in last
    // because Save's refusal names saveFolders_.back().
    saveFolders_.push_back(Resolved(fs::path(o.form).parent_path().empty() ? fs::path(".") : fs::path(o.form).parent_path()));
  } else {
    form_ = host::NewForm("Form1");
    if (form_ == 0) {
      *error = "the host could not make a new form";
      return false;
    }
  }
  // Taken from the host, not from the file's bytes, so a file the host would write differently
  // does not count as modified on opening.
  savedText_ = host::FormText(form_).value_or("");
  history_ = std::make_unique<host::DesignHistory>(form_);
  if (std::optional<std::string> kept = ReadWhole(Recovery())) recovery_ = std::move(kept);
  return true;
}

std::string DesignState::Recovery() const { return RecoveryPath(path_); }

// Compares texts instead of keeping a flag, so undoing back to the saved text clears the mark.
bool DesignState::modified() const { return host::FormText(form_).value_or("") != savedText_; }

void DesignState::Changed() {
  if (history_) history_->Changed();
  ++version_;
}

// Needs a successful Open, which makes history_. The version rises even when the step fails.
host::Status DesignState::Undo() {
  host::Status st = history_->Undo();
  ++version_;
  return st;
}

host::Status DesignState::Redo() {
  host::Status st = history_->Redo();
  ++version_;
  return st;
}

host::Status DesignState::Discard() { return history_ ? history_->Revert() : host::Status::Ok(); }

// Asking for the state it is already in does nothing. On a stop, design mode is set before Revert
// puts back the last recorded step.
host::Status DesignState::Run(bool run) {
  if (run == running_) return host::Status::Ok();
  running_ = run;
  ++version_;
  host::SetHostMode(run ? host::HostMode::Run : host::HostMode::Design);
  return run ? host::Status::Ok() : history_->Revert();
}

SaveOutcome DesignState::Save(const std::string& asPath, bool overwrite) {
  SaveOutcome out;
  const std::string target = asPath.empty() ? path_ : asPath;
  if (target.empty()) {
    out.status = 409;
    out.needsPath = true;
    out.message = "the form has no file yet: give the file to save it as";
    return out;
  }
  std::error_code ec;
  // equivalent() catches another spelling of, or a link to, the form's own file; an error in it
  // counts as a different file.
  const bool own = !path_.empty() && (target == path_ || fs::equivalent(target, path_, ec));
  if (!asPath.empty() && !own) {
    if (fs::is_directory(target, ec)) {
      out.status = 422;
      out.message = PrintableUtf8(target) + " is a folder: give the name of a form file in it";
      return out;
    }
    // The folder must match exactly: with /a allowed, /a/b/x.frm is refused.
    const fs::path folder = Resolved(fs::absolute(fs::path(target), ec).parent_path());
    bool allowed = anywhere_;
    for (const fs::path& f : saveFolders_) allowed = allowed || f == folder;
    if (!allowed) {
      out.status = 422;
      out.message = PrintableUtf8(target) + " is outside the folder the form came from and the current folder (" +
                    PrintableUtf8(saveFolders_.back().string()) +
                    "); start vantik design with --allow-save-anywhere to save elsewhere";
      return out;
    }
    // symlink_status does not follow links, so a dangling link also counts as there.
    if (fs::exists(fs::symlink_status(target, ec)) && !overwrite) {
      out.status = 409;
      out.exists = true;
      out.message = PrintableUtf8(target) + " is there already: save again to replace it";
      return out;
    }
  }
  // A file that has since been deleted or cannot be read is no conflict, and the save goes ahead.
  if (own && diskText_ && !overwrite) {
    const std::optional<std::string> now = ReadWhole(path_);
    if (now && *now != *diskText_) {
      out.status = 409;
      out.changedOnDisk = true;
      out.message = PrintableUtf8(path_) + " was changed by someone else since it was opened: save again to write over those changes";
      return out;
    }
  }
  if (host::Status st = host::SaveForm(form_, target); !st) {
    out.status = 422;
    out.message = PrintableUtf8(st.message);
    return out;
  }
  // Recovery() derives from path_, so the old name must be taken before path_ changes.
  const std::string oldRecovery = Recovery();
  path_ = target;
  savedText_ = host::FormText(form_).value_or("");
  diskText_ = savedText_;
  fs::remove(oldRecovery, ec);
  fs::remove(Recovery(), ec);
  recovery_.reset();
  ++version_;
  out.message = "saved the form to " + PrintableUtf8(target);
  return out;
}

host::Status DesignState::Recover(bool use) {
  if (!recovery_) return host::Status::Error("there is no recovered form to open");
  std::error_code ec;
  if (!use) {
    fs::remove(Recovery(), ec);
    recovery_.reset();
    ++version_;
    return host::Status::Ok();
  }
  // Loaded before the current form is closed, so a failure keeps both that form and the offer.
  host::LoadResult loaded = host::LoadFormText(*recovery_, Recovery());
  if (!loaded.status) return loaded.status;
  // The history was built on the old form, so it goes before that form is closed.
  history_.reset();
  host::CloseForm(form_);
  form_ = loaded.form;
  history_ = std::make_unique<host::DesignHistory>(form_);
  // Only the offer ends here: the file stays until a save, and savedText_ is untouched, so
  // recovered work that differs from it shows as unsaved.
  recovery_.reset();
  ++version_;
  return host::Status::Ok();
}

bool DesignState::KeepUnsaved(std::string* error) const {
  if (!modified()) return true;
  return platform::WriteFileSafely(Recovery(), host::FormText(form_).value_or(""), error);
}

}  // namespace vk::app
