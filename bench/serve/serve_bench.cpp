// serve_bench.cpp: `vantik serve` under 50 clients that stream the sign for
// a minute, and under 32 clients flooding each address as fast as the
// server answers them while one more watches the stream; in one process:
// the platform's loop on the main thread as in the program, the server on
// its thread, and the clients together on a third (asynchronous, so they
// cost the machine little).
//
// Counters:
//   columns        scroll steps painted in the measured time (300 in 60 s)
//   cpu_us_per_client_s   CPU of the loop and server threads, per client and
//                  second of streaming (the process's CPU less the clients')
//   latency_median_us, latency_p99_us   from the paint to the frame's bytes
//                  handed to a client's socket
//   frames_per_client     frames each client got, on average
//   observer_fps   frames a second the watching client got under the flood
//                  (5 painted)
//   answers_per_s  answers the flooding clients got a second, all together
//   refused_per_s  of them 429 and 503 (and connections refused unanswered)
// VANTIK_SERVE_BENCH_SECONDS shortens (or lengthens) the minute.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "vantik/serve/http_server.h"
#include "vantik/serve/serve.h"
#include "vantik/serve/serve_api.h"
#include "vantik/session/session.h"
#include "vantik/host.hpp"
#include "vantik/platform.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr int kClients = 50;

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One streaming client: reads every frame as it comes.
class Client : public std::enable_shared_from_this<Client> {
 public:
  Client(asio::io_context& ioc, std::atomic<int64_t>* frames) : ws_(ioc), frames_(frames) {}
  void Start(uint16_t port) {
    ws_.next_layer().async_connect({asio::ip::make_address("127.0.0.1"), port}, [self = shared_from_this(), port](auto ec) {
      if (ec) return;
      self->ws_.async_handshake("127.0.0.1:" + std::to_string(port), "/api/stream", [self](auto e) {
        if (!e) self->Read();
      });
    });
  }
  void Close() {
    boost::system::error_code ec;
    ws_.next_layer().close(ec);
  }

 private:
  void Read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t n) {
      if (ec) return;
      self->buffer_.consume(n);
      ++*self->frames_;
      self->Read();
    });
  }
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
  std::atomic<int64_t>* frames_;
};

// One client that asks one address again and again on a keep-alive
// connection, as fast as it is answered; a connection that ends (a 503, a
// refusal) is opened again.
class Flooder : public std::enable_shared_from_this<Flooder> {
 public:
  Flooder(asio::io_context& ioc, uint16_t port, http::verb method, std::string target, std::string body,
          std::atomic<int64_t>* answers, std::atomic<int64_t>* refused)
      : ioc_(ioc), socket_(ioc), port_(port), answers_(answers), refused_(refused) {
    req_ = {method, target, 11};
    req_.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    req_.body() = std::move(body);
    req_.prepare_payload();
  }
  void Start() {
    socket_ = tcp::socket(ioc_);
    socket_.async_connect({asio::ip::make_address("127.0.0.1"), port_}, [self = shared_from_this()](auto ec) {
      if (ec) return self->Again();
      self->Ask();
    });
  }
  void Stop() {
    stopped_ = true;
    boost::system::error_code ec;
    socket_.close(ec);
  }

 private:
  void Ask() {
    http::async_write(socket_, req_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Again();
      self->res_ = {};
      http::async_read(self->socket_, self->buffer_, self->res_, [self](beast::error_code e, size_t) {
        if (e) return self->Again();
        ++*self->answers_;
        const unsigned status = self->res_.result_int();
        if (status == 429 || status == 503) ++*self->refused_;
        if (!self->res_.keep_alive()) return self->Again();
        self->Ask();
      });
    });
  }
  void Again() {
    if (stopped_) return;
    boost::system::error_code ec;
    socket_.close(ec);
    buffer_.clear();
    Start();
  }
  asio::io_context& ioc_;
  tcp::socket socket_;
  uint16_t port_;
  http::request<http::string_body> req_;
  http::response<http::string_body> res_;
  beast::flat_buffer buffer_;
  std::atomic<int64_t>* answers_;
  std::atomic<int64_t>* refused_;
  bool stopped_ = false;
};

