// The server on Boost.Beast. Everything here runs on the server's one Asio
// thread, except PublishCapture, Stats and the Responders, which reach that
// thread through a Poster: a pointer to the io_context under a mutex, which
// Stop clears, so an answer that comes back after the server stopped is
// dropped instead of touching a context that is gone.
//
// A connection waiting for the loop's answer keeps itself alive (hold_); a
// Responder only has a weak pointer to it, so an answer for a connection that
// was closed meanwhile is dropped too.
#include "vantik/serve/http_server.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>  // before Asio, whose awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <cmath>
#include <cstring>
#include <list>
#include <nlohmann/json.hpp>
#include <optional>

namespace vk::app {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kLatencyKept = 100000;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(std::string_view s, bool plusIsSpace) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

void SplitTarget(std::string_view target, HttpRequest* req) {
  const size_t q = target.find('?');
  req->path = PercentDecoded(target.substr(0, q), false);
  if (q == std::string_view::npos) return;
  std::string_view rest = target.substr(q + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const size_t eq = pair.find('=');
    if (!pair.empty())
      req->query[PercentDecoded(pair.substr(0, eq), true)] =
          eq == std::string_view::npos ? std::string() : PercentDecoded(pair.substr(eq + 1), true);
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
}

// The host name of a Host header: without the port, without the brackets of
// an IPv6 address, lower case.
std::string HostName(std::string_view host) {
  std::string h(host);
  if (!h.empty() && h[0] == '[') {
    const size_t end = h.find(']');
    return Lower(end == std::string::npos ? h : h.substr(1, end - 1));
  }
  const size_t colon = h.find(':');
  if (colon != std::string::npos && h.find(':', colon + 1) == std::string::npos) h.resize(colon);
  return Lower(h);
}

std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const size_t semi = header.find(';');
    std::string_view pair = header.substr(0, semi);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

std::string MachineName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return Lower(name);
}

std::string_view View(beast::string_view s) { return {s.data(), s.size()}; }

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

Response ToResponse(const HttpReply& reply, unsigned version, bool keepAlive) {
  Response res{static_cast<http::status>(reply.status), version};
  res.set(http::field::server, "vantik");
  res.set(http::field::content_type, reply.contentType);
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  for (const auto& [name, value] : reply.headers) res.set(name, value);
  res.body() = reply.body;
  res.keep_alive(keepAlive);
  res.prepare_payload();
  return res;
}

// How the body of a request is framed, checked once its headers are in: the
// only transfer coding taken is chunked, alone, and never beside a
// Content-Length, so the server and any proxy on the way cannot disagree on
// where the body ends (and a second request hidden in it). nullopt: well
// framed; otherwise the answer, after which the connection is closed.
std::optional<HttpReply> FramingError(const Request& req) {
  if (req.count(http::field::transfer_encoding) == 0) return std::nullopt;
  if (req.count(http::field::content_length) > 0)
    return ErrorReply(400, "the request has both Transfer-Encoding and Content-Length");
  std::vector<std::string> codings;
  const auto [first, last] = req.equal_range(http::field::transfer_encoding);
  for (auto field = first; field != last; ++field) {
    std::string_view list = View(field->value());
    for (;;) {
      const size_t comma = list.find(',');
      std::string_view coding = list.substr(0, comma);
      while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
      while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
      codings.push_back(Lower(std::string(coding)));
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  }
  if (codings.back() != "chunked" || std::count(codings.begin(), codings.end(), "chunked") > 1)
    return ErrorReply(400, "Transfer-Encoding must end in chunked, once, or the body's end is unknown");
  if (codings.size() > 1) return ErrorReply(501, "the only transfer coding this server takes is chunked");
  return std::nullopt;
}

// The index of a capture name in kCaptureNames; kCaptureKinds for any other
// text.
size_t CaptureIndex(std::string_view name) {
  const std::optional<CaptureKind> kind = CaptureKindNamed(name);
  return kind ? static_cast<size_t>(*kind) : kCaptureKinds;
}

// ---- the routes ----------------------------------------------------------------

struct RouteEntry {
  std::string_view pattern;  // a '*' segment is a control's name
  ServeRoute route;
  const char* methods;
};
constexpr RouteEntry kRoutes[] = {
    {"/", ServeRoute::Page, "GET, HEAD"},
    {"/api/frame.png", ServeRoute::Snapshot, "GET"},
    {"/api/stream", ServeRoute::Stream, "GET"},
    {"/api/form", ServeRoute::Form, "GET"},
    {"/api/keys", ServeRoute::Keys, "POST"},
    {"/api/click", ServeRoute::Click, "POST"},
    {"/api/controls/*", ServeRoute::Control, "GET, PATCH"},
    {"/api/controls/*/about", ServeRoute::About, "POST"},
};

// The capture a snapshot or stream asks for (the sign's window by default).
std::optional<HttpReply> CaptureOf(const HttpRequest& r, size_t* kind) {
  const auto it = r.query.find("capture");
  *kind = CaptureIndex(it == r.query.end() ? "control" : it->second);
  if (*kind == kCaptureKinds) return ErrorReply(400, "capture must be control, form or screen");
  return std::nullopt;
}

// Whether a stream asks for changed rectangles (?delta=1) or whole frames
// (none, or ?delta=0).
std::optional<HttpReply> DeltaOf(const HttpRequest& r, bool* delta) {
  const auto it = r.query.find("delta");
  *delta = it != r.query.end() && it->second == "1";
  if (it != r.query.end() && it->second != "0" && it->second != "1")
    return ErrorReply(400, "delta must be 0 (whole frames) or 1 (the rectangles that changed)");
  return std::nullopt;
}

// The stream's options, checked: the capture and whether it sends changes.
std::optional<HttpReply> StreamOf(const HttpRequest& r, size_t* kind, bool* delta) {
  if (std::optional<HttpReply> bad = CaptureOf(r, kind)) return bad;
  return DeltaOf(r, delta);
}

HttpReply PageReply(const std::string& page, bool head) {
  HttpReply reply{200, "text/html; charset=utf-8", head ? std::string() : page, {}};
  reply.headers.emplace_back("Content-Security-Policy",
                             "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
                             "script-src 'self' 'unsafe-inline'; connect-src 'self'; frame-ancestors 'none'");
  return reply;
}

// ---- letting a request in ------------------------------------------------------

// What the server goes by: its settings, this machine's name and the address
// the connection came in on.
struct Gate {
  const ServerConfig& config;
  const std::string& machineName;
  std::string localAddress;
};

struct Admission {
  std::optional<HttpReply> refusal;  // the answer instead of the route's
  bool keepAlive = false;            // the connection may stay after the refusal
  bool letIn = false;                // the Host is ours and the token shown (or none asked for)
  bool upgrade = false;              // a WebSocket handshake
};

bool HostAllowed(const std::string& name, const Gate& gate) {
  if (!gate.localAddress.empty() && name == Lower(gate.localAddress)) return true;
  return name == "localhost" || name == Lower(gate.config.bind) || (!gate.machineName.empty() && name == gate.machineName);
}

// The first step of every request: Host, the token (or the page's ?token=,
// which sets the cookie), Origin, the route and its method. `r` is filled in
// on the way; a refused token or Host closes the connection, so it keeps no
// slot.
Admission Admit(const Request& req, const Gate& gate, HttpRequest* r) {
  Admission a;
  const bool keepAlive = req.keep_alive();
  auto refuse = [&](HttpReply reply, bool keep) {
    a.refusal = std::move(reply);
    a.keepAlive = keep;
    return a;
  };
  r->method = std::string(req.method_string());
  SplitTarget(View(req.target()), r);

  // A page on another site that a DNS name of its own points at us gets
  // its own name in Host: refused, so it cannot read the sign's answers.
  const std::string host(req[http::field::host]);
  if (host.empty()) return refuse(ErrorReply(400, "the request has no Host header"), false);
  // With two, a proxy on the way may go by the other one than we check.
  if (req.count(http::field::host) > 1) return refuse(ErrorReply(400, "the request has more than one Host header"), false);
  if (!HostAllowed(HostName(host), gate))
    return refuse(ErrorReply(403, "the Host '" + host.substr(0, 200) + "' is not this server's name or address"), false);

  const std::string& token = gate.config.token;
  if (!token.empty()) {
    std::string given;
    const std::string auth(req[http::field::authorization]);
    if (auth.size() > 7 && Lower(auth.substr(0, 7)) == "bearer ") {
      given = auth.substr(7);
    } else if (auto cookie = CookieValue(View(req[http::field::cookie]), "token")) {
      given = *cookie;
    } else if (r->path == "/" && r->method == "GET" && r->query.count("token")) {
      // The page's address with ?token=: the cookie carries it from now
      // on, and the address without it replaces the one in the history.
      if (!SameSecret(r->query["token"], token)) return refuse(ErrorReply(401, "the token is wrong"), false);
      // Only a capture name goes on into the address: any other text, a
      // line break above all, would reach the answer's headers as it is.
      std::string location = "/";
      if (r->query.count("capture") && CaptureIndex(r->query["capture"]) < kCaptureKinds) location += "?capture=" + r->query["capture"];
      a.letIn = true;
      return refuse(HttpReply{303, "text/plain", "", {{"Location", location}, {"Set-Cookie", "token=" + token + "; Path=/; HttpOnly; SameSite=Strict"}}},
                    keepAlive);
    }
    if (given.empty()) {
      HttpReply reply = ErrorReply(401, "this server asks for a token: an Authorization: Bearer header, or open the page once as /?token=...");
      reply.headers.emplace_back("WWW-Authenticate", "Bearer");
      return refuse(reply, false);
    }
    if (!SameSecret(given, token)) return refuse(ErrorReply(401, "the token is wrong"), false);
  }
  a.letIn = true;

  // A page on another site may send a write (or open a stream with the
  // cookie) but its browser names it in Origin: only our own pages may.
  a.upgrade = websocket::is_upgrade(req);
  const bool write = r->method != "GET" && r->method != "HEAD";
  const std::string origin(req[http::field::origin]);
  if ((write || a.upgrade) && !origin.empty() && Lower(origin) != "http://" + Lower(host))
    return refuse(ErrorReply(403, "a request from the page at '" + origin.substr(0, 200) + "' may not change or watch this sign"), keepAlive);

  // The server's own addresses are checked here; any other goes to the API
  // handler, with its route when the table has one, which checks its method
  // (another handler, the designer's, has addresses of its own).
  const std::optional<RouteMatch> match = MatchRoute(r->path);
  r->route = match ? match->route : ServeRoute::None;
  r->name = match ? match->name : std::string();
  const bool own = r->route == ServeRoute::Page || r->route == ServeRoute::Snapshot || r->route == ServeRoute::Stream;
  if (own && !RouteTakes(r->route, r->method)) {
    // HEAD is GET without the body only for the page.
    return refuse(MethodNotAllowed(r->route == ServeRoute::Page ? "GET" : RouteMethods(r->route)), keepAlive);
  }
  return a;
}

// What a connection's read ended with, when it is an answer (a request over
// a limit, or no HTTP at all); nullopt when the connection just went.
std::optional<HttpReply> ReadFailure(beast::error_code ec) {
  if (ec == http::error::body_limit) return ErrorReply(413, "the request body is over " + std::to_string(kMaxBodyBytes) + " bytes");
  if (ec == http::error::header_limit)
    return ErrorReply(431, "the request's headers are over " + std::to_string(kMaxHeaderBytes) + " bytes");
  if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
      ec == asio::error::connection_reset || ec == asio::error::eof)
    return std::nullopt;
  return ErrorReply(400, "the request is no HTTP/1.1 request: " + ec.message());
}

}  // namespace

