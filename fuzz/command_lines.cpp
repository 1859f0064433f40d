// Fuzz target: protocol lines fed to the command processor in-process.
//
// Input: lines separated by line feeds, each executed as the engine executes a line it read. A
// line that begins with '>' is instead put into the input queue when the next search starts, so
// that the search serves it from its poll (a command sent while the engine thinks). Every input
// starts from the same state: the start position, the options as the harness set them up, an
// empty transposition table.
//
// The harness keeps each input short and the machine safe, and otherwise leaves the lines as
// they are:
//  - every search is bounded: a "go" is rebuilt from what the engine's own parser reads in it,
//    with the depth, node count, move time and clock values capped (the kind of limit, ponder,
//    infinite and searchmoves kept); a ponder search is sent "ponderhit" and an infinite one
//    "stop" through the input queue, which the search serves as it would serve standard input;
//  - perft depths above 2 become 2; "Hash" above 16 MB becomes 16, "Threads" above 2 becomes 2,
//    "Table Memory" above 4 becomes 4;
//  - file names given to "Book File", "Log File", "Hash File Name" and "SyzygyPath" are replaced
//    by files of a scratch directory (a small real book, /dev/null for the log, a hash file, a
//    directory of small real tables when the reference data is there);
//  - "quit" is dropped, and so is a "go" marked for a running search (the engine ignores it
//    there, and served after the search it would not be bounded); so are exactly the lines that
//    the engine answers with its deliberate exit: "position" followed by neither "startpos" nor
//    "fen", and a FEN whose side-to-move field is present but neither "w" nor "b".
// Checked: no crash, no memory error, and every search answers with a legal move of the position
// it started from (and names one when that position has any and no searchmoves list restricts
// it); its ponder move and every variation it reports are lines of legal moves from there.
#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "board/movetext.h"
#include "fuzz_support.h"
#include "search/root_search.h"
#include "search/search_state.h"
#include "tt/tt.h"
#include "uci/game.h"
#include "uci/go.h"
#include "uci/input.h"
#include "uci/options.h"
#include "uci/protocol.h"
#include "uci/timeman.h"

namespace {

constexpr size_t MAX_LINES = 64;
constexpr int MAX_SEARCHES = 4;
constexpr int DEPTH_CAP = 6;
constexpr uint64_t NODE_CAP = 3000;
constexpr long long CLOCK_CAP_MS = 40;
constexpr long long MOVETIME_CAP_MS = 10;
constexpr int PERFT_CAP = 2;
constexpr int HASH_CAP_MB = 16;
constexpr int THREADS_CAP = 2;
constexpr int TABLE_MEMORY_CAP_MB = 4;

// The two records of a book for the start position (1.e4 weight 3, 1.d4 weight 1), used when the
// reference data's book is not there.
constexpr unsigned char FALLBACK_BOOK[32] = {
    0x46, 0x3b, 0x96, 0x18, 0x16, 0x91, 0xfc, 0x9c, 0x03, 0x1c, 0x00, 0x03, 0, 0, 0, 0,
    0x46, 0x3b, 0x96, 0x18, 0x16, 0x91, 0xfc, 0x9c, 0x02, 0xdb, 0x00, 0x01, 0, 0, 0, 0,
};

struct Baseline {
    std::string name;
    bool isString;
    int number;
    std::string text;
};
std::vector<Baseline> baseline;

bool sameName(const std::string& a, const std::string& b) {
    CILess less;
    return !less(a, b) && !less(b, a);
}

std::string scratchFile(const std::string& name) { return scratchDir() + "/" + name; }

void prepareScratchFiles() {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const std::string& data = referenceDataDir();
    if (data.empty() || !fs::copy_file(data + "/book/small.bin", scratchFile("book.bin"), ignored))
        writeFileBytes(scratchFile("book.bin"), FALLBACK_BOOK, sizeof FALLBACK_BOOK);
    fs::create_directory(scratchFile("syzygy"), ignored);
    if (data.empty()) return;
    // The small 3- and 4-piece tables: enough for the search to probe, quick to register.
    for (const fs::directory_entry& entry : fs::directory_iterator(data + "/syzygy", ignored)) {
        const std::string extension = entry.path().extension().string();
        if ((extension == ".rtbw" || extension == ".rtbz") && entry.file_size(ignored) <= 65536)
            fs::create_symlink(entry.path(), scratchFile("syzygy/" + entry.path().filename().string()), ignored);
    }
}

// "setoption name <name> value <value>" read the way the command processor reads it.
bool readSetOption(const std::string& line, const std::vector<Token>& tokens, std::string& name,
                   std::string& value, bool& hasValue) {
    enum { BEFORE_NAME, NAME, VALUE } mode = BEFORE_NAME;
    size_t valueKeywordEnd = 0;
    hasValue = false;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string& word = tokens[i].text;
        if (mode == VALUE) {
            value = line.substr(valueKeywordEnd + 1);
            break;
        }
        if (word == "name") {
            mode = NAME;
        } else if (word == "value") {
            mode = VALUE;
            hasValue = true;
            valueKeywordEnd = tokens[i].end;
        } else if (mode == NAME) {
            if (!name.empty()) name += ' ';
            name += word;
        }
    }
    return !name.empty();
}

