/*
 * Answers questions about one move or position straight from the bitboards, without making the
 * move. givesCheck and movesPinnedPiece look outward from a king along rays, using an occupancy
 * edited for the move, so that one slider lookup finds both direct and uncovered attacks.
 * legalOutOfCheck uses movesPinnedPiece for ordinary pieces and attackersTo on the destination for
 * a king move. captureMayNotGain runs a swap-off on the destination and recomputes attackersTo
 * after each removal, so pieces standing behind the exchanged ones join in. pawnSafeZone masks the
 * advanced ranks against the spans of the enemy pawns.
 */
#include "search/move_tests.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/bitboard.h"

namespace {

// Queens count on both kinds of line; `straight` adds rooks, otherwise bishops.
Bitboard lineSliders(const Position& pos, Color side, bool straight) {
    return pos.pieces[side][QUEEN] | pos.pieces[side][straight ? ROOK : BISHOP];
}

// Every piece of either side that attacks `square` through the occupancy `occ`.
Bitboard attackersTo(const Position& pos, Square square, Bitboard occ) {
    Bitboard target = squareBit[square];
    return (pawnAttacks(BLACK, target) & pos.pieces[WHITE][PAWN]) |
           (pawnAttacks(WHITE, target) & pos.pieces[BLACK][PAWN]) |
           (knightAttacks[square] & (pos.pieces[WHITE][KNIGHT] | pos.pieces[BLACK][KNIGHT])) |
           (kingAttacks[square] & (pos.pieces[WHITE][KING] | pos.pieces[BLACK][KING])) |
           (bishopAttacks(square, occ) & (lineSliders(pos, WHITE, false) | lineSliders(pos, BLACK, false))) |
           (rookAttacks(square, occ) & (lineSliders(pos, WHITE, true) | lineSliders(pos, BLACK, true)));
}

// Exchange values of the quick gain test.
constexpr int gainValue[7] = {0, 1, 4, 4, 6, 12, 999};

} // namespace

// Returns false when there is no enemy king. The test uses a copy of the occupancy with the move
// applied, and our slider sets adjusted for the piece that leaves and the piece that arrives.
bool givesCheck(const Position& pos, Move move) {
    Color us = sideToMove(pos);
    Bitboard enemyKing = pos.pieces[~us][KING];
    if (!enemyKing) return false;
    Square king = lsb(enemyKing);
    Square from = moveFrom(move), to = moveTo(move);
    int flag = moveFlag(move);
    Bitboard occ = pos.occupied;
    Bitboard diagonal = lineSliders(pos, us, false);
    Bitboard straight = lineSliders(pos, us, true);

    if (flag == CASTLING) {
        // Stored as king takes own rook; the king lands on the g- or c-file, the rook beside it.
        int rank = rankOf(from);
        // For example, a king on e1 with its rook on h1 has from < to, so the king goes to g1 and
        // the rook to f1; the queenside gives c1 and d1.
        Square kingTo = makeSquare(from < to ? 6 : 2, rank);
        Square rookTo = makeSquare(from < to ? 5 : 3, rank);
        // Both origins are cleared before the landing squares are set, so a landing square that is
        // also the other piece's origin still ends up occupied.
        occ = (occ & ~squareBit[from] & ~squareBit[to]) | squareBit[kingTo] | squareBit[rookTo];
        // Among our straight sliders only the rook changes square; the king itself never gives
        // check, so no other piece needs testing.
        straight = (straight & ~squareBit[to]) | squareBit[rookTo];
        return (rookAttacks(king, occ) & straight) || (bishopAttacks(king, occ) & diagonal);
    }

    PieceType mover = typeOfCode(pos.board[from]);
    PieceType arriving = flag >= PROMO_QUEEN ? promotedType(move) : mover;
    // A capture needs no clearing of `to`: the square stays occupied, now by our piece.
    occ = (occ & ~squareBit[from]) | squareBit[to];

    // No slider of ours sees the enemy king before the move (that side is not to move, so it is
    // not in check), and the arriving piece can only block lines. So unless the move clears a
    // square on a line through the king (the origin, or the pawn taken en passant), only the
    // arriving piece can give check.
    if (flag != EN_PASSANT && !(queenLines[king] & squareBit[from])) {
        switch (arriving) {
        case PAWN: return (pawnAttacks(us, squareBit[to]) & enemyKing) != 0;
        case KNIGHT: return (knightAttacks[to] & enemyKing) != 0;
        // A slider checks only when `to` lies on the king's ray of its kind and nothing stands
        // between; the attack from the king through the new occupancy reaching `to` proves the
        // second part.
        case BISHOP: return (bishopRays[king] & squareBit[to]) && (bishopAttacks(king, occ) & squareBit[to]);
        case ROOK: return (rookRays[king] & squareBit[to]) && (rookAttacks(king, occ) & squareBit[to]);
        case QUEEN:
            // A queen on one of the king's diagonals can check only along it, so the straight test
            // runs only when `to` is off every diagonal.
            if (bishopRays[king] & squareBit[to]) return (bishopAttacks(king, occ) & squareBit[to]) != 0;
            return (rookRays[king] & squareBit[to]) && (rookAttacks(king, occ) & squareBit[to]);
        default: return false;
        }
    }
    // The captured pawn stands on the destination's file and the origin's rank; e5xd6, for
    // example, removes d5, and that square may open a line to the king too.
    if (flag == EN_PASSANT) occ &= ~squareBit[makeSquare(fileOf(to), rankOf(from))];

    // From here a single look from the king finds both uncovered and direct slider checks: the
    // mover leaves the slider sets, and the arriving piece joins the set of its line kind.
    diagonal &= ~squareBit[from];
    straight &= ~squareBit[from];
    if (arriving == BISHOP || arriving == QUEEN) diagonal |= squareBit[to];
    if (arriving == ROOK || arriving == QUEEN) straight |= squareBit[to];
    if ((rookAttacks(king, occ) & straight) || (bishopAttacks(king, occ) & diagonal)) return true;
    // A knight or a pawn can only check directly. A king also reaches this point and never gives
    // check.
    if (arriving == KNIGHT) return (knightAttacks[to] & enemyKing) != 0;
    if (arriving == PAWN) return (pawnAttacks(us, squareBit[to]) & enemyKing) != 0;
    return false;
}