HttpReply ErrorReply(int status, const std::string& message) {
  return {status, "application/json", nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), {}};
}

HttpReply MethodNotAllowed(const std::string& allow) {
  HttpReply reply = ErrorReply(405, "this address takes " + allow);
  reply.headers.emplace_back("Allow", allow);
  return reply;
}

const char* RouteMethods(ServeRoute route) {
  for (const RouteEntry& e : kRoutes)
    if (e.route == route) return e.methods;
  return "";
}

bool RouteTakes(ServeRoute route, std::string_view method) {
  std::string_view list = RouteMethods(route);
  for (;;) {
    const size_t comma = list.find(", ");
    if (list.substr(0, comma) == method) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 2);
  }
}

std::optional<RouteMatch> MatchRoute(std::string_view path) {
  for (const RouteEntry& e : kRoutes) {
    std::string_view pattern = e.pattern, rest = path;
    RouteMatch match{e.route, {}};
    bool ok = true;
    for (size_t star; ok && (star = pattern.find('*')) != std::string_view::npos;) {
      ok = rest.substr(0, star) == pattern.substr(0, star);
      rest.remove_prefix(std::min(star, rest.size()));
      pattern.remove_prefix(star + 1);
      const size_t slash = rest.find('/');
      match.name = std::string(rest.substr(0, slash));
      rest.remove_prefix(match.name.size());
      ok = ok && !match.name.empty();
    }
    if (ok && rest == pattern) return match;
  }
  return std::nullopt;
}

