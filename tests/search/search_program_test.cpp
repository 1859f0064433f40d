// The search as the engine program shows it: several variations, and a restricted root.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/movetext.h"
#include "test_support.h"

namespace {
// Sends the lines, then collects the output up to and including the "bestmove" line (the end of
// input would count as "quit" and end the search without one).
std::string searchOutput(const std::vector<std::string>& lines) {
    EngineProcess engine;
    for (const std::string& line : lines) engine.send(line);
    std::vector<std::string> seen;
    std::string found;
    EXPECT_TRUE(engine.waitFor("bestmove", &found, 60, &seen));
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
    std::string output;
    for (const std::string& line : seen) output += line + "\n";
    return output;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Plays the move texts from `pos`; false when one of them is not legal where it stands.
bool replays(Position pos, const std::vector<std::string>& moves) {
    for (const std::string& text : moves) {
        Position next;
        if (!executeMoveText(pos, next, text)) return false;
        pos = next;
    }
    return true;
}

// The moves after " pv " of a report line.
std::vector<std::string> pvMoves(const std::string& line) {
    size_t at = line.find(" pv ");
    return at == std::string::npos ? std::vector<std::string>{} : words(line.substr(at + 4));
}

// The score text after "score " of a report line ("cp 12", "mate -3").
std::string scoreOf(const std::string& line) {
    std::vector<std::string> w = words(line);
    for (size_t i = 0; i + 2 < w.size(); ++i)
        if (w[i] == "score") return w[i + 1] + " " + w[i + 2];
    return "";
}

// A piece may go straight back to where it came from two plies earlier only where the opponent's
// reply has left that legal: otherwise the reverse-move shortcut must neither score the return
// as a draw nor show it in a variation. `legalReturn`: a legal return, which still gets the draw
// value.
struct ReturnCase {
    const char* name;
    const char* fen;
    const char* moves;
    int depth;
    const char* legalReturn;
};
const ReturnCase kReturnCases[] = {
    // After Kf1-e2 the black king cannot go back to d1 beside it.
    {"king back beside the king", "8/8/8/8/8/7Q/5PP1/r2k1K2 b - - 0 1", "d1c2", 3, nullptr},
    // The bishop on c4 covers e6, where the king came from.
    {"king back into a bishop's line", "8/8/1p2k3/pP6/P7/3B4/2K5/8 w - - 0 1", "d3c4 e6e7", 2, nullptr},
    // The knight blocked the check on f7 and is pinned there: it cannot go back to d6.
    {"pinned knight back off the pin", "4k3/8/1p1n4/pP6/P7/8/2K1B3/1N6 w - - 0 1", "e2h5 d6f7", 4, nullptr},
    // Nothing covers e6 here: the return is legal, and the shortcut still scores it as a draw.
    {"legal return", "8/8/1p2k3/pP6/P7/3B4/2K5/8 w - - 0 1", "d3e2 e6e7", 2, "e7e6"},
};
} // namespace

// Every printed variation and the best and ponder moves replay legally from the searched
// position, and a won position is not scored as the draw (Drawscore 0 makes the draw cp 0).
TEST(SearchProgram, VariationsAndPonderMovesReplayLegally) {
    for (const ReturnCase& c : kReturnCases) {
        SCOPED_TRACE(c.name);
        Position root = positionFromFen(c.fen);
        for (const std::string& text : words(c.moves)) {
            Position next;
            ASSERT_TRUE(executeMoveText(root, next, text));
            root = next;
        }
        const std::string output = searchOutput({"setoption name OwnBook value false", "setoption name Drawscore value 0",
                                                 std::string("position fen ") + c.fen + " moves " + c.moves,
                                                 "go depth " + std::to_string(c.depth)});
        std::string lastScore;
        bool legalReturnDrawn = false;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> w = words(line);
            if (w.empty()) continue;
            if (w[0] == "bestmove") {
                std::vector<std::string> played{w.at(1)};
                if (w.size() >= 4 && w[2] == "ponder") played.push_back(w[3]);
                EXPECT_TRUE(replays(root, played)) << line;
                continue;
            }
            std::vector<std::string> pv = pvMoves(line);
            if (w[0] != "info" || pv.empty()) continue;
            EXPECT_TRUE(replays(root, pv)) << line;
            lastScore = scoreOf(line);
            if (c.legalReturn && pv.back() == c.legalReturn && lastScore == "cp 0") legalReturnDrawn = true;
        }
        ASSERT_FALSE(lastScore.empty()) << output;
        if (c.legalReturn)
            EXPECT_TRUE(legalReturnDrawn) << output;
        else
            EXPECT_NE(lastScore, "cp 0") << output;
    }
}

// With MultiPV 3, every iteration from the fifth on reports lines 1 to 3, each with its own
// first move and an exact score.
TEST(SearchProgram, MultiPvReportsSeveralLines) {
    const std::string output =
        searchOutput({"setoption name MultiPV value 3", "position startpos moves e2e4 e7e5 g1f3", "go depth 7"});
    ASSERT_NE(output.find("bestmove"), std::string::npos) << output;
    std::map<int, std::map<int, std::string>> firstMoves; // depth -> line -> first move
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> w = words(line);
        if (w.size() < 4 || w[0] != "info" || w[1] != "multipv") continue;
        int number = std::stoi(w[2]);
        int depth = std::stoi(w[4]);
        size_t pv = line.find(" pv ");
        ASSERT_NE(pv, std::string::npos) << line;
        EXPECT_EQ(line.find("bound"), std::string::npos) << line;
        firstMoves[depth][number] = words(line.substr(pv + 4)).at(0);
    }
    for (int depth = 5; depth <= 7; ++depth) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        ASSERT_EQ(firstMoves[depth].size(), 3u);
        std::set<std::string> distinct;
        for (const auto& [number, move] : firstMoves[depth]) distinct.insert(move);
        EXPECT_EQ(distinct.size(), 3u);
    }
    EXPECT_TRUE(firstMoves.find(4) == firstMoves.end()); // no multi-line reports before depth 5
}

// A restricted root plays one of the listed moves; a side without a move answers "0000".
TEST(SearchProgram, SearchMovesAndNullMoveAnswers) {
    const std::string restricted = searchOutput({"position startpos", "go depth 6 searchmoves a2a3 h2h3"});
    EXPECT_TRUE(restricted.find("bestmove a2a3") != std::string::npos ||
                restricted.find("bestmove h2h3") != std::string::npos)
        << restricted;
    const std::string stalemate = searchOutput({"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go depth 5"});
    EXPECT_NE(stalemate.find("bestmove 0000\n"), std::string::npos) << stalemate;
}
