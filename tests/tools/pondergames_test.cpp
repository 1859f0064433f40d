// The game driver's own rules: what a move costs on the clock with and without a ponder hit,
// which variations and best moves it accepts, when a game is over, and that the program counts
// the faults of engines that misbehave.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tools/game_record.h"
#include "tools/match_clock.h"
#include "tools/uci_lines.h"
#include "uci/settings.h"

namespace {

// Sets UCI_Chess960 for the board code for one test and restores it.
struct Chess960Mode {
    // The setting in force before the test; the destructor writes it back, also when an ASSERT
    // leaves the test early, so that later tests see it unchanged.
    int saved;
    explicit Chess960Mode(bool on) : saved(optChess960.load()) { optChess960 = on ? 1 : 0; }
    ~Chess960Mode() { optChess960 = saved; }
};

// One move on one side's clock: the search times given to chargedMs, then the clock before the
// move, the increment and the margin for chargeMove, and the expected charge, in-time verdict and
// clock after the move.
struct ClockCase {
    const char* name;
    SearchTimes times;
    int64_t remainingMs, incrementMs, marginMs;
    int64_t chargedMs;
    bool inTime;
    int64_t remainingAfterMs;
};

TEST(PonderGamesClock, ChargesFromGoOrPonderhitAndFlagsBelowTheMargin) {
    // First row: 1600 − 1000 = 600 charged and 2000 − 600 + 100 = 1500 left. In the ponder-hit row
    // the charge starts at the third time, 5300 − 5000 = 300, and the ponder miss with -1 there
    // costs 0. A flagged clock gets no increment: 500 − 501 stays at −1. With a margin of 100, −50
    // is still in time and the increment brings it to 50, while −200 is beyond the margin and
    // stays.
    const ClockCase cases[] = {
        {"normal search", {false, 1000, -1, 1600}, 2000, 100, 0, 600, true, 1500},
        {"ponder hit: only from ponderhit", {true, 1000, 5000, 5300}, 2000, 100, 0, 300, true, 1800},
        {"ponder miss: the stopped search is free", {true, 1000, -1, 3000}, 2000, 100, 0, 0, true, 2100},
        {"clock exactly at zero is in time", {false, 0, -1, 500}, 500, 50, 0, 500, true, 50},
        {"below zero loses without a margin", {false, 0, -1, 501}, 500, 50, 0, 501, false, -1},
        {"below zero within the margin", {false, 0, -1, 550}, 500, 100, 100, 550, true, 50},
        {"below zero beyond the margin", {false, 0, -1, 700}, 500, 100, 100, 700, false, -200},
        {"slow after a ponder hit loses", {true, 0, 9000, 9300}, 200, 100, 0, 300, false, -100},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chargedMs(c.times), c.chargedMs);
        SideClock clock{c.remainingMs};
        EXPECT_EQ(chargeMove(clock, chargedMs(c.times), c.incrementMs, c.marginMs), c.inTime);
        EXPECT_EQ(clock.remainingMs, c.remainingAfterMs);
        // In the first row the lowest clock is 2000 − 600 = 1400, even though the clock ends at
        // 1500.
        EXPECT_EQ(clock.lowestMs, c.remainingMs - c.chargedMs) << "the lowest clock is taken before the increment";
    }
}

// isVariation says whether infoVariation takes the line as an info line with a pv. firstIllegal is
// the index in the move list of the first move that cannot be played after the ones before it; an
// empty pv counts as illegal at index 0.
struct VariationCase {
    const char* fen;
    bool chess960;
    const char* line;
    bool isVariation;
    int firstIllegal; // -1: all legal
};

