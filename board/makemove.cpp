#include "board/makemove.h"

#include <ctime>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/position.h"
#include "board/psqt.h"
#include "board/zobrist.h"
#include "eval/caches.h"
#include "search/search_state.h"
#include "search/thread_data.h"
#include "tt/tt.h"
#include "uci/clock.h"
#include "uci/settings.h"

uint64_t nodeRateLimit = 0;

namespace {

constexpr long THROTTLE_PAUSE_NS = 1000000; // 1 ms pause at every check point

// Per-thread state of the node-rate throttle: the node count of the next check and the distance
// between checks, which grows while the thread stays below the limit.
struct alignas(64) ThrottleState {
    uint64_t nextCheck = 0;
    uint64_t interval = 1;
};
ThrottleState throttle[MAX_THREADS];

void throttleNodes(int thread) {
    ThrottleState& state = throttle[thread];
    uint64_t nodes = nodeCounters[thread].nodes.load(std::memory_order_relaxed);
    if (nodes < state.nextCheck) return;
    double speed = double(nodes) / (nowSeconds() - searchStart + 1e-7);
    double limit = double(nodeRateLimit);
    if (limit > speed)
        ++state.interval;
    else if (speed > limit - 0.5 && state.interval > 1)
        --state.interval;
    state.nextCheck = nodes + state.interval;
    timespec pause{0, THROTTLE_PAUSE_NS};
    nanosleep(&pause, nullptr);
}

// The keys of the child: the position key and the pawn-king key after `move`, computed from the
// parent alone, so that the table and cache lines the child will read can be requested before
// the child is written.
struct ChildKeys {
    uint64_t key;
    uint64_t pawnKing;
    uint8_t castleLost;
    Bitboard epSquare;
};

inline uint64_t castleKeyChange(uint8_t before, uint8_t after) {
    return before == after ? 0 : zobrist.castling[before] ^ zobrist.castling[after];
}

// Key changes of a piece of `side` and `type` arriving on or leaving a square.
inline uint64_t pieceKey(Color side, int type, Square s) { return zobrist.piece[side][type][s]; }
inline uint64_t pawnKingKey(Color side, int type, Square s) { return zobrist.pawnKing[side][type][s]; }

// Whether a double push to `to` leaves a pawn of `them` beside it, ready to take en passant.
inline bool enPassantPossible(const Position& parent, Square to, Color them) {
    const Bitboard beside = ((squareBit[to] << 1) & NOT_FILE_A) | ((squareBit[to] >> 1) & NOT_FILE_H);
    return (beside & parent.pieces[them][PAWN]) != 0;
}

ChildKeys childKeys(const Position& parent, Move move) {
    ChildKeys k{parent.key ^ sideToggleKey(), parent.pawnKingKey, parent.castleLost, 0};
    if (parent.epSquare) k.key ^= zobrist.enPassant[lsb(parent.epSquare)];
    if (move == NO_MOVE) return k;

    const Color us = sideToMove(parent), them = ~us;
    const Square from = moveFrom(move), to = moveTo(move);
    const int flag = moveFlag(move);
    if (flag == CASTLING) {
        const int c = 2 * us + (from < to ? 0 : 1);
        const Square kingTo = castling.kingDestination[c], rookTo = castling.rookDestination[c];
        k.key ^= pieceKey(us, KING, from) ^ pieceKey(us, KING, kingTo) ^ pieceKey(us, ROOK, to) ^
                 pieceKey(us, ROOK, rookTo);
        k.pawnKing ^= pawnKingKey(us, KING, from) ^ pawnKingKey(us, KING, kingTo);
        k.castleLost = uint8_t(parent.castleLost | castling.castleMaskBySquare[from] |
                               castling.castleMaskBySquare[kingTo]);
        k.key ^= castleKeyChange(parent.castleLost, k.castleLost);
        return k;
    }

    const int type = typeOfCode(parent.board[from]);
    const int arriving = flag >= PROMO_QUEEN ? promotedType(move) : type;
    k.key ^= pieceKey(us, type, from) ^ pieceKey(us, arriving, to);
    k.pawnKing ^= pawnKingKey(us, type, from) ^ pawnKingKey(us, arriving, to);
    k.castleLost = uint8_t(parent.castleLost | castling.castleMaskBySquare[from] | castling.castleMaskBySquare[to]);
    k.key ^= castleKeyChange(parent.castleLost, k.castleLost);
    if (flag == EN_PASSANT) {
        const Square captured = makeSquare(fileOf(to), rankOf(from));
        k.key ^= pieceKey(them, PAWN, captured);
        k.pawnKing ^= pawnKingKey(them, PAWN, captured);
    } else if (const uint8_t victim = parent.board[to]) {
        k.key ^= pieceKey(them, typeOfCode(victim), to);
        k.pawnKing ^= pawnKingKey(them, typeOfCode(victim), to);
    } else if (flag == DOUBLE_PUSH && enPassantPossible(parent, to, them)) {
        const Square target = (from + to) / 2;
        k.epSquare = squareBit[target];
        k.key ^= zobrist.enPassant[target];
    }
    return k;
}

// Moves one piece of `side` from `from` to `to` in the child: bitboards, board codes and
// piece-square sum.
inline void movePiece(Position& child, Color side, int type, uint8_t code, Square from, Square to) {
    const Bitboard fromTo = squareBit[from] | squareBit[to];
    child.pieces[side][type] ^= fromTo;
    child.pieces[side][0] ^= fromTo;
    child.board[from] = 0;
    child.board[to] = code;
    child.pstScore = packedSub(packedAdd(child.pstScore, pieceSquareTable[side][type][to]),
                               pieceSquareTable[side][type][from]);
}

// Takes a piece of `side` off `s` everywhere except the board code, which the caller handles.
inline void removePiece(Position& child, Color side, int type, Square s) {
    child.pieces[side][type] ^= squareBit[s];
    child.pieces[side][0] ^= squareBit[s];
    child.materialKey -= zobrist.material[side][type][squareShade[s]];
    child.materialCountKey -= zobrist.material[side][type][0];
    child.pstScore = packedSub(child.pstScore, pieceSquareTable[side][type][s]);
    child.phase = int16_t(child.phase - PHASE_WEIGHT[type]);
    --child.pieceCount;
}

// Whether a slider of `attacker` now reaches `king` along the line through `from`, the square the
// mover left. Before the move no piece of the side not to move attacked the king of the side to
// move's opponent, and the side to move was out of check whenever this is asked for its own king;
// the arriving piece only blocks lines and a captured piece leaves its square occupied. So the
// only attacks a non-king move can add besides the mover's own are through its origin.
inline bool opensLineToKing(const Position& child, Color attacker, Square king, Square from) {
    const Bitboard fromBit = squareBit[from];
    const Bitboard* pieces = child.pieces[attacker];
    if (rookRays[king] & fromBit) return rookAttacks(king, child.occupied) & (pieces[ROOK] | pieces[QUEEN]);
    if (bishopRays[king] & fromBit) return bishopAttacks(king, child.occupied) & (pieces[BISHOP] | pieces[QUEEN]);
    return false;
}

// Whether the piece of `side` and `type` that arrived on `to` attacks the enemy king.
inline bool pieceChecks(const Position& child, Color side, int type, Square to) {
    const Bitboard kingBit = child.pieces[~side][KING];
    const Square king = lsb(kingBit);
    const Bitboard toBit = squareBit[to];
    switch (type) {
    case PAWN: return pawnAttacks(side, toBit) & kingBit;
    case KNIGHT: return knightAttacks[to] & kingBit;
    case BISHOP: return (bishopRays[king] & toBit) && (bishopAttacks(king, child.occupied) & toBit);
    case ROOK: return (rookRays[king] & toBit) && (rookAttacks(king, child.occupied) & toBit);
    case QUEEN:
        if (bishopRays[king] & toBit) return bishopAttacks(king, child.occupied) & toBit;
        return (rookRays[king] & toBit) && (rookAttacks(king, child.occupied) & toBit);
    default: return false; // a king never gives check (next to the enemy king it is illegal)
    }
}

} // namespace