RoutedBytes RouteBytes(std::string_view bytes, const ServerConfig& config) {
  RoutedBytes out;
  http::request_parser<http::string_body> parser;
  parser.header_limit(static_cast<uint32_t>(kMaxHeaderBytes));
  parser.body_limit(kMaxBodyBytes);
  parser.eager(false);
  beast::error_code ec;
  size_t used = parser.put(asio::buffer(bytes.data(), bytes.size()), ec);
  if (!ec && parser.is_header_done()) {
    if (std::optional<HttpReply> bad = FramingError(parser.get())) {
      out.reply = std::move(bad);
      return out;
    }
    parser.eager(true);
    while (!ec && !parser.is_done() && used < bytes.size()) {
      const size_t n = parser.put(asio::buffer(bytes.data() + used, bytes.size() - used), ec);
      if (n == 0) break;
      used += n;
    }
  }
  if (ec && ec != http::error::need_more) {
    out.reply = ReadFailure(ec);
    return out;
  }
  if (!parser.is_done()) return out;
  Request req = parser.release();
  const std::string machine;
  HttpRequest r;
  const Admission a = Admit(req, Gate{config, machine, "127.0.0.1"}, &r);
  if (a.refusal) {
    out.reply = std::move(a.refusal);
    return out;
  }
  size_t kind = 0;
  bool delta = false;
  switch (r.route) {
    case ServeRoute::Page: out.reply = PageReply(config.page, r.method == "HEAD"); break;
    case ServeRoute::Snapshot: out.reply = CaptureOf(r, &kind).value_or(ErrorReply(503, "there is no picture to capture now")); break;
    case ServeRoute::Stream:
      out.reply = StreamOf(r, &kind, &delta)
                      .value_or(a.upgrade ? HttpReply{101, "", "", {}} : ErrorReply(426, "/api/stream is a WebSocket of PNG frames"));
      break;
    default:
      r.body = std::move(req.body());
      out.api = std::move(r);
  }
  return out;
}

