#include <string>
#include <vector>

#include "eval/evaluate.h"
#include "search/search_params.h"
#include "search/search_thread.h"
#include "search/thread_data.h"
#include "search_fixtures.h"
#include "uci/clock.h"

namespace {

struct MateCase {
    const char* fen;
    int mateIn; // moves of the side to move
};

// Short mates; the brute-force finder confirms each length and each move the search plays.
const MateCase kShortMates[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},    // back-rank mate
    {"k7/8/1K6/8/8/8/8/7R w - - 0 1", 1},
    {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2},
    {"7k/5ppp/8/8/8/8/1r3PPP/6K1 b - - 0 1", 1}, // Black mates on the first rank
    {"k7/8/8/3K4/8/8/8/7R w - - 0 1", 3},
    {"8/2k5/8/8/8/8/1Q6/R5K1 w - - 0 1", 3},
};

std::string runAndCapture(const std::string& fen, int depth) {
    Position pos = positionFromFen(fen);
    ttClear();
    benchMode = false;
    pondering = false;
    infiniteSearch = false;
    fixedMoveTime = false;
    nodeLimit = ~0ULL;
    drawScore = 0;
    testing::internal::CaptureStdout();
    think(pos, depth, "", NO_TIME_LIMIT, NO_TIME_LIMIT);
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(SearchResults, ShortMatesHaveTheExactScoreAndAMatingMove) {
    for (const MateCase& c : kShortMates) {
        SCOPED_TRACE(c.fen);
        Position pos = positionFromFen(c.fen);
        ASSERT_TRUE(forcesMate(pos, c.mateIn));
        ASSERT_FALSE(forcesMate(pos, c.mateIn - 1));
        SearchOutcome result = c.mateIn < 3 ? searchToDepth(pos, 20) : searchNodes(c.fen, 400000);
        EXPECT_EQ(result.score, MATE_SCORE - (2 * c.mateIn - 1));
        ASSERT_NE(result.best, 0u);
        Position child;
        ASSERT_TRUE(makeLegal(pos, child, result.best));
        EXPECT_TRUE(defenderLoses(child, c.mateIn - 1)) << moveToString(result.best);
    }
}

// A side that is mated or stalemated has no move to play.
TEST(SearchResults, MatedAndStalematedRootsAnswerTheNullMove) {
    const char* const fens[] = {
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", // checkmated
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                                 // stalemated
    };
    for (const char* fen : fens) {
        std::string output = runAndCapture(fen, 5);
        EXPECT_NE(output.find("bestmove 0000\n"), std::string::npos) << fen << "\n" << output;
        EXPECT_EQ(output.find("ponder"), std::string::npos) << output;
    }
    EXPECT_EQ(searchToDepth(fens[0], 3).score, -MATE_SCORE);
    EXPECT_EQ(searchToDepth(fens[1], 3).score, 0);
}

// White is a queen and two rooks down but checks for ever: Qe8+ Kh7 Qh5+ Kg8 repeats.
TEST(SearchResults, ForcedRepetitionScoresAsADraw) {
    const char* const fen = "6k1/6p1/8/7Q/8/7K/rr6/q7 w - - 0 1";
    Position pos = positionFromFen(fen);
    ASSERT_LT(evaluate(pos, -35000, 35000), -500);
    SearchOutcome result = searchToDepth(pos, 9);
    EXPECT_EQ(result.score, 0);
    EXPECT_EQ(moveToString(result.best), "h5e8");
}

// Queen against a bare king: won, unless the fifty-move count is already at 99 plies, when every
// move completes it (even the mates).
TEST(SearchResults, FiftyMoveRuleScoresAsADraw) {
    const char* const fen = "7k/8/5K2/8/8/8/8/6Q1 w - - 0 1";
    Position fresh = positionFromFen(fen);
    EXPECT_GT(searchToDepth(fresh, 4).score, 500);
    Position late = fresh;
    late.halfmoveClock = 99;
    EXPECT_EQ(searchToDepth(late, 4).score, 0);
}

TEST(SearchResults, SearchMovesRestrictTheRoot) {
    struct Case {
        const char* fen;
        const char* moves;
        std::vector<std::string> allowed;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "a2a3 h2h3 ", {"a2a3", "h2h3"}},
        // The mate a1a8 is not listed, so it must not be played.
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a2 g1f1 ", {"a1a2", "g1f1"}},
        // A listed text that is only part of a word does not count.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "xe2e4 g1f3 ", {"g1f3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        SearchOutcome result = searchToDepth(c.fen, 4, c.moves);
        EXPECT_EQ(rootMoveCount, int(c.allowed.size()));
        std::string best = moveToString(result.best);
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), best), c.allowed.end()) << best;
        EXPECT_LT(result.score, MATE_RANGE);
    }
}