std::string cappedNumber(const std::string& value, int cap) {
    int number = 0;
    std::string trimmed = value.substr(0, value.find_last_not_of(" \t") + 1);
    if (!parseOptionInt(trimmed, number) || number <= cap) return value;
    return std::to_string(cap);
}

// The line with file names and sizes replaced; the line itself when the option is another one.
std::string boundedSetOption(const std::string& line, const std::vector<Token>& tokens) {
    std::string name, value;
    bool hasValue;
    if (!readSetOption(line, tokens, name, value, hasValue) || !hasValue) return line;
    const bool keepsEmpty = value.empty() || value == "<empty>";
    std::string replaced = value;
    if (sameName(name, "Hash")) {
        int number = 0;
        // Values out of range leave the minimal table: they stay as they are.
        if (parseOptionInt(value.substr(0, value.find_last_not_of(" \t") + 1), number) && number > HASH_CAP_MB &&
            number <= 65536)
            replaced = std::to_string(HASH_CAP_MB);
    } else if (sameName(name, "Threads")) {
        replaced = cappedNumber(value, THREADS_CAP);
    } else if (sameName(name, "Table Memory")) {
        replaced = cappedNumber(value, TABLE_MEMORY_CAP_MB);
    } else if (sameName(name, "Book File")) {
        if (!keepsEmpty) replaced = scratchFile("book.bin");
    } else if (sameName(name, "Log File")) {
        if (!keepsEmpty) replaced = "/dev/null";
    } else if (sameName(name, "Hash File Name")) {
        if (!keepsEmpty) replaced = scratchFile("hash.bin");
    } else if (sameName(name, "SyzygyPath")) {
        if (!keepsEmpty) replaced = scratchFile("syzygy");
    } else {
        return line;
    }
    return "setoption name " + name + " value " + replaced;
}

long long milliseconds(double seconds) { return std::llround(seconds * 1000); }

void appendCapped(std::string& line, const char* keyword, long long value, long long cap) {
    if (value != 0) line += std::string(" ") + keyword + " " + std::to_string(std::min(value, cap));
}

// A "go" whose search cannot run long: the engine's own reading of the words, with capped values.
std::string boundedGo(const std::vector<std::string>& words, SearchLimits& limits) {
    limits = parseGoLimits(words);
    std::string line = "go";
    if (limits.ponder) line += " ponder";
    if (limits.infinite) line += " infinite";
    appendCapped(line, "wtime", milliseconds(limits.wtime), CLOCK_CAP_MS);
    appendCapped(line, "btime", milliseconds(limits.btime), CLOCK_CAP_MS);
    appendCapped(line, "winc", milliseconds(limits.winc), CLOCK_CAP_MS);
    appendCapped(line, "binc", milliseconds(limits.binc), CLOCK_CAP_MS);
    appendCapped(line, "movestogo", limits.movestogo, INT_MAX);
    appendCapped(line, "depth", limits.depth, DEPTH_CAP);
    appendCapped(line, "movetime", milliseconds(limits.movetime), MOVETIME_CAP_MS);
    // A search that the clock does not end gets a node limit.
    const bool clockEnds = !limits.infinite && limits.depth <= 0 && limits.movetime == 0 && limits.nodes == ~0ULL;
    if (!clockEnds) line += " nodes " + std::to_string(std::min(limits.nodes, NODE_CAP));
    if (!limits.searchmoves.empty()) line += " searchmoves " + limits.searchmoves;
    return line;
}

// Whether the engine would end the program on this "position" line.
bool positionExits(const std::vector<std::string>& words) {
    if (words.size() < 2) return false;
    if (words[1] != "startpos" && words[1] != "fen") return true;
    if (words[1] != "fen") return false;
    std::string fen;
    int fields = 0;
    for (size_t next = 2; next < words.size() && fields < 4 && words[next] != "moves"; ++next) {
        if (fields++ > 0) fen += ' ';
        fen += words[next];
    }
    return fields >= 2 && fenExitsTheEngine(fen);
}

void serveQueuedLines() {
    while (inputPending()) processCommand();
}

// Lines marked to be read while the next search runs.
std::vector<std::string> forNextSearch;