PixelRect ChangedRect(const platform::Image& before, const platform::Image& after) {
  const int w = after.width, h = after.height;
  const auto row = [w](const platform::Image& image, int y) { return image.pixels.data() + static_cast<size_t>(y) * w; };
  const size_t rowBytes = static_cast<size_t>(w) * sizeof(uint32_t);
  int top = 0, bottom = h - 1;
  while (top < h && std::memcmp(row(before, top), row(after, top), rowBytes) == 0) ++top;
  if (top == h) return {};
  while (std::memcmp(row(before, bottom), row(after, bottom), rowBytes) == 0) --bottom;
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const uint32_t* a = row(before, y);
    const uint32_t* b = row(after, y);
    int first = 0;
    while (first < left && a[first] == b[first]) ++first;
    left = first;
    int last = w - 1;
    while (last > right && a[last] == b[last]) --last;
    right = last;
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

std::string StreamHeader(char type, int width, int height, const PixelRect& rect) {
  std::string h(kStreamHeaderBytes, '\0');
  h[0] = type;
  const int values[] = {width, height, rect.x, rect.y, rect.width, rect.height};
  for (size_t i = 0; i < std::size(values); ++i) {
    h[2 + 2 * i] = static_cast<char>(values[i] >> 8 & 0xFF);
    h[3 + 2 * i] = static_cast<char>(values[i] & 0xFF);
  }
  return h;
}

bool IsLoopback(const std::string& address) {
  if (Lower(address) == "localhost") return true;
  boost::system::error_code ec;
  const asio::ip::address a = asio::ip::make_address(address, ec);
  return !ec && a.is_loopback();
}

bool SameSecret(const std::string& given, const std::string& expected) {
  // Every byte of the expected secret is looked at whatever the given one
  // holds, and the lengths only count at the end.
  unsigned char diff = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
  }
  return diff == 0;
}

// ---- the shared state of the server's thread ---------------------------------

class HttpSession;
class StreamSession;

struct Poster {
  std::mutex mutex;
  asio::io_context* ioc = nullptr;
  template <class Fn>
  void Post(Fn&& fn) {
    std::lock_guard lock(mutex);
    if (ioc) asio::post(*ioc, std::forward<Fn>(fn));
  }
};

struct HttpServer::Impl {
  HttpServer* owner = nullptr;
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  ServerConfig config;
  ApiHandler handler;
  std::string machineName = MachineName();
  std::shared_ptr<Poster> poster = std::make_shared<Poster>();
  int connections = 0;
  int rejecting = 0;
  // Connections not yet let in, by client address.
  std::map<std::string, int> waiting;
  std::list<std::weak_ptr<HttpSession>> sessions;
  std::array<std::list<std::weak_ptr<StreamSession>>, kCaptureKinds> streams;
  std::array<std::shared_ptr<const Frame>, kCaptureKinds> latest;
  // Snapshots waiting for a capture of the paint now, and whether one was
  // asked for.
  std::array<std::vector<std::function<void(const std::shared_ptr<const Frame>&)>>, kCaptureKinds> snapshotWaiters;
  std::array<bool, kCaptureKinds> captureAsked{};
  std::mutex sourceMutex;
  CaptureSource captureSource;
  // Each client address's snapshots: a bucket of kSnapshotBurst, refilled at
  // kSnapshotsPerSecond.
  struct Bucket {
    double tokens = kSnapshotBurst;
    std::chrono::steady_clock::time_point at;
  };
  std::map<std::string, Bucket> snapshotBuckets;
  mutable std::mutex statsMutex;
  ServerStats stats;

  void Accept();
  // Makes room for a new connection at the limit: closes the oldest one not
  // yet let in. False when every one was let in.
  bool Evict();
  void Reject(tcp::socket socket, const std::string& why);
  void Publish(size_t kind, const std::shared_ptr<const Frame>& frame);
  void Captured(size_t kind, int64_t paint, std::chrono::steady_clock::time_point paintedAt,
                std::shared_ptr<const platform::Image> pixels);
  // The PNG of the frame's whole picture, and of its changed rectangle
  // (empty when nothing changed); each made once, when first asked for.
  const std::string& Png(const Frame& frame);
  const std::string& ChangePng(const Frame& frame);
  // The snapshot of `kind` of the paint now, to `done` (a frame with no PNG:
  // no picture); at once when a frame holds it.
  void Snapshot(size_t kind, std::function<void(const std::shared_ptr<const Frame>&)> done);
  // Whether `address` may take a snapshot now; else the seconds to wait.
  std::optional<int> SnapshotRefused(const std::string& address);
  void CloseAll();
  void Counted(int delta) {
    connections += delta;
    std::lock_guard lock(statsMutex);
    stats.connections = connections;
  }
  void FrameSent(const Frame& frame, size_t bytes, bool key) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - frame.paintedAt).count();
    std::lock_guard lock(statsMutex);
    ++stats.framesSent;
    stats.bytesSent += bytes;
    stats.keyFrames += key ? 1 : 0;
    if (stats.latencyUs.size() < kLatencyKept) stats.latencyUs.push_back(us);
  }
  void StreamCount(size_t kind, int delta) {
    owner->watchers_[kind] += delta;
    std::lock_guard lock(statsMutex);
    stats.streams += delta;
  }
};

// ---- one streaming client ----------------------------------------------------

class StreamSession : public std::enable_shared_from_this<StreamSession> {
 public:
  StreamSession(beast::tcp_stream stream, HttpServer::Impl* impl, size_t kind, bool delta)
      : ws_(std::move(stream)), impl_(impl), kind_(kind), delta_(delta), deadline_(impl->ioc), recheck_(impl->ioc) {
    impl_->Counted(+1);
  }
  ~StreamSession() {
    if (counted_) impl_->StreamCount(kind_, -1);
    impl_->Counted(-1);
  }

