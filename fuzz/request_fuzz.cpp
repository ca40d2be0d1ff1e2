// request_fuzz.cpp: the request path of `vantik serve` over arbitrary bytes,
// in this process and without a socket: the bytes as a connection's first,
// through the server's parser (its limits, the framing of the body), its
// admission (Host, token, Origin, route and method) and, for the API's
// routes, the API itself on a real session of the control module, whose
// loop runs on a virtual clock until the answer comes.
//
// The first byte picks the server: on loopback without a token (even), or on
// every address with one (odd). Every answer must be a status the server
// gives, a refusal must carry {"error": ...}, and the token must never show
// in a body to a client that did not send it. The About box's route is left to the tests: its box runs a loop
// of its own until someone closes it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "vantik/platform.hpp"
#include "vantik/serve/http_server.h"
#include "vantik/serve/serve.h"
#include "vantik/serve/serve_api.h"
#include "vantik/session/session.h"

namespace {

constexpr const char* kToken = "fuzz-token-7";

[[noreturn]] void Fail(const std::string& what, const vk::app::HttpReply& reply) {
  std::fprintf(stderr, "request_fuzz: %s (status %d, body %s)\n", what.c_str(), reply.status, reply.body.substr(0, 300).c_str());
  std::abort();
}

// `sent`: the client sent the token itself (an answer may quote what it sent).
void Check(const vk::app::HttpReply& reply, bool sent) {
  if (reply.status < 100 || reply.status > 599) Fail("no HTTP status", reply);
  if (!sent && reply.body.find(kToken) != std::string::npos) Fail("the token shows in a body", reply);
  if (reply.status >= 400) {
    const nlohmann::json j = nlohmann::json::parse(reply.body, nullptr, false);
    if (!j.is_object() || !j.contains("error") || !j["error"].is_string()) Fail("a refusal without its error", reply);
  }
}

vk::app::Session* g_session = nullptr;
vk::app::ServeApi* g_api = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VANTIK_MODULE_PATH", VANTIK_MODULE_DIR, 1);
  vk::platform::UseClock(vk::platform::ClockKind::Virtual);
  static vk::app::Session session;
  vk::app::Options options;
  options.props.caption = "Fuzz";
  std::string error;
  if (!session.Start(options, &error)) {
    std::fprintf(stderr, "request_fuzz: %s\n", error.c_str());
    std::abort();
  }
  static vk::app::ServeApi api(session);
  g_session = &session;
  g_api = &api;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  vk::app::ServerConfig config;
  config.page = "<!doctype html><title>fuzz</title>";
  if (data[0] & 1) {
    config.bind = "0.0.0.0";
    config.token = kToken;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  vk::app::RoutedBytes routed = vk::app::RouteBytes(bytes, config);
  const bool sent = bytes.find(kToken) != std::string_view::npos;
  if (routed.reply) Check(*routed.reply, sent);
  if (!routed.api || routed.api->route == vk::app::ServeRoute::About) return 0;
  std::optional<vk::app::HttpReply> answer;
  g_api->Handle(std::move(*routed.api), [&answer](vk::app::HttpReply reply) { answer = std::move(reply); });
  for (int i = 0; i < 100 && !answer; ++i) (void)vk::platform::RunUntil(vk::platform::Now() + 10);
  if (!answer) Fail("the API never answered", {});
  Check(*answer, sent);
  return 0;
}
