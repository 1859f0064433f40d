// The last check on a variation: a line is cut before its first move that is not legal where it
// stands, and the replay leaves the node count alone.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "search/legal_line.h"
#include "search/thread_data.h"
#include "search_fixtures.h"

namespace {

// The moves of a text of plain moves (no castling, en passant or promotion), legal or not.
std::vector<Move> plainMoves(const std::string& text) {
    std::vector<Move> moves;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        moves.push_back(encodeMove(makeSquare(w[0] - 'a', w[1] - '1'), makeSquare(w[2] - 'a', w[3] - '1')));
    return moves;
}

std::string lineText(const Move* line) {
    std::string text;
    for (int i = 0; line[i]; ++i) {
        if (i) text += ' ';
        text += moveToString(line[i]);
    }
    return text;
}

struct LineCase {
    const char* name;
    const char* fen;
    const char* line;
    const char* kept;
};

// Black's king has just gone from d1 to c2, uncovering the rook's check; White's queen covers
// the third rank.
constexpr const char* kKings = "8/8/8/8/8/7Q/2k2PP1/r4K2 w - - 1 2";
const LineCase kLines[] = {
    {"legal throughout", kKings, "f1e2 c2b2 h3h8 b2a2", "f1e2 c2b2 h3h8 b2a2"},
    {"first move is the other side's", kKings, "c2d1 f1e2", ""},
    {"king into the queen's rank in the middle", kKings, "f1e2 c2c3 h3h8", "f1e2"},
    {"last move puts the king beside the king", kKings, "f1e2 c2d1", "f1e2"},
    // The knight blocks the check on f7 and may not leave the diagonal.
    {"pinned knight leaves its line", "4k3/5n2/1p6/pP5B/P7/8/2K5/1N6 w - - 2 2", "b1d2 f7d6 d2c4", "b1d2"},
    // Qf7 stalemates the black king: nothing may follow.
    {"move after a stalemate", "7k/8/6K1/8/8/8/5Q2/8 w - - 0 1", "f2f7 h8h7", "f2f7"},
};

} // namespace

TEST(LegalLine, CutsBeforeTheFirstIllegalMove) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.name);
        Position root = positionFromFen(c.fen);
        Move line[MAX_PV] = {};
        std::vector<Move> moves = plainMoves(c.line);
        std::copy(moves.begin(), moves.end(), line);
        const uint64_t nodesBefore = nodeCounters[0].nodes.load();
        int kept = keepLegalPrefix(root, line);
        EXPECT_EQ(lineText(line), c.kept);
        EXPECT_EQ(kept, int(plainMoves(c.kept).size()));
        EXPECT_EQ(nodeCounters[0].nodes.load(), nodesBefore); // the replay is no search
    }
}
