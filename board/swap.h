// Shared steps of the exchange evaluations: the attackers of one square through a working
// occupancy, picked least valuable first.
#pragma once

#include "board/attacks.h"
#include "board/position.h"

// The least valuable piece of `side` that attacks `target` through `occupancy`, pawns first and
// the king last; only pieces still in the occupancy count (captured and moved pieces drop out,
// x-ray pieces join), and pieces on the squares in `excluded` are skipped although they still
// block. Returns its type, or NO_PIECE_TYPE; `from` receives its square (the lowest one among
// attackers of that type).
//
// Each slider lookup is made at most once per call, and only when a piece of that line kind
// stands on an empty-board line through the target: the queen reuses the bishop and rook sets.
inline PieceType leastValuableAttacker(const Position& pos, Color side, Square target, Bitboard occupancy,
                                       Square& from, Bitboard excluded = 0) {
    const Bitboard* own = pos.pieces[side];
    const Bitboard usable = occupancy & ~excluded;
    Bitboard b = own[PAWN] & usable & pawnAttacks(~side, squareBit[target]);
    if (b) {
        from = lsb(b);
        return PAWN;
    }
    b = own[KNIGHT] & usable & knightAttacks[target];
    if (b) {
        from = lsb(b);
        return KNIGHT;
    }
    const Bitboard queens = own[QUEEN] & usable;
    const Bitboard diagonal =
        ((own[BISHOP] & usable) | queens) & bishopRays[target] ? bishopAttacks(target, occupancy) : 0;
    b = own[BISHOP] & usable & diagonal;
    if (b) {
        from = lsb(b);
        return BISHOP;
    }
    const Bitboard straight = ((own[ROOK] & usable) | queens) & rookRays[target] ? rookAttacks(target, occupancy) : 0;
    b = own[ROOK] & usable & straight;
    if (b) {
        from = lsb(b);
        return ROOK;
    }
    b = queens & (diagonal | straight);
    if (b) {
        from = lsb(b);
        return QUEEN;
    }
    b = own[KING] & usable & kingAttacks[target];
    if (b) {
        from = lsb(b);
        return KING;
    }
    return NO_PIECE_TYPE;
}
