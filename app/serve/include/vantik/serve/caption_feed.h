// caption_feed.h: captions read line by line from a file or a pipe
// (`--caption-from FILE|-`), for `vantik run` and `vantik serve`.
//
// A thread of its own reads; each complete line goes to the loop through
// vk::platform::RunOnLoop and never touches the platform itself. A line not
// yet applied is replaced by a newer one, so a fast writer (or a long file
// read from its start) costs the sign one caption change at a time, and the
// sign always ends on the newest line.
//
// A file named is followed as it grows, like `tail -f` (a regular file is
// read again from its start if it is cut shorter; a named FIFO is read
// across its writers); standard input ("-"), whatever it is, is read to its
// end, where a last line without a newline counts too.
//
// Errors: Open fails with a message naming the file. A line longer than
// kMaxCaptionLine bytes is cut there (the rest of it is skipped) and the
// apply function is told.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vk::app {

inline constexpr size_t kMaxCaptionLine = 64 * 1024;

class CaptionFeed {
 public:
  struct Line {
    std::string text;  // UTF-8 as read, without its line end
    int number = 0;    // 1-based
    bool cut = false;  // the line was longer than kMaxCaptionLine
  };
  // Runs on the loop's thread for each line that reaches the sign.
  using Apply = std::function<void(const Line&)>;

  CaptionFeed() = default;
  ~CaptionFeed() { Stop(); }
  CaptionFeed(const CaptionFeed&) = delete;
  CaptionFeed& operator=(const CaptionFeed&) = delete;

  // Opens `path` ("-": standard input). False with `error` naming it.
  [[nodiscard]] bool Open(const std::string& path, std::string* error);
  // Starts reading; `apply` must stay valid until Stop.
  void Start(Apply apply);
  // Ends the reading thread; lines not yet applied are dropped.
  void Stop();

 private:
  // What the reader and the loop share; a loop function still queued after
  // Stop finds it stopped and does nothing.
  struct Shared {
    std::mutex mutex;
    std::optional<Line> waiting;  // read, not yet applied
    bool posted = false;          // a loop function is on its way for it
    bool stopped = false;
    Apply apply;
  };
  void ReadLoop();
  void Deliver(Line line);

  std::string path_;
  int fd_ = -1;
  bool ownFd_ = false;
  bool follow_ = false;
  bool regular_ = false;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
  std::shared_ptr<Shared> shared_;
};

// Once a feed reads standard input: the controlling terminal becomes
// standard input, for the terminal display's keys. False if there is none
// (the terminal display then says it needs one).
bool ReattachTerminalInput();

}  // namespace vk::app
