// The last check on a variation before the engine shows or plays it.
#pragma once

#include "board/position.h"
#include "board/types.h"

// Replays the 0-terminated `line` from `root` and ends it before the first move that is not legal
// where it stands. Returns the number of moves kept. The replay counts no search nodes.
int keepLegalPrefix(const Position& root, Move* line);