TEST(PonderGamesVariations, ReplaysEveryMoveFromTheSearchedPosition) {
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    // The pv ends at the next keyword, as nodes and nps show in the second row. In the position
    // with a black rook on f8, e1g1 crosses the attacked f1 while e1c1 is legal. Standard mode
    // refuses king-takes-rook e1h1, and Chess960 mode accepts it but refuses e1g1.
    const VariationCase cases[] = {
        {start, false, "info depth 3 seldepth 4 multipv 2 score cp 20 nodes 99 pv e2e4 e7e5 g1f3", true, -1},
        {start, false, "info depth 3 score cp 20 pv e2e4 e7e5 g1f3 nodes 120 nps 4000", true, -1},
        {start, false, "info depth 2 pv e2e4 e2e4", true, 1},
        {start, false, "info depth 2 pv e2e4 d2d4", true, 1},
        {start, false, "info depth 1 pv", true, 0},
        {start, false, "info depth 1 pv e2e5", true, 0},
        {start, false, "info string the pv is e2e5", false, -1},
        {start, false, "info depth 5 currmove e2e4 currmovenumber 1", false, -1},
        // castling through an attacked square, and castling written the other mode's way
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, "info pv e1g1", true, 0},
        {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, "info pv e1c1 e8e7", true, -1},
        {castles, false, "info pv e1h1", true, 0},
        {castles, true, "info pv e1h1 e8a8", true, -1},
        {castles, true, "info pv e1g1", true, 0},
        // a promotion needs its letter; en passant only when the last move allows it
        {"7k/P7/8/8/8/8/8/K7 w - - 0 1", false, "info pv a7a8", true, 0},
        {"7k/P7/8/8/8/8/8/K7 w - - 0 1", false, "info pv a7a8n h8g7", true, -1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, "info pv e5d6 e8d7", true, -1},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", false, "info pv e5d6", true, 0},
    };
    for (const VariationCase& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " | " + c.line);
        // The mode is set per row, before the position is set and the moves are replayed, and is
        // restored when the row ends.
        Chess960Mode mode(c.chess960);
        Position root = positionFromFen(c.fen);
        std::vector<std::string> moves;
        // A misclassified line stops the test; the legality check runs only for lines taken as
        // variations.
        ASSERT_EQ(infoVariation(c.line, moves), c.isVariation);
        if (c.isVariation) {
            EXPECT_EQ(firstIllegalMove(root, moves), c.firstIllegal);
        }
    }
}

TEST(PonderGamesVariations, AcceptsNoMoveOnlyWhenThereIsNone) {
    struct Case {
        const char* fen;
        const char* line;
        const char* move;
        const char* ponder;
        bool acceptable;
    } const cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "bestmove e2e4 ponder e7e5", "e2e4", "e7e5", true},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "bestmove e7e5", "e7e5", "", false},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "bestmove 0000", "0000", "", false},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "bestmove 0000", "0000", "", true},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "bestmove (none)", "(none)", "", true},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "bestmove", "(none)", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        BestmoveLine answer;
        ASSERT_TRUE(parseBestmove(c.line, answer));
        EXPECT_EQ(answer.move, c.move);
        EXPECT_EQ(answer.ponder, c.ponder);
        Position pos = positionFromFen(c.fen);
        EXPECT_EQ(bestmoveAcceptable(pos, hasLegalMove(pos), answer.move), c.acceptable);
    }
    BestmoveLine unused;
    // A line that does not begin with "bestmove" is refused.
    EXPECT_FALSE(parseBestmove("info depth 1 pv e2e4", unused));
}

// The move-cap rows show that four plies reach a cap of 4 but not a cap of 5; the other rows give
// 0.
struct EndCase {
    const char* name;
    const char* fen;
    const char* moves;
    int maxPlies;
    GameEnd expected;
};

