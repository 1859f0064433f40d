/*
 * Serves a node's moves one at a time in stages, generating each list only once the earlier stages
 * are used up, so an early cutoff saves the later generation. initPicker picks a row of stage
 * codes from the mode and resets the state; each nextMove call drains the current list or steps to
 * the next code. The hash, killer and counter moves are recorded in the served array so that later
 * lists skip them. Moves flagged as losing in stages that defer are held back and served by
 * STAGE_DEFERRED. Scores ride in the high half of each list word and are stripped before a move is
 * returned.
 */
#include "search/picker.h"

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/exchange.h"
#include "board/movegen.h"
#include "search/move_tests.h"

namespace {

// Each row is the sequence of stage codes nextMove steps through for one mode, ending with
// STAGE_END. The full row serves the hash move, captures, two killers, two counter moves, quiets
// and then the held-back losers.
constexpr uint8_t rowAll[] = {STAGE_HASH, STAGE_CAPTURES, STAGE_KILLER1, STAGE_KILLER2, STAGE_COUNTER1,
                              STAGE_COUNTER2, STAGE_QUIETS, STAGE_DEFERRED, STAGE_END};
// In check only evasions are generated, so killers and counters play no part; losing evasions come
// back at the end.
constexpr uint8_t rowEvasions[] = {STAGE_HASH, STAGE_EVASIONS, STAGE_DEFERRED, STAGE_END};
// The futile rows serve only captures, quiet checks and advanced pawn pushes; the shallow row ends
// without a deferred stage.
constexpr uint8_t rowFutileShallow[] = {STAGE_HASH, STAGE_CAPTURES, STAGE_QUIET_CHECKS, STAGE_PAWN_PUSHES,
                                        STAGE_END};
constexpr uint8_t rowFutile[] = {STAGE_HASH,        STAGE_CAPTURES, STAGE_QUIET_CHECKS,
                                 STAGE_PAWN_PUSHES, STAGE_DEFERRED, STAGE_END};
// The quiescence rows serve captures only, captures plus sorted quiet checks and pushes, or, for
// the null variant, captures plus sorted quiet checks.
constexpr uint8_t rowQuiescence[] = {STAGE_HASH, STAGE_CAPTURES_QUIESCENCE, STAGE_END};
constexpr uint8_t rowQuiescenceChecks[] = {STAGE_HASH, STAGE_CAPTURES_QUIESCENCE, STAGE_QUIET_CHECKS_SORTED,
                                           STAGE_PAWN_PUSHES_QUIESCENCE, STAGE_END};
constexpr uint8_t rowQuiescenceNull[] = {STAGE_HASH, STAGE_CAPTURES_QUIESCENCE, STAGE_QUIET_CHECKS_SORTED,
                                         STAGE_END};

// Any mode not listed gets the full row.
const uint8_t* rowOfMode(int mode) {
    switch (mode) {
    case MODE_EVASIONS: return rowEvasions;
    case MODE_FUTILE_SHALLOW: return rowFutileShallow;
    case MODE_FUTILE: return rowFutile;
    case MODE_QUIESCENCE: return rowQuiescence;
    case MODE_QUIESCENCE_CHECKS: return rowQuiescenceChecks;
    case MODE_QUIESCENCE_NULL: return rowQuiescenceNull;
    default: return rowAll;
    }
}

// Descending by whole word: the score in the high half decides, equal scores keep their order.
void insertionSort(Move* list, int count) {
    for (int i = 1; i < count; ++i) {
        Move word = list[i];
        int j = i - 1;
        // Shifting stops at the first word not less than the one being inserted, so equal words
        // keep their relative order.
        while (j >= 0 && list[j] < word) {
            list[j + 1] = list[j];
            --j;
        }
        list[j + 1] = word;
    }
}

// Linear search: markServed is called only for the hash and single-move stages, so few moves are
// ever recorded.
bool wasServed(const MovePicker& picker, Move move) {
    for (int i = 0; i < picker.servedCount; ++i)
        if (picker.served[i] == move) return true;
    return false;
}

void markServed(MovePicker& picker, Move move) {
    // Once the array is full, further moves go unrecorded and wasServed will not find them.
    if (picker.servedCount < PICKER_SERVED_SIZE) picker.served[picker.servedCount++] = move;
}

// Killers and counter moves are quiet moves of an earlier node; here they are offered only while
// they are still quiet, since the capture stage has already served every capture and promotion.
bool offerSingle(MovePicker& picker, Move move) {
    move = moveOnly(move);
    // Rejects an empty slot, a move already served (for example a killer equal to the hash move or
    // to the other killer), and a move that is a capture or promotion in this position.
    if (!move || wasServed(picker, move) || isTactical(*picker.position, move)) return false;
    // The move comes from another node, so it must be pseudo-legal here before it is served.
    if (!isPseudoLegal(*picker.position, move)) return false;
    markServed(picker, move);
    return true;
}

void scoreEvasions(MovePicker& picker) {
    const Position& pos = *picker.position;
    Color side = sideToMove(pos);
    for (int i = 0; i < picker.count; ++i) {
        Move move = moveOnly(picker.list[i]);
        Square from = moveFrom(move), to = moveTo(move);
        int flag = moveFlag(move);
        int score;
        // Ranking: promotions 31000, en passant 30000, captures 30000 + 16*victim type -
        // 2*attacker type (the higher victim type first, then the lower attacker type), killers
        // 29000 and 28000, and other moves half their history value.
        if (flag == EN_PASSANT)
            score = 30000;
        else if (flag >= PROMO_QUEEN)
            score = 31000;
        else if (pos.board[to] != 0)
            score = 2 * (15000 + 8 * typeOfCode(pos.board[to]) - typeOfCode(pos.board[from]));
        else if (move == picker.killer1)
            score = 29000;
        else if (move == picker.killer2)
            score = 28000;
        else
            score = historyEntry(pos.historyTable, side, typeOfCode(pos.board[from]), to) / 2;
        // The score goes into the high half of the word, where insertionSort reads it and moveOnly
        // later strips it.
        picker.list[i] = withScore(move, score);
    }
}

// Single pushes to the 6th or 7th rank with the destination and the square beyond it empty. A
// push that gives check was already served by the quiet-check stage that precedes this one.
int generateAdvancedPushes(const Position& pos, Move* list) {
    Color side = sideToMove(pos);
    int forward = side == WHITE ? 8 : -8;
    // Pawns on the relative 5th and 6th ranks, so `to` is on the 6th or 7th rank and to + forward
    // stays on the board.
    Bitboard pawns = pos.pieces[side][PAWN] & (relativeRank5[side] | relativeRank6[side]);
    int count = 0;
    while (pawns) {
        Square from = popLsb(pawns);
        Square to = from + forward;
        // Both the destination and the square ahead must be empty, so a pawn reaching the 7th is
        // not offered when its promotion square is taken.
        if (pos.occupied & (squareBit[to] | squareBit[to + forward])) continue;
        Move move = encodeMove(from, to);
        if (givesCheck(pos, move)) continue;
        list[count++] = move;
    }
    return count;
}

// Knight checks get score 99 and every other check 0, so the sorted variant serves knight checks
// first; the unsorted variant serves them in generation order.
void quietChecks(MovePicker& picker, bool sorted) {
    const Position& pos = *picker.position;
    picker.count = generateQuietChecks(pos, picker.list);
    for (int i = 0; i < picker.count; ++i) {
        Move move = moveOnly(picker.list[i]);
        picker.list[i] = typeOfCode(pos.board[moveFrom(move)]) == KNIGHT ? withScore(move, 99) : move;
    }
    if (sorted) insertionSort(picker.list, picker.count);
}

// The stages that serve a generated list, one bit per stage code.
constexpr uint32_t LIST_STAGES = 1u << STAGE_CAPTURES | 1u << STAGE_QUIETS | 1u << STAGE_EVASIONS |
                                 1u << STAGE_QUIET_CHECKS | 1u << STAGE_PAWN_PUSHES | 1u << STAGE_DEFERRED |
                                 1u << STAGE_QUIET_CHECKS_SORTED | 1u << STAGE_CAPTURES_QUIESCENCE |
                                 1u << STAGE_PAWN_PUSHES_QUIESCENCE;

// Stage codes must stay below 32 to fit the mask. Since initPicker sets count to 0, the first call
// falls through to the first stage whatever STAGE_NONE tests as.
bool isListStage(int stage) { return (LIST_STAGES >> stage) & 1; }

} // namespace

