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
#include <pthread.h>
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
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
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
// In a series' folder: the names it has put in place (see the series below).
constexpr char kPlacedList[] = "placed";
std::atomic<bool> g_ending{false};  // the handler is removing the files: make no more
static_assert(std::atomic<bool>::is_always_lock_free, "read and set in a signal handler");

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

// Removes the files a series has put in place under names that were free,
// listed in its folder's kPlacedList ("inode/name" and a NUL each, the name
// in the folder above), with calls that are safe in a signal handler.
void RemovePlacedInHandler(const char* folder) {
  char above[PATH_MAX];
  size_t slash = sizeof above;
  for (size_t n = 0; folder[n] && n + 1 < sizeof above; ++n) {
    above[n] = folder[n];
    if (folder[n] == '/') slash = n;
  }
  if (slash == sizeof above) {
    above[0] = '.';
    above[1] = 0;
  } else {
    above[slash == 0 ? 1 : slash] = 0;
  }
  const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int list = dir >= 0 ? ::openat(dir, kPlacedList, O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
  const int targets = list >= 0 ? ::open(above, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  char names[8192];
  size_t have = 0;
  while (targets >= 0) {
    const ssize_t got = ::read(list, names + have, sizeof names - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
    size_t start = 0;
    for (size_t i = 0; i < have; ++i) {
      if (names[i] != 0) continue;
      // "inode/name": the name is taken away while it is still our file.
      unsigned long long inode = 0;
      size_t at = start;
      for (; at < i && names[at] >= '0' && names[at] <= '9'; ++at)
        inode = inode * 10 + static_cast<unsigned>(names[at] - '0');
      struct stat st {};
      if (at < i && names[at] == '/' && ::fstatat(targets, names + at + 1, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          st.st_ino == inode)
        (void)::unlinkat(targets, names + at + 1, 0);
      start = i + 1;
    }
    std::memmove(names, names + start, have - start);
    have = have - start == sizeof names ? 0 : have - start;  // no name is that long
  }
  if (targets >= 0) ::close(targets);
  if (list >= 0) ::close(list);
  if (dir >= 0) ::close(dir);
}

void RemoveLiveTemporaryFiles(int sig) {
  const int saved = errno;
  for (int i = 0; i < kSlots; ++i) {
    if (!g_used[i]) continue;
    if (g_isFolder[i]) {
      // A series' threads make no file once they see g_ending; one may be
      // making one as it is set, so the folder is emptied until it goes.
      g_ending.store(true);
      for (int tries = 0; tries < 200; ++tries) {
        RemovePlacedInHandler(g_paths[i]);
        EmptyFolderInHandler(g_paths[i]);
        if (::rmdir(g_paths[i]) == 0 || errno != ENOTEMPTY) break;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
      }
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

// The reentrant look-ups: a series' threads may ask at once.
std::string UserName(uid_t uid) {
  passwd entry {};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  group entry {};
  group* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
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

bool SafeFile::StartFlush(std::string* error) {
  if (fd_ < 0) return Fail(error, "the file is not open", 0);
  if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_))) return Fail(error, "cannot write it", errno);
  // Only a start: Commit's fsync is what waits (for the rest of these
  // writes and the journal's commit), and what a failure shows in.
  (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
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
//
// The caller's thread checks each name and queues the bytes (or what makes
// them); the series' threads take files off the queue, make their bytes and
// write each into a file with no name yet (O_TMPFILE, in the targets'
// folder) or, for a file that replaces one or where the file system cannot
// do that, into the private folder under its place in the series, starting
// its way to the disk at once. A thread keeps the files it wrote open until
// it has kBatch of them or runs out of work, and then flushes them: on a
// journalling file system the first fsync commits the transaction that holds
// all their blocks, so the others find theirs done (a commit a batch, not a
// file), while the caller encodes the next frames. A flushed file whose name
// was free is then put in place at once, linked (or renamed with
// RENAME_NOREPLACE) so that it never replaces a file that appeared
// meanwhile, and listed in the folder's kPlacedList first, so that Abandon
// and the ending signals' handler can take it away again; a file that
// replaces one waits for Commit, which renames those in order. Every name is
// relative to the two folders, opened once.

namespace {

constexpr int kSeriesThreads = 8;  // they wait on the disk, not on a core
constexpr size_t kQueuedFiles = 64;
constexpr size_t kQueuedBytes = size_t{32} << 20;  // but always one file, however large
constexpr size_t kBatch = 32;  // files a thread flushes together (and holds open until then)

std::string Message(const std::string& path, const std::string& what, int err) {
  return path + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string());
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name through which linkat gives a file made with O_TMPFILE a name
// (AT_EMPTY_PATH would need a right an ordinary user does not have).
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether this file system makes files with no name and /proc lets one be
// linked: tried once, in the private folder.
bool CanLinkNameless(int folderFd, int privateFd) {
  const int fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool linked = ::linkat(AT_FDCWD, ProcPath(fd).c_str(), privateFd, "probe", AT_SYMLINK_FOLLOW) == 0;
  ::close(fd);
  if (linked) (void)::unlinkat(privateFd, "probe", 0);
  return linked;
}

}  // namespace

struct SafeFileSeries::State {
  struct File {
    std::string path;     // as given
    std::string name;     // in the targets' folder
    std::string target;   // the end of path's links
    bool exists = false;  // a file written over: Commit puts it in place
    bool placed = false;  // in place under its name, which was free
    dev_t device = 0;     // the placed file, taken away again only if it is still ours
    ino_t inode = 0;
    std::string warning;  // an owner that could not be kept
  };
  struct Job {
    size_t index;  // in held, and the temporary file's name
    std::string bytes;
    Maker make;          // makes bytes, when given
    std::string failed;  // what a failed make means
    size_t weight;       // counted against kQueuedBytes
  };
  struct Written {
    int fd;
    size_t index;
    File* file;
    bool nameless;  // made with O_TMPFILE, else named index in the private folder
  };

  // What `name` is in the targets' folder (S_IFREG, S_IFLNK and so on), 0
  // when it is not there, -1 (errno set) when that cannot be told.
  mode_t TypeOf(const std::string& name) const {
    if (listed) {
      const auto it = present.find(name);
      if (it == present.end()) return 0;
      if (it->second != DT_UNKNOWN) return DTTOIF(it->second);
    }
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st.st_mode & S_IFMT;
    return errno == ENOENT ? 0 : static_cast<mode_t>(-1);
  }

  // Reads the names in the targets' folder, once.
  void List() {
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!d) {
      if (fd >= 0) ::close(fd);
      return;
    }
    errno = 0;
    while (const dirent* e = ::readdir(d)) present.emplace(e->d_name, e->d_type);
    listed = errno == 0;
    ::closedir(d);
  }

  ~State() {
    for (int fd : {folderFd, privateFd, placedFd})
      if (fd >= 0) ::close(fd);
  }

  // Writes file `index` of held into the private folder and starts its
  // writing to the disk (sync_file_range does not wait; Flush does). The
  // message of a failure, empty on success; *fd is then the open file, or
  // -1 when the process is ending.
  std::string WriteOne(size_t index, File& file, const std::string& bytes, int* fd) const {
    *fd = -1;
    if (g_ending.load()) return {};  // the process is ending, and the folder going
    // A new file gets the usual mode as it is made (the folder keeps it
    // private meanwhile, or it has no name yet); one written over gets the
    // old file's below.
    const int made = !file.exists && nameless
                         ? ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                         : ::openat(privateFd, std::to_string(index).c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file.exists ? 0600 : 0666);
    if (made < 0) {
      const std::string& where = !file.exists && nameless ? folder : privatePath;
      return Message(file.path, "cannot create a temporary file in " + where, errno);
    }
    std::string why;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0 && why.empty()) {
      const ssize_t n = ::write(made, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        why = Message(file.path, "cannot write it", n < 0 ? errno : ENOSPC);
        break;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    if (why.empty() && file.exists && !TakeOverFrom(made, file.target, file.path, &file.warning, &why))
      why = Message(file.path, why, errno);
    if (!why.empty()) {
      ::close(made);
      return why;
    }
    // Its blocks are placed now, in the journal's open transaction (see above).
    (void)::sync_file_range(made, 0, 0, SYNC_FILE_RANGE_WRITE);
    *fd = made;
    return {};
  }

  // Puts a flushed file whose name was free in place; the message of a
  // failure. One that finds the name taken, or that cannot be listed or
  // renamed so, waits for Commit under its place in the series.
  std::string Place(const Written& w) {
    File& f = *w.file;
    if (g_ending.load()) return {};  // the process is ending, and the folder going
    const std::string temp = std::to_string(w.index);
    bool atOnce = !f.exists && placeAtOnce.load();
    struct stat st {};
    if (atOnce) {
      // Listed before it is in place, as its inode and name: the handler
      // may run at any moment, and takes away only a file that is ours.
      atOnce = ::fstat(w.fd, &st) == 0;
      const std::string entry = std::to_string(st.st_ino) + "/" + f.name + '\0';
      atOnce = atOnce && ::write(placedFd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    }
    if (atOnce) {
      if (w.nameless ? ::linkat(AT_FDCWD, ProcPath(w.fd).c_str(), folderFd, f.name.c_str(), AT_SYMLINK_FOLLOW) == 0
                     : ::renameat2(privateFd, temp.c_str(), folderFd, f.name.c_str(), RENAME_NOREPLACE) == 0) {
        f.placed = true;
        f.device = st.st_dev;
        f.inode = st.st_ino;
        return {};
      }
      const int err = errno;
      if (!w.nameless && (err == EINVAL || err == ENOSYS)) {
        placeAtOnce = false;  // this file system renames only over
      } else if (err != EEXIST) {
        return Message(f.path, "cannot put the new file in place", err);
      } else {
        // Made meanwhile: Commit replaces it, as a file that was there.
        f.exists = true;
        std::string why;
        if (!TakeOverFrom(w.fd, f.target, f.path, &f.warning, &why)) return Message(f.path, why, errno);
      }
    }
    if (w.nameless && ::linkat(AT_FDCWD, ProcPath(w.fd).c_str(), privateFd, temp.c_str(), AT_SYMLINK_FOLLOW) != 0)
      return Message(f.path, "cannot create a temporary file in " + privatePath, errno);
    return {};
  }

  // Flushes the files, puts those whose names were free in place and
  // closes them; the first failure's message.
  std::string Flush(std::vector<Written>* files) {
    std::string why;
    for (const Written& w : *files)
      if (why.empty() && ::fsync(w.fd) != 0 && errno != EINVAL) why = Message(w.file->path, "cannot write it", errno);
    for (const Written& w : *files) {
      if (why.empty()) why = Place(w);
      if (::close(w.fd) != 0 && why.empty()) why = Message(w.file->path, "cannot write it", errno);
    }
    files->clear();
    return why;
  }

  // Takes jobs until stopped. Each thread keeps the files it wrote open
  // until it has kBatch of them, or finds the queue empty, and then
  // flushes them: the batches grow while the caller is ahead, and little
  // is left to flush when the series ends.
  void Work() {
    std::vector<Written> written;
    std::unique_lock lock(mutex);
    for (;;) {
      work.wait(lock, [&] { return stopping || !queue.empty() || !written.empty(); });
      if (stopping) break;  // what is still queued is dropped
      std::string why;
      ++busy;
      if (queue.empty()) {
        lock.unlock();
        const size_t count = written.size();
        why = Flush(&written);
        lock.lock();
        unflushed -= count;
      } else {
        Job job = std::move(queue.front());
        queue.pop_front();
        queuedBytes -= job.weight;
        File& file = held[job.index];  // a deque: it stays where it is as others are added
        const bool skip = !failure.empty();
        lock.unlock();
        room.notify_one();
        int fd = -1;
        if (!skip && job.make && !job.make(&job.bytes)) why = Message(file.path, job.failed, 0);
        if (!skip && why.empty()) why = WriteOne(job.index, file, job.bytes, &fd);
        if (fd >= 0) written.push_back({fd, job.index, &file, nameless && !file.exists});
        size_t flushed = 0;
        if (written.size() >= kBatch && why.empty()) {
          flushed = written.size();
          why = Flush(&written);
        }
        lock.lock();
        unflushed += (fd >= 0 ? 1 : 0) - flushed;
      }
      --busy;
      if (!why.empty() && failure.empty()) {
        failure = std::move(why);
        room.notify_all();
      }
      if (busy == 0 && queue.empty() && (unflushed == 0 || !failure.empty())) done.notify_all();
    }
    lock.unlock();
    for (const Written& w : written) ::close(w.fd);
  }

  // Starts the threads with the ending signals blocked, so that the
  // handler that removes the folder runs on the caller's thread.
  void Start() {
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : kSignals) sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, &before);
    for (int i = 0; i < kSeriesThreads; ++i) threads.emplace_back([this] { Work(); });
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  void Stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    work.notify_all();
    for (std::thread& t : threads) t.join();
    threads.clear();
  }

  std::string folder;       // where the targets are, as the paths name it
  std::string privatePath;  // our folder in it
  int folderFd = -1;
  int privateFd = -1;
  int placedFd = -1;  // kPlacedList, appended to
  int slot = -1;
  std::atomic<bool> placeAtOnce{false};  // else every file waits for Commit
  bool nameless = false;  // a new name's file is made with no name and linked in place
  std::unordered_map<std::string, unsigned char> present;  // the folder's names and types as the series began
  bool listed = false;  // else each name is looked at
  bool committing = false;  // the files put in place stay, whatever fails now

  mutable std::mutex mutex;
  std::condition_variable work;  // a job queued, or stopping
  std::condition_variable room;  // a job taken, or a failure
  std::condition_variable done;  // the queue empty, no job being written, every file flushed
  std::deque<File> held;
  std::deque<Job> queue;
  size_t queuedBytes = 0;
  size_t unflushed = 0;  // written and not yet flushed, on every thread
  int busy = 0;
  bool stopping = false;
  std::string failure;  // the first failed file's message
  std::vector<std::thread> threads;
};

SafeFileSeries::SafeFileSeries() : state_(std::make_unique<State>()) {}

SafeFileSeries::~SafeFileSeries() { Abandon(); }

size_t SafeFileSeries::held() const {
  std::lock_guard lock(state_->mutex);
  return state_->held.size();
}

bool SafeFileSeries::Fail(std::string* error, const std::string& path, const std::string& what, int err) {
  if (error) *error = Message(path, what, err);
  Abandon();
  return false;
}

bool SafeFileSeries::Failed(std::string* error) {
  std::string why;
  {
    std::lock_guard lock(state_->mutex);
    why = state_->failure;
  }
  if (why.empty()) return false;
  if (error) *error = why;
  Abandon();
  return true;
}

// Opens the targets' folder and makes ours in it, of a fresh name, made
// exclusively (mkdir never follows a link planted under the name); the
// ending signals wait while it is made and listed.
bool SafeFileSeries::Begin(const std::string& folder, const std::string& path, std::string* error) {
  State& s = *state_;
  RemoveStale(folder);
  s.folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.folderFd < 0) return Fail(error, path, "cannot create a temporary folder in " + folder, errno);
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : kSignals) sigaddset(&ending, sig);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  int err = 0;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100 && s.privatePath.empty(); ++attempt) {
    std::string name = ".vantik-";
    for (int i = 0; i < 6; ++i) name += kLetters[::arc4random_uniform(sizeof kLetters - 1)];
    name += ".tmp";
    if (::mkdirat(s.folderFd, name.c_str(), 0700) == 0) {
      s.privatePath = folder + "/" + name;
      s.slot = Register(s.privatePath, true);
      s.privateFd = ::openat(s.folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (s.privateFd < 0) err = errno;
    } else if ((err = errno) != EEXIST) {
      break;
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (s.privateFd < 0) return Fail(error, path, "cannot create a temporary folder in " + folder, err);
  s.placedFd =
      ::openat(s.privateFd, kPlacedList, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  s.placeAtOnce = s.placedFd >= 0;
  s.nameless = s.placeAtOnce && CanLinkNameless(s.folderFd, s.privateFd);
  s.List();
  s.folder = folder;
  s.Start();
  return true;
}

bool SafeFileSeries::Write(const std::string& path, std::string_view bytes, std::string* error) {
  return Take(path, std::string(bytes), nullptr, bytes.size(), {}, error);
}

bool SafeFileSeries::WriteMade(const std::string& path, Maker make, size_t weight, const std::string& failed,
                               std::string* error) {
  return Take(path, {}, std::move(make), weight, failed, error);
}

bool SafeFileSeries::Take(const std::string& path, std::string bytes, Maker make, size_t weight,
                          const std::string& unmade, std::string* error) {
  State& s = *state_;
  if (Failed(error)) return false;
  if (path.empty()) return Fail(error, path, "no file name", 0);
  // A plain name in the series' folder is looked up in the names the
  // folder held as the series began (a name that appears since is never
  // replaced by putting a file in place, see above); a link, or a name
  // elsewhere, gets SafeFile's checks.
  std::string folder = Folder(path), name = BaseName(path), target = path;
  bool exists = false;
  bool plain = s.folderFd >= 0 && folder == s.folder && !name.empty() && name != "." && name != "..";
  if (plain) {
    const mode_t type = s.TypeOf(name);
    if (type == S_IFLNK) {
      plain = false;
    } else if (type == static_cast<mode_t>(-1)) {
      return Fail(error, path, std::strerror(errno), 0);
    } else if (type != 0 && type != S_IFREG) {
      return Fail(error, path, NotRegular(type), 0);
    } else {
      exists = type == S_IFREG;
    }
  }
  if (!plain) {
    struct stat st {};
    std::string why;
    if (!Resolve(path, &target, &exists, &st, &why)) return Fail(error, path, why, 0);
    if (exists && !S_ISREG(st.st_mode)) return Fail(error, path, NotRegular(st.st_mode), 0);
    if (struct stat led {}; !exists && ::stat(path.c_str(), &led) == 0 && !S_ISREG(led.st_mode))
      return Fail(error, path, NotRegular(led.st_mode), 0);
    if (s.folderFd < 0 && !Begin(folder, path, error)) return false;
    if (Folder(target) != s.folder) {  // led elsewhere: on its own, at once
      if (make && !make(&bytes)) return Fail(error, path, unmade, 0);
      SafeFile one;
      if (!one.Open(path, error) || !one.Write(bytes.data(), bytes.size(), error) || !one.Commit(error)) {
        Abandon();
        return false;
      }
      return true;
    }
    name = BaseName(target);
  }
  std::unique_lock lock(s.mutex);
  s.room.wait(lock, [&] {
    return !s.failure.empty() || s.queue.empty() ||
           (s.queue.size() < kQueuedFiles && s.queuedBytes + weight <= kQueuedBytes);
  });
  const bool failed = !s.failure.empty();
  if (!failed) {
    State::File& file = s.held.emplace_back();
    file.path = path;
    file.name = std::move(name);
    file.target = std::move(target);
    file.exists = exists;
    s.queuedBytes += weight;
    s.queue.push_back({s.held.size() - 1, std::move(bytes), std::move(make), unmade, weight});
  }
  lock.unlock();
  if (failed) return !Failed(error);
  s.work.notify_one();
  return true;
}

bool SafeFileSeries::Commit(std::string* error) {
  State& s = *state_;
  if (s.privateFd < 0) return true;
  // Every held file written and on the disk before any is put in place.
  {
    std::unique_lock lock(s.mutex);
    s.done.wait(lock, [&] { return s.queue.empty() && s.busy == 0 && (s.unflushed == 0 || !s.failure.empty()); });
  }
  s.Stop();
  if (Failed(error)) return false;
  for (const State::File& f : s.held)
    if (!f.warning.empty() && WarningHandler()) WarningHandler()(f.warning);
  s.committing = true;
  for (size_t i = 0; i < s.held.size(); ++i) {
    const State::File& f = s.held[i];
    if (f.placed) continue;
    struct stat now {};
    if (::fstatat(s.folderFd, f.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(now.st_mode) &&
        !S_ISLNK(now.st_mode))
      return Fail(error, f.path, NotRegular(now.st_mode), 0);
    if (::renameat(s.privateFd, std::to_string(i).c_str(), s.folderFd, f.name.c_str()) != 0)
      return Fail(error, f.path, "cannot put the new file in place", errno);
  }
  s.held.clear();
  Abandon();  // the folder, now empty
  return true;
}

void SafeFileSeries::Abandon() {
  State& s = *state_;
  s.Stop();
  if (s.privateFd >= 0) {
    for (size_t i = 0; i < s.held.size(); ++i) {
      const State::File& f = s.held[i];
      struct stat now {};
      if (!f.placed) {
        (void)::unlinkat(s.privateFd, std::to_string(i).c_str(), 0);  // gone if Commit put it in place
      } else if (!s.committing && ::fstatat(s.folderFd, f.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                 now.st_dev == f.device && now.st_ino == f.inode) {
        (void)::unlinkat(s.folderFd, f.name.c_str(), 0);
      }
    }
    (void)::unlinkat(s.privateFd, kPlacedList, 0);
    (void)::unlinkat(s.folderFd, BaseName(s.privatePath).c_str(), AT_REMOVEDIR);
  }
  Unregister(s.slot);
  state_ = std::make_unique<State>();
}

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error, std::string* warning) {
  SafeFile file;
  if (!file.Open(path, error)) return false;
  if (!file.Write(bytes.data(), bytes.size(), error)) return false;
  return file.Commit(error, warning);
}

}  // namespace vk::platform
