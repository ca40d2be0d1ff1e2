// The writers of recordings in one include: animated GIF files of captured
// frames.
#pragma once

#include "vantik/record/gif_writer.h"
