// safe_file.h: the one way the platform, the host and the program write a
// file (forms, pictures, GIFs, frames).
//
// A file is never written in place. SafeFile::Open follows a symbolic link
// (a chain of them) to the file it names, so a link stays a link and its
// target gets the new bytes; a dangling link's target path is created.
// An existing output that is no regular file (a device, a FIFO, a socket, a
// folder) is refused and left alone. The bytes go to a new temporary file
// beside the target: created exclusively (never through a link planted under
// its name), private (0600) while it is written, and named
// ".vantik-XXXXXX.tmp" whatever the output's name is, so it fits beside any
// legal name and is recognisably ours. Commit flushes it to the disk, gives
// it the old file's owner, group and permission bits (set-user-id,
// set-group-id and sticky bits are never kept), or a new file's usual mode,
// and renames it over the target in one step. Until then a reader sees the
// old file whole.
//
// An uncommitted temporary file is removed by Abandon, by the destructor,
// and also when SIGTERM, SIGINT or SIGHUP ends the process: while one is
// live, a handler that removes it and then ends the process as the signal
// would is installed for each of those signals that has no handler of the
// program's own (a program that catches them ends its work in order, which
// abandons the file). A kill -9 cannot be caught: each Open removes our
// temporary files older than a day (and owned by this user) from the folder
// it writes in.
//
// Errors: run-time failures are results; every message starts with the
// path as given and says what is wrong ("out.png: it is a directory, not a
// regular file; nothing was written").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vk::platform {

class SafeFile {
 public:
  SafeFile() = default;
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;
  // Abandons a file that was opened and not committed.
  ~SafeFile();

  // Checks `path` and creates the temporary file for it. False with `error`
  // when the path cannot be written (nothing is made then). Abandons a file
  // opened before.
  [[nodiscard]] bool Open(const std::string& path, std::string* error);
  [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

  // The temporary file as a stdio stream for writers that want one (libpng).
  // The stream belongs to this object: do not close it. nullptr when no file
  // is open.
  [[nodiscard]] std::FILE* stream();
  // Appends bytes; false with `error` on a failed write.
  [[nodiscard]] bool Write(const void* data, size_t size, std::string* error);
  // Overwrites bytes already written, at `offset` from the start.
  [[nodiscard]] bool WriteAt(uint64_t offset, const void* data, size_t size, std::string* error);
  // Removes `count` bytes at `offset` from what was written, moving the
  // rest down (a header that turned out shorter than the room kept for it).
  [[nodiscard]] bool Cut(uint64_t offset, uint64_t count, std::string* error);

  // Hands what was written to the kernel and starts its way to the disk
  // without waiting for it, so that the caller's other work (the end of a
  // run) and the disk's overlap; Commit still waits until it is there.
  // False with `error` when the bytes cannot be written (the file is
  // abandoned then).
  [[nodiscard]] bool StartFlush(std::string* error);

  // Puts the file in place (see the top of this file). False with `error`
  // when it cannot be; the temporary file is then removed and the target
  // stays as it was. When the file is in place but the old owner or group
  // could not be kept, `warning` gets a message saying so; without
  // `warning` the message goes to the handler of SetSafeFileWarnings.
  [[nodiscard]] bool Commit(std::string* error, std::string* warning = nullptr);
  // Removes the temporary file; the target stays as it was.
  void Abandon();

  // The path as given to Open, and the file it writes (the end of its links).
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& target() const { return target_; }

 private:
  bool Fail(std::string* error, const std::string& what, int err);
  void Release();

  std::string path_;
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  std::FILE* stream_ = nullptr;
  int slot_ = -1;  // in the list of live temporary files the signal handler removes
};

// The files of a series (a recording's numbered frames), written as one.
// Each file is written whole and flushed to the disk (an fsync of its own)
// before it is put in place. A file whose name is free as the series
// begins is then put in place at once, under a name that is still free
// (it never replaces a file that appeared meanwhile). A file that replaces
// one waits, in one private folder (".vantik-XXXXXX.tmp", 0700) made
// beside the first target, until Commit renames each over its target,
// keeping the old file's owner and permission bits as SafeFile does. So
// after a crash every file of the series is either whole or not there, an
// existing file is either the old one or the new one, never half of either,
// and a series that fails or is interrupted before Commit changes no file
// that was there: the new names it had put in place are taken away again
// (by Abandon, the destructor, or SIGTERM, SIGINT or SIGHUP as a SafeFile's
// temporary file is), only while they still hold its file. The checks of
// each path are SafeFile's; a target that a link leads out of the series'
// folder is written as a SafeFile of its own at once. The folder and what
// it holds go when the series ends, and, left by a kill -9, with the stale
// temporary files of a later Open in the folder.
//
// The caller's thread only checks each name (against the folder's names,
// read once as the series begins) and hands the bytes over: a few threads
// of the series' own create, write, flush and place the files, so the
// caller's work (encoding the next frame) and the kernel's overlap. At most
// a bounded number of files (and bytes) wait for them; Write waits when
// that is reached. A failure on those threads is reported, naming its file,
// by the next Write or by Commit, and abandons the series.
class SafeFileSeries {
 public:
  SafeFileSeries();
  SafeFileSeries(const SafeFileSeries&) = delete;
  SafeFileSeries& operator=(const SafeFileSeries&) = delete;
  ~SafeFileSeries();

  // Takes `bytes` as the file `path` will hold once the series is
  // committed. False with `error` (starting with the path) when the path
  // cannot be written or an earlier file of the series failed; the series
  // is then abandoned.
  [[nodiscard]] bool Write(const std::string& path, std::string_view bytes, std::string* error);
  // Makes a file's bytes into *bytes, on the series' threads; false when
  // they cannot be made.
  using Maker = std::function<bool(std::string* bytes)>;
  // As Write, with the bytes made by `make` on the series' threads, so that
  // making them (encoding a frame) overlaps too. `weight` is what the file
  // holds in memory while it waits (counted against the bound above);
  // when `make` fails, the series fails with "PATH: " and `failed`.
  [[nodiscard]] bool WriteMade(const std::string& path, Maker make, size_t weight, const std::string& failed,
                               std::string* error);
  // Puts every file of the series in place (see above). False with `error`
  // when a file could not be written, flushed or put in place under its new
  // name (the series is then abandoned), or one that replaces a file could
  // not be renamed (the new names and the ones before it are in place, it
  // and the rest are not).
  [[nodiscard]] bool Commit(std::string* error);
  // Removes every held file and the folder; no target changes.
  void Abandon();
  // The files the series has taken since it began.
  [[nodiscard]] size_t held() const;

 private:
  struct State;
  bool Fail(std::string* error, const std::string& path, const std::string& what, int err);
  bool Begin(const std::string& folder, const std::string& path, std::string* error);
  bool Take(const std::string& path, std::string bytes, Maker make, size_t weight, const std::string& unmade,
            std::string* error);
  // True when a file failed on the series' threads: `error` gets its
  // message and the series is abandoned.
  bool Failed(std::string* error);
  std::unique_ptr<State> state_;
};

// Where warnings of commits that were given no `warning` go (the program
// prints them); none by default.
void SetSafeFileWarnings(std::function<void(const std::string&)> handler);

// Writes `bytes` as the whole of `path` through a SafeFile.
[[nodiscard]] bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error,
                                   std::string* warning = nullptr);

// The name of our temporary files: ".vantik-" six characters ".tmp".
[[nodiscard]] bool IsSafeFileTemporaryName(std::string_view name);

}  // namespace vk::platform
