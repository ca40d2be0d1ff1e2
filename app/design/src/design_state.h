// design_state.h: the one design the server holds, on the loop's thread:
// the form, the file it came from and goes to, its history for undo and
// redo, what was saved last (the unsaved-changes mark), and the recovery
// file. The pages are views of it.
//
// Errors: a save that is refused or fails is a SaveOutcome with the status
// the API answers and a message that names the file and what is wrong.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantik/cli.hpp"
#include "vantik/host.hpp"
#include "vantik/host_design.hpp"

namespace vk::app {

struct SaveOutcome {
  int status = 200;     // 200 saved; 409 asks first (exists, changed on disk, no file yet); 422 refused
  std::string message;  // UTF-8
  bool exists = false;          // save as over another file that is there
  bool changedOnDisk = false;   // the form's file changed since it was opened or saved
  bool needsPath = false;       // a new form that has no file yet
};

class DesignState {
 public:
  // Opens options.form (or makes a new Form1) on the host, which must have
  // the control module loaded in design mode. False with `error`; the
  // form's skipped lines go to `warnings`.
  [[nodiscard]] bool Open(const Options& options, std::string* error, std::vector<std::string>* warnings);

  [[nodiscard]] host::FormId form() const { return form_; }
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] bool modified() const;
  // Counts every change, so a page sees that it is behind.
  [[nodiscard]] uint64_t version() const { return version_; }
  [[nodiscard]] bool snap() const { return snap_; }
  [[nodiscard]] bool CanUndo() const { return history_ && history_->CanUndo(); }
  [[nodiscard]] bool CanRedo() const { return history_ && history_->CanRedo(); }

  // After each change made to the form: the next step of its history.
  void Changed();
  host::Status Undo();
  host::Status Redo();
  // Brings the form back to the last step: a change that failed half way
  // leaves nothing behind.
  host::Status Discard();
  // Runs the form as `vantik run` would, in place: the host shows its run
  // time face and clicks and keys reach the controls. Stopping returns to
  // design with the form as it was before the run.
  [[nodiscard]] bool running() const { return running_; }
  host::Status Run(bool run);

  // Saves to the form's own file (path empty) or to `path` ("Save as"). A
  // path outside the form's folder and the current folder is refused
  // unless the design allows it; another file that is there, or the
  // form's own file changed on disk since, is only written over with
  // `overwrite`.
  SaveOutcome Save(const std::string& path, bool overwrite);

  // The recovery file found when the form was opened, until it is used or
  // discarded.
  [[nodiscard]] bool recoveryOffered() const { return recovery_.has_value(); }
  // Opens the recovered form in place of the one on the host (`use`), or
  // deletes the recovery file.
  host::Status Recover(bool use);
  // Unsaved changes into the recovery file (nothing when there are none).
  // False with `error` when it cannot be written.
  [[nodiscard]] bool KeepUnsaved(std::string* error) const;

 private:
  [[nodiscard]] std::string Recovery() const;

  host::FormId form_ = 0;
  std::string path_;
  std::unique_ptr<host::DesignHistory> history_;
  std::string savedText_;                // the form's text when opened or last saved
  std::optional<std::string> diskText_;  // the file's bytes then, to see a change made by another
  std::vector<std::filesystem::path> saveFolders_;
  bool anywhere_ = false;
  bool snap_ = true;
  uint64_t version_ = 0;
  bool running_ = false;
  std::optional<std::string> recovery_;
};

}  // namespace vk::app
