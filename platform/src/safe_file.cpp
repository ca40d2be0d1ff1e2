// safe_file.cpp: files written through a temporary file renamed over the
// target (see safe_file.h), and the signal handler that removes temporary
// files still being written when the process is told to end.
//
// The handler may run at any instruction, so the live temporary files are a
// fixed table of paths with a flag each, filled before the flag is set and
// freed by clearing the flag first: the handler only reads the table and
// calls unlink, which is safe in a signal handler.
#include "vantik/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

namespace vk::platform {
namespace {

constexpr int kSlots = 16;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kMaxLinks = 40;  // as the kernel follows them
constexpr time_t kStaleSeconds = 24 * 60 * 60;

char g_paths[kSlots][PATH_MAX];
volatile sig_atomic_t g_used[kSlots];
volatile sig_atomic_t g_isFolder[kSlots];  // a series' folder: its files go first
bool g_ours[std::size(kSignals)];  // the handler of that signal is ours

// Empties a series' folder (it holds only files we made) with calls that
// are safe in a signal handler: the directory read through the system call
// itself, each entry removed relative to the folder.
void EmptyFolderInHandler(const char* folder) {
  const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  alignas(8) char buffer[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
      unsigned short length;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      const char* name = buffer + at + 19;
      if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))) (void)::unlinkat(dir, name, 0);
      at += length;
    }
  }
  ::close(dir);
}

void RemoveLiveTemporaryFiles(int sig) {
  const int saved = errno;
  for (int i = 0; i < kSlots; ++i) {
    if (!g_used[i]) continue;
    if (g_isFolder[i]) {
      EmptyFolderInHandler(g_paths[i]);
      ::rmdir(g_paths[i]);
    } else {
      ::unlink(g_paths[i]);
    }
  }
  errno = saved;
  // SA_RESETHAND has put the default action back and the signal stays
  // blocked until this handler returns, so the process then ends by it.
  ::raise(sig);
}

bool AnyLive() {
  for (int i = 0; i < kSlots; ++i)
    if (g_used[i]) return true;
  return false;
}

// Our handler for each ending signal the program does not catch itself.
void InstallHandlers() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (g_ours[i]) continue;
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = RemoveLiveTemporaryFiles;
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESETHAND;
    if (::sigaction(kSignals[i], &sa, nullptr) == 0) g_ours[i] = true;
  }
}

void RemoveHandlers() {
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    if (!g_ours[i]) continue;
    g_ours[i] = false;
    struct sigaction current {};
    if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler != RemoveLiveTemporaryFiles) continue;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    (void)::sigaction(kSignals[i], &sa, nullptr);
  }
}

// -1 when the table is full: the file is still written safely, only a
// signal would leave it behind.
int Register(const std::string& path, bool folder = false) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_used[i]) continue;
    std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
    g_isFolder[i] = folder;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_used[i] = 1;
    InstallHandlers();
    return i;
  }
  return -1;
}

void Unregister(int slot) {
  if (slot < 0) return;
  g_used[slot] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!AnyLive()) RemoveHandlers();
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

std::string NotRegular(mode_t mode) {
  return std::string("it is ") + KindOf(mode) + ", not a regular file; nothing was written";
}

