// Copy-make: writes a complete child position from a parent and a move.
#pragma once

#include "board/types.h"

struct Position;

// What make-move asks the memory system for on the child's behalf, before it writes the child:
// the transposition-table bucket of the child's key, and the evaluation-cache and pawn-cache
// lines. Each request costs time of its own (an address translation that often misses), so a
// caller asks only for what the child will read: a search node probes the table, perft and move
// replays read nothing.
constexpr int PREFETCH_NONE = 0;
constexpr int PREFETCH_TABLE = 1;
constexpr int PREFETCH_CACHES = 2;
constexpr int PREFETCH_ALL = PREFETCH_TABLE | PREFETCH_CACHES;

// Returns true when the move is legal, and then the child is complete, its inCheck included; the
// child is garbage otherwise. Move 0 is the null move. The parent is never modified. The move
// must be pseudo-legal in the parent, and the parent's inCheck must be right (it is in every
// position read from a FEN or made by this function): out of check, only the lines through the
// origin are tested.
bool makeMove(const Position& parent, Position& child, Move move, int prefetch = PREFETCH_NONE);

// Optional node-rate limit (nodes per second, 0 = none).
extern uint64_t nodeRateLimit;
