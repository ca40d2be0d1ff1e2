// serve_test.cpp: `vantik serve`'s server and API in this process, through
// real sockets on 127.0.0.1 and a port the system picks: each route and its
// errors, one property change a request, UTF-8 in and Windows-1252 in the
// host, the frames, and every refusal the server makes (Host, Origin, token,
// sizes, connections, idle and stalled clients), with a client streaming the
// sign throughout to show that it keeps moving.
//
// The platform's loop runs on the test's thread, as in the program; the
// clients run on threads of their own and end the loop when they are done.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <random>
#include <cstdlib>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "http_client.h"
#include "vantik/serve/http_server.h"
#include "vantik/serve/serve.h"
#include "vantik/serve/serve_api.h"
#include "vantik/serve/serve_limits.h"
#include "vantik/session.hpp"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"

namespace vk::app {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using testing_http::Call;
using testing_http::Headers;
using testing_http::Reply;

platform::Image DecodePng(const std::string& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("vantik_serve_test_" + std::to_string(getpid()) + ".png");
  std::ofstream(path, std::ios::binary) << bytes;
  platform::Image image;
  std::string error;
  EXPECT_TRUE(platform::ReadPng(path.string(), &image, &error)) << error;
  std::filesystem::remove(path);
  return image;
}

// Asks `ok` every 50 ms until it holds or `limit` has gone by (generous, for a
// busy machine); says whether it held.
bool Eventually(const std::function<bool()>& ok, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = Clock::now() + limit;
  while (!ok()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A socket connected to the server, sending nothing yet.
int RawConnect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const timeval limit{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

std::string ReadUntilClosed(int fd) {
  std::string all;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
  return all;
}

// A socket connected to the server from another loopback address
// (127.0.0.N), as a client on another machine would be, sending nothing.
int RawConnectFrom(uint16_t port, const std::string& from) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &self.sin_addr);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self), 0) << from;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const timeval limit{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// One request on a connection that stays open, and its whole answer (the
// headers and Content-Length bytes of body).
std::string Exchange(int fd, const std::string& request) {
  EXPECT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string got;
  char buf[16384];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
    got.append(buf, static_cast<size_t>(n));
    const size_t end = got.find("\r\n\r\n"), length = got.find("Content-Length: ");
    if (end != std::string::npos && length != std::string::npos &&
        got.size() >= end + 4 + std::stoul(got.substr(length + 16)))
      break;
  }
  return got;
}

// A connection the server let in: one request answered, kept open.
int LetInConnection(uint16_t port) {
  const int fd = RawConnect(port);
  const std::string got = Exchange(fd, "GET /api/form HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
  EXPECT_EQ(got.rfind("HTTP/1.1 200", 0), 0u) << got.substr(0, 80);
  return fd;
}

// A client that streams the sign for the whole test and notes when each
// frame came, answering the server's pings as any WebSocket client does.
class Watcher {
 public:
  explicit Watcher(uint16_t port, const std::string& target = "/api/stream") : ws_(ioc_) {
    ws_.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    ws_.handshake("127.0.0.1:" + std::to_string(port), target);
    thread_ = std::thread([this] {
      for (;;) {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        if (ec) return;
        std::lock_guard lock(mutex_);
        times_.push_back(Clock::now());
        last_ = beast::buffers_to_string(buffer.data());
      }
    });
  }
  ~Watcher() {
    boost::system::error_code ec;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    thread_.join();
  }
  // Frames a second over the time since `from`.
  double RateSince(Clock::time_point from) {
    std::lock_guard lock(mutex_);
    const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
    return static_cast<double>(std::count_if(times_.begin(), times_.end(), [&](auto t) { return t >= from; })) / seconds;
  }
  std::string last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  asio::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Clock::time_point> times_;
  std::string last_;
};

// A client of a stream of changes (?delta=1) that puts its rectangles
// together as the page does: a key frame starts the picture afresh, a change
// is drawn over it where its header says. It notes each message and the
// picture after it. Pause() stops it reading (the socket fills, as with a
// client that falls behind) until Resume().
class ChangeWatcher {
 public:
  struct Message {
    char type = 0;
    PixelRect rect;
    size_t bytes = 0;
    platform::Image picture;  // the composite after it
  };

  ChangeWatcher(uint16_t port, const std::string& target, int receiveBuffer = 0) : ws_(ioc_) {
    tcp::socket& socket = ws_.next_layer();
    socket.open(tcp::v4());
    if (receiveBuffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    ws_.handshake("127.0.0.1:" + std::to_string(port), target);
    thread_ = std::thread([this] {
      for (;;) {
        {
          std::unique_lock lock(mutex_);
          resumed_.wait(lock, [this] { return !paused_; });
        }
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        if (ec) return;
        Take(beast::buffers_to_string(buffer.data()));
      }
    });
  }
  ~ChangeWatcher() {
    Resume();
    boost::system::error_code ec;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    thread_.join();
  }
  void Pause() {
    std::lock_guard lock(mutex_);
    paused_ = true;
  }
  void Resume() {
    std::lock_guard lock(mutex_);
    paused_ = false;
    resumed_.notify_all();
  }
  std::vector<Message> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return messages_.size();
  }

 private:
  void Take(const std::string& bytes) {
    Message m;
    m.bytes = bytes.size();
    ASSERT_GE(bytes.size(), kStreamHeaderBytes);
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]); };
    m.type = bytes[0];
    EXPECT_EQ(bytes[1], 0);
    const int width = at(2), height = at(4);
    m.rect = {at(6), at(8), at(10), at(12)};
    ASSERT_TRUE(m.type == 'K' || m.type == 'D') << static_cast<int>(m.type);
    if (m.type == 'K') {
      EXPECT_EQ(m.rect, (PixelRect{0, 0, width, height}));
      picture_ = platform::Image{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
    } else {
      ASSERT_EQ(std::pair(picture_.width, picture_.height), std::pair(width, height)) << "a change before any key frame, or of another size";
    }
    ASSERT_LE(m.rect.x + m.rect.width, width);
    ASSERT_LE(m.rect.y + m.rect.height, height);
    if (!m.rect.empty()) {
      const platform::Image part = DecodePng(bytes.substr(kStreamHeaderBytes));
      ASSERT_EQ(std::pair(part.width, part.height), std::pair(m.rect.width, m.rect.height));
      for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x)
          picture_.pixels[static_cast<size_t>(m.rect.y + y) * width + m.rect.x + x] = part.At(x, y);
    } else {
      EXPECT_EQ(bytes.size(), kStreamHeaderBytes) << "an empty change carries no PNG";
    }
    m.picture = picture_;
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(m));
  }

  asio::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable resumed_;
  bool paused_ = false;
  std::vector<Message> messages_;
  platform::Image picture_;
};

