// The main alpha-beta search below the root: searchNonPV for null-window nodes and searchPV for
// nodes on the principal variation. Both walk their moves in picker order; the pruning,
// reduction and extension decisions live in the helpers of this file.
#include "search/search.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/exchange.h"
#include "board/makemove.h"
#include "board/threat.h"
#include "eval/evaluate.h"
#include "search/move_tests.h"
#include "search/node_helpers.h"
#include "search/picker.h"
#include "search/poll.h"
#include "search/search_internal.h"
#include "search/search_params.h"
#include "search/search_tables.h"
#include "tablebase/tablebase.h"
#include "uci/settings.h"

namespace {

// Returned by nullMovePruning when the node goes on; it must differ from every score a search can
// return.
constexpr int NO_RESULT = -1000000; // a pruning step that did not end the node

// The facts about a node that its pruning, reduction and extension helpers share.
struct Node {
    Position& pos;
    // The node's beta after the mate-distance bounds; a null-window node has no alpha of its own.
    int beta;
    // In half-plies. trimWinningDepth and nullMovePruning may change it, and searchNonPV reads it
    // back before the move loop.
    int depth;
    int ply;
    // 1 at an expected cut node, 0 otherwise; it tightens the null-move condition and raises
    // reductions and several margins.
    int cut;
    Color us;
    bool inCheck;
    // Set by isImproving once the static evaluation is known; the initial true is only a starting
    // value.
    bool improving;
    // searchPV leaves eval unrefined, and both searches leave it at NO_SCORE when in check.
    int eval;          // pruning value: the static evaluation refined by the table
    TableHit hit;
    Move hashMove;
    Move killer1, killer2, counter1, counter2;
    Bitboard safeZone; // pawn-safe zone of the side to move
};

// True near the root, without a grandparent, or when the grandparent was in check (its staticEval
// is NO_SCORE). Otherwise the static value must not have dropped since this side's previous move
// two plies up.
bool isImproving(const Position& pos, int ply) {
    if (ply < 2) return true;
    const Position* grandparent = pos.parent ? pos.parent->parent : nullptr;
    if (!grandparent) return true;
    return grandparent->staticEval == NO_SCORE || pos.staticEval >= grandparent->staticEval;
}

bool isPawnMove(const Position& pos, Move move) { return typeOfCode(pos.board[moveFrom(move)]) == PAWN; }

bool pawnIntoZone(const Node& n, Move move) {
    return isPawnMove(n.pos, move) && (n.safeZone & squareBit[moveTo(move)]);
}

// A pawn move to the 6th or 7th rank, or to the 5th rank inside the pawn-safe zone.
bool advancedPawnMove(const Node& n, Move move) {
    if (!isPawnMove(n.pos, move)) return false;
    int rank = relativeRank(n.us, moveTo(move));
    return rank == 5 || rank == 6 || (rank == 4 && (n.safeZone & squareBit[moveTo(move)]));
}

// Moving a piece straight back from where our previous move put it: scored as a draw without
// making it. The move must still be legal: the opponent's reply may have put the square it
// returns to under attack, or pinned the piece on the line it came onto. The legality test runs
// last, only when everything else holds.
bool isReverseMove(const Node& n, Move move, int drawValue) {
    // Not used in check, when a capture or pawn move came within the last two plies, when a draw
    // would already reach beta, for special moves, or above depth 9.
    const Position& pos = n.pos;
    if (n.inCheck || pos.halfmoveClock < 2 || drawValue >= n.beta || moveFlag(move) != NORMAL || n.depth > 9)
        return false;
    Move previous = pos.parent ? pos.parent->lastMove : 0;
    if (!previous || moveFrom(move) != moveTo(previous) || moveTo(move) != moveFrom(previous)) return false;
    uint8_t target = pos.board[moveTo(move)];
    // A destination held by an enemy piece makes the move a capture, not a return.
    if (target && colorOfCode(target) != n.us) return false;
    return legalOutOfCheck(pos, move);
}

int historyValue(const Position& pos, Move move) {
    return historyOf(pos, typeOfCode(pos.board[moveFrom(move)]), move);
}

// Table cut-off of a null-window node. A terminal entry is a proven mate or stalemate and cuts at
// any depth (except a stalemate's 0); other entries need enough depth and a bound on the right
// side of beta.
bool tableCuts(const TableHit& hit, int depth, int beta, bool& lowerBoundCut) {
    // lowerBoundCut is set only by a lower-bound cut, so the caller can credit the stored move as
    // a quiet success.
    lowerBoundCut = false;
    if (!hit.found) return false;
    if (hit.terminal()) return hit.score != 0;
    if (hit.depth < depth) return false;
    if ((hit.flags & BOUND_LOWER) && hit.score >= beta) return lowerBoundCut = true;
    return (hit.flags & BOUND_UPPER) && hit.score < beta;
}

// On a lower-bound cut, a plain quiet stored move is recorded as a success, as after a real
// fail-high; the stored score is returned unchanged.
int tableCutScore(SearchThread& thread, const Position& pos, int ply, const TableHit& hit, bool lowerBoundCut) {
    Move move = moveOnly(hit.move);
    if (lowerBoundCut && move && isPlainQuiet(pos, move)) recordQuietSuccess(thread, pos, ply, move);
    return hit.score;
}

// The evaluation window around beta widens with depth: ±200 below depth 4, ±(8*depth+250) from 4
// to 17 (depth 10 gives ±330), and the full window above 17.
int lazyEvaluation(Position& pos, int beta, int depth) {
    if (depth > 17) return evaluate(pos, -FULL_WINDOW, FULL_WINDOW);
    if (depth < 4) return evaluate(pos, beta - 200, beta + 200);
    int width = 8 * depth + 250;
    return evaluate(pos, beta - width, beta + width);
}

// Probed only from the configured depth on, and with no more pieces than the tablebase limit; a
// hit also becomes the static evaluation.
bool probeTablebases(Position& pos, int depth, int ply, int& score) {
    if (depth < optSyzygyProbeDepth.load(std::memory_order_relaxed) || int(pos.pieceCount) > tbProbeLimit)
        return false;
    if (!tbSearchScore(pos, ply, &score)) return false;
    pos.staticEval = score;
    return true;
}

// Depth 1 of a null-window node: searched one ply deeper when the static value is close to
// beta, otherwise settled by the static value or the quiescence search.
int frontierNonPV(Position& pos, int beta, int ply, Move* pv, uint64_t key, int noNull, int cut) {
    // Once extended, and always in check, depth 1 goes to the quiescence search with the window
    // beta-1..beta.
    if (pos.frontierExtended || pos.inCheck) return qsearch(pos, beta - 1, beta, 0, ply, pv);
    TableHit hit = probeTable(key, ply);
    bool lowerBoundCut;
    // Only an entry of depth 3 or more is used here, terminal ones included.
    if (hit.found && hit.depth >= 3 && tableCuts(hit, 1, beta, lowerBoundCut))
        return tableCutScore(threadOf(pos), pos, ply, hit, lowerBoundCut);
    int eval = evaluate(pos, beta - 200, beta + 200);
    pos.staticEval = eval;
    // The raw evaluation, before table refinement, decides the extension. With beta 100 the node
    // is extended for 90..129, or 90..174 at a cut node.
    if (beta - 10 <= eval && eval < beta + 45 * cut + 30) {
        pos.frontierExtended = 1;
        return searchNonPV(pos, beta, 2, ply, pv, 0, noNull, cut);
    }
    // Otherwise the refined value stands pat at or above beta, and the quiescence search settles
    // the rest.
    eval = refineWithTable(eval, hit);
    if (eval >= beta) return eval;
    return qsearch(pos, beta - 1, beta, 0, ply, pv);
}

// Trims the depth of a node whose side is clearly winning, unless enemy pawns are far advanced.
void trimWinningDepth(Node& n) {
    // Uses the raw static evaluation. Example: beta 300, raw 450 and depth 8 drop the depth to 7
    // if the opponent keeps a queen, and to 6 if not.
    const Position& pos = n.pos;
    int raw = pos.staticEval;
    Color them = ~n.us;
    if (raw > 400 && n.depth >= 4 && raw > n.beta &&
        !(pos.pieces[them][PAWN] & (relativeRank6[them] | relativeRank7[them])))
        n.depth -= pos.pieces[them][QUEEN] ? 1 : 2;
}

// Static null move and, at depth 6 and more, the null move itself. Returns a score that ends
// the node, or NO_RESULT; `skipRazoring` is set when a failed verification must go straight to
// the move loop.
int nullMovePruning(Node& n, int noNull, Move* pv, bool& skipRazoring) {
    Position& pos = n.pos;
    const int beta = n.beta;
    // Needs a refined eval of at least beta + 15 - cut * min(depth, 25), so a cut node at depth 10
    // needs beta + 5. It also needs null moves allowed, a non-mate beta, the option on, and
    // pieces[us][0] holding something besides pawns and king.
    if (n.eval < beta + 15 - n.cut * std::min(n.depth, 25) || noNull || std::abs(beta) > MATE_RANGE ||
        !optNullMovePruning.load(std::memory_order_relaxed) ||
        !(pos.pieces[n.us][0] & ~(pos.pieces[n.us][PAWN] | pos.pieces[n.us][KING])))
        return NO_RESULT;

    if (n.depth <= 9) {
        int margin = staticNullMargin[n.cut][n.depth];
        // The margin grows by 100 when the opponent's last move put a pawn on the seventh rank
        // from its side.
        if (pos.movedType == PAWN && pos.lastMove && relativeRank(~n.us, moveTo(pos.lastMove)) == 6) margin += 100;
        if (n.eval - margin >= beta) return n.eval - margin;
    }
    // Up to depth 5 no null move is made. The node is cut only when the value still clears beta
    // after a threat margin. That margin counts all threats from depth 4 on or after a parent in
    // check or capturing, and otherwise only the last move's threats; counts above 19 use entry
    // 19.
    if (n.depth <= 5) {
        int margin = shallowThreatMargin[n.depth];
        if (n.eval - margin >= beta) {
            const Position* parent = pos.parent;
            bool full = n.depth >= 4 || (parent && (parent->inCheck || parent->capturedType > 0));
            margin += threatBonus[std::min(full ? fullThreat(pos) : lastMoveThreat(pos), 19)];
            if (n.eval - margin >= beta) return n.eval - margin;
        }
        return NO_RESULT;
    }

    // Reduction in half-plies from the surplus over beta (capped at 500), the depth and the phase.
    // Example: surplus 100, depth 12, phase 30 give (4 + 12 + 10) / 4 = 6, so the child is
    // searched at 12 - 2 - 6 = 4. A child depth of 1 or less goes to the quiescence search.
    const int reduction = (std::min(n.eval - beta, 500) / 25 + n.depth + (pos.phase < 24 ? 6 : 10)) / 4;
    const int childDepth = n.depth - 2 - reduction;
    Position child;
    makeMove(pos, child, 0);
    child.childReduction = 0;
    Move childPv[MAX_PV];
    int value = childDepth > 1 ? -searchNonPV(child, 1 - beta, childDepth, n.ply + 1, childPv, 0, 1, 1)
                               : -qsearch(child, -beta, 1 - beta, 0, n.ply + 1, childPv);
    if (stopped(pos)) return 0;
    if (value >= 29001) value = beta; // no unproven mate from a null move

    // The null move failed badly at a node the parent searches reduced: a threat the reduction
    // may have hidden.
    const Position* parent = pos.parent;
    // A null move failing more than 100 below beta at a node the parent reduced: with a reduction
    // under 4 the low value is returned, so the parent searches the move again at full depth;
    // otherwise this node goes 2 half-plies deeper.
    if (parent && parent->childReduction != 0 && value < beta - 100) {
        if (parent->childReduction < 4) return value;
        n.depth += 2;
    }
    // Below depth 24 a null-move fail-high ends the node. From 24 on it is verified by searching
    // this same node at depth - 12 with null moves off, and a failed verification skips razoring.
    if (value >= beta) {
        if (n.depth < 24) return value;
        int verified = searchNonPV(pos, beta, n.depth - 12, n.ply, pv, 0, 1, 0);
        if (stopped(pos)) return 0;
        if (verified >= beta) return value;
        skipRazoring = true;
    }
    return NO_RESULT;
}

enum class Verdict { Search, Prune, General, Shallow };

// Decides before make whether a move of a null-window node is searched (step by step: the quiet
// rules, the general rule and the shallow test).
Verdict pruneVerdict(const Node& n, Move move, int stage, int movesSeen, int movesSearched, int lateMoveLimit) {
    const Position& pos = n.pos;
    // Each path may end at General, which finally becomes Search from depth 6 on and Shallow
    // below.
    Verdict verdict = Verdict::General;
    if (!n.inCheck && movesSearched >= 1 && n.depth <= 25 && stage != STAGE_QUIET_CHECKS &&
        pos.board[moveTo(move)] == 0) {
        bool favoured = move == n.killer1 || move == n.killer2 || move == n.counter1;
        int flag = moveFlag(move);
        // Only quiet moves to an empty square, after one searched move and outside check, are
        // tested here. Example: with lateMoveLimit 10, a plain non-favoured move seen after more
        // than 10 others is pruned, unless it checks or is an advanced pawn move, which falls to
        // General.
        if (!favoured && movesSeen > lateMoveLimit && (flag == NORMAL || flag == DOUBLE_PUSH)) {
            verdict = (advancedPawnMove(n, move) || givesCheck(pos, move)) ? Verdict::General : Verdict::Prune;
        } else if (n.depth / 2 < 3) {
            verdict = stage == STAGE_CAPTURES ? Verdict::Search : Verdict::Shallow;
        } else if (n.depth >= 12 || !isLosingCapture(pos, move)) {
            verdict = Verdict::Search;
        } else {
            verdict = (advancedPawnMove(n, move) || givesCheck(pos, move)) ? Verdict::General : Verdict::Prune;
        }
    } else if (n.inCheck && movesSearched == 0) {
        verdict = Verdict::Search;
    }
    if (verdict == Verdict::General) verdict = n.depth / 2 > 2 ? Verdict::Search : Verdict::Shallow;
    if (verdict != Verdict::Shallow) return verdict;
    // Shallow test: moves from the capture and evasion stages, and non-deferred moves that lose no
    // material, are searched; the rest are pruned unless they move a pinned piece.
    if (stage == STAGE_CAPTURES || stage == STAGE_EVASIONS) return Verdict::Search;
    if (stage != STAGE_DEFERRED && !isLosingCapture(pos, move)) return Verdict::Search;
    // A pinned piece leaving its line is illegal: make-move rejects it without counting it.
    if (movesPinnedPiece(pos, n.us, move)) return Verdict::Search;
    return Verdict::Prune;
}

// Hash-move extension of a null-window node.
int hashMoveExtension(const Node& n, bool tactical) {
    // No extension below depth 6, for a tactical move or in check above depth 10, for a
    // lower-bound entry above 13, or with eval above 399. A tactical move with eval above beta +
    // 19 gets none either. The entry may be at most 11 half-plies shallower than the node.
    const TableHit& hit = n.hit;
    if (n.depth < 6) return 0;
    if (n.depth > 10 && (tactical || n.inCheck)) return 0;
    if (n.depth > 13 && hit.bound() == BOUND_LOWER) return 0;
    if (!(!tactical || n.eval <= n.beta + 19) || n.eval > 399) return 0;
    return hit.depth >= n.depth - 11 ? 1 : 0;
}

// Late-move reduction of a null-window node, in half-plies (below 2 means none).
int reductionNonPV(const Node& n, Move move, int stage, int movesSeen, int movesSearched, int history) {
    const Position& pos = n.pos;
    // Base value from the table, then -2 each for a counter move, a pawn into the safe zone and
    // history above 24000. Add 2 at a cut node (1 in check), and 1 when history is below the
    // threshold for this move count or the move is deferred. Example: base 6 for a low-history
    // counter move at a cut node gives 7.
    int r = lmrNonPV[n.improving][std::min(n.depth, 63)][std::min(movesSearched, 63)];
    if (move == n.counter1 || move == n.counter2) r -= 2;
    if (pawnIntoZone(n, move)) r -= 2;
    if (history > 24000) r -= 2;
    if (n.cut) r += n.inCheck ? 1 : 2;
    if (!(history >= historyThreshold[std::min(movesSeen, 399)] && stage != STAGE_DEFERRED)) r += 1;
    if (pos.phase > 48 && r >= 2 && !n.inCheck && typeOfCode(pos.board[moveFrom(move)]) != KING &&
        !originIsSafe(pos, move) && !isLosingCapture(pos, move))
        r -= 2; // the piece escapes a threat: search it deeper
    return r;
}

// Late-move reduction of a PV node.
int reductionPV(const Node& n, Move move, int movesSeen, int movesSearched, int history, int stage) {
    const Position& pos = n.pos;
    // Like reductionNonPV but without the cut-node term, with only the second counter move
    // lowering it, and with the threat-escape relief limited to depth 15 and below.
    int r = lmrPV[n.improving][std::min(n.depth, 63)][std::min(movesSearched, 63)];
    if (move == n.counter2) r -= 2;
    if (pawnIntoZone(n, move)) r -= 2;
    if (history > 24000) r -= 2;
    if (!(history >= historyThreshold[std::min(movesSeen, 399)] && stage != STAGE_DEFERRED)) r += 1;
    if (pos.phase > 48 && n.depth <= 15 && r >= 2 && !n.inCheck && typeOfCode(pos.board[moveFrom(move)]) != KING &&
        !originIsSafe(pos, move) && !isLosingCapture(pos, move))
        r -= 2;
    return r;
}

void prepareMoveLoop(Node& n, SearchThread& thread) {
    // Loads the ply's killers and counter moves into the node and clears the killers two plies
    // down, so the grandchildren start without stale ones.
    const PlyMoves& plyMoves = thread.plyMoves[n.ply];
    n.killer1 = plyMoves.killer1;
    n.killer2 = plyMoves.killer2;
    counterMovesFor(thread, n.pos, n.counter1, n.counter2);
    n.safeZone = pawnSafeZone(n.pos);
    thread.plyMoves[n.ply + 2].killer1 = thread.plyMoves[n.ply + 2].killer2 = 0;
}

// In check the ply's evasion move takes the first killer slot of the picker.
void startPicker(MovePicker& picker, const Node& n, int mode, SearchThread& thread) {
    if (n.inCheck)
        initPicker(picker, n.pos, mode, n.hashMove, thread.plyMoves[n.ply].evasion, n.killer1, n.counter1,
                   n.counter2, n.depth);
    else
        initPicker(picker, n.pos, mode, n.hashMove, n.killer1, n.killer2, n.counter1, n.counter2, n.depth);
}

} // namespace