std::string UserName(uid_t uid) {
  if (const passwd* p = ::getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  if (const group* g = ::getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

// Follows `path` through its symbolic links. *exists tells whether the end
// is there; *st is its lstat when it is.
bool Resolve(const std::string& path, std::string* target, bool* exists, struct stat* st, std::string* why) {
  std::string p = path;
  for (int hops = 0;; ++hops) {
    if (::lstat(p.c_str(), st) != 0) {
      if (errno != ENOENT) {
        *why = std::strerror(errno);
        return false;
      }
      *exists = false;
      *target = p;
      return true;
    }
    if (!S_ISLNK(st->st_mode)) {
      *exists = true;
      *target = p;
      return true;
    }
    if (hops == kMaxLinks) {
      *why = "too many levels of symbolic links";
      return false;
    }
    // The kernel's rule for shared folders (sticky, anyone may write, as
    // /tmp): a link there is followed only when it belongs to this user or
    // to the folder's owner, or anyone could aim our output at any file.
    struct stat folder {};
    if (::stat(Folder(p).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
        st->st_uid != ::geteuid() && st->st_uid != folder.st_uid) {
      *why = p == path ? "it is a link in a shared folder and belongs to another user (" + UserName(st->st_uid) +
                             "); it is not followed"
                       : "the link " + p + " is in a shared folder and belongs to another user (" +
                             UserName(st->st_uid) + "); it is not followed";
      return false;
    }
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size() - 1);
    if (n < 0) {
      *why = std::string("cannot read the symbolic link ") + p + ": " + std::strerror(errno);
      return false;
    }
    const std::string to(link.data(), static_cast<size_t>(n));
    // A relative link counts from the folder the link is in.
    p = to.front() == '/' || p.find('/') == std::string::npos ? to : Folder(p) + "/" + to;
  }
}

// Our temporary files left by a process that could not clean up (kill -9,
// a power cut), once per folder and process: a long sequence of frames
// writes into one folder thousands of times.
void RemoveStale(const std::string& folder) {
  static std::set<std::string> cleaned;
  if (!cleaned.insert(folder).second) return;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const time_t now = std::time(nullptr);
  const uid_t me = ::geteuid();
  while (const dirent* e = ::readdir(d)) {
    if (!IsSafeFileTemporaryName(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (st.st_uid != me || now - st.st_mtime <= kStaleSeconds) continue;
    if (S_ISREG(st.st_mode)) {
      (void)::unlinkat(::dirfd(d), e->d_name, 0);
    } else if (S_ISDIR(st.st_mode)) {  // a series' folder
      const std::string inside = folder + "/" + e->d_name;
      EmptyFolderInHandler(inside.c_str());
      (void)::unlinkat(::dirfd(d), e->d_name, AT_REMOVEDIR);
    }
  }
  ::closedir(d);
}

std::function<void(const std::string&)>& WarningHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives the new file `fd`, about to replace `target`, the old file's owner,
// group and permission bits (a new file's usual mode if there is none).
// False with `why` when the target is no regular file now or the mode
// cannot be set (errno then says why).
bool TakeOverFrom(int fd, const std::string& target, const std::string& path, std::string* warning, std::string* why) {
  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
    *why = NotRegular(old.st_mode);
    errno = 0;
    return false;
  }
  mode_t mode = NewFileMode();
  if (exists && S_ISREG(old.st_mode)) {
    // Permission bits only: a copied set-id bit would hand out rights the
    // new bytes were never given.
    mode = old.st_mode & 0777;
    struct stat mine {};
    if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      const int err = errno;
      // The group alone may still be kept (a member of it).
      const bool groupKept = mine.st_gid == old.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
      const std::string message = path + ": the file now belongs to " + UserName(mine.st_uid) + ":" +
                   GroupName(groupKept ? old.st_gid : mine.st_gid) + "; its owner " + UserName(old.st_uid) + ":" +
                   GroupName(old.st_gid) + " could not be kept: " + std::strerror(err);
      if (warning)
        *warning = message;
      else if (WarningHandler())
        WarningHandler()(message);
    }
  }
  if (::fchmod(fd, mode) != 0) {
    *why = "cannot set the permissions of the new file";
    return false;
  }
  return true;
}

}  // namespace

bool IsSafeFileTemporaryName(std::string_view name) {
  return name.size() == 18 && name.substr(0, 8) == ".vantik-" && name.substr(14) == ".tmp";
}

void SetSafeFileWarnings(std::function<void(const std::string&)> handler) { WarningHandler() = std::move(handler); }

SafeFile::~SafeFile() { Abandon(); }

bool SafeFile::Fail(std::string* error, const std::string& what, int err) {
  if (error) *error = path_ + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string());
  Abandon();
  return false;
}

void SafeFile::Release() {
  if (stream_) {
    std::fclose(stream_);
  } else if (fd_ >= 0) {
    ::close(fd_);
  }
  stream_ = nullptr;
  fd_ = -1;
}

bool SafeFile::Open(const std::string& path, std::string* error) {
  Abandon();
  path_ = path;
  if (path.empty()) return Fail(error, "no file name", 0);
  bool exists = false;
  struct stat st {};
  std::string why;
  if (!Resolve(path, &target_, &exists, &st, &why)) return Fail(error, why, 0);
  if (exists && !S_ISREG(st.st_mode)) return Fail(error, NotRegular(st.st_mode), 0);
  // A process's own links (/dev/stdout, /proc/self/fd/N) read as text that
  // names no path ("pipe:[123]"), yet lead to what the descriptor holds.
  if (struct stat led {}; !exists && ::stat(path.c_str(), &led) == 0 && !S_ISREG(led.st_mode))
    return Fail(error, NotRegular(led.st_mode), 0);
  const std::string folder = Folder(target_);
  RemoveStale(folder);
  std::string name = folder + "/.vantik-XXXXXX.tmp";
  // The ending signals wait while the file is made and listed, so none can
  // end the process between the two and leave the file behind.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : kSignals) sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  // O_EXCL with O_CREAT never follows a link planted under the name.
  fd_ = ::mkostemps(name.data(), 4, O_CLOEXEC | O_NOFOLLOW);
  const int err = errno;
  if (fd_ >= 0) {
    temp_ = name;
    slot_ = Register(temp_);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd_ < 0) return Fail(error, "cannot create a temporary file in " + folder, err);
  return true;
}

std::FILE* SafeFile::stream() {
  if (fd_ < 0) return nullptr;
  if (!stream_) stream_ = ::fdopen(fd_, "wb");
  return stream_;
}

bool SafeFile::Write(const void* data, size_t size, std::string* error) {
  if (fd_ < 0) return Fail(error, "the file is not open", 0);
  if (stream_) {
    if (std::fwrite(data, 1, size, stream_) != size) return Fail(error, "cannot write it", errno);
    return true;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, "cannot write it", n < 0 ? errno : ENOSPC);
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SafeFile::WriteAt(uint64_t offset, const void* data, size_t size, std::string* error) {
  if (fd_ < 0) return Fail(error, "the file is not open", 0);
  if (stream_ && std::fflush(stream_) != 0) return Fail(error, "cannot write it", errno);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, "cannot write it", n < 0 ? errno : ENOSPC);
    p += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool SafeFile::Cut(uint64_t offset, uint64_t count, std::string* error) {
  if (fd_ < 0) return Fail(error, "the file is not open", 0);
  if (stream_ && std::fflush(stream_) != 0) return Fail(error, "cannot write it", errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail(error, "cannot write it", errno);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (offset > size || count > size - offset) return Fail(error, "cannot cut past the end of what was written", 0);
  std::vector<char> buffer(64 * 1024);
  for (uint64_t from = offset + count; from < size;) {
    const ssize_t n = ::pread(fd_, buffer.data(), static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - from)),
                              static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(error, "cannot write it", n < 0 ? errno : EIO);
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::pwrite(fd_, buffer.data() + done, static_cast<size_t>(n - done),
                                 static_cast<off_t>(from - count + static_cast<uint64_t>(done)));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return Fail(error, "cannot write it", w < 0 ? errno : ENOSPC);
      done += w;
    }
    from += static_cast<uint64_t>(n);
  }
  if (::ftruncate(fd_, static_cast<off_t>(size - count)) != 0) return Fail(error, "cannot write it", errno);
  if (::lseek(fd_, 0, SEEK_END) < 0) return Fail(error, "cannot write it", errno);
  return true;
}

bool SafeFile::Commit(std::string* error, std::string* warning) {
  if (fd_ < 0) return Fail(error, "the file is not open", 0);
  if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_))) return Fail(error, "cannot write it", errno);
  if (::fsync(fd_) != 0 && errno != EINVAL) return Fail(error, "cannot write it", errno);

  // Looked at again: the target may have changed since Open.
  std::string why;
  if (!TakeOverFrom(fd_, target_, path_, warning, &why)) return Fail(error, why, errno);
  const int closed = stream_ ? std::fclose(stream_) : ::close(fd_);
  stream_ = nullptr;
  fd_ = -1;
  if (closed != 0) return Fail(error, "cannot write it", errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(error, "cannot put the new file in place", errno);
  Unregister(slot_);
  slot_ = -1;
  temp_.clear();
  return true;
}