  void Start(Request req) {
    beast::get_lowest_layer(ws_).expires_never();  // the stream's own timeouts below take over
    websocket::stream_base::timeout t{};
    t.handshake_timeout = kIdleTimeout;
    t.idle_timeout = kIdleTimeout;
    t.keep_alive_pings = true;  // a client that answers no ping for that long is gone
    ws_.set_option(t);
    ws_.read_message_max(kMaxBodyBytes);
    ws_.binary(true);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->counted_ = true;
      self->impl_->StreamCount(self->kind_, +1);
      self->impl_->streams[self->kind_].push_back(self);
      // The first frame is of the paint now: a frame kept from before (no
      // one streamed this capture since) is asked for afresh.
      self->impl_->Snapshot(self->kind_, [weak = self->weak_from_this()](const std::shared_ptr<const Frame>& frame) {
        auto s = weak.lock();
        if (!s) return;
        if (frame->pixels) return s->Offer(frame);
        if (const std::shared_ptr<const Frame>& kept = s->impl_->latest[s->kind_]) s->Offer(kept);  // nothing captures now
      });
      self->Read();
    });
  }

  // The newest frame: sent now, or kept (replacing an older one, which this
  // client then misses) until the frame being sent has left this machine. A
  // frame offered twice (published, and the first frame asked for) goes once.
  void Offer(std::shared_ptr<const Frame> frame) {
    if (frame->paint <= offered_) return;
    offered_ = frame->paint;
    pending_ = std::move(frame);
    Pump();
  }

  void Close() {
    boost::system::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  // Bytes written to the socket that the kernel has not sent yet: they pile
  // up when the client takes nothing (its window is shut), long before a
  // write would block on a send buffer of megabytes.
  size_t Unsent() {
    int unsent = 0;
    if (ioctl(beast::get_lowest_layer(ws_).socket().native_handle(), SIOCOUTQNSD, &unsent) != 0 || unsent < 0) return 0;
    return static_cast<size_t>(unsent);
  }

  // Writes the pending frame once the one before it has left. A client to
  // which no frame could be written for kStalledTimeout is dropped, whatever
  // it sends meanwhile (pings keep only the idle time at bay).
  void Pump() {
    if (writing_ || !pending_) return;
    if (Unsent() <= kStreamBacklogBytes) {
      stalledSince_.reset();
      return Write(std::exchange(pending_, nullptr));
    }
    const auto now = std::chrono::steady_clock::now();
    if (!stalledSince_) stalledSince_ = now;
    if (now - *stalledSince_ >= kStalledTimeout) return Close();
    if (rechecking_) return;
    rechecking_ = true;
    recheck_.expires_after(std::chrono::milliseconds(250));
    recheck_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
      auto self = weak.lock();
      if (ec || !self) return;
      self->rechecking_ = false;
      self->Pump();
    });
  }

  // A stream of changes gets the frame's changed rectangle when it has the
  // frame that one changed from, and the whole picture (a key frame)
  // otherwise: first, and after a frame it missed.
  void Write(std::shared_ptr<const Frame> frame) {
    const bool change = delta_ && frame->base >= 0 && frame->base == shown_;
    const std::string& png = change ? impl_->ChangePng(*frame) : impl_->Png(*frame);
    if (png.empty() && !(change && frame->changed.empty())) return Pump();  // no PNG could be made: the next frame goes whole
    const platform::Image& pixels = *frame->pixels;
    message_.clear();
    if (delta_) {
      header_ = StreamHeader(change ? 'D' : 'K', pixels.width, pixels.height,
                             change ? frame->changed : PixelRect{0, 0, pixels.width, pixels.height});
      message_.push_back(asio::buffer(header_));
    }
    if (!png.empty()) message_.push_back(asio::buffer(png));
    shown_ = frame->paint;
    key_ = delta_ && !change;
    writing_ = true;
    sending_ = std::move(frame);
    deadline_.expires_after(kStalledTimeout);
    deadline_.async_wait([weak = weak_from_this()](boost::system::error_code ec) {
      if (ec) return;  // cancelled: the write finished
      if (auto self = weak.lock()) self->Close();
    });
    ws_.async_write(message_, [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->deadline_.cancel();
      self->writing_ = false;
      if (ec) return self->Close();
      self->impl_->FrameSent(*self->sending_, n, self->key_);
      self->sending_.reset();
      self->Pump();
    });
  }

  // Messages from the client mean nothing; reading keeps the pings and the
  // close handshake going.
  void Read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, size_t n) {
      if (ec) return self->Close();
      self->in_.consume(n);
      self->Read();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  HttpServer::Impl* impl_;
  size_t kind_;
  bool delta_;
  int64_t offered_ = -1;  // the paint of the newest frame offered
  int64_t shown_ = -1;    // the paint of the frame the client was sent last
  bool key_ = false;      // the message being sent is a key frame
  std::string header_;    // of the message being sent
  std::vector<asio::const_buffer> message_;  // its header and PNG
  asio::steady_timer deadline_;
  asio::steady_timer recheck_;  // while frames wait for the socket to empty
  std::optional<std::chrono::steady_clock::time_point> stalledSince_;
  beast::flat_buffer in_;
  std::shared_ptr<const Frame> sending_, pending_;
  bool writing_ = false;
  bool rechecking_ = false;
  bool counted_ = false;
};

