// changes_bench.cpp: what one scroll tick of a sign sends when the sign
// stands among 200 of the host's standard controls (labels, buttons, text
// boxes, check boxes and option buttons, in rows of twenty below it), beside
// the same sign at the same place on a form of the same size with nothing
// else on it. A tick repaints the sign only, so both should send the same.
//
// TickBytes/controls:N runs the form as `vantik serve FORM` does (the loop
// here, the server on its thread, the frame tap), on the virtual clock for
// 200 ticks, with two clients of /api/stream?capture=form on a thread of
// their own: one asking for changes (?delta=1), one for whole frames. After
// each tick it waits until both have the tick's frame, so none is missed.
// It lays out each tick's terminal too, as the terminal display does (the
// form as pixels, and the cells the display chooses, at 200 x 50, 24-bit
// colour; without the status lines), and gives it to the terminal's
// renderer.
//
// Counters, bytes a tick after the first frame: stream_delta and
// stream_whole (the WebSocket messages' payloads), terminal_pixels and
// terminal_auto (what the renderer writes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vantik/display/cells.h"
#include "vantik/display/terminal_layout.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"
#include "vantik/serve/http_server.h"
#include "vantik/serve/serve.h"
#include "vantik/serve/serve_api.h"
#include "vantik/session/session.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr int kTicks = 200;
constexpr int kCols = 200, kRows = 50;

// The form: a sign of 300 LEDs (LedType 1) at the top, and `controls` of the
// host's standard controls below it; always the same size.
std::string FormText(int controls) {
  std::string f = "VERSION 2.00\r\nBegin Form Among\r\n   Caption = \"Among\"\r\n   ClientWidth = 24360\r\n"
                  "   ClientHeight = 5040\r\n"
                  "   Begin Lumaro Sign\r\n      Caption = \"A sign among the controls of a form\"\r\n"
                  "      Length = 300\r\n      LedType = 1\r\n      Left = 120\r\n      Top = 120\r\n"
                  "      Width = 24000\r\n      Height = 840\r\n   End\r\n";
  static const char* const kClasses[] = {"Label", "CommandButton", "TextBox", "CheckBox", "OptionButton"};
  for (int i = 0; i < controls; ++i) {
    const std::string cls = kClasses[i % 5];
    f += "   Begin " + cls + " c" + std::to_string(i) + "\r\n";
    f += (cls == "TextBox" ? "      Text = \"Control " : "      Caption = \"Control ") + std::to_string(i) + "\"\r\n";
    f += "      Left = " + std::to_string(120 + 1200 * (i % 20)) + "\r\n      Top = " + std::to_string(1200 + 360 * (i / 20)) +
         "\r\n      Width = 1100\r\n      Height = 300\r\n   End\r\n";
  }
  return f + "End\r\n";
}

