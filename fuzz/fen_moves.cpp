// Fuzz target: a FEN, a move list played on it, then move generation, perft 2 and the evaluation
// of the position reached.
//
// Input: the first line is the FEN (a leading '*' turns Chess960 castling on for this input);
// the rest is moves in the engine's move text, separated by blanks or line ends. Play stops at
// the first move the engine refuses.
//
// Checked: every position reached keeps its incremental fields equal to a computation from
// scratch; a refused FEN or move changes nothing; in the final position every generator emits
// only moves the pseudo-legality test accepts, a move word that test accepts and make-move
// allows is a legal move, the generators for captures, quiet moves, evasions and quiet checks
// agree with the full generator, the fast legal-move count and perft 2 agree with counting made
// moves, the FEN written for the position reads back to the same position, and the evaluation
// stays below the mate range.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "eval/evaluate.h"
#include "fuzz_support.h"
#include "search/search_state.h"
#include "uci/protocol.h"
#include "uci/settings.h"

namespace {

constexpr int MAX_PLAYED = 256;

Position line[MAX_PLAYED + 1]; // entry i + 1 is made from entry i: children point at parents

std::set<Move> legalSet(const Position& pos) {
    std::vector<Move> moves = legalMovesOf(pos);
    return std::set<Move>(moves.begin(), moves.end());
}

// The legal moves among a generator's output, after checking that each is pseudo-legal.
std::set<Move> generatedLegal(const Position& pos, int (*generator)(const Position&, Move*), const char* name) {
    Move list[MAX_MOVES];
    const int count = generator(pos, list);
    FUZZ_CHECK(count >= 0 && count <= MAX_MOVES, std::string(name) + " overflows its list");
    std::set<Move> legal;
    Position child;
    for (int i = 0; i < count; ++i) {
        const Move move = moveOnly(list[i]);
        FUZZ_CHECK(isPseudoLegal(pos, move), std::string(name) + " emits " + moveToString(move) +
                                                 " which the pseudo-legality test refuses in " + toFen(pos));
        if (makeMove(pos, child, move)) legal.insert(move);
    }
    return legal;
}

int generateQuietsOnly(const Position& pos, Move* list) { return generateQuiets(pos, list); }

void checkGenerators(const Position& pos, const std::set<Move>& legal) {
    const std::string fen = toFen(pos);
    FUZZ_CHECK(generatedLegal(pos, generateAll, "generateAll") == legal, "full generator " + fen);
    if (pos.inCheck) {
        // Every legal reply to a check, except under-promotions that only block it: the evasion
        // generator offers a blocking promotion as a queen only.
        std::set<Move> expected;
        for (Move move : legal)
            if (!(isPromotion(move) && moveFlag(move) != PROMO_QUEEN && !pos.board[moveTo(move)])) expected.insert(move);
        std::set<Move> evasions = generatedLegal(pos, generateEvasions, "generateEvasions");
        FUZZ_CHECK(evasions == expected, "evasions differ from the legal moves in " + fen);
    } else {
        std::set<Move> split = generatedLegal(pos, generateCaptures, "generateCaptures");
        std::set<Move> quiets = generatedLegal(pos, generateQuietsOnly, "generateQuiets");
        split.insert(quiets.begin(), quiets.end());
        FUZZ_CHECK(split == legal, "captures and quiet moves differ from the legal moves in " + fen);
        // Quiet checks: quiet moves, each of which gives check.
        for (Move move : generatedLegal(pos, generateQuietChecks, "generateQuietChecks")) {
            Position child;
            makeMove(pos, child, move);
            FUZZ_CHECK(!pos.board[moveTo(move)] && !isPromotion(move),
                       "quiet check " + moveToString(move) + " is no quiet move in " + fen);
            FUZZ_CHECK(kingAttacked(child, sideToMove(child)),
                       "quiet check " + moveToString(move) + " gives no check in " + fen);
        }
    }

    // Every move word (all 16 bits) from a square of the side to move: what the pseudo-legality
    // test lets through to make-move must come out as a legal move or be refused by it.
    const Color us = sideToMove(pos);
    for (Bitboard pieces = pos.pieces[us][0]; pieces;) {
        const Square from = popLsb(pieces);
        for (Square to = 0; to < 64; ++to)
            for (Move high = 0; high < 16; ++high) {
                const Move move = encodeMove(from, to) | (high << 12);
                if (!isPseudoLegal(pos, move)) continue;
                Position child;
                if (!makeMove(pos, child, move)) continue;
                FUZZ_CHECK(legal.count(move), "accepted move word " + moveToString(move) + " (bits 12-15: " +
                                                  std::to_string(high) + ") is not legal in " + fen);
                child.inCheck = kingAttacked(child, sideToMove(child)) ? 1 : 0;
                checkPositionConsistent(child, true, "child of an accepted move word");
            }
    }
}

// perft 1 and 2 against counting made moves; every child and grandchild checked on the way.
void checkCounts(const Position& pos, const std::set<Move>& legal) {
    FUZZ_CHECK(countLegalMoves(pos) == int(legal.size()), "fast legal-move count in " + toFen(pos));
    uint64_t leaves = 0;
    Position child;
    for (Move move : legal) {
        makeMove(pos, child, move);
        child.inCheck = kingAttacked(child, sideToMove(child)) ? 1 : 0;
        checkPositionConsistent(child, true, "perft child");
        const std::set<Move> replies = legalSet(child);
        FUZZ_CHECK(countLegalMoves(child) == int(replies.size()), "fast legal-move count in " + toFen(child));
        leaves += replies.size();
    }
    FUZZ_CHECK(perft(pos, 2) == leaves, "perft 2 of " + toFen(pos));
}

void checkFenRoundTrip(const Position& pos) {
    const CastlingGeometry kept = castling;
    const std::string fen = toFen(pos);
    FUZZ_CHECK(!fenExitsTheEngine(fen), "the engine's own FEN has a bad side field: " + fen);
    Position back;
    std::string error;
    FUZZ_CHECK(setFromFen(back, fen, &error), "the engine refuses its own FEN " + fen + ": " + error);
    FUZZ_CHECK(back.key == pos.key && back.castleLost == pos.castleLost && back.epSquare == pos.epSquare &&
                   std::memcmp(back.board, pos.board, sizeof pos.board) == 0,
               "FEN " + fen + " reads back to another position (" + toFen(back) + ")");
    castling = kept;
}

void checkEvaluation(Position& pos) {
    const int score = evaluate(pos, -MATE_SCORE, MATE_SCORE);
    FUZZ_CHECK(score > -MATE_RANGE && score < MATE_RANGE,
               "evaluation " + std::to_string(score) + " in the mate range for " + toFen(pos));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startEngineForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startEngineForFuzzing();
    std::string text(reinterpret_cast<const char*>(data), size);
    const bool chess960 = !text.empty() && text[0] == '*';
    if (chess960) text.erase(0, 1);
    optChess960 = chess960 ? 1 : 0;
    const size_t lineEnd = text.find('\n');
    const std::string fen = text.substr(0, lineEnd);
    const std::string moves = lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
    if (fenExitsTheEngine(fen)) return 0;

    // A refused FEN leaves the position and the castling geometry as they were.
    Position& root = line[0];
    std::memset(&root, 0x5a, sizeof root);
    const Position before = root;
    const CastlingGeometry geometryBefore = castling;
    std::string error;
    if (!setFromFen(root, fen, &error)) {
        FUZZ_CHECK(!error.empty(), "a refused FEN without a reason");
        FUZZ_CHECK(std::memcmp(&root, &before, sizeof root) == 0, "a refused FEN changed the position");
        FUZZ_CHECK(std::memcmp(&castling, &geometryBefore, sizeof castling) == 0,
                   "a refused FEN changed the castling geometry");
        return 0;
    }
    checkPositionConsistent(root, true, "FEN");

    int played = 0;
    for (const Token& token : tokenize(moves)) {
        if (played == MAX_PLAYED) break;
        Position& parent = line[played];
        Position& child = line[played + 1];
        std::memset(&child, 0x5a, sizeof child);
        const Position untouched = child;
        if (!executeMoveText(parent, child, token.text)) {
            FUZZ_CHECK(std::memcmp(&child, &untouched, sizeof child) == 0, "a refused move changed the child");
            break;
        }
        FUZZ_CHECK(child.parent == &parent, "child not linked to its parent");
        FUZZ_CHECK(isLegalMove(parent, child.lastMove),
                   "move text " + token.text + " made the illegal move " + moveToString(child.lastMove));
        checkPositionConsistent(child, true, "after a move");
        ++played;
    }

    Position& reached = line[played];
    const std::set<Move> legal = legalSet(reached);
    checkGenerators(reached, legal);
    checkCounts(reached, legal);
    checkFenRoundTrip(reached);
    checkEvaluation(reached);
    return 0;
}