TEST(PonderGamesRules, EndsGamesByTheRules) {
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    // This returns to the start at plies 4 and 8, its third occurrence counting ply 0; the seven
    // plies of "twice is not enough" reach it only twice.
    const char* shuffle = "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8";
    // The first king move drops the castling rights, so the start counts once, and the placement
    // with kings on f1 and f8 comes back at plies 2, 6 and 10.
    const char* kingWalk = "e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8 e1f1 e8f8";
    // The en passant chance exists only right after e2e4; the placement with the king on d8, the
    // knight on g1 and White to move comes back at plies 2, 6 and 10.
    const char* epWalk = "e2e4 e8d8 g1f3 d8e8 f3g1 e8d8 g1f3 d8e8 f3g1 e8d8";
    const EndCase cases[] = {
        {"fool's mate", start, "f2f3 e7e5 g2g4 d8h4", 0, GameEnd::Checkmate},
        {"stalemate", "7k/5Q2/8/6K1/8/8/8/8 w - - 0 1", "g5g6", 0, GameEnd::Stalemate},
        {"twice is not enough", start, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1", 0, GameEnd::None},
        {"third occurrence of the start", start, shuffle, 0, GameEnd::Threefold},
        // the same placement without the castling rights is another position
        {"castling rights differ", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1f1 e8f8 f1e1 f8e8 e1f1 e8f8 f1e1 f8e8",
         0, GameEnd::None},
        {"repeated once the rights are gone", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", kingWalk, 0, GameEnd::Threefold},
        // after e2e4 the capture en passant is possible; the same placement later is another position
        {"en passant differs", "4k3/8/8/8/3p4/8/4P3/4K1N1 w - - 0 1", "e2e4 e8d8 g1f3 d8e8 f3g1 e8d8 g1f3 d8e8 f3g1",
         0, GameEnd::None},
        {"repeated without en passant", "4k3/8/8/8/3p4/8/4P3/4K1N1 w - - 0 1", epWalk, 0, GameEnd::Threefold},
        {"hundredth half-move", "4k3/8/8/8/8/8/R7/4K3 w - - 99 80", "a2a3", 0, GameEnd::FiftyMoves},
        {"ninety-ninth half-move", "4k3/8/8/8/8/8/R7/4K3 w - - 98 80", "a2a3", 0, GameEnd::None},
        {"mate on the hundredth half-move", "k7/8/1K6/8/8/8/8/7R w - - 99 80", "h1h8", 0, GameEnd::Checkmate},
        {"capture on the hundredth resets", "4k3/8/8/8/8/8/r7/R3K3 w - - 99 80", "a1a2", 0, GameEnd::None},
        {"bare kings", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", 0, GameEnd::Material},
        {"king and bishop", "4k3/8/8/8/8/8/8/4KB2 w - - 0 1", "", 0, GameEnd::Material},
        {"king and knight", "4k3/8/8/8/8/8/8/4KN2 b - - 0 1", "", 0, GameEnd::Material},
        {"two knights can mate", "4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", "", 0, GameEnd::None},
        {"bishops on one shade", "5b2/4k3/8/8/8/8/8/2B1K3 w - - 0 1", "", 0, GameEnd::Material},
        {"bishops on both shades", "2b5/4k3/8/8/8/8/8/2B1K3 w - - 0 1", "", 0, GameEnd::None},
        {"a pawn is enough", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "", 0, GameEnd::None},
        {"move cap reached", start, "g1f3 g8f6 b1c3 b8c6", 4, GameEnd::MoveCap},
        {"move cap not yet reached", start, "g1f3 g8f6 b1c3 b8c6", 5, GameEnd::None},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameRecord game;
        ASSERT_TRUE(startGame(game, c.fen));
        // An illegal scripted move stops the row, so that no game end is checked on a wrong game;
        // the message names the move.
        for (const std::string& move : splitWords(c.moves)) ASSERT_TRUE(playMoveText(game, move)) << move;
        EXPECT_EQ(gameEnd(game, c.maxPlies), c.expected) << gameEndName(gameEnd(game, c.maxPlies));
    }
}

TEST(PonderGamesRules, ReadsOpeningLinesAndRefusesWhatIsNoPosition) {
    struct Case {
        const char* line;
        // Four-field EPD gets "0 1" appended and loses its operations; a bad side letter, too few
        // fields and an empty line are refused.
        const char* fen; // "" when the line is refused
    } const cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"},
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf -", "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - bm Ke2; id \"x\";", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", ""}, // the board code would end the program on this side
        {"4k3/8/8/8/8/8/8/4K3 w", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(fenOfEpdLine(c.line), c.fen);
        GameRecord game;
        // startGame succeeds exactly when fenOfEpdLine returns a FEN.
        EXPECT_EQ(startGame(game, c.line), *c.fen != 0);
    }
    GameRecord game;
    ASSERT_TRUE(startGame(game, "4k3/8/8/8/8/8/8/4K3 w - - 37 60"));
    EXPECT_EQ(currentPosition(game).halfmoveClock, 37) << "the fifty-move count starts from the FEN's";
    ASSERT_TRUE(playMoveText(game, "e1e2"));
    // After e1e2 it is Black's turn, so a second White move is refused.
    EXPECT_FALSE(playMoveText(game, "e2e3")) << "White moved last";
    // The command is the starting FEN as given, then the moves played, then the extra moves of the
    // list, here e8d8, which was never played.
    EXPECT_EQ(positionCommand(game, {"e8d8"}), "position fen 4k3/8/8/8/8/8/8/4K3 w - - 37 60 moves e1e2 e8d8");
}

// The driver program against fake engines: shell scripts that answer the handshake and then
// misbehave on "go" in one way each.
std::string runDriver(const std::string& arguments, int& status) {
    // Standard error is merged into the output so that a failure's messages appear in the test's
    // report.
    std::string command = std::string(TARVOLO_PONDERGAMES_PATH) + " " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int raw = pclose(pipe);
    // The exit code of a normal exit, or -1 when the driver was ended by a signal; if popen fails,
    // status keeps the caller's value.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// The script answers uci and isready, runs onGo for each go and exits on quit or end of input; all
// other commands are read and ignored.
std::string writeFakeEngine(const std::string& dir, const std::string& name, const std::string& onGo) {
    std::string path = dir + "/" + name;
    std::ofstream out(path);
    out << "#!/bin/sh\n"
           "while read -r command rest; do\n"
           "  case \"$command\" in\n"
           "    uci) echo 'id name fake'; echo uciok ;;\n"
           "    isready) echo readyok ;;\n"
           "    go) "
        << onGo
        << " ;;\n"
           "    quit) exit 0 ;;\n"
           "  esac\n"
           "done\n";
    out.close();
    // The mode makes the script executable so that the driver can start it directly.
    chmod(path.c_str(), 0755);
    return path;
}

TEST(PonderGamesProgram, CountsTheFaultsOfMisbehavingEngines) {
    char dirTemplate[] = "/tmp/pondergames-test-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    const std::string openings = dir + "/start.epd";
    std::ofstream(openings) << "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\n";
    struct Case {
        const char* name;
        const char* onGo;
        // The trailing comma keeps "crashes 1," from matching a count such as "crashes 11,".
        const char* expected; // in the summary line of engine A
    } const cases[] = {
        {"illegal", "echo 'bestmove e2e5'", "illegal moves 1,"},
        {"crashes", "exit 3", "crashes 1,"},
        {"silent", ":", "stalls 1,"},
        {"badpv", "echo 'info depth 2 score cp 5 pv e2e4 e2e4'; echo 'bestmove e2e4'", "illegal pvs 1,"},
        {"badponder", "echo 'bestmove e2e4 ponder e2e4'", "illegal ponder moves 1,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string fake = writeFakeEngine(dir, c.name, c.onGo);
        // Engine B, when it has to move, plays an illegal move, so that the game ends there.
        std::string refuses = writeFakeEngine(dir, "refuses", "echo 'bestmove a1a1'");
        int status = -1;
        std::string output =
            runDriver("--games 1 --tc 0.3+0 --stall 300 --openings " + openings + " " + fake + " " + refuses, status);
        // Every row ends in counted faults, and the driver then exits with 1; the slow games
        // expect 0 when there are no faults.
        EXPECT_EQ(status, 1) << output;
        // The leading newline makes the match start a line; after ++line, the substring runs to
        // the end of that line.
        size_t line = output.find("\nengine A (");
        ASSERT_NE(line, std::string::npos) << output;
        ++line;
        std::string summary = output.substr(line, output.find('\n', line) - line);
        EXPECT_NE(summary.find(c.expected), std::string::npos) << output;
        EXPECT_NE(output.find("games played: 1"), std::string::npos) << output;
    }
    // The files are removed first, because rmdir removes only an empty directory.
    for (const char* name : {"illegal", "crashes", "silent", "badpv", "badponder", "refuses", "start.epd"})
        std::remove((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

} // namespace