// ---- one HTTP connection -----------------------------------------------------

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, HttpServer::Impl* impl, std::string address)
      : stream_(std::move(socket)), impl_(impl), address_(std::move(address)) {
    impl_->Counted(+1);
    ++impl_->waiting[address_];
  }
  ~HttpSession() {
    LetIn();
    if (!handedOver_) impl_->Counted(-1);
  }

  void Run() { ReadRequest(); }
  // Not yet let in, and so the first to go at the limit.
  [[nodiscard]] bool waiting() const { return !admitted_; }
  void Close() {
    hold_.reset();
    boost::system::error_code ec;
    stream_.socket().close(ec);
  }

  void Send(HttpReply reply, bool keepAlive) {
    hold_.reset();
    auto res = std::make_shared<Response>(ToResponse(reply, version_, keepAlive));
    stream_.expires_after(kStalledTimeout);
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      if (!res->keep_alive()) {
        boost::system::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        self->stream_.expires_after(kLingerTimeout);
        return self->Drain();
      }
      self->ReadRequest();
    });
  }

 private:
  // After the last answer: what the client still sends is read and dropped
  // until it closes (or for kLingerTimeout), as closing on unread bytes would
  // reset the connection and could lose the answer.
  void Drain() {
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (!ec) self->Drain();
    });
  }

  void LetIn() {
    if (admitted_) return;
    admitted_ = true;
    if (auto it = impl_->waiting.find(address_); it != impl_->waiting.end() && --it->second <= 0) impl_->waiting.erase(it);
  }

  void ReadRequest() {
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(kMaxHeaderBytes));
    parser_->body_limit(kMaxBodyBytes);
    // A connection not yet let in has a short while for its first request;
    // one let in may wait for its next one as long as a browser does.
    stream_.expires_after(admitted_ ? std::chrono::seconds(kIdleTimeout) : std::chrono::seconds(kHeaderTimeout));
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->OnRead(ec);
      if (std::optional<HttpReply> bad = FramingError(self->parser_->get())) {
        self->version_ = self->parser_->get().version();
        return self->Send(std::move(*bad), false);
      }
      http::async_read(self->stream_, self->buffer_, *self->parser_, [self](beast::error_code e, size_t) { self->OnRead(e); });
    });
  }

  void OnRead(beast::error_code ec) {
    version_ = parser_->get().version() ? parser_->get().version() : 11;
    if (ec) {
      if (std::optional<HttpReply> answer = ReadFailure(ec)) return Send(std::move(*answer), false);
      return Close();
    }
    Handle(parser_->release());
  }

  std::string LocalAddress() const {
    boost::system::error_code ec;
    const tcp::endpoint local = stream_.socket().local_endpoint(ec);
    return ec ? std::string() : local.address().to_string();
  }

  // The admission step, then the route's own step.
  void Handle(Request req) {
    HttpRequest r;
    const Admission a = Admit(req, Gate{impl_->config, impl_->machineName, LocalAddress()}, &r);
    // From here the connection keeps its slot.
    if (a.letIn) LetIn();
    if (a.refusal) return Send(std::move(*a.refusal), a.keepAlive);
    const bool keepAlive = req.keep_alive();
    switch (r.route) {
      case ServeRoute::Page: return Send(PageReply(impl_->config.page, r.method == "HEAD"), keepAlive);
      case ServeRoute::Snapshot: return Snapshot(r, keepAlive);
      case ServeRoute::Stream: return Stream(std::move(req), r, keepAlive, a.upgrade);
      default: return ToApi(std::move(req), std::move(r), keepAlive);
    }
  }

  void Snapshot(const HttpRequest& r, bool keepAlive) {
    size_t kind = 0;
    if (std::optional<HttpReply> bad = CaptureOf(r, &kind)) return Send(std::move(*bad), keepAlive);
    if (std::optional<int> wait = impl_->SnapshotRefused(address_)) {
      HttpReply busy = ErrorReply(429, "at most " + std::to_string(static_cast<int>(kSnapshotsPerSecond)) +
                                           " snapshots a second; /api/stream sends every frame");
      busy.headers.emplace_back("Retry-After", std::to_string(*wait));
      return Send(busy, keepAlive);
    }
    hold_ = shared_from_this();  // alive until the frame comes
    impl_->Snapshot(kind, [weak = std::weak_ptr<HttpSession>(hold_), keepAlive](const std::shared_ptr<const Frame>& frame) {
      auto self = weak.lock();
      if (!self) return;
      const std::string& png = self->impl_->Png(*frame);
      if (png.empty()) return self->Send(ErrorReply(503, "there is no picture to capture now"), keepAlive);
      self->Send(HttpReply{200, "image/png", png, {}}, keepAlive);
    });
  }

  void Stream(Request req, const HttpRequest& r, bool keepAlive, bool upgrade) {
    size_t kind = 0;
    bool delta = false;
    if (std::optional<HttpReply> bad = StreamOf(r, &kind, &delta)) return Send(std::move(*bad), keepAlive);
    if (!upgrade) return Send(ErrorReply(426, "/api/stream is a WebSocket of PNG frames"), false);
    handedOver_ = true;  // the stream counts the connection from here
    auto stream = std::make_shared<StreamSession>(std::move(stream_), impl_, kind, delta);
    impl_->Counted(-1);
    stream->Start(std::move(req));
  }

  void ToApi(Request req, HttpRequest r, bool keepAlive) {
    r.body = std::move(req.body());
    hold_ = shared_from_this();  // alive until the answer comes back
    std::weak_ptr<HttpSession> weak = hold_;
    std::shared_ptr<Poster> poster = impl_->poster;
    impl_->handler(std::move(r), [poster, weak, keepAlive](HttpReply reply) {
      poster->Post([weak, keepAlive, reply = std::move(reply)]() mutable {
        if (auto self = weak.lock()) self->Send(std::move(reply), keepAlive);
      });
    });
  }

  beast::tcp_stream stream_;
  HttpServer::Impl* impl_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<HttpSession> hold_;
  std::string address_;
  unsigned version_ = 11;
  bool handedOver_ = false;
  bool admitted_ = false;
};

