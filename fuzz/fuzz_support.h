// Shared pieces of the fuzz targets: engine start-up for an in-process harness, a scratch
// directory, the reference data directory, and checks that abort on a broken invariant so that
// the fuzzer (or the replay program) records the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/position.h"

// Aborts with a message naming the broken condition.
[[noreturn]] void fuzzFailure(const char* file, int line, const std::string& what);
#define FUZZ_CHECK(condition, what)                                                      \
    do {                                                                                 \
        if (!(condition)) fuzzFailure(__FILE__, __LINE__, std::string(#condition) + ": " + (what)); \
    } while (0)

// Starts the engine once: tables, options, the game record at the start position, a 1 MB
// transposition table and the smallest evaluation caches. Standard output (the engine's
// replies) goes to /dev/null unless TARVOLO_FUZZ_STDOUT is set. Safe to call more than once.
void startEngineForFuzzing();

// The search keeps its move-ordering history from one search to the next, as in a game. Targets
// that search call this at the start of every input, so that an input behaves the same whatever
// ran before it: every thread's history as the program's first search finds it.
void resetSearchHistory();

// A private directory for the files a target writes, removed when the program ends.
const std::string& scratchDir();

// Writes bytes to a file, replacing it.
void writeFileBytes(const std::string& path, const uint8_t* data, size_t size);

// The reference data directory ($TARVOLO_DATA_DIR, else the one configured into the build),
// or "" when it is absent. Says once on standard error when it is absent.
const std::string& referenceDataDir();

// The legal moves of a position (move words without ordering scores).
std::vector<Move> legalMovesOf(const Position& pos);
bool isLegalMove(const Position& pos, Move move);

// Whether a FEN text would end the program in the FEN reader: it exits with status 1 when the
// side-to-move field is present and is neither "w" nor "b". Mirrors the reader's own scan (text
// cut at a NUL byte, fields separated by blanks and tabs, longer texts refused before the scan).
bool fenExitsTheEngine(const std::string& fen);

// Compares every incrementally kept field of a position with a computation from scratch:
// bitboards against the board array, the three keys, the material signatures, piece-square
// sum, phase, piece count, the en-passant square and the castling rights against the pieces.
// `checkInCheck` also compares the in-check flag (set only on positions the move-text reader or
// the FEN reader produced).
void checkPositionConsistent(const Position& pos, bool checkInCheck, const char* where);

// Runs `action` with standard output going to a scratch file and returns what it printed.
std::string capturedOutput(const std::function<void()>& action);

// Checks the reports of a search from `root`: every variation after "pv" in an "info" line and
// the "bestmove" line (with its ponder move) must be legal moves played in order from the root;
// "bestmove 0000" only when the root has no legal move or `restricted` (a searchmoves list) is
// set. Uses the castling geometry in place.
void checkSearchOutput(const Position& root, const std::string& output, bool restricted, const std::string& context);
