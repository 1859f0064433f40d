/*
 * Holds the helpers that the fuzz targets share. It reports a broken invariant and aborts. It
 * makes a scratch directory on first use and removes it at exit. It starts the engine once, with
 * standard output silenced and buffered. It lists legal moves by making every generated move. It
 * checks a position's incremental fields against values computed from scratch. It captures
 * standard output through a scratch file and replays the moves in search reports. The state kept
 * is the scratch path and, for the position checks, the global castling geometry, which must
 * belong to the position being checked.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "board/attacks.h"
#include "board/bitboard.h"
#include "board/makemove.h"
#include "board/movetext.h"
#include "board/movegen.h"
#include "board/zobrist.h"
#include "search/search_thread.h"
#include "uci/input.h"
#include "uci/protocol.h"
#include "uci/startup.h"

#ifndef TARVOLO_DEFAULT_DATA_DIR
// With the empty default, the reference data counts as absent unless TARVOLO_DATA_DIR names a
// directory.
#define TARVOLO_DEFAULT_DATA_DIR ""
#endif

void fuzzFailure(const char* file, int line, const std::string& what) {
    // The message is flushed before the abort so that it reaches standard error; the abort is the
    // crash that makes the fuzzer keep the input.
    std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

namespace {

// Empty until scratchDir first runs; removeScratch takes emptiness to mean there is nothing to
// remove.
std::string scratch;

void removeScratch() {
    if (scratch.empty()) return;
    // The error_code overload reports failure instead of throwing, since this runs from atexit.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

// Only space and tab separate fields here, as in the FEN reader.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

const std::string& scratchDir() {
    if (scratch.empty()) {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR gives "/tmp/tarvolo-fuzz-XXXXXX"; mkdtemp overwrites the six X
        // characters in place, which is why it gets the string's writable buffer.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvolo-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) fuzzFailure(__FILE__, __LINE__, "cannot create a scratch directory");
        scratch = pattern;
        // Registered once, because scratch is no longer empty on any later call.
        std::atexit(removeScratch);
    }
    return scratch;
}

void writeFileBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) fuzzFailure(__FILE__, __LINE__, "cannot write " + path);
    // With zero bytes there is no write, and the file is left empty because "wb" truncates it.
    if (size && std::fwrite(data, 1, size, file) != size) fuzzFailure(__FILE__, __LINE__, "cannot write " + path);
    std::fclose(file);
}

const std::string& referenceDataDir() {
    // The lambda runs once, so the missing-data message appears at most once.
    static const std::string dir = [] {
        const char* env = std::getenv("TARVOLO_DATA_DIR");
        std::string candidate = env && *env ? env : TARVOLO_DEFAULT_DATA_DIR;
        // A candidate directory counts only if a README.md in it is readable.
        if (!candidate.empty() && access((candidate + "/README.md").c_str(), R_OK) == 0) return candidate;
        std::fprintf(stderr, "reference data not found (set TARVOLO_DATA_DIR): inputs run without the real "
                             "tables and books\n");
        return std::string();
    }();
    return dir;
}

void resetSearchHistory() {
    // The first search of the program fills thread 0's history with this value (search/think.cpp);
    // the other threads start from zero.
    constexpr int32_t FIRST_SEARCH_HISTORY = 5000;
    // All MAX_THREADS thread slots are reset, whether or not a search uses them.
    for (int i = 0; i < MAX_THREADS; ++i) {
        fillHistory(searchThreads[i], i == 0 ? FIRST_SEARCH_HISTORY : 0);
        clearMoveOrderingTables(searchThreads[i]);
    }
}

void startEngineForFuzzing() {
    static bool started = false;
    // Later calls return at once, so targets may call this at the start of every input.
    if (started) return;
    started = true;
    // The engine answers on standard output; libFuzzer reports on standard error.
    if (!std::getenv("TARVOLO_FUZZ_STDOUT")) {
        int devNull = open("/dev/null", O_WRONLY);
        // If /dev/null cannot be opened, standard output stays where it was.
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            close(devNull);
        }
    }
    initializeEngine();
    // The engine writes its answers unbuffered, one system call each; into /dev/null that is
    // only cost, so standard output is fully buffered here (output a target reads is flushed
    // first, see capturedOutput).
    // The buffer is given: after unbuffered mode the stream would keep its one-byte buffer.
    static char outputBuffer[1 << 16];
    // The same variable that keeps output visible also keeps it unbuffered.
    if (!std::getenv("TARVOLO_FUZZ_STDOUT")) std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    // The command processor sets up the start position on its first call; make that call now,
    // with nothing queued, so that it cannot reset a position a target set up.
    processCommand();
    // Small tables keep every input fast; no book until a target names one.
    executeCommand("setoption name Hash value 1");
    executeCommand("setoption name Table Memory value 1");
    // No code here writes this file, so the engine is pointed at a book it cannot find.
    executeCommand("setoption name Book File value " + scratchDir() + "/no-book.bin");
}

std::vector<Move> legalMovesOf(const Position& pos) {
    Move list[MAX_MOVES];
    // The generator gives pseudo-legal words that may carry ordering scores; moveOnly strips the
    // scores, and a make-move that fails marks the move as illegal.
    const int count = generateAll(pos, list);
    std::vector<Move> moves;
    Position child;
    for (int i = 0; i < count; ++i)
        if (makeMove(pos, child, moveOnly(list[i]))) moves.push_back(moveOnly(list[i]));
    return moves;
}

bool isLegalMove(const Position& pos, Move move) {
    for (Move legal : legalMovesOf(pos))
        if (legal == moveOnly(move)) return true;
    return false;
}

bool fenExitsTheEngine(const std::string& fen) {
    // Texts over 255 characters count as not exiting, because the reader refuses them before it
    // looks at any field.
    if (fen.size() > 255) return false; // refused before the fields are read
    // An empty FEN stands for the start position, so the start FEN is scanned instead.
    std::string text = fen.empty() ? std::string(startFen) : fen;
    // With no NUL, find returns npos and the text is kept whole; "8/8 w\0x" becomes "8/8 w".
    text.resize(std::min(text.size(), text.find('\0')));
    size_t i = 0;
    while (i < text.size() && !isBlank(text[i])) ++i;
    while (i < text.size() && isBlank(text[i])) ++i;
    // Only the first character of the second field is tested: "8/8 x" exits and "8/8 white" does
    // not, and a text with one field never exits.
    return i < text.size() && text[i] != 'w' && text[i] != 'b';
}

void checkPositionConsistent(const Position& pos, bool checkInCheck, const char* where) {
    const std::string at = std::string(" (") + where + ", " + toFen(pos) + ")";
    Bitboard all = 0;
    for (Color c : {WHITE, BLACK}) {
        Bitboard side = 0;
        // Entry 0 of each side holds the union, so only PAWN to KING are added up.
        for (int type = PAWN; type <= KING; ++type) {
            FUZZ_CHECK(!(side & pos.pieces[c][type]), "two piece types on one square" + at);
            side |= pos.pieces[c][type];
        }
        FUZZ_CHECK(side == pos.pieces[c][0], "a side's union differs from its pieces" + at);
        FUZZ_CHECK(!(all & side), "both sides on one square" + at);
        all |= side;
        FUZZ_CHECK(popcount(pos.pieces[c][KING]) == 1, "a side without exactly one king" + at);
    }
    FUZZ_CHECK(all == pos.occupied, "occupied differs from the pieces" + at);
    for (Square s = 0; s < 64; ++s) {
        const uint8_t code = pos.board[s];
        // An empty square in the board array must be empty in every bitboard too.
        if (!code) {
            FUZZ_CHECK(!(all & squareBit[s]), "a piece missing from the board array" + at);
            continue;
        }
        // This is the other direction: each occupied square must be named by the bitboard of its
        // color and type.
        FUZZ_CHECK(pos.pieces[colorOfCode(code)][typeOfCode(code)] & squareBit[s],
                   "board array names a piece the bitboards lack on square " + std::to_string(s) + at);
    }

    uint64_t key = computeKey(pos);
    // computeKey leaves out the en-passant term, so it is added here before the key is compared.
    if (pos.epSquare) key ^= zobrist.enPassant[lsb(pos.epSquare)];
    FUZZ_CHECK(key == pos.key, "Zobrist key" + at);
    FUZZ_CHECK(computePawnKingKey(pos) == pos.pawnKingKey, "pawn key" + at);
    FUZZ_CHECK(computeMaterialKey(pos) == pos.materialKey, "material key" + at);
    FUZZ_CHECK(computeMaterialCountKey(pos) == pos.materialCountKey, "material count key" + at);
    FUZZ_CHECK(computePstScore(pos) == pos.pstScore, "piece-square sum" + at);
    FUZZ_CHECK(computePhase(pos) == pos.phase, "phase" + at);
    FUZZ_CHECK(uint32_t(popcount(pos.occupied)) == pos.pieceCount, "piece count" + at);

    const Color us = sideToMove(pos), them = ~us;
    // If the side not to move were in check, the last move would have left its own king attacked.
    FUZZ_CHECK(!kingAttacked(pos, them), "the side not to move is in check" + at);
    if (checkInCheck) FUZZ_CHECK(bool(pos.inCheck) == kingAttacked(pos, us), "in-check flag" + at);

    // The en-passant square is kept only after a double push that a pawn of the side to move
    // stands beside.
    if (pos.epSquare) {
        FUZZ_CHECK(!moreThanOne(pos.epSquare), "more than one en-passant square" + at);
        const Square target = lsb(pos.epSquare);
        // Counting from zero for the side to move, rank 5 is the rank the opponent's pawn passed
        // over.
        FUZZ_CHECK(relativeRank(us, target) == 5, "en-passant square on the wrong rank" + at);
        // For white, pushed is the square below the target, where the black pawn landed, and
        // origin is the square above it, where that pawn started; for black both are mirrored.
        const Square pushed = us == WHITE ? target - 8 : target + 8;
        const Square origin = us == WHITE ? target + 8 : target - 8;
        FUZZ_CHECK(pos.board[pushed] == pieceCode(them, PAWN), "no pushed pawn before the en-passant square" + at);
        FUZZ_CHECK(!pos.board[target] && !pos.board[origin], "en-passant squares occupied" + at);
        // The squares a pawn of theirs on the target would attack are the squares from which one
        // of our pawns can capture onto it.
        FUZZ_CHECK(pawnAttacks(them, pos.epSquare) & pos.pieces[us][PAWN], "en-passant square nobody can take" + at);
    }

    // A castling right still held needs its king and its rook on their starting squares.
    for (int c = 0; c < 4; ++c) {
        // A set bit in castleLost means that right is gone; c >> 1 maps rights 0 and 1 to one
        // color and rights 2 and 3 to the other.
        if (pos.castleLost & (1 << c)) continue;
        const Color side = Color(c >> 1);
        FUZZ_CHECK(pos.board[castling.kingOrigin[side]] == pieceCode(side, KING),
                   "castling right without its king" + at);
        FUZZ_CHECK(pos.board[castling.rookOrigin[c]] == pieceCode(side, ROOK),
                   "castling right without its rook" + at);
    }
}

std::string capturedOutput(const std::function<void()>& action) {
    const std::string path = scratchDir() + "/captured-output.txt";
    // Output already buffered is flushed to the old destination, so it does not land in the
    // capture.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    // O_TRUNC clears what an earlier capture left in the file.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || file < 0) fuzzFailure(__FILE__, __LINE__, "cannot redirect standard output");
    dup2(file, STDOUT_FILENO);
    close(file);
    action();
    // The action's output is flushed into the file before standard output is restored.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The file is read after restoration, when all captured output has been written to it.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {

// Plays the words from `first` on from the root; aborts at the first one that is no legal move.
void checkLine(const Position& root, const std::vector<std::string>& words, size_t first, const std::string& line,
               const std::string& context) {
    Position current = root;
    for (size_t i = first; i < words.size(); ++i) {
        // On a bestmove line the "ponder" keyword is skipped, so the ponder move is played after
        // the best move.
        if (words[0] == "bestmove" && words[i] == "ponder") continue;
        Position next;
        FUZZ_CHECK(executeMoveText(current, next, words[i]),
                   "illegal move " + words[i] + " in the report \"" + line + "\" from " + toFen(root) + ", " +
                       context);
        current = next;
        // The move text reader links next to current, so after the copy that link would point at
        // current itself; it is cleared.
        current.parent = nullptr;
    }
}

} // namespace

void checkSearchOutput(const Position& root, const std::string& output, bool restricted, const std::string& context) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> words;
        std::istringstream split(line);
        for (std::string word; split >> word;) words.push_back(word);
        if (words.empty()) continue;
        if (words[0] == "bestmove") {
            FUZZ_CHECK(words.size() >= 2, "a bestmove line without a move, " + context);
            // "0000" is the null move and is allowed only without legal moves or under a
            // searchmoves restriction.
            if (words[1] == "0000") {
                FUZZ_CHECK(restricted || legalMovesOf(root).empty(),
                           "bestmove 0000 from " + toFen(root) + ", " + context);
                continue;
            }
            // Only "bestmove X" or "bestmove X ponder Y" is accepted.
            FUZZ_CHECK(words.size() == 2 || (words.size() == 4 && words[2] == "ponder"),
                       "malformed line \"" + line + "\", " + context);
            checkLine(root, words, 1, line, context);
        } else if (words[0] == "info" && words.size() > 1 && words[1] != "string") {
            for (size_t i = 1; i < words.size(); ++i)
                if (words[i] == "pv") {
                    // Everything after the first "pv" to the end of the line is played as moves,
                    // so no other field may follow the variation.
                    checkLine(root, words, i + 1, line, context);
                    break;
                }
        }
    }
}