// The property changes the sign's window gets.
WNDPROC g_signProc = nullptr;
int g_propertyChanges = 0;
LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == VBM_PROPCHANGED) ++g_propertyChanges;
  return CallWindowProc(g_signProc, hwnd, msg, wp, lp);
}

class ServeTest : public ::testing::Test {
 protected:
  // The default form with the caption "Serve", or the form file `form`.
  void Start(ServerConfig config = {}, const std::string& form = {}) {
    // The control module is the build's, not beside this test program.
    setenv("VANTIK_MODULE_PATH", VANTIK_MODULE_DIR, 1);
    platform::UseClock(platform::ClockKind::Real);
    Options options;
    if (form.empty())
      options.props.caption = "Serve";
    else
      options.form = form;
    std::string error;
    ASSERT_TRUE(session_.Start(options, &error)) << error;
    config.port = 0;
    config.page = kServePage;
    ASSERT_TRUE(server_.Start(config, [this](HttpRequest r, Responder respond) { api_.Handle(std::move(r), std::move(respond)); }, &error))
        << error;
    tap_ = std::make_unique<FrameTap>(session_, server_, nullptr);
    platform::SetDisplayDriver(tap_.get());
    port_ = server_.port();
    g_signProc = platform::SubclassWindow(session_.controlWindow(), CountingProc);
    g_propertyChanges = 0;
  }
  void TearDown() override {
    server_.Stop();
    platform::SetDisplayDriver(nullptr);
    tap_.reset();
    host::Reset();
    platform::Reset();
  }

  // Runs the loop here while `client` runs on a thread of its own.
  void WithClient(const std::function<void()>& client) {
    std::thread t([&] {
      client();
      platform::RunOnLoop([] { PostQuitMessage(0); });
    });
    (void)platform::RunUntil(platform::Now() + 300000);
    t.join();
  }

  // Waits (on the client's thread) until the server counts `n` connections.
  void AwaitConnections(int n) {
    (void)Eventually([&] { return server_.Stats().connections == n; });
    ASSERT_EQ(server_.Stats().connections, n);
  }

  // The sign moved at its 5 columns a second while the client worked (with
  // room for a busy machine).
  static void ExpectSignKeptMoving(Watcher& watcher, Clock::time_point from) {
    std::this_thread::sleep_until(from + std::chrono::seconds(2));  // long enough to count
    EXPECT_GE(watcher.RateSince(from), 4.0) << "the sign slowed down while the server was busy";
  }

  std::string Sign() const { return "/api/controls/Lumaro1"; }

  Session session_;
  HttpServer server_;
  ServeApi api_{session_};
  std::unique_ptr<FrameTap> tap_;
  uint16_t port_ = 0;
};

TEST_F(ServeTest, EachRouteAnswersWithItsStatus) {
  Start();
  struct Case {
    const char* what;
    const char* method;
    std::string target;
    std::string body;
    int status;
    const char* contentType;
  };
  const std::vector<Case> cases = {
      {"the page", "GET", "/", "", 200, "text/html; charset=utf-8"},
      {"the form", "GET", "/api/form", "", 200, "application/json"},
      {"one control, any case", "GET", "/api/controls/LUMARO1", "", 200, "application/json"},
      {"a change", "PATCH", Sign(), R"({"Flash": true})", 200, "application/json"},
      {"an empty change", "PATCH", Sign(), "{}", 200, "application/json"},
      {"a key", "POST", "/api/keys", R"({"key": "Shift+Plus"})", 200, "application/json"},
      {"a frame", "GET", "/api/frame.png", "", 200, "image/png"},
      {"a frame of the form", "GET", "/api/frame.png?capture=form", "", 200, "image/png"},
      {"a frame of the screen", "GET", "/api/frame.png?capture=screen", "", 200, "image/png"},
      {"no such capture", "GET", "/api/frame.png?capture=desk", "", 400, "application/json"},
      {"malformed JSON", "PATCH", Sign(), R"({"Caption": )", 400, "application/json"},
      {"JSON, but no object", "PATCH", Sign(), R"(["Caption"])", 400, "application/json"},
      {"invalid UTF-8", "PATCH", Sign(), "{\"Caption\": \"\xC3\x28\"}", 400, "application/json"},
      {"a key without its name", "POST", "/api/keys", R"({"press": "Enter"})", 400, "application/json"},
      {"a click on the form's picture", "POST", "/api/click", R"({"x": 20, "y": 40, "capture": "form"})", 200,
       "application/json"},
      {"a click off the pictures' pixels", "POST", "/api/click", R"({"x": -1, "y": 4})", 400, "application/json"},
      {"a click on no such capture", "POST", "/api/click", R"({"x": 1, "y": 4, "capture": "desk"})", 400,
       "application/json"},
      {"a click cannot be read", "GET", "/api/click", "", 405, "application/json"},
      {"no such control", "PATCH", "/api/controls/Lumaro2", R"({"Caption": "x"})", 404, "application/json"},
      {"the About box of no such control", "POST", "/api/controls/Nobody/about", "", 404, "application/json"},
      {"no such address", "GET", "/api/sign", "", 404, "application/json"},
      {"below a control", "GET", "/api/controls/Lumaro1/x/about", "", 404, "application/json"},
      {"the form cannot be posted", "POST", "/api/form", "{}", 405, "application/json"},
      {"a change cannot be put", "PUT", Sign(), "{}", 405, "application/json"},
      {"the stream without an upgrade", "GET", "/api/stream", "", 426, "application/json"},
      {"an unknown property", "PATCH", Sign(), R"({"Colour": 1})", 422, "application/json"},
      {"a bad value", "PATCH", Sign(), R"({"LedType": 9})", 422, "application/json"},
      {"a value of no kind the host takes", "PATCH", Sign(), R"({"Length": 2.5})", 422, "application/json"},
      // The sign shows 0 to 1999 columns, as the command line and scripts say.
      {"a Length wider than the sign shows", "PATCH", Sign(), R"({"Length": 5000})", 422, "application/json"},
      {"a Length just past it", "PATCH", Sign(), R"({"Length": 2000})", 422, "application/json"},
      {"a negative Length", "PATCH", Sign(), R"({"Length": -5})", 422, "application/json"},
      {"the widest Length", "PATCH", Sign(), R"({"Length": 1999})", 200, "application/json"},
      {"null", "PATCH", Sign(), R"({"Caption": null})", 422, "application/json"},
      {"no such key", "POST", "/api/keys", R"({"key": "Hyper+Q"})", 422, "application/json"},
  };
  WithClient([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const Reply r = Call(port_, c.method, c.target, c.body);
      EXPECT_EQ(r.status, c.status) << r.body;
      EXPECT_EQ(r.header(http::field::content_type), c.contentType);
      if (r.status >= 400) {
        EXPECT_TRUE(r.json().contains("error")) << r.body;
      }
    }
  });
}

