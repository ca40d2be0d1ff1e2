// The writers of recordings in one include: animated GIF files of captured
// frames, and the output of `record` told from its name (a GIF, numbered
// pictures, one picture).
#pragma once

#include "vantik/record/gif_writer.h"
#include "vantik/record/recording_output.h"