void SafeFile::Abandon() {
  Release();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  Unregister(slot_);
  slot_ = -1;
}

// ---- Series ----------------------------------------------------------------

SafeFileSeries::~SafeFileSeries() { Abandon(); }

bool SafeFileSeries::Fail(std::string* error, const std::string& path, const std::string& what, int err) {
  if (error) *error = path + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string());
  Abandon();
  return false;
}

bool SafeFileSeries::Write(const std::string& path, std::string_view bytes, std::string* error) {
  if (path.empty()) return Fail(error, path, "no file name", 0);
  bool exists = false;
  struct stat st {};
  std::string target, why;
  if (!Resolve(path, &target, &exists, &st, &why)) return Fail(error, path, why, 0);
  if (exists && !S_ISREG(st.st_mode)) return Fail(error, path, NotRegular(st.st_mode), 0);
  if (struct stat led {}; !exists && ::stat(path.c_str(), &led) == 0 && !S_ISREG(led.st_mode))
    return Fail(error, path, NotRegular(led.st_mode), 0);
  const std::string folder = Folder(target);
  if (private_.empty()) {
    RemoveStale(folder);
    // A folder of a fresh name, made exclusively (mkdir never follows a
    // link planted under the name); the ending signals wait while it is
    // made and listed.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : kSignals) sigaddset(&ending, sig);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    int err = 0;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100 && private_.empty(); ++attempt) {
      std::string name = folder + "/.vantik-";
      for (int i = 0; i < 6; ++i) name += kLetters[::arc4random_uniform(sizeof kLetters - 1)];
      name += ".tmp";
      if (::mkdir(name.c_str(), 0700) == 0) {
        private_ = name;
        slot_ = Register(private_, true);
      } else if ((err = errno) != EEXIST) {
        break;
      }
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (private_.empty()) return Fail(error, path, "cannot create a temporary folder in " + folder, err);
    folder_ = folder;
  }
  if (folder != folder_) {  // led elsewhere: on its own, at once
    SafeFile one;
    if (!one.Open(path, error) || !one.Write(bytes.data(), bytes.size(), error) || !one.Commit(error)) {
      Abandon();
      return false;
    }
    return true;
  }
  // A new file gets the usual mode as it is made (the folder keeps it
  // private meanwhile); one written over gets the old file's below.
  const std::string temp = private_ + "/" + std::to_string(held_.size());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
  if (fd < 0) return Fail(error, path, "cannot create a temporary file in " + private_, errno);
  held_.push_back({path, temp, target});
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return Fail(error, path, "cannot write it", err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (exists && !TakeOverFrom(fd, target, path, nullptr, &why)) {
    const int err = errno;
    ::close(fd);
    return Fail(error, path, why, err);
  }
  if (::close(fd) != 0) return Fail(error, path, "cannot write it", errno);
  return true;
}

bool SafeFileSeries::Commit(std::string* error) {
  if (private_.empty()) return true;
  // Every held file on the disk before any is put in place: one syncfs of
  // the file system, or an fsync of each where the system has none.
  const int dir = ::open(private_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool synced = dir >= 0 && ::syncfs(dir) == 0;
  if (dir >= 0) ::close(dir);
  for (size_t i = 0; !synced && i < held_.size(); ++i) {
    const int fd = ::open(held_[i].temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool ok = fd >= 0 && (::fsync(fd) == 0 || errno == EINVAL);
    const int err = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) return Fail(error, held_[i].path, "cannot write it", err);
    if (i + 1 == held_.size()) synced = true;
  }
  for (size_t i = 0; i < held_.size(); ++i) {
    const Held& h = held_[i];
    struct stat now {};
    if (::lstat(h.target.c_str(), &now) == 0 && !S_ISREG(now.st_mode) && !S_ISLNK(now.st_mode))
      return Fail(error, h.path, NotRegular(now.st_mode), 0);
    if (::rename(h.temp.c_str(), h.target.c_str()) != 0) {
      const int err = errno;
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(i));
      return Fail(error, h.path, "cannot put the new file in place", err);
    }
  }
  held_.clear();
  Abandon();  // the folder, now empty
  return true;
}

void SafeFileSeries::Abandon() {
  for (const Held& h : held_) (void)::unlink(h.temp.c_str());
  held_.clear();
  if (!private_.empty()) {
    (void)::rmdir(private_.c_str());
    private_.clear();
  }
  Unregister(slot_);
  slot_ = -1;
}

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error, std::string* warning) {
  SafeFile file;
  if (!file.Open(path, error)) return false;
  if (!file.Write(bytes.data(), bytes.size(), error)) return false;
  return file.Commit(error, warning);
}

}  // namespace vk::platform