// One client of the stream, on a thread of its own: the size of every
// message it got.
class Client {
 public:
  Client(uint16_t port, const std::string& target) : ws_(ioc_) {
    ws_.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    ws_.handshake("127.0.0.1:" + std::to_string(port), target);
    Read();
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~Client() {
    asio::post(ioc_, [this] {
      boost::system::error_code ec;
      ws_.next_layer().close(ec);
    });
    thread_.join();
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return sizes_.size();
  }
  // The bytes of the messages from `from` on.
  double BytesFrom(size_t from) {
    std::lock_guard lock(mutex_);
    double sum = 0;
    for (size_t i = from; i < sizes_.size(); ++i) sum += static_cast<double>(sizes_[i]);
    return sum;
  }

 private:
  void Read() {
    ws_.async_read(buffer_, [this](beast::error_code ec, size_t n) {
      if (ec) return;
      {
        std::lock_guard lock(mutex_);
        sizes_.push_back(n);
      }
      buffer_.consume(n);
      Read();
    });
  }

  asio::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<size_t> sizes_;
};

// Waits (real time, the loop still) until `done` holds; false after 10 s.
template <class Done>
bool Await(Done done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

void TickBytes(benchmark::State& state) {
  const int controls = static_cast<int>(state.range(0));
  for (auto _ : state) {
    setenv("VANTIK_MODULE_PATH", VANTIK_MODULE_DIR, 1);  // the build's control module
    vk::platform::UseClock(vk::platform::ClockKind::Virtual, 0);
    const auto path = std::filesystem::temp_directory_path() /
                      ("vantik_changes_bench_" + std::to_string(getpid()) + "_" + std::to_string(controls) + ".frm");
    std::ofstream(path, std::ios::binary) << FormText(controls);
    vk::app::Options options;
    options.form = path.string();
    vk::app::Session session;
    std::string error;
    const bool started = session.Start(options, &error);
    std::filesystem::remove(path);
    if (!started) return state.SkipWithError(error.c_str());
    RECT r{};
    GetWindowRect(session.formWindow(), &r);
    vk::platform::SetScreenSize(std::max<int>(640, r.right + 8), std::max<int>(480, r.bottom + 8));
    if (vk::host::Controls(session.form()).size() != static_cast<size_t>(controls) + 1)
      return state.SkipWithError("the form does not hold its controls");

    vk::app::HttpServer server;
    vk::app::ServeApi api(session);
    vk::app::ServerConfig config;
    config.port = 0;
    config.page = vk::app::kServePage;
    if (!server.Start(config, [&api](vk::app::HttpRequest q, vk::app::Responder respond) { api.Handle(std::move(q), std::move(respond)); },
                      &error))
      return state.SkipWithError(error.c_str());
    {
      vk::app::FrameTap tap(session, server, nullptr);
      vk::platform::SetDisplayDriver(&tap);
      Client delta(server.port(), "/api/stream?capture=form&delta=1");
      Client whole(server.port(), "/api/stream?capture=form");
      // Both have their first frame and nothing is on its way: from here
      // each paint is one message to each.
      while (delta.count() == 0 || whole.count() == 0) (void)vk::platform::RunUntil(vk::platform::Now() + 200);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const size_t deltaFrom = delta.count(), wholeFrom = whole.count();
      const int64_t paintedFrom = tap.painted();
      const uint64_t keysFrom = server.Stats().keyFrames;

      const std::pair<vk::platform::Image, vk::platform::Image> pictures = session.LedPictures(session.GetInt("LedType"));
      vk::app::TerminalRenderer pixels(vk::app::ColorMode::Truecolor), automatic(vk::app::ColorMode::Truecolor);
      double pixelBytes = 0, autoBytes = 0;
      for (int tick = 0; tick <= kTicks; ++tick) {
        (void)vk::platform::RunUntil(vk::platform::Now() + 200);
        const auto painted = static_cast<size_t>(tap.painted() - paintedFrom);
        if (!Await([&] { return delta.count() == deltaFrom + painted && whole.count() == wholeFrom + painted; }))
          return state.SkipWithError("a client did not get every frame");
        // The terminal, as the terminal display lays it out, without its
        // status lines: they do not depend on the form, and here the rate
        // in them is measured on the real clock while the sign runs on the
        // virtual one.
        const vk::platform::Image form = vk::platform::CaptureWindow(session.formWindow());
        const std::vector<vk::platform::WindowView> views = vk::platform::DescribeScreen();
        vk::app::TerminalScene scene;
        scene.form = &form;
        scene.screen = &views;
        const size_t p = pixels.Render(vk::app::ComposeTerminal(kCols, kRows, vk::app::ColorMode::Truecolor, scene)).size();
        vk::app::LedSign leds;
        if (!vk::app::FitsAsPixels(form, kCols, kRows)) {
          leds = vk::app::ReadLeds(vk::platform::CaptureWindow(session.controlWindow()), pictures.first, pictures.second);
          if (leds.cols > 0) scene.leds = &leds;
        }
        const size_t a = automatic.Render(vk::app::ComposeTerminal(kCols, kRows, vk::app::ColorMode::Truecolor, scene)).size();
        if (tick > 0) pixelBytes += static_cast<double>(p), autoBytes += static_cast<double>(a);  // the first is the whole screen
      }
      const double ticks = static_cast<double>(tap.painted() - paintedFrom);
      state.counters["ticks"] = ticks;
      state.counters["stream_delta"] = delta.BytesFrom(deltaFrom) / ticks;
      state.counters["stream_whole"] = whole.BytesFrom(wholeFrom) / ticks;
      state.counters["terminal_pixels"] = pixelBytes / kTicks;
      state.counters["terminal_auto"] = autoBytes / kTicks;
      state.counters["key_frames"] = static_cast<double>(server.Stats().keyFrames - keysFrom);
      server.Stop();
      vk::platform::SetDisplayDriver(nullptr);
    }
    vk::host::Reset();
    vk::platform::Reset();
  }
}
BENCHMARK(TickBytes)->Arg(0)->Arg(200)->ArgName("controls")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