// Null-window search of beta-1..beta; depth counts half-plies, two per ply. excluded is a hash
// move left out by a singular search, noNull forbids a null move here, and cutNode marks an
// expected cut node.
int searchNonPV(Position& pos, int beta, int depth, int ply, Move* pv, Move excluded, int noNull, int cutNode) {
    pv[0] = 0;
    if (stopped(pos)) return 0;
    pos.childReduction = 0;
    if (periodicCheck(pos.threadIndex)) return 0;
    if (ply >= MAX_PLY) return evaluate(pos, -FULL_WINDOW, FULL_WINDOW);
    pos.searchPly = uint8_t(ply);

    // Mate-distance bounds; from here on beta is the upper one.
    {
        // Example: at ply 3, a beta of MATE_SCORE - 2 gives hi = MATE_SCORE - 4, not above lo =
        // MATE_SCORE - 3, so the node returns lo without a search.
        int lo = std::max(ply - MATE_SCORE, beta - 1), hi = std::min(MATE_SCORE - 1 - ply, beta);
        if (hi <= lo) return lo;
        beta = hi;
    }
    const int cut = cutNode ? 1 : 0;
    // An exclusion search gets a key of its own, so its entries never mix with those of the full
    // node.
    const uint64_t key = excluded ? pos.key ^ exclusionKey(excluded) : pos.key;
    // Depth 1 is the frontier; depth 0 and below go to the quiescence search.
    if (depth < 2) {
        if (depth != 1) return qsearch(pos, beta - 1, beta, 0, ply, pv);
        return frontierNonPV(pos, beta, ply, pv, key, noNull, cut);
    }

    SearchThread& thread = threadOf(pos);
    Node n{pos, beta, depth, ply, cut, sideToMove(pos), pos.inCheck != 0, true, NO_SCORE, {}, 0, 0, 0, 0, 0, 0};
    n.hit = probeTable(key, ply);
    n.hashMove = moveOnly(n.hit.move);
    bool lowerBoundCut;
    if (tableCuts(n.hit, depth, beta, lowerBoundCut)) return tableCutScore(thread, pos, ply, n.hit, lowerBoundCut);
    // A hash move is a singular candidate when no move is excluded, the entry is a lower bound,
    // and the entry reaches at least half the node's depth. It is re-evaluated after internal
    // deepening.
    auto singularCandidate = [&] {
        return n.hashMove && !excluded && n.depth / 2 <= n.hit.depth && n.hit.bound() == BOUND_LOWER;
    };
    bool singular = singularCandidate();

    int tbScore;
    if (probeTablebases(pos, depth, ply, tbScore)) return tbScore;

    // pos.staticEval keeps the raw value for isImproving and futility, and n.eval the refined one
    // for pruning.
    if (!n.inCheck) {
        pos.staticEval = lazyEvaluation(pos, beta, depth);
        n.eval = refineWithTable(pos.staticEval, n.hit);
    } else {
        pos.staticEval = NO_SCORE;
    }
    n.improving = isImproving(pos, ply);

    if (!n.inCheck) {
        trimWinningDepth(n);
        bool skipRazoring = false;
        int result = nullMovePruning(n, noNull, pv, skipRazoring);
        if (result != NO_RESULT) return result;
        // Razoring applies up to depth 7 with no hash move and a refined eval more than
        // razorMargin below beta; it is skipped after a failed null-move verification and when
        // there is no last move.
        if (!skipRazoring && n.depth <= 7 && !n.hashMove && beta - razorMargin[n.depth] > n.eval && pos.lastMove)
            return qsearch(pos, beta - 1, beta, 0, ply, pv);
        // Internal iterative deepening finds a move to try first.
        if (n.depth > 13 && !n.hashMove && !noNull && !(cut == 0 && n.eval + 50 < beta) && !(n.eval > beta + 149)) {
            // The result is discarded; only the move it leaves in the table is wanted, so the
            // table is probed again.
            searchNonPV(pos, beta, n.depth - 8, ply, pv, 0, 1, 1);
            if (stopped(pos)) return 0;
            n.hit = probeTable(key, ply);
            n.hashMove = moveOnly(n.hit.move);
            singular = singularCandidate();
        }
    }
    // Picks up the changes of trimWinningDepth and nullMovePruning.
    depth = n.depth;

    prepareMoveLoop(n, thread);
    int best = -NO_SCORE;
    int mode = MODE_ALL;
    bool futile = false;
    if (n.inCheck) {
        mode = MODE_EVASIONS;
    } else if (depth / 2 <= 7 && pos.staticEval + futilityMargin[depth][cut] < beta) {
        futile = true; // only tactical moves can lift this node
        mode = depth / 2 > 4 ? MODE_FUTILE : MODE_FUTILE_SHALLOW;
        best = pos.staticEval;
    }
    MovePicker picker;
    startPicker(picker, n, mode, thread);

    // The extension budget grows with ply: at ply 6 extensions are allowed while the sum is below
    // 9, and the root starts the sum at -8.
    const bool extensionsAllowed = pos.extensionSum < 2 * ply - ply / 2;
    const int drawValue = drawValueAt(ply);
    // Index into lateMoveCount: the depth, less 1 at a cut node and 3 when not improving, clamped
    // to 0..25.
    const int lateMoveLimit = lateMoveCount[std::min(25, std::max(0, depth - cut - (n.improving ? 0 : 3)))];
    // Example: hit score 120, beta 100 and depth 16 give singularBeta 92.
    const int singularBeta = std::min(n.hit.score, beta) - depth / 2;
    const bool useLmr = optUseLmr.load(std::memory_order_relaxed) != 0;

    int movesSeen = 0, movesSearched = 0;
    bool prunedAny = false, shortcutTaken = false, drawSeen = false;
    Move cutMove = 0;
    int cutMoveType = 0, cutMoveIndex = -1;
    QuietList quiets;
    Position child;
    Move childPv[MAX_PV];

    while (Move move = nextMove(picker)) {
        if (move == excluded) continue;
        // Underpromotions are only searched from depth 30 on.
        if (depth < 30 && isUnderPromotion(move)) continue;
        const int stage = picker.stage;
        const bool tactical = isTactical(pos, move);
        const int moverType = typeOfCode(pos.board[moveFrom(move)]);
        int value;
        bool moveDraw = false;
        int quietIndex = -1;

        // A reverse move is scored as a draw without make. It counts as neither seen nor searched,
        // and shortcutTaken keeps the node from claiming mate or stalemate.
        if (isReverseMove(n, move, drawValue)) {
            value = drawValue;
            shortcutTaken = true;
        } else {
            Verdict verdict = pruneVerdict(n, move, stage, movesSeen, movesSearched, lateMoveLimit);
            // A pruned move counts as seen but not searched, and prunedAny keeps a node with no
            // searched move from being stored as terminal.
            if (verdict == Verdict::Prune) {
                ++movesSeen;
                prunedAny = true;
                continue;
            }
            // A move make-move rejects counts as neither seen nor searched.
            if (!makeMove(pos, child, move, PREFETCH_ALL)) continue;
            ++movesSeen;
            ++movesSearched;
            // Each searched quiet move joins the list in order, and its index is kept for the
            // history update.
            if (!tactical) {
                quietIndex = quiets.count;
                quiets.add(moverType, historySquare(move));
            }

            if (!tactical && isDrawnByRule(child)) {
                value = drawValue;
                moveDraw = true;
            } else {
                int ext = 0;
                if (extensionsAllowed) {
                    // A checking move extends by 2 half-plies if it is the hash move and by 1
                    // otherwise, plus 1 when this node is also in check and drawScore reaches
                    // beta.
                    if (child.inCheck) {
                        ext = move == n.hashMove ? 2 : 1;
                        if (n.inCheck && drawScore >= beta) ext += 1;
                    }
                    if (pos.phase < 25 && pawnIntoZone(n, move) &&
                        (depth / 2 <= 2 || stage == STAGE_CAPTURES || stage == STAGE_EVASIONS ||
                         (stage != STAGE_DEFERRED && !isLosingCapture(pos, move))))
                        ext += 1;
                    if (move == n.hashMove && moveTo(move) == moveTo(pos.lastMove) && pos.lastMove &&
                        pos.capturedType >= 2 && child.capturedType >= 2)
                        ext += 1; // recapture
                    if (move == n.hashMove && ext == 0) ext = hashMoveExtension(n, tactical);
                    // Singular test: this same node is searched without the hash move at half
                    // depth against singularBeta. If every other move fails low, the hash move
                    // gets 2 more half-plies.
                    if (move == n.hashMove && ext < 2 && singular && n.hit.score <= 3899 && depth > 13) {
                        int v = searchNonPV(pos, singularBeta, depth / 2, ply, childPv, n.hashMove, 1, cut);
                        if (stopped(pos)) return 0;
                        if (v < singularBeta) ext += 2;
                    }
                    // The cap of 2 is passed only by a child of phase 0 whose capturedType is at
                    // least 2, which gets 4.
                    ext = std::min(ext, 2);
                    if (child.phase == 0 && child.capturedType >= 2) ext = 4; // into a pawn ending
                }
                child.extensionSum = int16_t(child.extensionSum + ext);
                const int newDepth = depth + ext;

                // The hash move, killers, tactical moves and children below depth 6 skip
                // reduction, as does every move when the option is off.
                bool full = newDepth < 6 || move == n.hashMove || move == n.killer1 || move == n.killer2 ||
                            tactical || !useLmr;
                if (!full) {
                    int r = reductionNonPV(n, move, stage, movesSeen, movesSearched, historyValue(pos, move));
                    if (r < 2) {
                        full = true;
                    } else {
                        // childReduction stays set during the reduced search so the child's
                        // null-move step can see it.
                        pos.childReduction = uint8_t(r);
                        value = -searchNonPV(child, 1 - beta, newDepth - 2 - r, ply + 1, childPv, 0, 0, 1);
                        pos.childReduction = 0;
                        if (stopped(pos)) return 0;
                        // A fail-high at a reduction above 7 is checked again at a reduction of 4,
                        // and a fail-low at either settles the move. Example: depth 16 with r 9
                        // searches the child at 5, then at 10, and only a second fail-high leads
                        // to 14.
                        if (value >= beta && r > 7) {
                            pos.childReduction = 4;
                            value = -searchNonPV(child, 1 - beta, newDepth - 6, ply + 1, childPv, 0, 0, 1);
                            pos.childReduction = 0;
                            if (stopped(pos)) return 0;
                        }
                        full = value >= beta;
                    }
                }
                // The full-depth child gets the opposite of this node's cut flag.
                if (full) value = -searchNonPV(child, 1 - beta, newDepth - 2, ply + 1, childPv, 0, 0, !cut);
            }
        }
        if (stopped(pos)) return 0;
        if (value > best) {
            best = value;
            drawSeen = moveDraw;
            if (best >= beta) {
                cutMove = move;
                cutMoveType = moverType;
                // A tactical cut move gets the index just past the last quiet move.
                cutMoveIndex = quietIndex >= 0 ? quietIndex : quiets.count;
                break;
            }
        }
    }

    // The node's line is the move that produced its result: the cut move of a fail-high. A
    // fail-low has no such move, and the last move tried would mean nothing to the parent.
    pv[0] = best >= beta ? cutMove : 0;
    pv[1] = 0;
    // Only a quiet cut move outside exclusion searches updates killers and history, and the
    // history reward is skipped in check.
    if (cutMove && !isTactical(pos, cutMove) && !excluded) {
        recordQuietSuccess(thread, pos, ply, cutMove);
        if (!n.inCheck)
            rewardHistory(pos, quiets, cutMoveIndex, cutMoveType, cutMove, depth, beta - 74 <= pos.staticEval, false);
    }
    if (stopped(pos)) return 0;

    // When moves were pruned and none searched, the node fails low with beta - 1; in futile mode
    // best already holds the static value instead.
    if (prunedAny && best == -NO_SCORE && movesSearched == 0) best = beta - 1;
    // An exclusion search that fails low returns exactly beta - 1, which the singular test
    // compares with singularBeta.
    if (excluded && best < beta) best = beta - 1;
    // No move was searched, none was pruned, and there was no futility or reverse shortcut, so
    // this is mate or stalemate. It is stored as terminal so tableCuts accepts it at any depth.
    if (movesSearched == 0 && !futile && !excluded && !prunedAny && !shortcutTaken) {
        best = n.inCheck ? ply - MATE_SCORE : 0;
        storeTable(key, depth, best, BOUND_EXACT | BOUND_TERMINAL, 0, cut, ply);
        return best;
    }
    // A result resting on a draw by rule is not stored.
    if (drawSeen) return best;
    // A fail-low stores no move.
    if (best < beta)
        storeTable(key, depth, best, BOUND_UPPER, 0, cut, ply);
    else
        storeTable(key, depth, best, BOUND_LOWER, pv[0], cut, ply);
    return best;
}