TEST_F(ServeTest, APatchIsOneBatchAndARefusedOneChangesNothing) {
  Start();
  WithClient([&] {
    const Reply ok = Call(port_, "PATCH", Sign(), R"({"Caption": "Batch", "Length": 12, "LedType": 3, "Flash": true})");
    ASSERT_EQ(ok.status, 200) << ok.body;
    const Json p = ok.json()["properties"];
    EXPECT_EQ(p["Caption"], "Batch");
    EXPECT_EQ(p["Length"], 12);
    EXPECT_EQ(p["LedType"], 3);
    EXPECT_EQ(p["Flash"], true);
  });
  EXPECT_EQ(g_propertyChanges, 1);
  // The sign was sized for its new Length and LED look in the same batch.
  RECT r{};
  GetClientRect(session_.controlWindow(), &r);
  EXPECT_EQ(std::pair(static_cast<int>(r.right), static_cast<int>(r.bottom)), SignSizePixels(12, 3));

  g_propertyChanges = 0;
  WithClient([&] {
    // A good value before the bad one is not stored either.
    const Reply bad = Call(port_, "PATCH", Sign(), R"({"Caption": "Lost", "Length": "long"})");
    EXPECT_EQ(bad.status, 422);
    EXPECT_EQ(bad.json()["property"], "Length");
    EXPECT_NE(bad.json()["error"].get<std::string>().find("Length"), std::string::npos);
    const Reply unknown = Call(port_, "PATCH", Sign(), R"({"Caption": "Lost", "Speed": 3})");
    EXPECT_EQ(unknown.status, 422);
    EXPECT_EQ(unknown.json()["property"], "Speed");
    // The property refused, as the host names it: not one whose name the
    // value holds, and in the class's spelling whatever the client's.
    EXPECT_EQ(Call(port_, "PATCH", Sign(), R"({"Length": "Caption", "Caption": "Lost"})").json()["property"], "Length");
    EXPECT_EQ(Call(port_, "PATCH", Sign(), R"({"length": "long"})").json()["property"], "Length");
    EXPECT_EQ(Call(port_, "GET", Sign()).json()["properties"]["Caption"], "Batch");
  });
  EXPECT_EQ(g_propertyChanges, 0);
  EXPECT_EQ(session_.Get("Caption"), "Batch");
}

TEST_F(ServeTest, TextArrivesInUtf8AndReachesTheHostInWindows1252) {
  Start();
  WithClient([&] {
    // u with diaeresis, sharp s, the euro sign (0x80 in Windows-1252), and
    // a character it has no code for.
    const Reply r = Call(port_, "PATCH", Sign(), "{\"Caption\": \"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xE2\x98\x83\"}");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["properties"]["Caption"], "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC ?");
    const std::string notice = r.json()["notice"].get<std::string>();
    EXPECT_NE(notice.find("'?' in Caption"), std::string::npos) << notice;
    EXPECT_NE(notice.find("show blank in Caption"), std::string::npos) << notice;  // as the command line says
    EXPECT_FALSE(Call(port_, "PATCH", Sign(), R"({"Caption": "plain"})").json().contains("notice"));
  });
  EXPECT_EQ(session_.Get("Caption"), "plain");
  WithClient([&] { (void)Call(port_, "PATCH", Sign(), "{\"Caption\": \"\xE2\x82\xAC\xC3\xBC\"}"); });
  EXPECT_EQ(session_.Get("Caption"), "\x80\xFC");
}

// The sign keeps its LED look while it flashes: a LedType change made then
// is stored, and the answer says it shows once Flash goes off.
TEST_F(ServeTest, ALedTypeChangeWhileFlashingSaysItWaitsForFlashToGoOff) {
  Start();
  WithClient([&] {
    const Reply on = Call(port_, "PATCH", Sign(), R"({"Flash": true, "LedType": 2})");
    ASSERT_EQ(on.status, 200) << on.body;
    EXPECT_FALSE(on.json().contains("notice")) << "Flash turned on in the same change: the look is loaded";
    const Reply waits = Call(port_, "PATCH", Sign(), R"({"LedType": 3})");
    ASSERT_EQ(waits.status, 200) << waits.body;
    EXPECT_EQ(waits.json()["properties"]["LedType"], 3);
    EXPECT_EQ(waits.json().value("notice", ""),
              "LedType 3 shows when Flash goes off: the sign keeps its LED look while it flashes");
    const Reply off = Call(port_, "PATCH", Sign(), R"({"Flash": false, "LedType": 1})");
    EXPECT_FALSE(off.json().contains("notice")) << off.body;
  });
}

TEST_F(ServeTest, TheAboutBoxOpensAndClosesWhileTheApiGoesOn) {
  Start();
  WithClient([&] {
    EXPECT_EQ(Call(port_, "POST", Sign() + "/about").status, 200);
    EXPECT_EQ(Call(port_, "GET", "/api/form").json()["aboutOpen"], true);
    EXPECT_EQ(Call(port_, "POST", Sign() + "/about").status, 409);
    // The box's own loop goes on serving the API.
    EXPECT_EQ(Call(port_, "PATCH", Sign(), R"({"Caption": "Behind the box"})").status, 200);
    EXPECT_EQ(Call(port_, "POST", "/api/keys", R"({"key": "Esc"})").status, 200);
    Json form;
    (void)Eventually([&] { return (form = Call(port_, "GET", "/api/form").json())["aboutOpen"] == false; });
    EXPECT_EQ(form["aboutOpen"], false);
    EXPECT_EQ(form["controls"][0]["properties"]["Caption"], "Behind the box");
  });
}

