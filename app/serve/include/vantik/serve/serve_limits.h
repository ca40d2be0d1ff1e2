// serve_limits.h: the limits of `vantik serve`, each in one place, so the
// server and its tests agree on them.
#pragma once

#include <chrono>
#include <cstddef>

namespace vk::app {

// A request body above this is refused with 413 before it is read.
inline constexpr size_t kMaxBodyBytes = 64 * 1024;
// A request line and headers above this are refused with 431.
inline constexpr size_t kMaxHeaderBytes = 8 * 1024;
// Connections open at once, streams included; the next one gets 503.
inline constexpr int kMaxConnections = 64;
// A connection that sends no request (or, streaming, answers no ping) for
// this long is closed.
inline constexpr std::chrono::seconds kIdleTimeout{30};
// A client that takes longer than this to take one answer or frame off the
// socket is dropped.
inline constexpr std::chrono::seconds kStalledTimeout{30};

}  // namespace vk::app