// Stores a pointer to pos, not a copy, so the position must outlive the picker and stay unchanged
// while moves are drawn. The given moves are stripped of score bits so that they compare equal to
// list moves after moveOnly.
void initPicker(MovePicker& picker, const Position& pos, int mode, Move hashMove, Move killer1, Move killer2,
                Move counter1, Move counter2, int depth) {
    picker.position = &pos;
    picker.stages = rowOfMode(mode);
    picker.stageIndex = 0;
    picker.stage = STAGE_NONE;
    picker.count = 0;
    picker.next = 0;
    picker.hashMove = moveOnly(hashMove);
    picker.killer1 = moveOnly(killer1);
    picker.killer2 = moveOnly(killer2);
    picker.counter1 = moveOnly(counter1);
    picker.counter2 = moveOnly(counter2);
    picker.depth = depth;
    picker.deferLosers = false;
    picker.servedCount = 0;
    picker.deferredCount = 0;
}

// Each call serves the next unserved move of the current list or moves on to the next stage. At
// STAGE_END it returns 0, and it keeps returning 0 because stageIndex is not advanced past that
// code. Hash and single moves are checked only for pseudo-legality.
Move nextMove(MovePicker& picker) {
    const Position& pos = *picker.position;
    for (;;) {
        if (isListStage(picker.stage)) {
            while (picker.next < picker.count) {
                Move move = moveOnly(picker.list[picker.next++]);
                // List moves are never recorded as served; this check skips the hash, killer and
                // counter moves served by earlier stages.
                if (wasServed(picker, move)) continue;
                // With deferLosers set, a move that isLosingCapture flags is held back for
                // STAGE_DEFERRED. An en-passant capture is never held back, and once the deferred
                // array is full a flagged move is served at once.
                if (picker.deferLosers && moveFlag(move) != EN_PASSANT &&
                    picker.deferredCount < PICKER_DEFERRED_SIZE && isLosingCapture(pos, move)) {
                    picker.deferred[picker.deferredCount++] = move;
                    continue;
                }
                return move;
            }
        }

        // A single-move stage that returned a move has already advanced stageIndex, so the next
        // call lands here and moves on.
        picker.stage = picker.stages[picker.stageIndex];
        if (picker.stage == STAGE_END) return 0;
        ++picker.stageIndex;
        picker.count = 0;
        picker.next = 0;
        picker.deferLosers = false;

        switch (picker.stage) {
        case STAGE_HASH:
            if (picker.hashMove && isPseudoLegal(pos, picker.hashMove)) {
                markServed(picker, picker.hashMove);
                return picker.hashMove;
            }
            break;
        case STAGE_CAPTURES:
        case STAGE_CAPTURES_QUIESCENCE:
            picker.count = generateCaptures(pos, picker.list);
            insertionSort(picker.list, picker.count);
            // Only the main-search capture stage defers losers; quiescence captures are served in
            // sorted order with the losers included.
            picker.deferLosers = picker.stage == STAGE_CAPTURES;
            break;
        case STAGE_KILLER1:
            if (offerSingle(picker, picker.killer1)) return picker.killer1;
            break;
        case STAGE_KILLER2:
            if (offerSingle(picker, picker.killer2)) return picker.killer2;
            break;
        case STAGE_COUNTER1:
            if (offerSingle(picker, picker.counter1)) return picker.counter1;
            break;
        case STAGE_COUNTER2:
            if (offerSingle(picker, picker.counter2)) return picker.counter2;
            break;
        case STAGE_QUIETS:
            picker.count = generateQuiets(pos, picker.list);
            insertionSort(picker.list, picker.count);
            // Quiet moves are checked with isLosingCapture only at depth 12 and above.
            picker.deferLosers = picker.depth >= 12;
            break;
        case STAGE_EVASIONS:
            picker.count = generateEvasions(pos, picker.list);
            scoreEvasions(picker);
            insertionSort(picker.list, picker.count);
            // Evasions always defer the moves isLosingCapture flags.
            picker.deferLosers = true;
            break;
        case STAGE_QUIET_CHECKS: quietChecks(picker, false); break;
        case STAGE_QUIET_CHECKS_SORTED: quietChecks(picker, true); break;
        case STAGE_PAWN_PUSHES:
        case STAGE_PAWN_PUSHES_QUIESCENCE:
            picker.count = generateAdvancedPushes(pos, picker.list);
            picker.deferLosers = picker.stage == STAGE_PAWN_PUSHES;
            break;
        case STAGE_DEFERRED:
            // The held-back moves are copied into the list and served like any list stage, with no
            // second deferral because deferLosers was cleared above.
            for (int i = 0; i < picker.deferredCount; ++i) picker.list[i] = picker.deferred[i];
            picker.count = picker.deferredCount;
            break;
        default: break;
        }
    }
}
