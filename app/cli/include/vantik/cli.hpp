// The program's command line and the text it reads and writes, in one
// include: the options and their parser, durations, key names, scripts,
// Windows-1252 text, the sign's font, the status and hint lines at any
// width, and the folder the program loads its modules from.
#pragma once

#include "vantik/cli/cli.h"
#include "vantik/cli/duration.h"
#include "vantik/cli/keys.h"
#include "vantik/cli/module_path.h"
#include "vantik/cli/script.h"
#include "vantik/cli/sign_font.h"
#include "vantik/cli/status_text.h"
#include "vantik/cli/text1252.h"