bool makeMove(const Position& parent, Position& child, Move move, int prefetch) {
    const int thread = parent.threadIndex;
    if (!stopRequested(thread)) nodeCounters[thread].add();
    if (nodeRateLimit) throttleNodes(thread);

    move = moveOnly(move);
    const ChildKeys keys = childKeys(parent, move);
    if (prefetch & PREFETCH_TABLE) ttPrefetch(keys.key);
    if (prefetch & PREFETCH_CACHES) {
        if (parent.evalCache) __builtin_prefetch(&parent.evalCache[keys.key & evalCacheMask]);
        if (parent.pawnCache) __builtin_prefetch(&parent.pawnCache[keys.pawnKing & pawnCacheMask]);
    }

    child = parent;
    child.parent = &parent;
    child.movedType = 0;
    child.capturedType = 0;
    child.halfmoveClock = uint16_t(parent.halfmoveClock + 1);
    child.lastMove = move;
    child.staticEval = 999999;
    child.key = keys.key;
    child.pawnKingKey = keys.pawnKing;
    child.castleLost = keys.castleLost;
    child.epSquare = keys.epSquare;
    ++child.ply;

    if (move == NO_MOVE) {
        child.inCheck = 0;
        return true;
    }

    const Color us = sideToMove(parent), them = ~us;
    const Square from = moveFrom(move), to = moveTo(move);
    const int flag = moveFlag(move);

    if (flag == CASTLING) {
        // Stored as king takes own rook; the king and the rook land on their fixed squares. Either
        // may already stand there, and the king may land where the rook stood.
        const int c = 2 * us + (from < to ? 0 : 1);
        const Square kingTo = castling.kingDestination[c], rookTo = castling.rookDestination[c];
        const uint8_t rookCode = parent.board[to];
        child.movedType = KING;
        if (kingTo != from) movePiece(child, us, KING, pieceCode(us, KING), from, kingTo);
        if (rookTo != to) {
            movePiece(child, us, ROOK, rookCode, to, rookTo);
            if (kingTo == to) child.board[to] = pieceCode(us, KING);
        }
        child.occupied = child.pieces[WHITE][0] | child.pieces[BLACK][0];
        // In standard chess the safe squares already guarantee the king is not attacked.
        if (optChess960.load(std::memory_order_relaxed) && kingAttacked(child, us)) return false;
        child.inCheck = kingAttacked(child, them) ? 1 : 0;
        return true;
    }

    const uint8_t code = parent.board[from];
    const int type = typeOfCode(code);
    const uint8_t victim = parent.board[to];
    child.movedType = uint16_t(type);
    movePiece(child, us, type, code, from, to);

    if (flag >= PROMO_QUEEN) {
        const PieceType promoted = promotedType(move);
        removePiece(child, us, PAWN, to);
        ++child.pieceCount; // the pawn turns into the new piece: no piece leaves the board
        child.pieces[us][promoted] |= squareBit[to];
        child.pieces[us][0] |= squareBit[to];
        child.board[to] = pieceCode(us, promoted);
        child.materialKey += zobrist.material[us][promoted][squareShade[to]];
        child.materialCountKey += zobrist.material[us][promoted][0];
        child.pstScore = packedAdd(child.pstScore, pieceSquareTable[us][promoted][to]);
        child.phase = int16_t(child.phase + PHASE_WEIGHT[promoted]);
    } else if (flag == EN_PASSANT) {
        const Square captured = makeSquare(fileOf(to), rankOf(from));
        removePiece(child, them, PAWN, captured);
        child.board[captured] = 0;
    }
    if (victim && flag != EN_PASSANT) {
        const int victimType = typeOfCode(victim);
        removePiece(child, them, victimType, to);
        child.capturedType = uint16_t(victimType);
    }
    if (type == PAWN || victim) child.halfmoveClock = 0;

    child.occupied = child.pieces[WHITE][0] | child.pieces[BLACK][0];
    // An en-passant capture empties two squares and a promotion changes the arriving piece: both
    // take the full tests.
    if (flag == EN_PASSANT || flag >= PROMO_QUEEN) {
        if (kingAttacked(child, us)) return false;
        child.inCheck = kingAttacked(child, them) ? 1 : 0;
        return true;
    }
    if (type == KING || parent.inCheck) {
        if (kingAttacked(child, us)) return false;
    } else if (opensLineToKing(child, them, lsb(child.pieces[us][KING]), from)) {
        return false;
    }
    child.inCheck = pieceChecks(child, us, type, to) || opensLineToKing(child, us, lsb(child.pieces[them][KING]), from);
    return true;
}
