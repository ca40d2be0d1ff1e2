// The server in one include: `vantik serve` over a session, its HTTP server
// and API, and the caption feed that `run` shares.
#pragma once

#include "vantik/serve/caption_feed.h"
#include "vantik/serve/serve.h"
