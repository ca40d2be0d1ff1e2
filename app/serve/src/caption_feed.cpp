// The caption reader. It waits in poll() on the input and on a pipe of its
// own that Stop writes to, so it ends at once even while standard input
// stays silent. A followed file has nothing to wait on at its end, so the
// reader looks again every kFollowMs (waiting on the stop pipe meanwhile).
#include "vantik/serve/caption_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vantik/platform.hpp"
#include "vantik/printable.h"

namespace vk::app {
namespace {

constexpr int kFollowMs = 200;

}  // namespace

bool CaptionFeed::Open(const std::string& path, std::string* error) {
  path_ = path;
  if (path == "-") {
    // A copy of its own, so that standard input can be given back to a
    // terminal for the keys (ReattachTerminalInput).
    fd_ = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) {
      *error = std::string("--caption-from -: cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    ownFd_ = true;
  } else {
    // Not blocking here: a FIFO without a writer yet must not hold up the
    // start; the reader waits for it in poll().
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      *error = "--caption-from " + Printable(path) + ": cannot open it: " + std::strerror(errno);
      return false;
    }
    ownFd_ = true;
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    *error = "--caption-from " + Printable(path) + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = "--caption-from " + Printable(path) + ": is a folder, not a file or a pipe";
    return false;
  }
  // A file named is followed (a FIFO too, across its writers); standard
  // input, whatever it is, is read to its end.
  regular_ = S_ISREG(st.st_mode);
  follow_ = path != "-" && (regular_ || S_ISFIFO(st.st_mode));
  return true;
}

bool ReattachTerminalInput() {
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  const bool ok = dup2(tty, STDIN_FILENO) == STDIN_FILENO;
  close(tty);
  return ok;
}

void CaptionFeed::Start(Apply apply) {
  if (fd_ < 0 || thread_.joinable()) return;
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) return;
  shared_ = std::make_shared<Shared>();
  shared_->apply = std::move(apply);
  thread_ = std::thread([this] { ReadLoop(); });
}

void CaptionFeed::Stop() {
  if (shared_) {
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
  }
  if (thread_.joinable()) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = write(stopPipe_[1], &b, 1);
    thread_.join();
  }
  for (int& fd : stopPipe_)
    if (fd >= 0) close(fd), fd = -1;
  if (ownFd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
}

void CaptionFeed::Deliver(Line line) {
  std::shared_ptr<Shared> shared = shared_;
  std::lock_guard lock(shared->mutex);
  shared->waiting = std::move(line);
  if (shared->posted) return;  // the queued function will take the newer line
  shared->posted = true;
  platform::RunOnLoop([shared] {
    std::optional<Line> taken;
    {
      std::lock_guard inner(shared->mutex);
      shared->posted = false;
      if (shared->stopped) return;
      taken = std::move(shared->waiting);
      shared->waiting.reset();
    }
    if (taken) shared->apply(*taken);
  });
}

void CaptionFeed::ReadLoop() {
  std::string pending;
  bool cut = false;  // skipping the rest of an over-long line
  int number = 0;
  off_t offset = 0;
  char buf[4096];
  auto takeLines = [&](bool atEnd) {
    size_t start = 0;
    for (;;) {
      const size_t nl = pending.find('\n', start);
      if (nl == std::string::npos) break;
      std::string text = pending.substr(start, nl - start);
      start = nl + 1;
      ++number;
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (cut) {
        cut = false;
        continue;  // the end of a line already given, cut
      }
      Deliver({std::move(text), number, false});
    }
    pending.erase(0, start);
    if (pending.size() > kMaxCaptionLine && !cut) {
      ++number;
      pending.resize(kMaxCaptionLine);
      Deliver({pending, number, true});
      pending.clear();
      cut = true;
      --number;  // counted when its newline comes
    } else if (cut) {
      pending.clear();
    }
    if (atEnd && !pending.empty() && !cut) {
      std::string text = pending;
      if (text.back() == '\r') text.pop_back();
      Deliver({std::move(text), ++number, false});
      pending.clear();
    }
  };
  // Waits up to `ms` (-1: for ever) for the input, or for Stop; false on Stop.
  auto waitFor = [&](int ms, bool onInput) {
    pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
    int n = 0;
    do {
      n = poll(fds, onInput ? 2 : 1, ms);
    } while (n < 0 && errno == EINTR);
    return fds[0].revents == 0;
  };
  for (;;) {
    // A followed file has nothing to wait on (it is always readable, a FIFO
    // without a writer always at its end): it is read, then looked at again
    // after a while.
    if (!follow_ && !waitFor(-1, true)) return;
    const ssize_t got = read(fd_, buf, sizeof buf);
    if (got > 0) {
      offset += got;
      pending.append(buf, static_cast<size_t>(got));
      takeLines(false);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (!follow_ && !(got < 0 && errno == EAGAIN)) {
      // The end of a pipe (or an error): a last line without its newline
      // is complete too.
      takeLines(true);
      return;
    }
    if (follow_ && regular_) {
      // Cut shorter (a log started again): read it again from its start.
      struct stat st {};
      if (fstat(fd_, &st) == 0 && st.st_size < offset) {
        lseek(fd_, 0, SEEK_SET);
        offset = 0;
        pending.clear();
      }
    }
    if (!waitFor(kFollowMs, false)) return;
  }
}

}  // namespace vk::app
