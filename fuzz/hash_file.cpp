// Fuzz target: hash files.
//
// Input: the bytes of a hash file, of any length. The transposition table is the minimal one
// that "Hash" 0 leaves (four buckets, a 256-byte image), so that every input of that length is a
// whole table whose entries the searches below meet. The bytes are written to the file named by
// "Hash File Name" and loaded with "Load Hash from File", as a GUI would; then each of a few
// positions is set up with "position" and searched briefly with "go", the file loaded again
// before each search.
// Checked: no crash, no memory error, every search answers with a legal move (and names one when
// the position has any), its ponder move is legal after the best move, and every variation it
// reports is a line of legal moves.
#include <string>

#include "board/makemove.h"
#include "board/movetext.h"
#include "fuzz_support.h"
#include "search/root_search.h"
#include "tt/tt.h"
#include "uci/game.h"
#include "uci/protocol.h"

namespace {

const char* const POSITIONS[] = {
    "position startpos",
    "position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6",
    "position fen r3k2r/pppq1ppp/2np1n2/2b1p3/2B1P1b1/2NP1N2/PPPQ1PPP/R3K2R w KQkq - 0 8",
    "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",           // mate in one
    "position fen 8/2P5/8/8/8/8/5kp1/7K b - - 0 1",                 // promotions on both sides
    "position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", // en passant
    "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",                  // stalemate: no move
};

std::string hashPath;

void checkAnswer(const std::string& setup) {
    const Position& pos = currentPosition();
    const Move best = lastSearchBestMove;
    if (best == 0) {
        FUZZ_CHECK(legalMovesOf(pos).empty(), "no bestmove after " + setup);
        return;
    }
    FUZZ_CHECK(isLegalMove(pos, best), "bestmove " + moveToString(best) + " is illegal after " + setup);
    const Move ponder = lastSearchPonderMove;
    if (ponder == 0) return;
    Position child;
    makeMove(pos, child, best);
    FUZZ_CHECK(isLegalMove(child, ponder), "ponder move " + moveToString(ponder) + " is illegal after " + setup +
                                               " and " + moveToString(best));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startEngineForFuzzing();
    hashPath = scratchDir() + "/hash.bin";
    executeCommand("setoption name Hash value 0");
    executeCommand("setoption name Hash File Name value " + hashPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    writeFileBytes(hashPath, data, size);
    for (const char* setup : POSITIONS) {
        // A file of another size is refused and leaves the table as it is: start from empty.
        ttClear();
        resetSearchHistory();
        executeCommand("setoption name Load Hash from File");
        executeCommand(setup);
        const std::string output = capturedOutput([] { executeCommand("go depth 3 nodes 4000"); });
        checkAnswer(setup);
        checkSearchOutput(currentPosition(), output, false, setup);
    }
    return 0;
}