void runSearch(const std::vector<std::string>& words) {
    SearchLimits limits;
    const std::string line = boundedGo(words, limits);
    // The search serves queued lines from its poll, one per poll, as it serves lines read from
    // standard input: first the input's own, then the release of a ponder or infinite search.
    for (const std::string& queued : forNextSearch) queueInputLine(queued);
    forNextSearch.clear();
    if (limits.ponder) queueInputLine("ponderhit");
    if (limits.infinite) queueInputLine("stop");
    // A "position" served during the search takes effect when it ends: the answer belongs to the
    // position (and castling geometry) the search started from.
    const Position searched = currentPosition();
    const CastlingGeometry searchedCastling = castling;
    const std::string output = capturedOutput([&line] {
        executeCommand(line);
        serveQueuedLines();
    });
    FUZZ_CHECK(!searching, "a search still marked as running after " + line);
    const CastlingGeometry current = castling;
    castling = searchedCastling;
    checkSearchOutput(searched, output, !limits.searchmoves.empty(), "after " + line);
    const Move best = lastSearchBestMove;
    FUZZ_CHECK(best == 0 || isLegalMove(searched, best),
               "bestmove " + moveToString(best) + " is illegal in " + toFen(searched) + " after " + line);
    FUZZ_CHECK(best != 0 || !limits.searchmoves.empty() || legalMovesOf(searched).empty(),
               "no bestmove although " + toFen(searched) + " has legal moves, after " + line);
    castling = current;
}

// The line as the harness lets it through (see the top of the file), or false when it is
// dropped. `words` are the words the command processor reads in it.
bool boundLine(std::string& line, std::vector<std::string>& words) {
    // What the command processor reads of the line: it cuts it at its length limit and at a
    // carriage return, form feed or NUL byte.
    std::string visible = line.substr(0, MAX_COMMAND_LENGTH);
    visible.resize(std::min(visible.size(), visible.find_first_of(std::string("\r\f\0", 3))));
    words.clear();
    for (const Token& token : tokenize(visible)) words.push_back(token.text);
    if (words.empty()) return true;
    const std::string& command = words[0];
    if (command == "quit") return false;
    if (command == "position" && positionExits(words)) return false;
    if (command == "setoption") {
        line = boundedSetOption(visible, tokenize(visible));
    } else if (command == "perft" || (command == "go" && words.size() > 1 && words[1] == "perft")) {
        const size_t at = command == "perft" ? 1 : 2;
        int depth = 0;
        if (words.size() > at && parseOptionInt(words[at], depth) && depth > PERFT_CAP) {
            words[at] = std::to_string(PERFT_CAP);
            line.clear();
            for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
        }
    }
    return true;
}

bool startsSearch(const std::vector<std::string>& words) {
    return !words.empty() && words[0] == "go" && !(words.size() > 1 && words[1] == "perft");
}

// Back to the state every input starts from.
void resetEngine() {
    for (const Baseline& option : baseline) {
        auto found = uciOptions.find(option.name);
        if (found == uciOptions.end()) continue;
        const UCIOption& current = found->second;
        if (option.isString) {
            if (*current.stringValue != option.text)
                executeCommand("setoption name " + option.name + " value " +
                               (option.text.empty() ? std::string("<empty>") : option.text));
        } else if (optionIntValue(current) != option.number) {
            executeCommand("setoption name " + option.name + " value " + std::to_string(option.number));
        }
    }
    serveQueuedLines();
    setStartPosition();
    ttClear();
    resetSearchHistory();
    ponderBonusCount = 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startEngineForFuzzing();
    prepareScratchFiles();
    for (const auto& [name, option] : optionsInOrder()) {
        if (option->type == "string")
            baseline.push_back({name, true, 0, *option->stringValue});
        else if (option->type == "check" || option->type == "spin")
            baseline.push_back({name, false, optionIntValue(*option), ""});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetEngine();
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    int searches = 0;
    std::vector<std::string> words;
    for (size_t lines = 0; start <= text.size() && lines < MAX_LINES; ++lines) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;

        const bool duringSearch = !line.empty() && line[0] == '>';
        if (duringSearch) line.erase(0, 1);
        if (!boundLine(line, words)) continue;
        if (duringSearch) {
            // A search started from the queue would not be bounded; during a search the engine
            // ignores a "go" anyway.
            if (!startsSearch(words)) forNextSearch.push_back(line);
            continue;
        }
        if (startsSearch(words)) {
            if (++searches <= MAX_SEARCHES) runSearch(words);
            continue;
        }
        executeCommand(line);
        serveQueuedLines();
    }
    // Marked lines that no search served run as ordinary lines.
    for (const std::string& line : forNextSearch) queueInputLine(line);
    forNextSearch.clear();
    serveQueuedLines();
    return 0;
}
