// The chess clocks of the game driver: what one search costs its side and when a side has lost
// on time. Times are whole milliseconds. Header-only, shared by the driver and its tests.
#pragma once

#include <cstdint>

// The moments of one search, in milliseconds on one monotonic clock; -1 for "did not happen".
struct SearchTimes {
    bool ponder = false;      // started with "go ponder"
    int64_t goMs = -1;        // "go" (or "go ponder") sent
    int64_t ponderhitMs = -1; // "ponderhit" sent
    int64_t bestmoveMs = -1;  // "bestmove" read
};

// What the search costs its side's clock. A normal search costs from "go" to "bestmove"; a ponder
// search only from "ponderhit", since until then it was the opponent's time; a ponder search
// that was stopped (the opponent played another move) costs nothing.
inline int64_t chargedMs(const SearchTimes& t) {
    if (t.bestmoveMs < 0) return 0;
    if (!t.ponder) return t.goMs < 0 ? 0 : t.bestmoveMs - t.goMs;
    return t.ponderhitMs < 0 ? 0 : t.bestmoveMs - t.ponderhitMs;
}

struct SideClock {
    int64_t remainingMs = 0;
    int64_t lowestMs = INT64_MAX; // the least left after any move, before the increment
};

// Charges one move. A side loses on time when its clock goes below zero by more than
// `marginMs`; otherwise the increment is added. Returns false for a loss on time.
inline bool chargeMove(SideClock& clock, int64_t usedMs, int64_t incrementMs, int64_t marginMs) {
    clock.remainingMs -= usedMs;
    if (clock.remainingMs < clock.lowestMs) clock.lowestMs = clock.remainingMs;
    if (clock.remainingMs < -marginMs) return false;
    clock.remainingMs += incrementMs;
    return true;
}
