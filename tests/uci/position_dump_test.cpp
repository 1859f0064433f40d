// The "d" command, run inside the test program: the diagram, FEN, key, checkers and legal moves
// it prints are checked against the board, a FEN read back, and the move generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "board/position.h"
#include "test_support.h"
#include "uci/game.h"
#include "uci/protocol.h"
#include "uci/settings.h"

namespace {

std::string run(const std::string& line) {
    testing::internal::CaptureStdout();
    executeCommand(line);
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> splitWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The value after "<label>: " on a line that starts with the label.
std::string field(const std::string& line, const std::string& label) {
    EXPECT_EQ(line.rfind(label, 0), 0u) << "expected " << label << " in: " << line;
    return line.rfind(label, 0) == 0 ? line.substr(label.size()) : std::string();
}

// The legal moves of a position in protocol text, from the generator and make-move.
std::set<std::string> generatedMoves(const Position& pos) {
    Move moves[MAX_MOVES];
    int n = generateAll(pos, moves);
    std::set<std::string> texts;
    Position child;
    for (int i = 0; i < n; ++i)
        if (makeMove(pos, child, moveOnly(moves[i]))) texts.insert(moveToString(moves[i]));
    return texts;
}

// The placement field of a FEN built from the diagram's eight rows.
std::string placementOfDiagram(const std::vector<std::string>& lines) {
    std::string placement;
    for (int row = 0; row < 8; ++row) {
        const std::string& line = lines[row];
        EXPECT_EQ(line.size(), 17u) << line;
        EXPECT_EQ(line[0], char('8' - row)) << line;
        int empty = 0;
        for (int file = 0; file < 8 && 2 + 2 * file < int(line.size()); ++file) {
            char c = line[2 + 2 * file];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty) placement += char('0' + empty);
            empty = 0;
            placement += c;
        }
        if (empty) placement += char('0' + empty);
        if (row < 7) placement += '/';
    }
    return placement;
}

TEST(DumpCommand, ShowsThePositionTheEngineHolds) {
    struct Case {
        const char* command;
        bool chess960;
        const char* fen;       // the whole FEN line, counters included
        const char* checkers;
        int legalMoves;
        const char* someMove;  // one of them, in the protocol's text; empty when there is none
    };
    const Case cases[] = {
        {"position startpos", false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "-", 20, "g1f3"},
        // En passant right after the double step; the move number counts on.
        {"position startpos moves e2e4 c7c5 e4e5 d7d5", false,
         "rnbqkbnr/pp2pppp/8/2ppP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3", "-", 31, "e5d6"},
        // Back to the start position by knight moves: the key is the start position's, the clock is 4.
        {"position startpos moves g1f3 g8f6 f3g1 f6g8", false,
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4 3", "-", 20, "e2e4"},
        // Double check by rook and knight: only king moves.
        {"position fen 4k3/8/8/8/8/5n2/8/r3K3 w - -", false, "4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", "a1 f3", 2, "e1f2"},
        // Checkmate: a checker and no move.
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - -", false, "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "g7", 0, ""},
        // Black promotes, four ways.
        {"position fen 4k3/8/8/8/8/8/p6K/8 b - -", false, "4k3/8/8/8/8/8/p6K/8 b - - 0 1", "-", 9, "a2a1n"},
        // Standard castling is written as the king's step; in Chess960 as king takes rook.
        {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", false, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "-", 26, "e1c1"},
        {"position fen 1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq -", true,
         "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1", "-", 25, "e1b1"},
        // The inner of two rooks keeps its right under its file letter.
        {"position fen 1r2k2r/8/8/8/8/8/8/RR2K3 w Bk -", true, "1r2k2r/8/8/8/8/8/8/RR2K3 w Bk - 0 1", "-", 22,
         "e1b1"},
        {"position fen 1r2k2r/8/8/8/8/8/8/RR2K3 b Bk - moves e8h8", true, "1r3rk1/8/8/8/8/8/8/RR2K3 w B - 1 2", "-",
         20, "e1b1"},
    };
    const int savedChess960 = optChess960.load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        optChess960 = c.chess960 ? 1 : 0;
        run(c.command);
        const Position& held = currentPosition();
        const std::vector<std::string> lines = splitLines(run("d"));
        ASSERT_EQ(lines.size(), 14u);

        EXPECT_EQ(lines[8], "  a b c d e f g h");
        EXPECT_EQ(lines[9], "");
        const std::string fen = field(lines[10], "Fen: ");
        EXPECT_EQ(fen, c.fen);
        EXPECT_EQ(placementOfDiagram(lines), fen.substr(0, fen.find(' ')));

        // The FEN reads back to the same position, key and half-move clock.
        const std::vector<std::string> fenFields = splitWords(fen);
        ASSERT_EQ(fenFields.size(), 6u);
        const std::string key = field(lines[11], "Key: ");
        EXPECT_EQ(key.size(), 16u);
        EXPECT_EQ(std::stoull(key, nullptr, 16), held.key);
        EXPECT_EQ(std::stoi(fenFields[4]), held.halfmoveClock);
        Position readBack = positionFromFen(fen);
        EXPECT_EQ(toFen(readBack) + " " + fenFields[4] + " " + fenFields[5], fen);
        EXPECT_EQ(readBack.key, held.key);

        EXPECT_EQ(field(lines[12], "Checkers: "), c.checkers);

        const std::string movesLine = lines[13];
        const std::string prefix = "Legal moves (" + std::to_string(c.legalMoves) + "): ";
        ASSERT_EQ(movesLine.rfind(prefix, 0), 0u) << movesLine;
        const std::vector<std::string> shown = splitWords(movesLine.substr(prefix.size()));
        if (c.legalMoves == 0) {
            EXPECT_EQ(shown, std::vector<std::string>{"-"});
            continue;
        }
        EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), generatedMoves(held));
        EXPECT_EQ(int(shown.size()), c.legalMoves);
        EXPECT_EQ(perft(held, 1), uint64_t(c.legalMoves));
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.someMove), shown.end()) << movesLine;
        // Every move shown is accepted back as move text.
        for (const std::string& move : shown) {
            Position child;
            EXPECT_TRUE(executeMoveText(held, child, move)) << move;
        }
    }
    optChess960 = savedChess960;
}

} // namespace