// Two signs ticking together: each has its own rate, five columns a second,
// not one figure of both signs' presents; the form's is the first sign's,
// the one the program drives.
TEST_F(ServeTest, EachSignOfTheFormHasItsOwnRate) {
  const auto path = std::filesystem::temp_directory_path() / ("vantik_serve_two_" + std::to_string(getpid()) + ".frm");
  std::ofstream(path, std::ios::binary) << "VERSION 2.00\r\nBegin Form Form1\r\n"
                                           "   Begin Lumaro A\r\n      Caption = \"Mono one\"\r\n   End\r\n"
                                           "   Begin Lumaro B\r\n      Caption = \"Red two\"\r\n      LedType = 3\r\n"
                                           "      Top = 1200\r\n   End\r\nEnd\r\n";
  Start({}, path.string());
  std::filesystem::remove(path);
  WithClient([&] {
    // A rate measured over more than a second, each near its five columns
    // once the sign has had a steady second (a busy machine can hold it back).
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    Json form;
    (void)Eventually([&] {
      form = Call(port_, "GET", "/api/form").json();
      for (const Json& sign : form["controls"])
        if (!sign["columnsPerSecond"].is_number() || std::abs(sign["columnsPerSecond"].get<double>() - 5.0) > 0.6) return false;
      return true;
    });
    ASSERT_EQ(form["controls"].size(), 2u) << form.dump();
    for (const Json& sign : form["controls"]) {
      ASSERT_TRUE(sign["columnsPerSecond"].is_number()) << form.dump();
      EXPECT_NEAR(sign["columnsPerSecond"].get<double>(), 5.0, 0.6) << sign["name"];
    }
    EXPECT_EQ(form["columnsPerSecond"], form["controls"][0]["columnsPerSecond"]);
  });
}

TEST_F(ServeTest, TheFrameAndTheStreamShowTheSign) {
  Start();
  WithClient([&] {
    const Reply frame = Call(port_, "GET", "/api/frame.png");
    ASSERT_EQ(frame.status, 200);
    const platform::Image image = DecodePng(frame.body);
    EXPECT_EQ(std::pair(image.width, image.height), SignSizePixels(30, 1));
    Watcher watcher(port_);
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ExpectSignKeptMoving(watcher, from);
    const platform::Image streamed = DecodePng(watcher.last());
    EXPECT_EQ(std::pair(streamed.width, streamed.height), std::pair(image.width, image.height));
  });
}

// A stream of changes, on the server alone with pictures made here: a key
// frame, then for each frame the PNG of exactly the rectangle that changed,
// which put together give every frame pixel for pixel; a frame with no change
// is a header alone. A client that falls behind misses frames and then gets
// the newest one whole, never a change to a picture it does not have; a
// client asking for whole frames gets each as its PNG, as before.
TEST(ServeStream, ChangesAddUpToEachFrameAndAClientThatFellBehindGetsAKeyFrame) {
  HttpServer server;
  ServerConfig config;
  config.port = 0;
  std::string error;
  ASSERT_TRUE(server.Start(config, [](HttpRequest, Responder respond) { respond(ErrorReply(404, "none")); }, &error)) << error;
  std::mt19937 random(7);
  platform::Image image{320, 240, std::vector<uint32_t>(320 * 240)};
  for (uint32_t& p : image.pixels) p = random() & 0xFFFFFF;  // noise: a whole frame's PNG is large
  std::vector<platform::Image> published;
  int64_t paint = 0;
  auto publish = [&] {
    published.push_back(image);
    server.PublishCapture(CaptureKind::Form, ++paint, Clock::now(), std::make_shared<const platform::Image>(image));
  };
  // Every pixel of the rectangle changes (inverted), so it is the change.
  auto change = [&](const PixelRect& r) {
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) image.pixels[static_cast<size_t>(y) * image.width + x] ^= 0xFFFFFF;
  };
  // The frame a composite shows, by its pixels: each shows one, in order.
  auto which = [&](const platform::Image& picture, int after) {
    for (size_t i = static_cast<size_t>(after + 1); i < published.size(); ++i)
      if (published[i] == picture) return static_cast<int>(i);
    return -1;
  };
  publish();
  ChangeWatcher watcher(server.port(), "/api/stream?capture=form&delta=1", 16 * 1024);
  ASSERT_TRUE(Eventually([&] { return watcher.count() == 1; }));

  const PixelRect changes[] = {{10, 20, 30, 5}, {0, 0, 1, 1}, {319, 239, 1, 1}, {100, 50, 120, 100}, {0, 0, 0, 0}, {5, 5, 310, 1}};
  for (const PixelRect& r : changes) {
    const size_t before = watcher.count();
    change(r);
    publish();
    ASSERT_TRUE(Eventually([&] { return watcher.count() == before + 1; }));
  }
  std::vector<ChangeWatcher::Message> got = watcher.messages();
  ASSERT_EQ(got.size(), 1 + std::size(changes));
  EXPECT_EQ(got[0].type, 'K');
  EXPECT_EQ(got[0].picture, published[0]);
  for (size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i + 1].type, 'D');
    EXPECT_EQ(got[i + 1].rect, changes[i]);
    EXPECT_EQ(got[i + 1].picture, published[i + 1]) << "the composite is not the frame";
  }
  EXPECT_LT(got[2].bytes, got[0].bytes / 100) << "a change of one pixel costs as much as the picture";

  // Falling behind: the client stops reading while frames that change much
  // come; its socket fills, so frames wait and newer ones replace them.
  watcher.Pause();
  const ServerStats before = server.Stats();
  for (int i = 0; i < 8; ++i) {
    change({0, 0, 320, 240});
    change({i, i, 40, 40});
    publish();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  watcher.Resume();
  ASSERT_TRUE(Eventually([&] { return !watcher.messages().empty() && watcher.messages().back().picture == published.back(); }))
      << "the client never caught up with the newest frame";
  got = watcher.messages();
  const ServerStats after = server.Stats();
  EXPECT_LT(after.framesSent - before.framesSent, 8u) << "no frame was missed: the socket did not fill";
  EXPECT_GE(after.keyFrames - before.keyFrames, 1u);
  int last = -1;
  bool keyAfterMissed = false;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const int shown = which(got[i].picture, last);
    ASSERT_GT(shown, last) << "the composite after message " << i << " is no frame published, or an older one: a torn picture";
    if (shown > last + 1) {
      EXPECT_EQ(got[i].type, 'K') << "a frame missed, and then a change to the picture the client does not have";
      keyAfterMissed = true;
    }
    last = shown;
  }
  EXPECT_TRUE(keyAfterMissed);

  // A client asking for whole frames gets the newest frame as its PNG
  // alone, and a second stream of changes starts with a key frame of it.
  Watcher whole(server.port(), "/api/stream?capture=form");
  ChangeWatcher late(server.port(), "/api/stream?capture=form&delta=1");
  ASSERT_TRUE(Eventually([&] { return late.count() == 1 && !whole.last().empty(); }));
  EXPECT_EQ(late.messages()[0].type, 'K');
  EXPECT_EQ(late.messages()[0].picture, published.back());
  EXPECT_EQ(DecodePng(whole.last()), published.back());
  EXPECT_EQ(Call(server.port(), "GET", "/api/stream?capture=form&delta=yes").status, 400);
  server.Stop();
}

