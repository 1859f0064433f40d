// Iterative deepening of one thread: the aspiration loop and the root search.
#include "search/root_search.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/exchange.h"
#include "board/makemove.h"
#include "eval/evaluate.h"
#include "search/legal_line.h"
#include "search/move_tests.h"
#include "search/node_helpers.h"
#include "search/poll.h"
#include "search/search.h"
#include "search/search_internal.h"
#include "search/search_tables.h"
#include "uci/clock.h"
#include "uci/report.h"
#include "uci/settings.h"

// Filled only through recordOf by the main thread's updateMultiPv. Each record keeps a root move's
// latest score, the iteration that set it and its line, and the first multiPvRecordCount entries
// are live.
MultiPvRecord multiPvRecords[MAX_ROOT_MOVES];
int multiPvRecordCount = 0;
int lastCurrMoveNumber = 0;
// Bound of the last reported line: 1 for a fail-high (value at or above beta), 0 inside the
// window, 2 at or below alpha.
int lastReportedBound = 0;
Move lastSearchBestMove = 0;
Move lastSearchPonderMove = 0;

// Indexed by thread index modulo 16 to shift each thread's aspiration centre. Threads 0 and 1 keep
// the previous score, thread 2 goes 1 below, thread 3 goes 1 above, thread 4 goes 2 below, and so
// on.
const int aspirationOffset[16] = {0, 0, -1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6, -7, 7};

namespace {

constexpr int ASPIRATION_HALF_WIDTH = 7;
constexpr int ASPIRATION_OPEN_LIMIT = 700; // a bound beyond this opens to no bound at all
constexpr int ROOT_KEY_FORCED = 65000;     // ordering key of the moves kept at the front
constexpr double CURRMOVE_DELAY = 3.0;     // seconds before "info currmove" lines begin

// Copies a zero-terminated line of at most MAX_PV - 1 moves and always writes the closing zero, so
// the target needs room for MAX_PV moves; an empty source gives an empty line.
void copyPv(Move* to, const Move* from) {
    int i = 0;
    while (i < MAX_PV - 1 && from[i]) {
        to[i] = from[i];
        ++i;
    }
    to[i] = 0;
}

// En passant counts as a capture although its destination is empty; a castling move never counts,
// whatever is on its destination square.
bool isCapture(const Position& pos, Move move) {
    int flag = moveFlag(move);
    return flag == EN_PASSANT || (flag != CASTLING && pos.board[moveTo(move)] != 0);
}

// Finds a move's record by linear search or appends a new one. When the table is full and the move
// is new it returns null, and updateMultiPv then leaves alpha unchanged.
MultiPvRecord* recordOf(Move move) {
    for (int i = 0; i < multiPvRecordCount; ++i)
        if (multiPvRecords[i].move == move) return &multiPvRecords[i];
    if (multiPvRecordCount >= MAX_ROOT_MOVES) return nullptr;
    MultiPvRecord& record = multiPvRecords[multiPvRecordCount++];
    record.move = move;
    return &record;
}

// Updates thread 0's multi-variation table with a finished root move, reports the best lines from
// iteration 5 on, and returns the alpha a later move must beat to enter the table.
int updateMultiPv(int iteration, Move move, const Move* line, int value, bool inWindow, int movesSearched,
                  int alpha, int wanted) {
    MultiPvRecord* record = recordOf(move);
    if (!record) return alpha;
    // Iteration 1 and scores outside the window are stored as -NO_SCORE, which sorts them last, so
    // only exact scores rank the lines.
    record->score = iteration == 1 || !inWindow ? -NO_SCORE : value;
    record->iteration = iteration;
    copyPv(record->line, line);
    if (iteration < 5) return alpha;

    // Stable insertion sort by score, best first.
    for (int i = 1; i < multiPvRecordCount; ++i) {
        MultiPvRecord entry = multiPvRecords[i];
        int j = i - 1;
        while (j >= 0 && multiPvRecords[j].score < entry.score) {
            multiPvRecords[j + 1] = multiPvRecords[j];
            --j;
        }
        multiPvRecords[j + 1] = entry;
    }
    // Reports no more lines than were asked for, than records exist, or than root moves have been
    // searched in this pass.
    for (int k = 1; k <= wanted && k <= multiPvRecordCount && k <= movesSearched; ++k)
        if (!benchMode) reportMultiPv(k, iteration, multiPvRecords[k - 1].score, multiPvRecords[k - 1].line);
    // Walks the sorted table counting only records finished in this iteration, and the score of
    // the wanted-th one becomes the new alpha. Example: wanted 3 and current scores 40, 25, 10
    // give alpha 10, so a later move enters the top three only by beating 10. With fewer current
    // records alpha stays as it was.
    int current = 0;
    for (int i = 0; i < multiPvRecordCount; ++i) {
        if (multiPvRecords[i].iteration != iteration) continue;
        if (++current == wanted) return multiPvRecords[i].score;
    }
    return alpha;
}

// Puts the best move in front and orders the rest for the next pass: the first two entries and
// the run of tactical moves after them stay in place, the quiet moves follow by history.
void reorderRootMoves(SearchThread& thread, const Position& root, int bestIndex) {
    RootMove* moves = thread.rootMoves;
    const int count = thread.rootMoveCount;
    if (count == 0) return;
    // bestIndex is -1 when no move raised best and 0 when the best is already first. Only a later
    // index shifts the moves before it one place down, keeping their order.
    if (bestIndex > 0) {
        RootMove best = moves[bestIndex];
        for (int i = bestIndex; i > 0; --i) moves[i] = moves[i - 1];
        moves[0] = best;
    }
    // When the best move captures, every key is forced, and the order after moving it to the front
    // stays unchanged.
    const bool bestCaptures = isCapture(root, moves[0].move);
    bool inTacticalRun = true;
    for (int i = 0; i < count; ++i) {
        Move move = moves[i].move;
        // The tactical run ends at the first non-tactical move from index 2 on; after that only
        // the first two entries keep forced keys.
        if (i >= 2 && !isTactical(root, move)) inTacticalRun = false;
        if (bestCaptures || i < 2 || inTacticalRun)
            moves[i].orderingKey = ROOT_KEY_FORCED;
        else
            moves[i].orderingKey = historyOf(root, typeOfCode(root.board[moveFrom(move)]), move);
    }
    // Insertion sort by key, highest first, over the entries from index 2 on. The bound j >= 2
    // keeps the first two in place, and equal keys keep their order.
    for (int i = 3; i < count; ++i) {
        RootMove entry = moves[i];
        int j = i - 1;
        while (j >= 2 && moves[j].orderingKey < entry.orderingKey) {
            moves[j + 1] = moves[j];
            --j;
        }
        moves[j + 1] = entry;
    }
}

} // namespace

