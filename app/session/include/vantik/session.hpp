// The session in one include: a form on the host and the loop that runs it,
// and the pass of a sign (how long it takes to show its message once, the
// captures of a recording that loops without a jump).
#pragma once

#include "vantik/session/session.h"
#include "vantik/session/sign_pass.h"