// The sign on a form of other controls, streamed as changes of the form's
// picture: after the key frame each tick sends only a rectangle inside the
// sign, and the composite is the form's snapshot pixel for pixel.
TEST_F(ServeTest, AStreamOfChangesSendsOnlyTheSignOfTheForm) {
  const auto path = std::filesystem::temp_directory_path() / ("vantik_serve_delta_" + std::to_string(getpid()) + ".frm");
  std::ofstream(path, std::ios::binary) << "VERSION 2.00\r\nBegin Form Form1\r\n"
                                           "   Caption = \"Changes\"\r\n   ClientHeight = 3000\r\n   ClientWidth = 6000\r\n"
                                           "   Begin VB.Label Note\r\n      Caption = \"Open\"\r\n      Left = 120\r\n      Top = 1200\r\n"
                                           "      Width = 1500\r\n      Height = 300\r\n   End\r\n"
                                           "   Begin VB.CommandButton Go\r\n      Caption = \"Go\"\r\n      Left = 1800\r\n      Top = 1200\r\n"
                                           "      Width = 1200\r\n      Height = 400\r\n   End\r\n"
                                           "   Begin Lumaro Sign\r\n      Caption = \"Changes\"\r\n      Left = 120\r\n      Top = 120\r\n"
                                           "      Width = 3150\r\n      Height = 840\r\n   End\r\nEnd\r\n";
  Start({}, path.string());
  std::filesystem::remove(path);
  RECT window{}, form{};
  GetWindowRect(session_.controlWindow(), &window);
  GetWindowRect(session_.formWindow(), &form);
  const PixelRect signRect{window.left - form.left, window.top - form.top, window.right - window.left, window.bottom - window.top};
  WithClient([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the button has taken the focus
    ChangeWatcher watcher(port_, "/api/stream?capture=form&delta=1");
    ASSERT_TRUE(Eventually([&] { return watcher.count() >= 6; }));
    ASSERT_EQ(Call(port_, "PATCH", "/api/controls/Sign", R"({"Enabled": false, "Caption": ""})").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const Reply frame = Call(port_, "GET", "/api/frame.png?capture=form");
    ASSERT_EQ(frame.status, 200);
    const platform::Image snapshot = DecodePng(frame.body);
    const std::vector<ChangeWatcher::Message> got = watcher.messages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].type, 'K');
    EXPECT_EQ(got.back().picture, snapshot) << "the composite is not the form's snapshot";
    for (size_t i = 1; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].type, 'D');
      const PixelRect& r = got[i].rect;
      SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height));
      if (r.empty()) continue;
      EXPECT_GE(r.x, signRect.x);
      EXPECT_GE(r.y, signRect.y);
      EXPECT_LE(r.x + r.width, signRect.x + signRect.width);
      EXPECT_LE(r.y + r.height, signRect.y + signRect.height);
    }
  });
}

// ---- refusals ------------------------------------------------------------------

TEST_F(ServeTest, RequestsForAnotherHostAreRefused) {
  Start();
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  WithClient([&] {
    Watcher watcher(port_);
    const auto from = Clock::now();
    const std::string p = ":" + std::to_string(port_);
    const std::vector<std::pair<std::string, int>> cases = {
        {"127.0.0.1" + p, 200},
        {"localhost" + p, 200},
        {"LOCALHOST", 200},
        {std::string(name) + p, 200},
        {"attacker.example" + p, 403},   // a DNS name rebound to us
        {"attacker.example", 403},
        {"127.0.0.2" + p, 403},          // loopback, but not the bound address
        {"localhost.attacker.example", 403},
        {"", 400},
    };
    for (const auto& [host, status] : cases) {
      SCOPED_TRACE("Host: " + host);
      EXPECT_EQ(Call(port_, "GET", "/api/form", "", {{"Host", host}}).status, status);
    }
    // Ours first and another after it: neither is taken.
    const int fd = RawConnect(port_);
    const std::string twice = "GET /api/form HTTP/1.1\r\nHost: 127.0.0.1" + p + "\r\nHost: attacker.example\r\n\r\n";
    ASSERT_EQ(write(fd, twice.data(), twice.size()), static_cast<ssize_t>(twice.size()));
    const std::string answer = ReadUntilClosed(fd);
    close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
    ExpectSignKeptMoving(watcher, from);
  });
}

TEST_F(ServeTest, WritesAndStreamsFromAnotherOriginAreRefused) {
  Start();
  WithClient([&] {
    Watcher watcher(port_);
    const auto from = Clock::now();
    const std::string self = "http://127.0.0.1:" + std::to_string(port_);
    struct Case {
      const char* method;
      std::string target, body, origin;
      int status;
    };
    const std::vector<Case> cases = {
        {"PATCH", Sign(), R"({"Caption": "ours"})", self, 200},
        {"PATCH", Sign(), R"({"Caption": "a script"})", "", 200},  // no browser, no Origin
        {"PATCH", Sign(), R"({"Caption": "theirs"})", "http://attacker.example", 403},
        {"PATCH", Sign(), R"({"Caption": "theirs"})", "null", 403},
        {"PATCH", Sign(), R"({"Caption": "theirs"})", self + ".attacker.example", 403},
        {"POST", Sign() + "/about", "", "http://attacker.example", 403},
        {"POST", "/api/keys", R"({"key": "q"})", "http://attacker.example", 403},
        {"GET", "/api/form", "", "http://attacker.example", 200},  // a read its browser will not hand over
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.method) + " " + c.target + " from " + c.origin);
      EXPECT_EQ(Call(port_, c.method, c.target, c.body, {{"Origin", c.origin}}).status, c.status);
    }
    EXPECT_EQ(Call(port_, "GET", Sign()).json()["properties"]["Caption"], "a script");
    // A stream carries the cookie too: a page elsewhere may not open one.
    const Headers upgrade = {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Version", "13"},
                             {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    Headers foreign = upgrade;
    foreign.emplace_back("Origin", "http://attacker.example");
    EXPECT_EQ(Call(port_, "GET", "/api/stream", "", foreign).status, 403);
    ExpectSignKeptMoving(watcher, from);
  });
}