int BenchSeconds() {
  const char* env = std::getenv("VANTIK_SERVE_BENCH_SECONDS");
  return env ? std::max(1, std::atoi(env)) : 60;
}

// The session, the server, the API and the tap, as `vantik serve` makes them.
class Served {
 public:
  explicit Served(const char* caption) {
    setenv("VANTIK_MODULE_PATH", VANTIK_MODULE_DIR, 1);  // the build's control module
    vk::platform::UseClock(vk::platform::ClockKind::Real);
    vk::app::Options options;
    options.props.caption = caption;
    if (!session.Start(options, &error)) return;
    vk::app::ServerConfig config;
    config.port = 0;
    config.page = vk::app::kServePage;
    if (!server.Start(config, [this](vk::app::HttpRequest r, vk::app::Responder respond) { api.Handle(std::move(r), std::move(respond)); },
                      &error))
      return;
    tap = std::make_unique<vk::app::FrameTap>(session, server, nullptr);
    vk::platform::SetDisplayDriver(tap.get());
  }
  ~Served() {
    server.Stop();
    vk::platform::SetDisplayDriver(nullptr);
    tap.reset();
    vk::host::Reset();
    vk::platform::Reset();
  }
  [[nodiscard]] bool ok() const { return tap != nullptr; }

  std::string error;
  vk::app::Session session;
  vk::app::HttpServer server;
  vk::app::ServeApi api{session};
  std::unique_ptr<vk::app::FrameTap> tap;
};

