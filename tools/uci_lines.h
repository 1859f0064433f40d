// Reading an engine's answers: the words of a line, "bestmove" lines and the variation of an
// "info ... pv" line, and checking a variation move by move. Header-only, shared by the game
// driver and its tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "board/movetext.h"
#include "board/position.h"

inline std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

struct BestmoveLine {
    std::string move;   // as written; "0000" or "(none)" when the engine has no move
    std::string ponder; // empty without a ponder move
};

// True for a "bestmove" line; a line that names no move at all is read as "(none)".
inline bool parseBestmove(const std::string& line, BestmoveLine& out) {
    std::vector<std::string> w = splitWords(line);
    if (w.empty() || w[0] != "bestmove") return false;
    out.move = w.size() > 1 ? w[1] : "(none)";
    out.ponder.clear();
    if (w.size() > 3 && w[2] == "ponder") out.ponder = w[3];
    return true;
}

inline bool namesNoMove(const std::string& move) { return move == "0000" || move == "(none)"; }

// The words an "info" line may carry after its variation; the variation ends at the first of them.
inline bool isInfoKeyword(const std::string& w) {
    static const char* const keywords[] = {"depth",    "seldepth", "time",    "nodes",      "pv",
                                           "multipv",  "score",    "currmove", "currmovenumber",
                                           "hashfull", "nps",      "tbhits",  "sbhits",     "cpuload",
                                           "string",   "refutation", "currline", "wdl"};
    for (const char* k : keywords)
        if (w == k) return true;
    return false;
}

// The moves of an "info ... pv" line; false for any other line ("info string" lines included,
// whatever their text says).
inline bool infoVariation(const std::string& line, std::vector<std::string>& moves) {
    std::vector<std::string> w = splitWords(line);
    if (w.size() < 2 || w[0] != "info" || w[1] == "string") return false;
    for (size_t i = 1; i < w.size(); ++i) {
        if (w[i] != "pv") continue;
        moves.clear();
        for (size_t j = i + 1; j < w.size() && !isInfoKeyword(w[j]); ++j) moves.push_back(w[j]);
        return true;
    }
    return false;
}

// Replays the moves from `root`. Returns the index of the first move that is not legal where it
// stands, or -1 when all are legal. An empty variation counts as illegal at 0: a "pv" keyword
// promises a move.
inline int firstIllegalMove(const Position& root, const std::vector<std::string>& moves) {
    if (moves.empty()) return 0;
    Position a = root, b;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (!executeMoveText(a, b, moves[i])) return int(i);
        a = b;
        a.parent = nullptr;
    }
    return -1;
}

// Whether a best move is acceptable from `pos`: a legal move, or "no move" when there is none.
inline bool bestmoveAcceptable(const Position& pos, bool positionHasMoves, const std::string& move) {
    if (namesNoMove(move)) return !positionHasMoves;
    Position child;
    return executeMoveText(pos, child, move);
}