// With MultiPV 3 the root keeps three full lines of the last iteration, best first.
TEST(SearchResults, MultiPvKeepsSeveralLines) {
    optMultiPV = 3;
    Position root = positionFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    SearchOutcome result = searchToDepth(root, 6);
    optMultiPV = 1;
    ASSERT_GE(multiPvRecordCount, 3);
    std::vector<Move> firsts;
    for (int k = 0; k < 3; ++k) {
        const MultiPvRecord& record = multiPvRecords[k];
        EXPECT_EQ(record.iteration, 6);
        EXPECT_GT(record.score, -MATE_SCORE);
        if (k > 0) {
            EXPECT_LE(record.score, multiPvRecords[k - 1].score);
        }
        EXPECT_EQ(record.line[0], record.move);
        EXPECT_EQ(std::find(firsts.begin(), firsts.end(), record.move), firsts.end());
        firsts.push_back(record.move);
        // The line is playable from the root.
        Position line[MAX_PV + 1];
        line[0] = root;
        for (int i = 0; record.line[i]; ++i)
            ASSERT_TRUE(makeLegal(line[i], line[i + 1], record.line[i])) << i;
    }
    // The move played is a best line (several may share the top score).
    const MultiPvRecord* played = nullptr;
    for (int k = 0; k < multiPvRecordCount; ++k)
        if (multiPvRecords[k].move == result.best) played = &multiPvRecords[k];
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->score, multiPvRecords[0].score);
    EXPECT_EQ(result.score, multiPvRecords[0].score);
}

TEST(SearchResults, QuiescenceScoresMateAndStopsAtItsFloor) {
    Position mated = positionFromFen("rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    Move pv[MAX_PV];
    EXPECT_EQ(qsearch(mated, -NO_SCORE, NO_SCORE, 0, 3, pv), 3 - MATE_SCORE);
    EXPECT_EQ(qsearch(mated, -NO_SCORE, NO_SCORE, -8, 5, pv), 5 - MATE_SCORE);
    // A hanging queen is ignored below the floor: the stand-pat value comes back.
    Position hanging = positionFromFen("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
    int standPat = evaluate(hanging, -35000, 35000);
    EXPECT_EQ(qsearch(hanging, -NO_SCORE, NO_SCORE, -60, 1, pv), standPat);
    EXPECT_GT(qsearch(hanging, -NO_SCORE, NO_SCORE, 0, 1, pv), standPat + 500);
}

namespace {

// Thread 0's state for calling the main search directly, as the driver leaves it at the start of
// a search without limits.
void prepareDirectSearch() {
    buildSearchParameters(); // the first search would build them
    ttClear();
    clearMoveOrderingTables(searchThreads[0]);
    stopFlags[0].value = 0;
    pondering = false;
    nodeLimit = ~0ULL;
    tbProbeLimit = 0;
    searchStart = nowSeconds();
    hardDeadline = extendedDeadline = searchStart + NO_TIME_LIMIT;
}

// White to move after Black's Kg8-f8; passing would let Black mate with Ra1 (the knight can
// neither block nor take). The node is searched at depth 6 with beta 80 below its static value:
// no static cut-off, so the null move is tried, and its child goes to the quiescence search.
// The draw value is set so that Black, to move after the null move, prefers a draw to its
// stand-pat value, and White's side of it still beats beta; `drawValue` is the node's.
int searchAfterNullMove(int halfmoveClock, int parentReduction, int ply, int& drawValue) {
    Position parent = positionFromFen("r5k1/8/8/8/7N/8/5PPP/6K1 b - - 0 1");
    parent.halfmoveClock = uint16_t(halfmoveClock);
    linkPositionToThread(parent, 0);
    Position node;
    EXPECT_TRUE(executeMoveText(parent, node, "g8f8"));
    parent.childReduction = uint8_t(parentReduction);
    node.parent = &parent;

    prepareDirectSearch();
    const int eval = evaluate(node, -35000, 35000);
    contempt = eval - 40;
    drawValue = (ply & 1) ? -contempt : contempt;
    Move pv[MAX_PV];
    int value = searchNonPV(node, eval - 80, 6, ply, pv, 0, 0, 0);
    contempt = 0;
    return value;
}

} // namespace

// The quiescence search under a shallow null move is one ply below the node, as every child is:
// a mate found there keeps its distance, and a draw reached there has the sign of its side.
TEST(SearchResults, NullMoveQuiescenceSearchIsOnePlyBelowTheNode) {
    int drawValue = 0;
    // The null move fails by a mate while the parent searches the node reduced: the node returns
    // that value, mated two plies below it (the null move, then Ra1).
    EXPECT_EQ(searchAfterNullMove(0, 2, 3, drawValue), 3 + 2 - MATE_SCORE);
    // With the fifty-move count at 98, Black's check Ra1 completes it: Black takes the draw, so
    // the null move succeeds with the draw value of the node's side.
    int value = searchAfterNullMove(97, 0, 2, drawValue);
    ASSERT_NE(drawValue, 0);
    EXPECT_EQ(value, drawValue);
}

// A null-window node gives its parent as its line only the move that produced its result: the
// cut move when it fails high, nothing when it fails low. Depth 16 keeps every move in play and
// the no-null flag keeps the node from ending before its move loop.
TEST(SearchResults, NullWindowNodeReportsOnlyItsCutMove) {
    Position root = positionFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    linkPositionToThread(root, 0);
    Move pv[MAX_PV];
    prepareDirectSearch();
    EXPECT_LT(searchNonPV(root, 600, 16, 0, pv, 0, 1, 0), 600);
    EXPECT_EQ(pv[0], 0u) << moveToString(pv[0]);

    prepareDirectSearch();
    EXPECT_GE(searchNonPV(root, -600, 16, 0, pv, 0, 1, 0), -600);
    Position child;
    ASSERT_NE(pv[0], 0u);
    EXPECT_TRUE(makeLegal(root, child, pv[0])) << moveToString(pv[0]);
    EXPECT_EQ(pv[1], 0u);
}