// ---- accepting -----------------------------------------------------------------

void HttpServer::Impl::Accept() {
  acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      boost::system::error_code e;
      const std::string address = socket.remote_endpoint(e).address().to_string();
      std::erase_if(sessions, [](const std::weak_ptr<HttpSession>& w) { return w.expired(); });
      // Where a token is asked for, clients may be anywhere, and those that
      // have not shown it are held to a few connections an address.
      if (!config.token.empty() && waiting.count(address) && waiting[address] >= kMaxWaitingPerAddress) {
        Reject(std::move(socket), "the server has " + std::to_string(kMaxWaitingPerAddress) +
                                      " connections from your address waiting to be let in; try again later");
      } else if (connections >= kMaxConnections && !Evict()) {
        Reject(std::move(socket), "the server has " + std::to_string(kMaxConnections) + " connections open; try again later");
      } else {
        auto session = std::make_shared<HttpSession>(std::move(socket), this, address);
        sessions.push_back(session);
        session->Run();
      }
    }
    Accept();
  });
}

bool HttpServer::Impl::Evict() {
  for (auto& w : sessions) {
    if (auto s = w.lock(); s && s->waiting()) {
      s->Close();
      w.reset();  // gone, though its handlers have yet to finish
      return true;
    }
  }
  return false;
}

// One connection over the limit: a 503 written at once, then whatever it
// sent is read and dropped until it closes (closing on unread bytes would
// reset the connection and lose the answer). Rejections are limited too.
void HttpServer::Impl::Reject(tcp::socket socket, const std::string& why) {
  {
    std::lock_guard lock(statsMutex);
    ++stats.refused;
  }
  HttpReply reply = ErrorReply(503, why);
  reply.headers.emplace_back("Retry-After", std::to_string(kRetryAfter.count()));
  if (rejecting >= kMaxRefusing) {
    // A new socket's send buffer takes the short answer at once.
    Response res = ToResponse(reply, 11, false);
    boost::system::error_code ignored;
    socket.non_blocking(true, ignored);
    http::write(socket, res, ignored);
    socket.shutdown(tcp::socket::shutdown_send, ignored);
    return;  // the socket closes here
  }
  struct Rejected {
    beast::tcp_stream stream;
    Response res;
    beast::flat_buffer sink;
    Impl* impl;
    Rejected(tcp::socket s, Impl* i) : stream(std::move(s)), impl(i) { ++impl->rejecting; }
    ~Rejected() { --impl->rejecting; }
  };
  auto r = std::make_shared<Rejected>(std::move(socket), this);
  r->res = ToResponse(reply, 11, false);
  r->stream.expires_after(kLingerTimeout);
  http::async_write(r->stream, r->res, [r](beast::error_code ec, size_t) {
    if (ec) return;
    boost::system::error_code ignored;
    r->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    auto drain = std::make_shared<std::function<void()>>();
    *drain = [r, drain] {
      r->stream.async_read_some(r->sink.prepare(4096), [r, drain](beast::error_code e, size_t) {
        if (e) {
          *drain = nullptr;  // ends the cycle
          return;
        }
        (*drain)();
      });
    };
    (*drain)();
  });
}

void HttpServer::Impl::Captured(size_t kind, int64_t paint, std::chrono::steady_clock::time_point paintedAt,
                                std::shared_ptr<const platform::Image> pixels) {
  std::shared_ptr<const Frame> frame = latest[kind];
  if (!frame || frame->paint < paint) {
    auto made = std::make_shared<Frame>();
    made->paintedAt = paintedAt;
    made->paint = paint;
    if (pixels && pixels->width > 0 && pixels->height > 0 &&
        pixels->pixels.size() == static_cast<size_t>(pixels->width) * static_cast<size_t>(pixels->height)) {
      made->pixels = std::move(pixels);
      if (const std::shared_ptr<const Frame>& before = latest[kind];
          before && before->pixels->width == made->pixels->width && before->pixels->height == made->pixels->height) {
        made->base = before->paint;
        made->changed = ChangedRect(*before->pixels, *made->pixels);
      }
    }
    frame = made;
    if (frame->pixels) Publish(kind, frame);
  }
  captureAsked[kind] = false;
  for (auto& done : std::exchange(snapshotWaiters[kind], {})) done(frame);
}

const std::string& HttpServer::Impl::Png(const Frame& frame) {
  if (!frame.pngMade && frame.pixels) {
    frame.png = platform::EncodePng(*frame.pixels);
    std::lock_guard lock(statsMutex);
    ++stats.encoded;
  }
  frame.pngMade = true;
  return frame.png;
}

