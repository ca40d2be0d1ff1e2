// http_server.h: the HTTP and WebSocket side of `vantik serve`, on Boost.Beast
// with one Asio thread that serves every connection asynchronously, so many
// slow clients cost memory, never a thread each.
//
// The server knows nothing of the platform: it checks every request (Host,
// token, Origin, sizes), serves the page, the snapshots and the frame stream
// itself, and hands every other request to an ApiHandler, which answers through a
// Responder from whatever thread it likes (the platform's loop).
//
// Frames come from the loop through PublishCapture as pixels, and are
// compared with the frame before and encoded here, once a paint, for the
// streams and the snapshots alike; a snapshot of a paint no frame holds yet
// (or the first frame of a new stream) is asked of a CaptureSource. A stream
// sends each frame as its whole PNG, or with ?delta=1 as the PNG of the
// rectangle that changed since the frame before (StreamHeader), starting
// with a key frame. Each streaming client holds at most one frame it has not
// been sent yet: a newer frame replaces it, so a client that reads slowly
// gets fewer frames and costs one frame of memory; the frame after one it
// missed goes to it whole, as a key frame, so it never shows a torn picture.
//
// Errors: Start fails with a message naming the address and port. A refused
// request gets its status and a JSON {"error": "..."} body; the token is
// never written anywhere, refusals included.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vantik/cli.hpp"
#include "vantik/platform.hpp"
#include "vantik/serve/serve_limits.h"