TEST_F(ServeTest, ATokenIsAskedOfEveryRequestAndNeverShown) {
  const std::string token = "s3cret-Token_42";
  ServerConfig config;
  config.bind = "0.0.0.0";
  config.token = token;
  Start(config);
  WithClient([&] {
    const std::string bearer = "Bearer " + token;
    struct Case {
      const char* what;
      std::string target;
      Headers headers;
      int status;
    };
    const std::vector<Case> cases = {
        {"no token", "/api/form", {}, 401},
        {"a wrong token", "/api/form", {{"Authorization", "Bearer s3cret-Token_43"}}, 401},
        {"a token's start", "/api/form", {{"Authorization", "Bearer s3cret"}}, 401},
        {"more than the token", "/api/form", {{"Authorization", bearer + "x"}}, 401},
        {"the token in the header", "/api/form", {{"Authorization", bearer}}, 200},
        {"the token in the cookie", "/api/form", {{"Cookie", "theme=dark; token=" + token}}, 200},
        {"a wrong cookie", "/api/form", {{"Cookie", "token=nope"}}, 401},
        {"the page without it", "/", {}, 401},
        {"the page with a wrong one", "/?token=nope", {}, 401},
        {"a query elsewhere", "/api/form?token=" + token, {}, 401},
        {"the page with it", "/?token=" + token + "&capture=form", {}, 303},
        {"the stream without it", "/api/stream", {}, 401},
        // What follows the token is no capture name: the address it is sent
        // on to goes without it, and nothing of it reaches the headers.
        {"the page with it and a line break", "/?token=" + token + "&capture=%0d%0aSet-Cookie:%20x=1", {}, 303},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const Reply r = Call(port_, "GET", c.target, "", c.headers);
      EXPECT_EQ(r.status, c.status) << r.body;
      EXPECT_EQ(r.body.find("s3cret"), std::string::npos) << "the reply shows the token";
      if (c.status == 303) {
        EXPECT_EQ(r.header(http::field::location), c.target.find("capture=form") != std::string::npos ? "/?capture=form" : "/");
        EXPECT_EQ(r.fields.count(http::field::set_cookie), 1u) << "one cookie, the token's";
        const std::string cookie = r.header(http::field::set_cookie);
        EXPECT_EQ(cookie.rfind("token=" + token + ";", 0), 0u) << cookie;
        EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
        EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
      }
    }
    EXPECT_EQ(Call(port_, "PATCH", Sign(), R"({"Caption": "x"})").status, 401);
  });
  EXPECT_EQ(g_propertyChanges, 0);
}