const std::string& HttpServer::Impl::ChangePng(const Frame& frame) {
  if (!frame.changeMade && frame.pixels && !frame.changed.empty()) {
    const PixelRect& r = frame.changed;
    platform::Image part;
    part.width = r.width;
    part.height = r.height;
    part.pixels.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    for (int y = 0; y < r.height; ++y) {
      const uint32_t* from = frame.pixels->pixels.data() + static_cast<size_t>(r.y + y) * frame.pixels->width + r.x;
      std::copy(from, from + r.width, part.pixels.begin() + static_cast<ptrdiff_t>(y) * r.width);
    }
    frame.changePng = platform::EncodePng(part);
    std::lock_guard lock(statsMutex);
    ++stats.encoded;
  }
  frame.changeMade = true;
  return frame.changePng;
}

void HttpServer::Impl::Snapshot(size_t kind, std::function<void(const std::shared_ptr<const Frame>&)> done) {
  if (latest[kind] && latest[kind]->paint >= owner->paint_.load()) return done(latest[kind]);
  snapshotWaiters[kind].push_back(std::move(done));
  if (captureAsked[kind]) return;
  CaptureSource source;
  {
    std::lock_guard lock(sourceMutex);
    source = captureSource;
  }
  if (!source) {
    for (auto& waiter : std::exchange(snapshotWaiters[kind], {})) waiter(std::make_shared<Frame>());
    return;
  }
  captureAsked[kind] = true;
  source(static_cast<CaptureKind>(kind));
}

std::optional<int> HttpServer::Impl::SnapshotRefused(const std::string& address) {
  const auto now = std::chrono::steady_clock::now();
  if (snapshotBuckets.size() > 4096)  // the full ones are as good as new
    std::erase_if(snapshotBuckets, [&](const auto& b) {
      return b.second.tokens + std::chrono::duration<double>(now - b.second.at).count() * kSnapshotsPerSecond >= kSnapshotBurst;
    });
  auto [it, added] = snapshotBuckets.try_emplace(address, Bucket{kSnapshotBurst, now});
  Bucket& b = it->second;
  b.tokens = std::min(kSnapshotBurst, b.tokens + std::chrono::duration<double>(now - b.at).count() * kSnapshotsPerSecond);
  b.at = now;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return std::nullopt;
  }
  // Rounded up by hand: a ceil is a call into the maths library for some
  // compilers, whose archive the program may not take.
  const double wait = (1 - b.tokens) / kSnapshotsPerSecond;
  const int whole = static_cast<int>(wait);
  return whole < wait ? whole + 1 : whole;
}

void HttpServer::Impl::Publish(size_t kind, const std::shared_ptr<const Frame>& frame) {
  if (latest[kind] && latest[kind]->paint > frame->paint) return;  // an older paint, come late
  latest[kind] = frame;
  auto& list = streams[kind];
  for (auto it = list.begin(); it != list.end();) {
    if (auto s = it->lock()) {
      s->Offer(frame);
      ++it;
    } else {
      it = list.erase(it);
    }
  }
}

void HttpServer::Impl::CloseAll() {
  boost::system::error_code ec;
  acceptor.close(ec);
  for (auto& w : sessions)
    if (auto s = w.lock()) s->Close();
  for (auto& list : streams)
    for (auto& w : list)
      if (auto s = w.lock()) s->Close();
}

// ---- the server ----------------------------------------------------------------

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(const ServerConfig& config, ApiHandler handler, std::string* error) {
  impl_->config = config;
  impl_->handler = std::move(handler);
  boost::system::error_code ec;
  const std::string bindAddress = Lower(config.bind) == "localhost" ? "127.0.0.1" : config.bind;
  const asio::ip::address address = asio::ip::make_address(bindAddress, ec);
  if (ec) {
    *error = "--bind " + config.bind + ": no IP address (give one such as 127.0.0.1, 0.0.0.0 or ::1)";
    return false;
  }
  const tcp::endpoint endpoint{address, config.port};
  const std::string where = config.bind + " port " + std::to_string(config.port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = "cannot listen on " + where + ": " + ec.message();
    return false;
  }
  port_ = impl_->acceptor.local_endpoint().port();
  {
    std::lock_guard lock(impl_->poster->mutex);
    impl_->poster->ioc = &impl_->ioc;
  }
  impl_->Accept();
  thread_ = std::thread([this] { impl_->ioc.run(); });
  return true;
}

void HttpServer::Stop() {
  if (!thread_.joinable()) return;
  impl_->poster->Post([this] { impl_->CloseAll(); });
  {
    std::lock_guard lock(impl_->poster->mutex);
    impl_->poster->ioc = nullptr;
  }
  // Closed connections finish their handlers and the context runs out of
  // work; a stop is the backstop for anything that would not.
  std::thread stopper([this] {
    for (int i = 0; i < 50 && !impl_->ioc.stopped(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    impl_->ioc.stop();
  });
  thread_.join();
  stopper.join();
}

void HttpServer::PublishCapture(CaptureKind kind, int64_t paint, std::chrono::steady_clock::time_point paintedAt,
                                std::shared_ptr<const platform::Image> pixels) {
  impl_->poster->Post([impl = impl_.get(), k = static_cast<size_t>(kind), paint, paintedAt, p = std::move(pixels)]() mutable {
    impl->Captured(k, paint, paintedAt, std::move(p));
  });
}

void HttpServer::SetCaptureSource(CaptureSource source) {
  std::lock_guard lock(impl_->sourceMutex);
  impl_->captureSource = std::move(source);
}

ServerStats HttpServer::Stats() const {
  std::lock_guard lock(impl_->statsMutex);
  return impl_->stats;
}

}  // namespace vk::app
