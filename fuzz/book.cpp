// Fuzz target: opening book files.
//
// Input: the bytes of a book file. They are written to a file that the "Book File" action opens
// as the book; then the book is probed from a few positions (the start position, positions along
// common opening lines, a castling and a promotion position, a Chess960 castling position), each
// with the weighted choice and with "Best Book Line".
// Checked: no crash, no memory error, and every answer is a legal move of the probed position or
// no move at all.
//
// The engine reads the book record by record (a seek and a read each), which as system calls
// would cost more than everything else an input does. So the file is written once, empty, and
// when the engine opens it the link hands it a stream over a heap copy of the input instead
// (--wrap=fdopen): the same reads, no system calls, and AddressSanitizer sees the copy.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/movetext.h"
#include "book/book.h"
#include "fuzz_support.h"
#include "uci/settings.h"

namespace {

struct Probe {
    const char* fen;
    const char* moves; // played from the FEN before probing
    bool chess960;
};

const Probe PROBES[] = {
    {"", "", false},
    {"", "e2e4", false},
    {"", "e2e4 e7e5 g1f3 b8c6 f1b5", false},
    {"", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6", false},
    {"", "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6", false},
    {"", "e2e4 e7e6 d2d4 d7d5 e4e5 c7c5", false}, // en passant possible
    {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "", false},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "", false},
    {"8/P6k/8/8/8/8/1p6/K7 w - - 0 1", "", false},
    {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "", true},
};

std::string bookPath;
struct stat bookFileInfo; // the book file's device and inode, to recognise its opening

// The current input, served to the engine's stream over the book file.
const uint8_t* inputBytes = nullptr;
size_t inputSize = 0;
std::vector<uint8_t> inputCopy;

Position probePosition(const Probe& probe) {
    Position line[16];
    setFromFen(line[0], probe.fen);
    int played = 0;
    std::string moves = probe.moves;
    size_t at = 0;
    while (at < moves.size()) {
        size_t end = moves.find(' ', at);
        if (end == std::string::npos) end = moves.size();
        if (!executeMoveText(line[played], line[played + 1], moves.substr(at, end - at)))
            fuzzFailure(__FILE__, __LINE__, std::string("probe line refused: ") + probe.moves);
        ++played;
        at = end + 1;
    }
    Position reached = line[played];
    reached.parent = nullptr; // the earlier entries go out of scope
    return reached;
}

} // namespace

extern "C" FILE* __real_fdopen(int fd, const char* mode);

extern "C" FILE* __wrap_fdopen(int fd, const char* mode) {
    struct stat info;
    // An empty input stays the empty file itself: a stream over no bytes cannot be made.
    if (inputSize == 0 || fstat(fd, &info) != 0 || info.st_dev != bookFileInfo.st_dev ||
        info.st_ino != bookFileInfo.st_ino)
        return __real_fdopen(fd, mode);
    inputCopy.assign(inputBytes, inputBytes + inputSize);
    FILE* stream = fmemopen(inputCopy.data(), inputCopy.size(), "rb");
    if (stream) close(fd);
    return stream;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startEngineForFuzzing();
    bookPath = scratchDir() + "/book.bin";
    writeFileBytes(bookPath, nullptr, 0);
    if (stat(bookPath.c_str(), &bookFileInfo) != 0) fuzzFailure(__FILE__, __LINE__, "cannot read " + bookPath);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    inputBytes = data;
    inputSize = size;
    optOwnBook = 1;
    setBookFile(bookPath);
    for (const Probe& probe : PROBES) {
        optChess960 = probe.chess960 ? 1 : 0;
        const Position pos = probePosition(probe);
        for (int heaviest = 0; heaviest < 2; ++heaviest) {
            optBestBookLine = heaviest;
            const Move move = probeBook(pos);
            FUZZ_CHECK(move == 0 || isLegalMove(pos, move),
                       "book move " + moveToString(move) + " is illegal in " + toFen(pos));
        }
    }
    optChess960 = 0;
    optBestBookLine = 0;
    closeBook();
    return 0;
}