int rootSearch(Position& root, int depth, int alpha, int beta, Move* pv) {
    const int index = root.threadIndex;
    const bool mainThread = index == 0;
    // Depth counts half-plies, two per ply, so iteration n searches depth 2n and each child gets
    // depth - 2 plus its extension.
    const int iteration = depth / 2;
    SearchThread& thread = searchThreads[index];
    // These shared counters describe only the main thread's current pass and are reset at its
    // start.
    if (mainThread) {
        rootMoveNumber = 0;
        rootMovesAtBestChange = 0;
        rootBestScore = -NO_SCORE;
    }
    pv[0] = 0;
    if (stopped(root)) return 0;
    root.staticEval = evaluate(root, -FULL_WINDOW, FULL_WINDOW);
    root.frontierExtended = 0;
    root.childReduction = 0;
    root.extensionSum = -8; // lets the first plies collect extensions early
    root.searchPly = 0;

    // Only the main thread prints currmove lines, from iteration 6 on, and only once
    // CURRMOVE_DELAY seconds of the search have passed.
    const bool printCurrMove = mainThread && iteration >= 6 && !optMinimalReporting.load(std::memory_order_relaxed) &&
                               nowSeconds() - searchStart > CURRMOVE_DELAY;
    if (mainThread && periodicCheckDue()) return 0;

    const Bitboard safeZone = pawnSafeZone(root);
    const int multiPv = optMultiPV.load(std::memory_order_relaxed);
    const bool useLmr = optUseLmr.load(std::memory_order_relaxed) != 0;
    const Move rootKiller1 = thread.plyMoves[0].killer1, rootKiller2 = thread.plyMoves[0].killer2;

    int best = -NO_SCORE;
    int bestIndex = -1;
    int movesSearched = 0;
    int inWindow = 0;
    Position child;
    Move childPv[MAX_PV];
    Move line[MAX_PV];

    for (int i = 0; i < thread.rootMoveCount; ++i) {
        RootMove& entry = thread.rootMoves[i];
        const Move move = entry.move;
        const uint64_t nodesBefore = nodeCounters[index].nodes.load(std::memory_order_relaxed);
        if (!makeMove(root, child, move, PREFETCH_ALL)) continue;
        ++movesSearched;
        if (mainThread) rootMoveNumber = movesSearched;
        if (printCurrMove && !benchMode) {
            reportCurrMove(move, movesSearched);
            lastCurrMoveNumber = movesSearched;
        }
        childPv[0] = 0;

        int value;
        // A drawn child is scored with contempt without a search, and the extension steps are
        // skipped.
        if (isDrawnByRule(child)) {
            value = contempt;
        } else {
            const bool tactical = isTactical(root, move);
            const bool pawnPush = typeOfCode(root.board[moveFrom(move)]) == PAWN && (safeZone & squareBit[moveTo(move)]);
            int ext = 0;
            // Extensions are in half-plies. A check, or a tactical move that loses no material,
            // gets 1. A non-losing pawn push into the pawn-safe zone gets 2 unless 1 was already
            // given. Example: depth 20 with such a push gives newDepth 20, one ply more than a
            // plain move.
            if (child.inCheck)
                ext = 1;
            else if (tactical)
                ext = isLosingCapture(root, move) ? 0 : 1;
            if (pawnPush && !isLosingCapture(root, move)) ext = ext == 1 ? 1 : 2;
            child.extensionSum = int16_t(child.extensionSum + ext);
            const int newDepth = depth - 2 + ext;

            // The first multiPv moves get a full-window PV search. With several lines wanted,
            // moves keep getting one until multiPv of them have landed inside the window.
            if (movesSearched <= multiPv || (multiPv > 1 && inWindow < multiPv)) {
                value = -searchPV(child, -beta, -alpha, newDepth, 1, childPv);
            } else {
                bool settled = false;
                // Late-move reduction at the root applies only with a single line, from the third
                // searched move on. It never applies to checks, tactical moves, pawn pushes into
                // the zone or the root killers.
                if (multiPv == 1 && !tactical && movesSearched >= 3 && !child.inCheck && !pawnPush && !root.inCheck &&
                    move != rootKiller1 && move != rootKiller2 && depth > 5 && useLmr && best >= -MATE_RANGE) {
                    int r = lmrPV[1][std::min(depth, 63)][std::min(movesSearched, 63)];
                    if (r >= 1) {
                        // childReduction stays set during the reduced search so the child's
                        // null-move step can see that its parent reduced it.
                        root.childReduction = uint8_t(r);
                        value = -searchNonPV(child, -alpha, newDepth - r, 1, childPv, 0, 0, 1);
                        root.childReduction = 0;
                        if (stopped(root)) return 0;
                        // A reduced search that fails low settles the move. Otherwise the move is
                        // searched again at full depth with a null window, and a PV search follows
                        // only when that beats alpha.
                        settled = value <= alpha;
                    }
                }
                if (!settled) {
                    value = -searchNonPV(child, -alpha, newDepth, 1, childPv, 0, 0, 1);
                    if (!stopped(root) && value > alpha) value = -searchPV(child, -beta, -alpha, newDepth, 1, childPv);
                }
            }
            if (stopped(root)) return 0;
        }
        // Nodes this move's subtree added to the thread's counter, read before and after its
        // search.
        entry.nodes = nodeCounters[index].nodes.load(std::memory_order_relaxed) - nodesBefore;
        copyLine(line, move, childPv);
        // Everything after this shows or plays the line (reports, the log, the multi-variation
        // records, the best and ponder moves), so it ends before any move that is not legal.
        keepLegalPrefix(root, line);

        if (multiPv > 1) {
            // With several lines, alpha moves only through updateMultiPv on the main thread and no
            // beta cut-off is taken, so every root move gets a score.
            bool insideWindow = alpha < value && value < beta;
            if (insideWindow) ++inWindow;
            if (mainThread) alpha = updateMultiPv(iteration, move, line, value, insideWindow, movesSearched, alpha, multiPv);
        }
        if (value > best) {
            best = value;
            bestIndex = i;
            if (mainThread) {
                rootMovesAtBestChange = movesSearched;
                rootBestScore = value;
            }
            copyPv(pv, line);
            copyPv(thread.iterationLines[iteration], line);
            PlyMoves& rootSlot = thread.plyMoves[0];
            // The best root move becomes the first root killer unless it already is, and the old
            // first killer moves to the second slot; the reduction test above exempts both.
            if (rootSlot.killer1 != move) {
                rootSlot.killer2 = rootSlot.killer1;
                rootSlot.killer1 = move;
            }
            thread.iterationScores[iteration] = value;
            if (mainThread && multiPv == 1 && !benchMode) {
                lastReportedBound = value >= beta ? 1 : value > alpha ? 0 : 2;
                reportPv(iteration, value, lastReportedBound, pv);
            }
        }
        // With a single line the window narrows to the best score, and a fail-high ends the pass
        // at once, before any reordering.
        if (multiPv == 1) {
            alpha = std::max(alpha, value);
            if (value >= beta) return value;
        }
    }

    // Reordering runs even when no move was legal. The return is then -MATE_SCORE when in check,
    // otherwise 0 for stalemate.
    reorderRootMoves(thread, root, bestIndex);
    if (movesSearched == 0) return root.inCheck ? -MATE_SCORE : 0;
    return best;
}