namespace vk::app {

// The addresses the server answers: its own (the page, the snapshots, the
// stream) and the API's, in one table (MatchRoute).
enum class ServeRoute { None, Page, Snapshot, Stream, Form, Keys, Click, Control, About };

struct RouteMatch {
  ServeRoute route = ServeRoute::Page;
  std::string name;  // the control's NAME in /api/controls/NAME and /api/controls/NAME/about
};
// The route of a (percent-decoded) path, or nullopt for none. A name is one
// segment: a path with more segments names no route.
[[nodiscard]] std::optional<RouteMatch> MatchRoute(std::string_view path);
// The methods a route takes ("GET", "GET, PATCH"), and whether it takes one.
[[nodiscard]] const char* RouteMethods(ServeRoute route);
[[nodiscard]] bool RouteTakes(ServeRoute route, std::string_view method);

struct HttpRequest {
  std::string method;  // "GET", "PATCH", ...
  std::string path;    // the target without its query, percent-decoded
  std::map<std::string, std::string> query;
  std::string body;
  // Set by the server, which has let the request in: the route of the
  // table (None for an address it has not), whose method the API checks.
  ServeRoute route = ServeRoute::None;
  std::string name;
};

struct HttpReply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A JSON {"error": message} reply (message UTF-8).
HttpReply ErrorReply(int status, const std::string& message);
// A 405 naming the methods the address takes ("GET", "GET, PATCH").
HttpReply MethodNotAllowed(const std::string& allow);

// Answers one request; may be called from any thread, once.
using Responder = std::function<void(HttpReply)>;
// Called on the server's thread for each request the server does not answer
// itself; it must not block (hand the work to the loop and answer later).
using ApiHandler = std::function<void(HttpRequest, Responder)>;

// A rectangle of a picture, in its pixels; empty when width or height is 0.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The smallest rectangle that holds every pixel in which `after` differs
// from `before` (the two of one size); empty when none does.
[[nodiscard]] PixelRect ChangedRect(const platform::Image& before, const platform::Image& after);

// One painted frame of a capture: its pixels, when it was painted, which
// paint it shows (the loop's count of paints), and what changed since the
// frame of that capture before it (`base`, its paint; -1 when there was none
// or it had another size). The PNGs of the whole picture and of the changed
// rectangle are made on the server's thread when a client first needs them,
// once for all.
struct Frame {
  std::shared_ptr<const platform::Image> pixels;
  std::chrono::steady_clock::time_point paintedAt;
  int64_t paint = 0;
  int64_t base = -1;
  PixelRect changed;
  // Made on the server's thread only: the whole picture's PNG, the changed
  // rectangle's, and whether each is made.
  mutable std::string png;
  mutable std::string changePng;
  mutable bool pngMade = false;
  mutable bool changeMade = false;
};

// A message of a stream asked for with ?delta=1: this header, then the PNG
// of the rectangle it names (none when the rectangle is empty). All numbers
// are 16-bit, most significant byte first.
//   byte 0      'K' a key frame (the rectangle is the whole picture: the
//               client starts afresh) or 'D' a change to the picture before
//   byte 1      0
//   bytes 2-5   the whole picture's width and height
//   bytes 6-13  the rectangle's x, y, width and height
inline constexpr size_t kStreamHeaderBytes = 14;
[[nodiscard]] std::string StreamHeader(char type, int width, int height, const PixelRect& rect);

// Asked on the server's thread for a capture of the paint now, when a client
// wants one no frame holds yet; it must not block: it hands the copy to the
// loop, which gives it to PublishCapture.
using CaptureSource = std::function<void(CaptureKind)>;

struct ServerConfig {
  std::string bind = "127.0.0.1";
  uint16_t port = 8080;  // 0: a free port
  std::string token;     // empty: none asked for (loopback only)
  std::string page;      // the HTML of GET /
};

// The request path without a socket, for the fuzz target: `bytes` as one
// connection's first bytes, parsed as the server parses them (its limits,
// the framing of the body), let in or refused as the server lets requests in
// (Host by `config.bind`, localhost and 127.0.0.1; the token; Origin; the
// route and its methods) and routed. `reply` is the answer the server gives
// itself (a snapshot or stream, having no frames here, gets 503 or 101);
// `api` the request the API is handed instead; neither while the bytes hold
// no whole request.
struct RoutedBytes {
  std::optional<HttpReply> reply;
  std::optional<HttpRequest> api;
};
[[nodiscard]] RoutedBytes RouteBytes(std::string_view bytes, const ServerConfig& config);

// True for an address only this machine can reach (127.0.0.0/8, ::1,
// localhost).
[[nodiscard]] bool IsLoopback(const std::string& address);
// Compares a secret in a time that does not depend on where they differ.
[[nodiscard]] bool SameSecret(const std::string& given, const std::string& expected);

// What the server saw, for tests and the benchmark.
struct ServerStats {
  int connections = 0;      // open now, streams included
  int streams = 0;          // streaming clients now
  uint64_t framesSent = 0;  // frames written to sockets
  uint64_t bytesSent = 0;   // their bytes, as WebSocket payloads
  uint64_t keyFrames = 0;   // of them whole pictures to a stream of changes
  uint64_t refused = 0;     // connections refused for the limit
  uint64_t encoded = 0;     // PNGs encoded, streams' and snapshots' together
  std::vector<int64_t> latencyUs;  // paint to socket, one per frame sent (the last 100000)
};

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens and starts the server's thread. False with `error` when the
  // address cannot be had.
  [[nodiscard]] bool Start(const ServerConfig& config, ApiHandler handler, std::string* error);
  // Closes every connection and joins the thread. Responders still held
  // elsewhere then do nothing.
  void Stop();
  [[nodiscard]] uint16_t port() const { return port_; }

  // From any thread: the pixels of that capture at paint `paint` (empty: no
  // picture), compared with the frame before and encoded on the server's
  // thread, once (a second capture of the same paint is dropped), for every
  // client that streams it or waits for a snapshot (GET /api/frame.png).
  void PublishCapture(CaptureKind kind, int64_t paint, std::chrono::steady_clock::time_point paintedAt,
                      std::shared_ptr<const platform::Image> pixels);
  // From the loop after each paint: frames of earlier paints are old now.
  void Painted(int64_t paint) { paint_ = paint; }
  // From any thread; null: snapshots get 503 until there is one.
  void SetCaptureSource(CaptureSource source);
  // From any thread: whether any client streams that capture now.
  [[nodiscard]] bool Watched(CaptureKind kind) const { return watchers_[static_cast<size_t>(kind)].load() > 0; }

  [[nodiscard]] ServerStats Stats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  uint16_t port_ = 0;
  std::array<std::atomic<int>, kCaptureKinds> watchers_{};
  std::atomic<int64_t> paint_{0};
  friend struct Impl;
};

}  // namespace vk::app
