// serve_limits.h: the limits of `vantik serve`, each in one place, so the
// server and its tests agree on them.
#pragma once

#include <chrono>
#include <cstddef>

namespace vk::app {

// A request body above this is refused with 413 before it is read.
inline constexpr size_t kMaxBodyBytes = 64 * 1024;
// A JSON body nested deeper than this (arrays and objects) is refused with
// 400 while it is parsed.
inline constexpr int kMaxJsonDepth = 8;
// A request line and headers above this are refused with 431.
inline constexpr size_t kMaxHeaderBytes = 8 * 1024;
// Connections open at once, streams included. When a new one comes at the
// limit, the oldest connection that has not yet been let in (the token
// shown, where one is asked for) is closed to make room; with none such, the
// new one gets 503.
inline constexpr int kMaxConnections = 64;
// On a server that asks for a token: connections from one client address
// not yet let in; the next one gets 503. (Once let in, a connection counts toward kMaxConnections only, so
// many clients on one machine are served.)
inline constexpr int kMaxWaitingPerAddress = 8;
// A refused connection is told to try again after this long.
inline constexpr std::chrono::seconds kRetryAfter{1};
// Refused connections whose bytes are read and dropped at once (so their
// 503 is not lost); beyond that a refused connection gets its 503 and is
// closed at once, which may reset it.
inline constexpr int kMaxRefusing = 256;
// A new connection that has not sent a request's whole headers within this
// long is closed.
inline constexpr std::chrono::seconds kHeaderTimeout{10};
// A connection let in that sends no further request (or, streaming, answers
// no ping) for this long is closed.
inline constexpr std::chrono::seconds kIdleTimeout{30};
// After a last answer (a refusal, Connection: close), what the client still
// sends is read and dropped this long before the connection is closed.
inline constexpr std::chrono::seconds kLingerTimeout{2};
// Snapshots (GET /api/frame.png) a client address may take a second, and
// at once after a pause; beyond that it gets 429 with Retry-After.
inline constexpr double kSnapshotsPerSecond = 4;
inline constexpr double kSnapshotBurst = 8;
// A stream's next frame waits while more than this of the frames before it
// is still unsent on its socket (the client is not taking them).
inline constexpr size_t kStreamBacklogBytes = 64 * 1024;
// A client that takes longer than this to take one answer off the socket,
// or a streaming client to which no frame could be written for this long
// (whatever it sends meanwhile), is dropped.
inline constexpr std::chrono::seconds kStalledTimeout{30};

}  // namespace vk::app