namespace {

// Depth 1 of a PV node: searched one ply deeper (once) when in check, when the static value is
// just below beta, or when it is inside the window while the opponent threatens something.
int frontierPV(Position& pos, int alpha, int beta, int depth, int ply, Move* pv) {
    // Extends once: in check, with the full evaluation in beta-99..beta-1, or within
    // alpha..beta+99 while fullThreat finds a threat. Otherwise, and at depth 0 or below, the
    // quiescence search decides.
    if (depth == 1 && !pos.frontierExtended) {
        bool raise = pos.inCheck != 0;
        if (!raise) {
            int eval = evaluate(pos, -FULL_WINDOW, FULL_WINDOW);
            pos.staticEval = eval;
            raise = (beta - 99 <= eval && eval < beta) || (alpha <= eval && eval <= beta + 99 && fullThreat(pos) != 0);
        }
        if (raise) {
            pos.frontierExtended = 1;
            return searchPV(pos, alpha, beta, 2, ply, pv);
        }
    }
    return qsearch(pos, alpha, beta, 0, ply, pv);
}

// Pruning in a PV node, at depth 2 or 3 after the first move: late plain quiet moves once ten
// moves are searched, and any move that loses material.
bool prunePV(const Node& n, Move move, int stage, int movesSearched) {
    if (movesSearched < 1 || n.inCheck || (n.depth != 2 && n.depth != 3)) return false;
    const Position& pos = n.pos;
    // Killers, counter moves, quiet checks from their stage, advanced pawn moves and checking
    // moves are exempt from the late-move rule.
    if (stage != STAGE_QUIET_CHECKS && isPlainQuiet(pos, move) && move != n.killer1 && move != n.killer2 &&
        move != n.counter1 && movesSearched >= 10 && !advancedPawnMove(n, move) && !givesCheck(pos, move))
        return true;
    return isLosingCapture(pos, move) && !movesPinnedPiece(pos, n.us, move);
}

} // namespace

