// One game as the game driver keeps it: the start position, the moves played and every position
// reached, with the rules that end a game. Header-only, shared by the driver and its tests.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/position.h"

enum class GameEnd { None, Checkmate, Stalemate, Threefold, FiftyMoves, Material, MoveCap };

inline const char* gameEndName(GameEnd end) {
    switch (end) {
    case GameEnd::None: return "none";
    case GameEnd::Checkmate: return "checkmate";
    case GameEnd::Stalemate: return "stalemate";
    case GameEnd::Threefold: return "threefold repetition";
    case GameEnd::FiftyMoves: return "fifty-move rule";
    case GameEnd::Material: return "insufficient material";
    case GameEnd::MoveCap: return "move cap";
    }
    return "?";
}

struct GameRecord {
    std::string startFen;            // as sent in "position fen", with both move counters
    std::vector<Position> positions; // positions[0] is the start; one more per move
    std::vector<std::string> moves;  // as the engines wrote them
};

// The FEN of an EPD or FEN line: the first four fields, and the two move counters when they are
// there (an EPD line has operations in their place, which are dropped). Empty when the line
// cannot be a position: fewer than four fields, or a side to move other than w or b.
inline std::string fenOfEpdLine(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    std::string field;
    while (fields.size() < 6 && in >> field) fields.push_back(field);
    if (fields.size() < 4 || (fields[1] != "w" && fields[1] != "b")) return "";
    auto isNumber = [](const std::string& s) {
        return !s.empty() && s.size() < 6 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    std::string fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
    if (fields.size() == 6 && isNumber(fields[4]) && isNumber(fields[5])) return fen + " " + fields[4] + " " + fields[5];
    return fen + " 0 1";
}

// Starts a game from a FEN (as returned by fenOfEpdLine). The board code leaves the half-move
// clock at zero, so it is taken from the FEN here: the fifty-move rule counts from the opening's
// own value. False when the board code refuses the position.
inline bool startGame(GameRecord& game, const std::string& fen, std::string* error = nullptr) {
    std::string checked = fenOfEpdLine(fen);
    if (checked.empty()) {
        if (error) *error = "not a FEN: " + fen;
        return false;
    }
    Position pos;
    if (!setFromFen(pos, checked, error)) return false;
    std::istringstream in(checked);
    std::string skip;
    int halfmoves = 0;
    for (int i = 0; i < 4; ++i) in >> skip;
    in >> halfmoves;
    pos.halfmoveClock = uint16_t(halfmoves);
    pos.parent = nullptr;
    game.startFen = checked;
    game.positions.assign(1, pos);
    game.moves.clear();
    return true;
}

inline const Position& currentPosition(const GameRecord& game) { return game.positions.back(); }

// "position fen ... moves ..." for the game so far, with `extra` moves appended.
inline std::string positionCommand(const GameRecord& game, const std::vector<std::string>& extra = {}) {
    std::string command = "position fen " + game.startFen;
    if (game.moves.empty() && extra.empty()) return command;
    command += " moves";
    for (const std::string& m : game.moves) command += " " + m;
    for (const std::string& m : extra) command += " " + m;
    return command;
}

// Makes a move given as text, if it is legal; a promotion needs its letter. The text is stored
// as written.
inline bool playMoveText(GameRecord& game, const std::string& text) {
    Position child;
    if (!executeMoveText(currentPosition(game), child, text)) return false;
    child.parent = nullptr; // the vector moves its elements; nothing follows the link
    game.positions.push_back(child);
    game.moves.push_back(text);
    return true;
}

inline bool hasLegalMove(const Position& pos) {
    Move moves[MAX_MOVES];
    int count = generateAll(pos, moves);
    Position child;
    for (int i = 0; i < count; ++i)
        if (makeMove(pos, child, moveOnly(moves[i]))) return true;
    return false;
}

// No sequence of legal moves can mate: bare kings, a single minor piece, or only bishops that
// all stand on squares of one shade.
inline bool insufficientMaterial(const Position& pos) {
    Bitboard heavyOrPawns = 0, knights = 0, bishops = 0;
    for (Color c : {WHITE, BLACK}) {
        heavyOrPawns |= pos.pieces[c][PAWN] | pos.pieces[c][ROOK] | pos.pieces[c][QUEEN];
        knights |= pos.pieces[c][KNIGHT];
        bishops |= pos.pieces[c][BISHOP];
    }
    if (heavyOrPawns) return false;
    int minors = popcount(knights | bishops);
    if (minors <= 1) return true;
    if (knights) return false;
    bool light = false, dark = false;
    for (Bitboard b = bishops; b; b &= b - 1) (squareShade[lsb(b)] ? dark : light) = true;
    return !(light && dark);
}

// How the game stands after its last move. Mate and stalemate come first (a mate on the
// hundredth half-move wins); the move cap counts plies played from the start position.
inline GameEnd gameEnd(const GameRecord& game, int maxPlies) {
    const Position& pos = currentPosition(game);
    if (!hasLegalMove(pos)) return pos.inCheck ? GameEnd::Checkmate : GameEnd::Stalemate;
    // Positions are the same when their keys are: the key covers the side to move, the castling
    // rights and an en-passant capture that is possible.
    int seen = 0;
    for (const Position& p : game.positions)
        if (p.key == pos.key) ++seen;
    if (seen >= 3) return GameEnd::Threefold;
    if (pos.halfmoveClock >= 100) return GameEnd::FiftyMoves;
    if (insufficientMaterial(pos)) return GameEnd::Material;
    if (maxPlies > 0 && int(game.moves.size()) >= maxPlies) return GameEnd::MoveCap;
    return GameEnd::None;
}
