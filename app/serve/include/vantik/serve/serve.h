// serve.h: `vantik serve` and `--caption-from`, over a session the program
// opened (program.cpp): the HTTP server with the page, the API and the frame
// stream (http_server.h, serve_api.h), a display a person may watch too, and
// captions from a file or a pipe (caption_feed.h).
//
// Errors: each is said as "vantik COMMAND: ..." naming the option or file.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "vantik/serve/caption_feed.h"
#include "vantik/cli.hpp"
#include "vantik/session.hpp"

namespace vk::app {

// The HTML of the page (built from app/web/index.html).
extern const char* const kServePage;

// The token the server asks for: --token, or the first line of
// --token-file; empty when neither is given. False with `error` when the
// file cannot be read or is empty, or when --bind reaches other machines and
// no token is given.
[[nodiscard]] bool ServeToken(const Options& options, std::string* token, std::string* error);

// Serves the session's form until Ctrl-C, SIGTERM, q or --for. Returns the
// exit status.
int Serve(const Options& options, Session& session, const std::string& token);

// What --caption-from left to say: characters replaced, lines cut, the
// characters the sign shows blank (notices, the last once for each set of
// such characters), captions the host refused (failures). Each names the
// file and line.
struct CaptionMessages {
  std::vector<std::string> notices;
  std::vector<std::string> failures;
  std::set<std::vector<std::string>> blankSeen;  // the sets of blank characters said already
};
// Starts `feed` (opened on options.captionFrom) applying each line as the
// session's Caption. `messages` must outlive the feed.
void StartCaptions(CaptionFeed& feed, Session& session, const std::string& path, CaptionMessages* messages);

}  // namespace vk::app