// Returns false without an own king, for a king move, and for a piece on no line through the king,
// since none of these can be pinned.
bool movesPinnedPiece(const Position& pos, Color side, Move move) {
    Bitboard ownKing = pos.pieces[side][KING];
    if (!ownKing) return false;
    Square king = lsb(ownKing);
    Square from = moveFrom(move), to = moveTo(move);
    Bitboard fromBit = squareBit[from];
    if (from == king || !(queenLines[king] & fromBit)) return false;
    bool straight = (rookRays[king] & fromBit) != 0;
    // With the piece lifted, the attack from the king stops at the first piece on each ray, so any
    // enemy slider found has only the moving piece between it and the king.
    Bitboard without = pos.occupied & ~fromBit;
    Bitboard pinners = (straight ? rookAttacks(king, without) : bishopAttacks(king, without)) &
                       lineSliders(pos, ~side, straight);
    while (pinners) {
        Square pinner = popLsb(pinners);
        Bitboard line = between[king][pinner];
        // Staying on the segment or taking the pinner keeps the king covered; any other
        // destination exposes it.
        if (line & fromBit) return !((line | squareBit[pinner]) & squareBit[to]);
    }
    return false;
}

bool legalOutOfCheck(const Position& pos, Move move) {
    const Color us = sideToMove(pos);
    const Square from = moveFrom(move), to = moveTo(move);
    // With no check in force, only a pin can make a non-king move expose the king.
    if (typeOfCode(pos.board[from]) != KING) return !movesPinnedPiece(pos, us, move);
    // The king leaves its square, so sliders are seen through it.
    const Bitboard occ = pos.occupied & ~squareBit[from];
    // Index 0 of pieces serves as the whole enemy side here, so any attacker of the destination
    // rejects the king move.
    return !(attackersTo(pos, to, occ) & pos.pieces[~us][0]);
}

// Returns 0 at once for en passant, for a king capture and for a victim worth more than the
// capturer. Equal or cheaper victims go through the swap-off.
int captureMayNotGain(const Position& pos, Move move) {
    Square from = moveFrom(move), to = moveTo(move);
    if (moveFlag(move) == EN_PASSANT) return 0;
    if (pos.board[to] == 0) return 1;
    PieceType mover = typeOfCode(pos.board[from]);
    PieceType victim = typeOfCode(pos.board[to]);
    if (mover == KING || gainValue[victim] > gainValue[mover]) return 0;

    // Swap-off on the destination, least valuable attacker first, each side free to stop.
    int gain[40];
    int depth = 0;
    gain[0] = gainValue[victim];
    // The capturer now stands on `to`, so its origin is cleared; this also lets sliders behind it
    // join in.
    Bitboard occ = pos.occupied & ~squareBit[from];
    Bitboard attackers = attackersTo(pos, to, occ) & occ;
    int onSquare = gainValue[mover];
    Color side = ~sideToMove(pos);
    // Caps the sequence at 38 captures, so gain[] never overflows.
    while (depth < 38) {
        Bitboard mine = attackers & pos.pieces[side][0];
        if (!mine) break;
        int type = PAWN;
        while (!(mine & pos.pieces[side][type])) ++type;
        Bitboard attacker = mine & pos.pieces[side][type];
        // Keeps only the lowest set bit: one piece of the cheapest type.
        attacker &= -attacker;
        ++depth;
        // gain[depth] is what the side making this capture nets if play stops right after it: the
        // piece on the square minus the previous balance.
        gain[depth] = onSquare - gain[depth - 1];
        // When the capturing side is behind both by stopping (-gain[depth-1]) and by capturing
        // (gain[depth]), deeper captures cannot change the outcome, so the loop ends.
        if (std::max(-gain[depth - 1], gain[depth]) < 0) break;
        occ &= ~attacker;
        attackers = attackersTo(pos, to, occ) & occ;
        onSquare = gainValue[type];
        side = ~side;
    }
    // Backs the values up, each side keeping the better of stopping and capturing. Knight takes a
    // pawn guarded by a pawn: gain[0]=1, gain[1]=4-1=3, backed up gain[0]=-max(-1,3)=-3, so 1 is
    // returned. Rook takes a rook guarded by a pawn backs up to 0, which also returns 1.
    for (; depth > 0; --depth) gain[depth - 1] = -std::max(-gain[depth - 1], gain[depth]);
    return gain[0] <= 0 ? 1 : 0;
}

Bitboard pawnSafeZone(const Position& pos) {
    Color us = sideToMove(pos);
    Color them = ~us;
    Bitboard covered = 0;
    Bitboard pawns = pos.pieces[them][PAWN];
    while (pawns) covered |= forwardAdjacentSpan[them][popLsb(pawns)];
    // The 8th-rank mask is written out: the top byte for White, the bottom byte for Black.
    Bitboard rank8 = us == WHITE ? 0xff00000000000000ULL : 0xffULL;
    return ~covered & (relativeRank6[us] | relativeRank7[us] | rank8);
}