void iterate(Position& root, int iteration) {
    const int index = root.threadIndex;
    SearchThread& thread = searchThreads[index];
    thread.iterationScores[iteration] = -NO_SCORE;
    thread.iterationLines[iteration][0] = 0;
    Move pv[MAX_PV];
    const int depth = 2 * iteration;

    // The first four iterations, and any search for several lines, use the full window.
    if (iteration < 5 || optMultiPV.load(std::memory_order_relaxed) >= 2) {
        int value = rootSearch(root, depth, -NO_SCORE, NO_SCORE, pv);
        if (stopped(root)) return;
        copyPv(thread.iterationLines[iteration], pv);
        thread.iterationScores[iteration] = value;
        return;
    }

    const int previous = thread.iterationScores[iteration - 1];
    // Example: previous 30 for thread 3 gives centre 31 and window 24..38. With more than one
    // active thread, odd thread 3 then takes lo = 29, while even thread 2 (centre 29) takes hi =
    // 31, so helper threads search one-sided windows around the previous score.
    const int centre = previous + aspirationOffset[index % 16];
    int lo = centre - ASPIRATION_HALF_WIDTH, hi = centre + ASPIRATION_HALF_WIDTH;
    if (activeThreadCount.load(std::memory_order_relaxed) > 1 && index > 1) {
        if (index & 1)
            lo = previous - 1;
        else
            hi = previous + 1;
    }
    int delta = ASPIRATION_HALF_WIDTH;
    for (;;) {
        lo = std::max(lo, -NO_SCORE);
        hi = std::min(hi, NO_SCORE);
        // A result strictly inside the window ends the iteration; one on or beyond a bound widens
        // the window and searches again.
        int value = rootSearch(root, depth, lo, hi, pv);
        if (stopped(root)) return;
        copyPv(thread.iterationLines[iteration], pv);
        thread.iterationScores[iteration] = value;
        if (lo < value && value < hi) return;
        const int oldLo = lo, oldHi = hi;
        // On a fail-low the new window runs from delta below the result up to the middle of the
        // old window, and a fail-high mirrors it. Example: 23..37 failing low at 20 gives 13..30,
        // and delta then grows 10, 15, 22. A bound beyond ±700 opens to ±NO_SCORE.
        if (value <= oldLo) {
            lo = value - delta;
            hi = (oldLo + oldHi) / 2;
        } else {
            hi = value + delta;
            lo = (oldLo + oldHi) / 2;
        }
        delta = int(delta * 1.5);
        if (lo < -ASPIRATION_OPEN_LIMIT) lo = -NO_SCORE;
        if (hi > ASPIRATION_OPEN_LIMIT) hi = NO_SCORE;
    }
}