TEST(ServeToken, ABindBeyondThisMachineNeedsAToken) {
  const auto dir = std::filesystem::temp_directory_path() / ("vantik_token_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "token") << "from-a-file\n";
  std::ofstream(dir / "empty") << "\n";
  struct Case {
    const char* bind;
    std::string token, file;
    bool ok;
    std::string expected;  // the token, or a piece of the message
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", "", "", true, ""},
      {"::1", "", "", true, ""},
      {"localhost", "", "", true, ""},
      {"0.0.0.0", "", "", false, "--bind 0.0.0.0"},
      {"192.168.1.5", "", "", false, "--token"},
      {"0.0.0.0", "abc", "", true, "abc"},
      {"0.0.0.0", "", (dir / "token").string(), true, "from-a-file"},
      {"0.0.0.0", "", (dir / "empty").string(), false, "holds no token"},
      {"0.0.0.0", "", (dir / "missing").string(), false, "cannot read it"},
      {"127.0.0.1", "two words", "", false, "without blanks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bind) + " " + c.token + c.file);
    Options o;
    o.bind = c.bind;
    o.token = c.token;
    o.tokenFile = c.file;
    std::string token, error;
    EXPECT_EQ(ServeToken(o, &token, &error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(token, c.expected);
    } else {
      EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
  }
  std::filesystem::remove_all(dir);
}

TEST_F(ServeTest, BodiesAndHeadersOverTheirLimitsAreRefused) {
  Start();
  WithClient([&] {
    Watcher watcher(port_);
    const auto from = Clock::now();
    // At the limit the body is read (and found to be no JSON object).
    const std::string atLimit = "\"" + std::string(kMaxBodyBytes - 2, 'a') + "\"";
    EXPECT_EQ(Call(port_, "PATCH", Sign(), atLimit).status, 400);
    const std::string over = "{\"Caption\": \"" + std::string(65 * 1024, 'a') + "\"}";
    const Reply big = Call(port_, "PATCH", Sign(), over);
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(Call(port_, "GET", "/api/form", "", {{"X-Filler", std::string(kMaxHeaderBytes / 2, 'x')}}).status, 200);
    EXPECT_EQ(Call(port_, "GET", "/api/form", "", {{"X-Filler", std::string(kMaxHeaderBytes, 'x')}}).status, 431);
    ExpectSignKeptMoving(watcher, from);
  });
  EXPECT_EQ(session_.Get("Caption"), "Serve");
}

TEST_F(ServeTest, TheConnectionOverTheLimitGets503) {
  Start();
  WithClient([&] {
    Watcher watcher(port_);  // one connection
    const auto from = Clock::now();
    std::vector<int> held;
    for (int i = 1; i < kMaxConnections; ++i) held.push_back(LetInConnection(port_));
    AwaitConnections(kMaxConnections);
    const int extra = RawConnect(port_);
    const std::string refused = ReadUntilClosed(extra);
    close(extra);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused.substr(0, 80);
    EXPECT_NE(refused.find("Retry-After: 1\r\n"), std::string::npos) << refused;
    EXPECT_EQ(server_.Stats().refused, 1u);
    // A burst beyond the limit: every refused connection that sends a
    // request gets its 503, none is closed without one.
    std::vector<int> burst;
    const std::string request = "GET /api/form HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
    for (int i = 0; i < 200; ++i) {
      burst.push_back(RawConnect(port_));
      EXPECT_EQ(write(burst.back(), request.data(), request.size()), static_cast<ssize_t>(request.size()));
    }
    int answered = 0;
    for (int fd : burst) {
      answered += ReadUntilClosed(fd).rfind("HTTP/1.1 503", 0) == 0;
      close(fd);
    }
    EXPECT_EQ(answered, 200);
    close(held.back());
    held.pop_back();
    AwaitConnections(kMaxConnections - 1);
    EXPECT_EQ(Call(port_, "GET", "/api/form").status, 200);
    for (int fd : held) close(fd);
    ExpectSignKeptMoving(watcher, from);
  });
}

// Takes the idle time itself, about half a minute.
TEST_F(ServeTest, IdleConnectionsAndClientsThatNeverReadAreDropped) {
  Start();
  WithClient([&] {
    Watcher watcher(port_);
    const auto from = Clock::now();
    // A stream whose client takes nothing off the socket and answers no ping.
    const int stalled = RawConnect(port_);
    const std::string upgrade = "GET /api/stream HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    ASSERT_EQ(write(stalled, upgrade.data(), upgrade.size()), static_cast<ssize_t>(upgrade.size()));
    // A stream of the screen whose client pings every second but takes no
    // frame (its receive buffer as small as it gets).
    const int pinging = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 2048;
    setsockopt(pinging, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(pinging, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    std::string screen = upgrade;
    screen.replace(screen.find("/api/stream"), 11, "/api/stream?capture=screen");
    ASSERT_EQ(write(pinging, screen.data(), screen.size()), static_cast<ssize_t>(screen.size()));
    std::atomic<bool> pinged{true};
    std::thread pinger([&] {
      const unsigned char ping[] = {0x89, 0x80, 1, 2, 3, 4};  // a masked ping with no payload
      while (pinged) {
        if (send(pinging, ping, sizeof ping, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof ping)) return;
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
    (void)Eventually([&] { return server_.Stats().streams >= 3; });
    ASSERT_EQ(server_.Stats().streams, 3);
    // A connection that never sends a request.
    const auto opened = Clock::now();
    const int idle = RawConnect(port_);
    EXPECT_EQ(ReadUntilClosed(idle), "");
    EXPECT_GE(Clock::now() - opened, kHeaderTimeout - std::chrono::seconds(1));
    close(idle);
    (void)Eventually([&] { return server_.Stats().streams <= 1; }, std::chrono::seconds(60));
    EXPECT_EQ(server_.Stats().streams, 1) << "a stalled stream is still served";
    pinged = false;
    pinger.join();
    close(pinging);
    close(stalled);
    ExpectSignKeptMoving(watcher, from);
  });
}


// ---- what a hostile client tries --------------------------------------------------

// Keys from a client go to the form (the focused window and its dialogs):
// none of them saves, quits, edits the caption or toggles a property, as the
// same keys typed at the terminal would.
TEST_F(ServeTest, KeysFromClientsReachTheFormNeverTheProgramsKeys) {
  Start();
  WithClient([&] {
    const Json before = Call(port_, "GET", Sign()).json()["properties"];
    // s and its file name prompt, then the caption editor, every toggle, the
    // About box and q last.
    for (const char* key : {"s", "x", "Enter", "y", "Enter", "c", "z", "Enter", "f", "t", "e", "Plus", "Minus", "a", "q"}) {
      SCOPED_TRACE(key);
      EXPECT_EQ(Call(port_, "POST", "/api/keys", Json{{"key", key}}.dump()).status, 200);
    }
    // Alt+F4 would close the form, and the sign with it: only a dialog
    // takes it.
    EXPECT_EQ(Call(port_, "POST", "/api/keys", R"({"key": "Alt+F4"})").status, 409);
    const Reply form = Call(port_, "GET", "/api/form");
    ASSERT_EQ(form.status, 200) << "the loop stopped";
    EXPECT_EQ(form.json()["aboutOpen"], false);
    EXPECT_EQ(form.json()["controls"][0]["properties"], before);
  });
  EXPECT_FALSE(session_.quitRequested());
  EXPECT_FALSE(session_.editor().open);
  EXPECT_FALSE(std::filesystem::exists("lumaro.frm"));
  EXPECT_FALSE(std::filesystem::exists("x"));
}

// A value nested deeper than a few levels is refused while it is parsed,
// whatever the address, and a refused value is named by its kind, never
// written out again.
TEST_F(ServeTest, DeeplyNestedJsonIsRefusedAndNoValueIsQuoted) {
  Start();
  auto nested = [](size_t depth) { return "{\"Caption\": " + std::string(depth, '[') + std::string(depth, ']') + "}"; };
  WithClient([&] {
    Watcher watcher(port_);
    const auto from = Clock::now();
    struct Case {
      std::string target, body;
      int status;
      const char* said;
    };
    const std::vector<Case> cases = {
        {Sign(), nested(2000), 400, "nested too deep"},
        {Sign(), nested(32000), 400, "nested too deep"},  // just under the body's limit
        {"/api/controls/Nobody", nested(2000), 400, "nested too deep"},
        {"/api/keys", "{\"key\": " + std::string(5000, '[') + "}", 400, "nested too deep"},
        {Sign(), nested(kMaxJsonDepth - 1), 422, "not an array"},
        {Sign(), R"({"Length": {"a": {"b": 1}}})", 422, "not an object"},
        {Sign(), R"({"Length": 2.5})", 422, "not a number with a fraction"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target + " " + c.body.substr(0, 40));
      const Reply r = Call(port_, c.target == "/api/keys" ? "POST" : "PATCH", c.target, c.body);
      EXPECT_EQ(r.status, c.status) << r.body;
      EXPECT_NE(r.body.find(c.said), std::string::npos) << r.body;
      EXPECT_EQ(r.body.find("[["), std::string::npos) << "the reply quotes the value";
    }
    ExpectSignKeptMoving(watcher, from);
  });
  EXPECT_EQ(session_.Get("Caption"), "Serve");
}

// An element's index of any length is read with a checked conversion.
TEST_F(ServeTest, AnIndexOfAnyLengthIsNoSign) {
  Start();
  WithClient([&] {
    for (const char* name : {"Lumaro1(99999999999)", "Lumaro1(99999999999999999999999)", "Lumaro1(32768)", "Lumaro1(-1)",
                             "Lumaro1(+1)", "Lumaro1(%201)", "Lumaro1(1", "Lumaro1()", "Lumaro1(0)"}) {
      SCOPED_TRACE(name);
      const Reply r = Call(port_, "GET", std::string("/api/controls/") + name);
      EXPECT_EQ(r.status, 404) << r.body;
    }
    EXPECT_NE(Call(port_, "GET", "/api/controls/Lumaro1(99999999999)").body.find("from 0 to 32767"), std::string::npos);
  });
}


// The one transfer coding taken is chunked, last and once, and never beside
// a Content-Length: anything else is refused and the connection closed, so
// a request hidden in the body is never answered.
TEST_F(ServeTest, OnlyChunkedIsTakenAsATransferCoding) {
  Start();
  WithClient([&] {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    const std::string hidden = "GET /api/form HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
    struct Case {
      std::string codings;  // the Transfer-Encoding lines
      std::string body;
      std::vector<std::string> answers;  // the status lines, in order
    };
    const std::string ended = "0\r\n\r\n";
    const std::vector<Case> cases = {
        {"Transfer-Encoding: chunked\r\n", "2\r\n{}\r\n" + ended, {"200", "200"}},
        {"Transfer-Encoding: Chunked\r\n", "2\r\n{}\r\n" + ended, {"200", "200"}},
        {"Transfer-Encoding: chunked, identity\r\n", ended, {"400"}},
        {"Transfer-Encoding: xchunked\r\n", ended, {"400"}},
        {"Transfer-Encoding: identity\r\n", ended, {"400"}},
        {"Transfer-Encoding: chunked, chunked\r\n", ended, {"400"}},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", ended, {"400"}},
        {"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n", ended, {"400"}},
        {"Transfer-Encoding: gzip, chunked\r\n", ended, {"501"}},
        {"Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n", ended, {"501"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.codings);
      const int fd = RawConnect(port_);
      const std::string request = "PATCH " + Sign() + " HTTP/1.1\r\n" + host + c.codings + "\r\n" + c.body + hidden;
      ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
      const std::string all = ReadUntilClosed(fd);
      close(fd);
      std::vector<std::string> answers;
      for (size_t at = all.find("HTTP/1.1 "); at != std::string::npos; at = all.find("HTTP/1.1 ", at + 1))
        if (at + 12 < all.size() && std::isdigit(static_cast<unsigned char>(all[at + 9]))) answers.push_back(all.substr(at + 9, 3));
      EXPECT_EQ(answers, c.answers) << all.substr(0, 300);
    }
  });
}

// The measured rate is the last 5 s of real time: it falls to 0 while the
// About box holds the sign, though nothing is painted then, and comes back.
TEST_F(ServeTest, TheMeasuredRateFallsToZeroWhenTheSignStops) {
  Start();
  WithClient([&] {
    auto rate = [&] { return Call(port_, "GET", "/api/form").json()["columnsPerSecond"]; };
    // Each figure waited for (a busy machine can hold the sign back a while).
    auto near5 = [&] { const Json r = rate(); return r.is_number() && std::abs(r.get<double>() - 5.0) <= 0.5; };
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(Eventually(near5)) << rate();
    ASSERT_EQ(Call(port_, "POST", Sign() + "/about").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_TRUE(Eventually([&] { return rate() == 0.0; })) << "the rate of a stopped sign: " << rate();
    ASSERT_EQ(Call(port_, "POST", "/api/keys", R"({"key": "Esc"})").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_TRUE(Eventually(near5)) << rate();
  });
}


// Slots go to those who show the token: clients from one address wait to be
// let in eight at a time, an unauthenticated connection is the first to go
// when every slot is taken, and one that sends no headers goes in 10 s.
TEST_F(ServeTest, TheTokensHolderIsServedWhileOthersTakeEverySlot) {
  ServerConfig config;
  config.bind = "0.0.0.0";
  config.token = "holder-token";
  Start(config);
  WithClient([&] {
    std::vector<int> held;
    for (int a = 0; a < kMaxConnections / kMaxWaitingPerAddress; ++a)
      for (int i = 0; i < kMaxWaitingPerAddress; ++i) held.push_back(RawConnectFrom(port_, "127.0.0." + std::to_string(a + 2)));
    AwaitConnections(kMaxConnections);
    const int more = RawConnectFrom(port_, "127.0.0.2");
    const std::string refused = ReadUntilClosed(more);
    close(more);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused.substr(0, 80);
    EXPECT_NE(refused.find("Retry-After: "), std::string::npos) << refused;
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Call(port_, "GET", "/api/form", "", {{"Authorization", "Bearer holder-token"}}).status, 200);
    }
    // A refused token closes the connection, so it keeps no slot.
    const int wrong = RawConnect(port_);
    const std::string ask = "GET /api/form HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\nAuthorization: Bearer nope\r\n\r\n";
    ASSERT_EQ(write(wrong, ask.data(), ask.size()), static_cast<ssize_t>(ask.size()));
    EXPECT_EQ(ReadUntilClosed(wrong).rfind("HTTP/1.1 401", 0), 0u);
    close(wrong);
    // The ones that sent nothing are gone after the header time.
    const auto opened = Clock::now();
    const int silent = RawConnectFrom(port_, "127.0.0.20");
    EXPECT_EQ(ReadUntilClosed(silent), "");
    close(silent);
    const auto took = Clock::now() - opened;
    EXPECT_GE(took, kHeaderTimeout - std::chrono::seconds(1));
    EXPECT_LE(took, kHeaderTimeout + std::chrono::seconds(5));
    for (int fd : held) close(fd);
  });
}


// Clients that poll the screen's snapshot as fast as they can do not stop the
// sign: a paint is encoded once for all of them, off the loop, and each
// client address gets a few a second (429 beyond, with Retry-After). Nor does
// one that changes the caption as fast as it can: the sign takes one change
// a step.
TEST_F(ServeTest, FloodsDoNotStopTheSign) {
  Start();
  WithClient([&] {
    Watcher watcher(port_);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const ServerStats before = server_.Stats();
    const int64_t paintedBefore = tap_->painted();
    const auto from = Clock::now();
    constexpr int kPollers = 4;
    constexpr auto kFor = std::chrono::seconds(3);
    std::vector<int> taken(kPollers), refused(kPollers), withoutRetry(kPollers);
    std::vector<std::thread> pollers;
    for (int i = 0; i < kPollers; ++i)
      pollers.emplace_back([&, i] {
        const int fd = RawConnectFrom(port_, "127.0.0." + std::to_string(i + 2));
        const std::string request = "GET /api/frame.png?capture=screen HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
        while (Clock::now() - from < kFor) {
          const std::string answer = Exchange(fd, request);
          if (answer.rfind("HTTP/1.1 200", 0) == 0) ++taken[i];
          else if (answer.rfind("HTTP/1.1 429", 0) == 0) ++refused[i], withoutRetry[i] += answer.find("Retry-After: ") == std::string::npos;
          else return ADD_FAILURE() << answer.substr(0, 200);
        }
        close(fd);
      });
    int changes = 0;
    pollers.emplace_back([&] {
      const int fd = RawConnect(port_);
      const std::string body = R"({"Caption": "Flood"})";
      const std::string request = "PATCH " + Sign() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
      while (Clock::now() - from < kFor) {
        const std::string answer = Exchange(fd, request);
        if (answer.rfind("HTTP/1.1 200", 0) != 0) return ADD_FAILURE() << answer.substr(0, 200);
        ++changes;
      }
      close(fd);
    });
    for (std::thread& t : pollers) t.join();
    EXPECT_GE(changes, 10);
    const ServerStats after = server_.Stats();
    const int64_t paints = tap_->painted() - paintedBefore;
    for (int i = 0; i < kPollers; ++i) {
      SCOPED_TRACE(i);
      EXPECT_LE(taken[i], kSnapshotBurst + kSnapshotsPerSecond * 4);
      EXPECT_GT(refused[i], 0);
      EXPECT_EQ(withoutRetry[i], 0);
    }
    // The stream's frames and the snapshots: at most one PNG of each a paint.
    EXPECT_LE(after.encoded - before.encoded, static_cast<uint64_t>(2 * paints + 2));
    ExpectSignKeptMoving(watcher, from);
    EXPECT_GE(Call(port_, "GET", "/api/form").json()["columnsPerSecond"].get<double>(), 4.0);
  });
}

}  // namespace
}  // namespace vk::app
