/*
 * Builds the console dump of a position: a diagram read square by square from the board array,
 * then the FEN with clock and move number, the hash key, the squares of checking pieces and the
 * sorted legal moves. Checkers come from attacks cast outward from the king's square; legal moves
 * are the generated ones that makeMove accepts on a scratch copy.
 */
#include "uci/position_dump.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/position.h"

namespace {

// Indexed by the piece type of a square's code; the colour of the code picks which table.
constexpr char WHITE_LETTERS[8] = {'.', 'P', 'N', 'B', 'R', 'Q', 'K', '?'};
constexpr char BLACK_LETTERS[8] = {'.', 'p', 'n', 'b', 'r', 'q', 'k', '?'};

std::string squareName(Square s) { return {char('a' + fileOf(s)), char('1' + rankOf(s))}; }

// The enemy pieces that attack the side to move's king.
Bitboard checkingPieces(const Position& pos) {
    const Color us = sideToMove(pos);
    const Bitboard* enemy = pos.pieces[~us];
    const Square king = lsb(pos.pieces[us][KING]);
    // A piece checks the king exactly when the same type standing on the king's square would
    // attack it; the pawn term uses our colour's pattern to reach enemy pawns, and queens join
    // both slider terms.
    return (knightAttacks[king] & enemy[KNIGHT]) | (pawnAttacks(us, squareBit[king]) & enemy[PAWN]) |
           (bishopAttacks(king, pos.occupied) & (enemy[BISHOP] | enemy[QUEEN])) |
           (rookAttacks(king, pos.occupied) & (enemy[ROOK] | enemy[QUEEN]));
}

std::vector<std::string> legalMoveTexts(const Position& pos) {
    Move moves[MAX_MOVES];
    const int n = generateAll(pos, moves);
    std::vector<std::string> texts;
    Position child;
    for (int i = 0; i < n; ++i)
        if (makeMove(pos, child, moveOnly(moves[i]))) texts.push_back(moveToString(moves[i]));
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace

std::string positionDump(const Position& pos) {
    std::string out;
    // Rank index 7 comes first so that rank 8 prints at the top.
    for (int rank = 7; rank >= 0; --rank) {
        out += char('1' + rank);
        for (int file = 0; file < 8; ++file) {
            const uint8_t code = pos.board[makeSquare(file, rank)];
            out += ' ';
            out += colorOfCode(code) == WHITE ? WHITE_LETTERS[typeOfCode(code)] : BLACK_LETTERS[typeOfCode(code)];
        }
        out += '\n';
    }
    out += "  a b c d e f g h\n\n";

    char line[128];
    // Move number from ply: 0 and 1 give 1, 2 gives 2.
    std::snprintf(line, sizeof line, "Fen: %s %d %d\n", toFen(pos).c_str(), int(pos.halfmoveClock), 1 + pos.ply / 2);
    out += line;
    std::snprintf(line, sizeof line, "Key: %016" PRIx64 "\n", pos.key);
    out += line;

    out += "Checkers:";
    Bitboard checkers = checkingPieces(pos);
    if (!checkers) out += " -";
    while (checkers) {
        out += ' ';
        out += squareName(popLsb(checkers));
    }
    out += "\n";

    const std::vector<std::string> moves = legalMoveTexts(pos);
    std::snprintf(line, sizeof line, "Legal moves (%zu):", moves.size());
    out += line;
    if (moves.empty()) out += " -";
    for (const std::string& move : moves) {
        out += ' ';
        out += move;
    }
    out += "\n";
    return out;
}
