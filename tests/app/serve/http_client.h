// http_client.h: a small blocking HTTP client on Boost.Beast for the tests
// of `vantik serve`: one request on a connection of its own, with a receive
// time limit, so a server that never answers fails a test instead of
// hanging it.
#pragma once

#include <sys/socket.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace testing_http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Reply {
  int status = 0;
  std::string body;
  http::fields fields;
  [[nodiscard]] nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  [[nodiscard]] std::string header(http::field f) const { return std::string(fields[f]); }
};

// One request on a connection of its own. Host is 127.0.0.1:PORT unless
// `headers` give one ("" leaves it out).
inline Reply Call(uint16_t port, const std::string& method, const std::string& target, const std::string& body = {},
           const Headers& headers = {}) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  const timeval limit{20, 0};  // a server that never answers fails the test instead of hanging it
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [name, value] : headers) {
    if (value.empty()) req.erase(name);
    else req.set(name, value);
  }
  req.body() = body;
  req.prepare_payload();
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(16 * 1024 * 1024);
  beast::error_code ec;
  http::read(socket, buffer, parser, ec);
  if (ec) return {-1, ec.message(), {}};
  Reply r;
  r.status = static_cast<int>(parser.get().result_int());
  r.body = parser.get().body();
  r.fields = parser.get().base();
  return r;
}

}  // namespace testing_http