void BM_Serve50StreamingClients(benchmark::State& state) {
  const int seconds = BenchSeconds();
  for (auto _ : state) {
    Served served("Fifty clients watch this sign");
    if (!served.ok()) return state.SkipWithError(served.error.c_str());
    vk::app::HttpServer& server = served.server;
    vk::app::FrameTap& tap = *served.tap;

    asio::io_context clientsIoc;
    std::atomic<int64_t> frames{0};
    std::vector<std::shared_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_shared<Client>(clientsIoc, &frames));
      clients.back()->Start(server.port());
    }
    double clientCpu = 0;
    std::thread clientThread([&] {
      clientsIoc.run();
      clientCpu = CpuSeconds(RUSAGE_THREAD);
    });
    // Until every client streams, then the measured time.
    for (int i = 0; i < 400 && server.Stats().streams < kClients; ++i) (void)vk::platform::RunUntil(vk::platform::Now() + 25);
    const int64_t paintedBefore = tap.painted();
    const int64_t framesBefore = frames;
    const size_t latencyBefore = server.Stats().latencyUs.size();
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    (void)vk::platform::RunUntil(vk::platform::Now() + static_cast<uint32_t>(seconds) * 1000);
    const int64_t columns = tap.painted() - paintedBefore;
    const int64_t received = frames - framesBefore;
    const double cpuDuring = CpuSeconds(RUSAGE_SELF) - cpuBefore;

    asio::post(clientsIoc, [&] {
      for (auto& c : clients) c->Close();
    });
    clientThread.join();
    vk::app::ServerStats stats = server.Stats();

    std::vector<int64_t> latency(stats.latencyUs.begin() + static_cast<ptrdiff_t>(std::min(latencyBefore, stats.latencyUs.size())),
                                 stats.latencyUs.end());
    std::sort(latency.begin(), latency.end());
    auto at = [&](double q) { return latency.empty() ? 0.0 : static_cast<double>(latency[static_cast<size_t>(q * (latency.size() - 1))]); };
    // The clients' CPU is counted over their whole run, the setup included,
    // so the server's share is if anything under-counted by their start.
    const double serverCpu = std::max(0.0, cpuDuring - clientCpu);
    state.counters["columns"] = static_cast<double>(columns);
    state.counters["seconds"] = seconds;
    state.counters["cpu_us_per_client_s"] = serverCpu * 1e6 / kClients / seconds;
    state.counters["latency_median_us"] = at(0.5);
    state.counters["latency_p99_us"] = at(0.99);
    state.counters["frames_per_client"] = static_cast<double>(received) / kClients;
  }
}
BENCHMARK(BM_Serve50StreamingClients)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 32 clients flooding each address (the API's reads, changes, keys and
// clicks, the snapshots of the screen, the page, and the stream), started
// after one more client streams the sign: the columns the sign keeps and
// the frames the watching client gets.
void BM_ServeFlood32EachEndpoint(benchmark::State& state) {
  constexpr int kEach = 32;
  const int seconds = BenchSeconds();
  for (auto _ : state) {
    Served served("Flooded from every side");
    if (!served.ok()) return state.SkipWithError(served.error.c_str());
    const uint16_t port = served.server.port();
    asio::io_context clientsIoc;
    std::atomic<int64_t> observed{0}, streamed{0}, answers{0}, refused{0};
    auto observer = std::make_shared<Client>(clientsIoc, &observed);
    observer->Start(port);
    std::thread clientThread([&] {
      auto work = asio::make_work_guard(clientsIoc);
      clientsIoc.run();
    });
    for (int i = 0; i < 400 && served.server.Stats().streams < 1; ++i) (void)vk::platform::RunUntil(vk::platform::Now() + 25);

    struct Endpoint {
      http::verb method;
      const char* target;
      const char* body;
    };
    const Endpoint endpoints[] = {
        {http::verb::get, "/api/form", ""},
        {http::verb::get, "/api/controls/Lumaro1", ""},
        {http::verb::patch, "/api/controls/Lumaro1", R"({"Caption": "Flooded from every side"})"},
        {http::verb::post, "/api/keys", R"({"key": "Tab"})"},
        {http::verb::post, "/api/click", R"({"x": 3, "y": 3})"},
        {http::verb::get, "/api/frame.png?capture=screen", ""},
        {http::verb::get, "/", ""},
    };
    std::vector<std::shared_ptr<Flooder>> flooders;
    std::vector<std::shared_ptr<Client>> streams;
    asio::post(clientsIoc, [&] {
      for (const Endpoint& e : endpoints)
        for (int i = 0; i < kEach; ++i) {
          flooders.push_back(std::make_shared<Flooder>(clientsIoc, port, e.method, e.target, e.body, &answers, &refused));
          flooders.back()->Start();
        }
      for (int i = 0; i < kEach; ++i) {
        streams.push_back(std::make_shared<Client>(clientsIoc, &streamed));
        streams.back()->Start(port);
      }
    });
    (void)vk::platform::RunUntil(vk::platform::Now() + 1000);  // the flood under way
    const int64_t paintedBefore = served.tap->painted();
    const int64_t observedBefore = observed, answersBefore = answers, refusedBefore = refused;
    (void)vk::platform::RunUntil(vk::platform::Now() + static_cast<uint32_t>(seconds) * 1000);
    const int64_t columns = served.tap->painted() - paintedBefore;
    const int64_t frames = observed - observedBefore;
    const int64_t answered = answers - answersBefore, refusals = refused - refusedBefore;

    asio::post(clientsIoc, [&] {
      for (auto& f : flooders) f->Stop();
      for (auto& c : streams) c->Close();
      observer->Close();
      clientsIoc.stop();
    });
    clientThread.join();
    state.counters["columns"] = static_cast<double>(columns);
    state.counters["seconds"] = seconds;
    state.counters["observer_fps"] = static_cast<double>(frames) / seconds;
    state.counters["answers_per_s"] = static_cast<double>(answered) / seconds;
    state.counters["refused_per_s"] = static_cast<double>(refusals) / seconds;
  }
}
BENCHMARK(BM_ServeFlood32EachEndpoint)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