// Full-window search; depth counts half-plies as in searchNonPV.
int searchPV(Position& pos, int alpha, int beta, int depth, int ply, Move* pv) {
    pv[0] = 0;
    if (stopped(pos)) return 0;
    pos.childReduction = 0;
    if (periodicCheck(pos.threadIndex)) return 0;
    if (ply >= MAX_PLY) return evaluate(pos, -FULL_WINDOW, FULL_WINDOW);
    pos.searchPly = uint8_t(ply);

    // alphaAsCalled keeps the caller's alpha for the final bound, since alpha is raised below.
    const int alphaAsCalled = alpha;
    alpha = std::max(ply - MATE_SCORE, alpha);
    beta = std::min(MATE_SCORE - 1 - ply, beta);
    if (alpha >= beta) return alpha;
    if (depth < 2) return frontierPV(pos, alpha, beta, depth, ply, pv);

    SearchThread& thread = threadOf(pos);
    Node n{pos, beta, depth, ply, 0, sideToMove(pos), pos.inCheck != 0, true, NO_SCORE, {}, 0, 0, 0, 0, 0, 0};
    n.hit = probeTable(pos.key, ply);
    n.hashMove = moveOnly(n.hit.move);
    // Only a proven mate is taken from the table here; other entries just offer their move.
    if (n.hit.found && n.hit.terminal() && n.hit.score != 0) return n.hit.score;

    int tbScore;
    if (probeTablebases(pos, depth, ply, tbScore)) return tbScore;

    pos.staticEval = n.inCheck ? NO_SCORE : evaluate(pos, -FULL_WINDOW, FULL_WINDOW);
    n.eval = pos.staticEval;
    n.improving = isImproving(pos, ply);

    // Internal iterative deepening when the table has no move, or only a much shallower one.
    if ((!n.hashMove || n.hit.depth < depth - 6) && depth > 9) {
        // The shallower search only fills the table: its line is cleared and the entry is read
        // again.
        searchPV(pos, alpha, beta, depth - 4, ply, pv);
        if (stopped(pos)) return 0;
        pv[0] = 0;
        n.hit = probeTable(pos.key, ply);
        n.hashMove = moveOnly(n.hit.move);
    }

    prepareMoveLoop(n, thread);
    MovePicker picker;
    startPicker(picker, n, n.inCheck ? MODE_EVASIONS : MODE_ALL, thread);

    const bool extensionsAllowed = pos.extensionSum < 2 * ply - ply / 2;
    const int drawValue = drawValueAt(ply);
    const bool useLmr = optUseLmr.load(std::memory_order_relaxed) != 0;
    // The singular test runs only from depth 14, outside check, with a non-mate entry at most 10
    // half-plies shallower. Example: score 50 at depth 16 gives singularBeta 44.
    const bool singularAllowed = n.hashMove && n.hit.found && !n.inCheck && depth >= 14 && n.hit.score <= 3899 &&
                                 n.hit.depth >= depth - 10;
    const int singularBeta = n.hit.score - 3 * depth / 8;

    int best = -NO_SCORE;
    int movesSeen = 0, movesSearched = 0;
    bool prunedAny = false, shortcutTaken = false, drawSeen = false;
    Move bestMove = 0;
    int bestMoveType = 0, bestMoveIndex = -1;
    QuietList quiets;
    Position child;
    Move childPv[MAX_PV];

    while (Move move = nextMove(picker)) {
        if (depth < 20 && isUnderPromotion(move)) continue;
        const int stage = picker.stage;
        const bool tactical = isTactical(pos, move);
        const int moverType = typeOfCode(pos.board[moveFrom(move)]);
        int value;
        bool moveDraw = false;
        int quietIndex = -1;
        childPv[0] = 0;

        if (isReverseMove(n, move, drawValue)) {
            value = drawValue;
            shortcutTaken = true;
        } else {
            if (prunePV(n, move, stage, movesSearched)) {
                ++movesSeen;
                prunedAny = true;
                continue;
            }
            if (!makeMove(pos, child, move, PREFETCH_ALL)) continue;
            ++movesSeen;
            ++movesSearched;
            if (!tactical) {
                quietIndex = quiets.count;
                quiets.add(moverType, historySquare(move));
            }

            if (!tactical && isDrawnByRule(child)) {
                value = drawValue;
                moveDraw = true;
            } else {
                int ext = 0;
                bool capturesStage = stage == STAGE_CAPTURES;
                if (extensionsAllowed) {
                    // One half-ply each for being in check, giving check and coming from the
                    // capture stage, one for a pawn into the zone below phase 25, and one for a
                    // singular hash move. The total is capped at 2, and the phase-0 case again
                    // gets 4.
                    ext = (n.inCheck ? 1 : 0) + (child.inCheck ? 1 : 0) + (capturesStage ? 1 : 0);
                    if (pos.phase < 25 && pawnIntoZone(n, move)) ext += 1;
                    if (move == n.hashMove && ext < 2 && singularAllowed) {
                        int v = searchNonPV(pos, singularBeta, depth - 10, ply, childPv, n.hashMove, 1, 0);
                        if (stopped(pos)) return 0;
                        if (v < singularBeta) ext += 1;
                    }
                    ext = std::min(ext, 2);
                    if (child.phase == 0 && child.capturedType >= 2) ext = 4;
                }
                child.extensionSum = int16_t(child.extensionSum + ext);
                const int newDepth = depth + ext;

                // The first searched move gets the full window. The rest get a null window around
                // alpha, and a full-window search only when they land strictly inside the window.
                if (movesSearched == 1) {
                    value = -searchPV(child, -beta, -alpha, newDepth - 2, ply + 1, childPv);
                } else {
                    bool full = true;
                    bool reducible = !(newDepth < 6 || move == n.hashMove || move == n.killer1 ||
                                       move == n.killer2 || move == n.counter1 || tactical || capturesStage ||
                                       !useLmr);
                    if (reducible) {
                        int r = reductionPV(n, move, movesSeen, movesSearched, historyValue(pos, move), stage);
                        if (r >= 2) {
                            pos.childReduction = uint8_t(r);
                            value = -searchNonPV(child, -alpha, newDepth - 2 - r, ply + 1, childPv, 0, 0, 1);
                            pos.childReduction = 0;
                            if (stopped(pos)) return 0;
                            // The same re-checked reduced search as in searchNonPV, but against
                            // alpha.
                            if (value > alpha && r > 7) {
                                pos.childReduction = 4;
                                value = -searchNonPV(child, -alpha, newDepth - 6, ply + 1, childPv, 0, 0, 1);
                                pos.childReduction = 0;
                                if (stopped(pos)) return 0;
                            }
                            full = value > alpha;
                        }
                    }
                    if (full) {
                        value = -searchNonPV(child, -alpha, newDepth - 2, ply + 1, childPv, 0, 0, 0);
                        if (stopped(pos)) return 0;
                        // A null-window value at or above beta stands as a fail-high without a PV
                        // search.
                        if (value > alpha && value < beta)
                            value = -searchPV(child, -beta, -alpha, newDepth - 2, ply + 1, childPv);
                    }
                }
            }
        }
        if (stopped(pos)) return 0;
        if (value > best) {
            best = value;
            drawSeen = moveDraw;
            if (value > alpha) {
                copyLine(pv, move, childPv);
                bestMove = move;
                bestMoveType = moverType;
                bestMoveIndex = quietIndex >= 0 ? quietIndex : quiets.count;
                if (value < beta) {
                    // Each raise of alpha below beta is stored at once as a lower bound with its
                    // move, which leaves the move in the table even when a later stop ends the
                    // node before its final store.
                    if (!moveDraw) storeTable(pos.key, depth, value, BOUND_LOWER, move, 0, ply);
                    alpha = value;
                }
            }
            if (best >= beta) break;
        }
    }
    if (stopped(pos)) return 0;

    if (bestMove && !isTactical(pos, bestMove)) {
        recordQuietSuccess(thread, pos, ply, bestMove);
        if (!n.inCheck) rewardHistory(pos, quiets, bestMoveIndex, bestMoveType, bestMove, depth, true, true);
    }

    // Mate or stalemate, stored as terminal as in searchNonPV.
    if (movesSearched == 0 && !prunedAny && !shortcutTaken) {
        best = n.inCheck ? ply - MATE_SCORE : 0;
        storeTable(pos.key, depth, best, BOUND_EXACT | BOUND_TERMINAL, 0, 0, ply);
        return best;
    }
    if (drawSeen) return best;
    // The bound follows the caller's alpha: at or below it, an upper bound without a move; inside
    // the window, exact; at beta or above, a lower bound with the cut move.
    if (best <= alphaAsCalled)
        storeTable(pos.key, depth, best, BOUND_UPPER, 0, 0, ply);
    else if (best < beta)
        storeTable(pos.key, depth, best, BOUND_EXACT, pv[0], 0, ply);
    else
        storeTable(pos.key, depth, best, BOUND_LOWER, pv[0], 0, ply);
    return best;
}
