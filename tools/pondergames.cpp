// Plays whole games between two UCI engines with real clocks and pondering on, checking every
// move and every reported variation, and counts the faults: crashes, stalls, losses on time,
// illegal moves, ponder moves and variations. Exits with status 1 when there was any.
//
//   pondergames [options] ENGINE_A_CMD ENGINE_B_CMD
//
// The options are in HELP below (pondergames --help).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "tools/ponder_play.h"
#include "uci/settings.h"

#ifndef TARVOLO_DEFAULT_DATA_DIR
// Used only when the build does not define it, and only when TARVOLO_DATA_DIR is unset or empty; a
// relative path is taken from the working directory.
#define TARVOLO_DEFAULT_DATA_DIR "../shared/data"
#endif

namespace {

// commands[i] and options[i] belong to engine A for i 0 and to engine B for i 1, whichever colour
// that engine plays in a game; the other defaults match those HELP gives.
struct Arguments {
    PlaySettings play;
    int games = 2;
    std::string openings;
    // Read only when seedGiven; otherwise parseArguments draws one from std::random_device, and
    // main prints it so the run can be repeated with --seed.
    uint64_t seed = 0;
    bool seedGiven = false;
    // Empty means no Hash option is sent; otherwise game g (counted from 0) uses hashCycle[g %
    // size], so "16,64" gives 16 MB to games 1, 3, 5 and 64 MB to games 2, 4, 6.
    std::vector<int> hashCycle;
    std::string logPath;
    std::string commands[2];
    std::vector<std::pair<std::string, std::string>> options[2];
};

// Printed to standard output for --help and to standard error after every usage error.
const char* const HELP =
    "usage: pondergames [options] ENGINE_A_CMD ENGINE_B_CMD\n"
    "Plays games between two UCI engines with real clocks and pondering on, and counts their faults.\n"
    "  --games N            games to play (default 2); A has White in the odd-numbered games\n"
    "  --tc BASE+INC        seconds per game and per move (default 10+0.1)\n"
    "  --margin MS          how far below zero a clock may go before a loss on time (default 0)\n"
    "  --stall MS           how long after its clock ran out an engine may stay silent (default 5000)\n"
    "  --openings FILE      EPD or FEN lines (default: openings/8moves_v3_3470.epd, or\n"
    "                       openings/chess960.epd with --chess960, in the data directory)\n"
    "  --chess960           Chess960 games: UCI_Chess960 true in both engines\n"
    "  --seed N             picks the openings; each is played twice with colours reversed\n"
    "  --option-a NAME=VAL  a UCI option for engine A (repeatable, or several separated by ';')\n"
    "  --option-b NAME=VAL  the same for engine B\n"
    "  --hash-cycle L       Hash values (MB, comma-separated) set in both engines before each game in turn\n"
    "  --max-moves N        a game reaching N moves each is a draw (default 200)\n"
    "  --log FILE           writes the protocol traffic with times in ms\n"
    "Exit status: 0 when every game was played without a fault, 1 after a fault, 2 for bad arguments.\n";

// Never returns, so the parsers below can call it in the middle of a check without a path that
// continues.
[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr, "pondergames: %s\n%s", problem.c_str(), HELP);
    std::exit(2);
}

// Accepts only a non-negative decimal number with nothing after it; "12x", "-3" and "" all end the
// program through usage with status 2.
long long wholeNumber(const std::string& text, const char* what) {
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    // The empty test is needed because strtoll on "" leaves end at the terminator, which would
    // pass the *end check.
    if (text.empty() || *end || value < 0) usage(std::string("not a number for ") + what + ": " + text);
    return value;
}

// "10+0.1" or "10" in seconds, into milliseconds.
void parseTimeControl(const std::string& text, PlaySettings& play) {
    // For "10" plus is npos, so basePart is the whole text and incPart stays empty, giving no
    // increment.
    size_t plus = text.find('+');
    // The parts are named so that `end` points into strings that are still alive when it is read.
    const std::string basePart = text.substr(0, plus);
    const std::string incPart = plus == std::string::npos ? std::string() : text.substr(plus + 1);
    char* end = nullptr;
    double base = std::strtod(basePart.c_str(), &end);
    // A base of zero is refused while an increment of zero is allowed; "10+0.1" gives base 10 and
    // inc 0.1.
    if (basePart.empty() || *end || base <= 0) usage("bad time control: " + text);
    double inc = 0;
    if (plus != std::string::npos) {
        inc = std::strtod(incPart.c_str(), &end);
        if (incPart.empty() || *end || inc < 0) usage("bad time control: " + text);
    }
    // Rounds to the nearest millisecond: 10 s gives 10000 ms and 0.1 s gives 100 ms.
    play.baseMs = (long long)(base * 1000 + 0.5);
    play.incrementMs = (long long)(inc * 1000 + 0.5);
}

// "Name=Value", several separated by ';'. The name may contain blanks.
void addOptions(const std::string& text, std::vector<std::pair<std::string, std::string>>& out) {
    size_t start = 0;
    // Running while start <= size means a text ending in ';' still reaches the break; empty items,
    // as between ";;", are skipped. "Hash=16;Threads=2" yields (Hash, 16) and (Threads, 2).
    while (start <= text.size()) {
        size_t semi = text.find(';', start);
        std::string item = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
        if (!item.empty()) {
            size_t eq = item.find('=');
            // Only the first '=' splits, so a value may hold further '=' signs or be empty, while
            // an empty name is refused.
            if (eq == std::string::npos || eq == 0) usage("option is not NAME=VALUE: " + item);
            out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        }
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
}

// Options and the two engine commands may come in any order; the first command is A and the second
// B, and any other count of non-options ends through usage.
Arguments parseArguments(int argc, char** argv) {
    Arguments a;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the following argument by advancing i, so the loop does not treat that value as
        // an argument of its own.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        // The value is cast to int without a bound, so a huge number wraps before the check that
        // --games is at least 1.
        if (arg == "--games") a.games = int(wholeNumber(value(), "--games"));
        else if (arg == "--tc") parseTimeControl(value(), a.play);
        else if (arg == "--margin") a.play.marginMs = wholeNumber(value(), "--margin");
        else if (arg == "--stall") a.play.stallMs = wholeNumber(value(), "--stall");
        else if (arg == "--openings") a.openings = value();
        else if (arg == "--chess960") a.play.chess960 = true;
        else if (arg == "--seed") a.seed = uint64_t(wholeNumber(value(), "--seed")), a.seedGiven = true;
        else if (arg == "--option-a") addOptions(value(), a.options[0]);
        else if (arg == "--option-b") addOptions(value(), a.options[1]);
        else if (arg == "--max-moves") a.play.maxPlies = 2 * int(wholeNumber(value(), "--max-moves"));
        else if (arg == "--log") a.logPath = value();
        else if (arg == "--hash-cycle") {
            std::string list = value();
            // "64,,128" or a trailing comma yields an empty item, which wholeNumber refuses.
            for (size_t start = 0; start <= list.size();) {
                size_t comma = list.find(',', start);
                std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                int mb = int(wholeNumber(item, "--hash-cycle"));
                // Zero is refused because prepareForGame reads a hash size of 0 as "keep the
                // current size".
                if (mb < 1) usage("hash sizes start at 1 MB");
                a.hashCycle.push_back(mb);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(HELP, stdout);
            std::exit(0);
        }
        else if (arg.size() > 1 && arg[0] == '-') usage("unknown option " + arg);
        else positional.push_back(arg);
    }
    if (positional.size() != 2) usage("two engine commands are needed");
    if (a.games < 1) usage("--games must be at least 1");
    a.commands[0] = positional[0];
    a.commands[1] = positional[1];
    // The default file is picked only after every option is read, so --chess960 anywhere on the
    // line selects the Chess960 openings.
    if (a.openings.empty()) {
        const char* env = std::getenv("TARVOLO_DATA_DIR");
        std::string dir = env && *env ? env : TARVOLO_DEFAULT_DATA_DIR;
        a.openings = dir + (a.play.chess960 ? "/openings/chess960.epd" : "/openings/8moves_v3_3470.epd");
    }
    if (!a.seedGiven) a.seed = uint64_t(std::random_device{}());
    return a;
}

// A file that cannot be opened reads as no lines, so an empty list comes back and main exits with
// status 2. Each kept line is in fenOfEpdLine's form, with "0 1" where the counters were missing.
std::vector<std::string> readOpenings(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> fens;
    std::string line;
    while (std::getline(in, line)) {
        std::string fen = fenOfEpdLine(line);
        GameRecord check;
        if (!fen.empty() && startGame(check, fen)) fens.push_back(fen);
    }
    return fens;
}

// INT64_MAX is where lowestClockMs starts, so "-" marks an engine that never completed a charged
// move.
std::string clockText(int64_t ms) { return ms == INT64_MAX ? std::string("-") : std::to_string(ms); }

// The W/D/L line is engine A's, over both colours; endings are listed in the order they first
// occurred, each with its count.
void printSummary(const Arguments& args, const EngineSide sides[2], int played, const std::vector<std::string>& ends) {
    std::printf("\n==================== SUMMARY (%d games, tc %lld+%lld ms%s) ====================\n", played,
                (long long)args.play.baseMs, (long long)args.play.incrementMs, args.play.chess960 ? ", chess960" : "");
    std::printf("games played: %d\n", played);
    std::printf("W/D/L (A): %d / %d / %d\n", sides[0].wins, sides[0].draws, sides[0].losses);
    std::printf("endings:");
    for (size_t i = 0; i < ends.size(); ++i) std::printf("%s %s", i ? "," : "", ends[i].c_str());
    std::printf("\n");
    for (int i = 0; i < 2; ++i) {
        const EngineSide& e = sides[i];
        const FaultCounts& f = e.faults;
        std::printf("engine %s (%s): time losses %d, illegal moves %d, illegal ponder moves %d, illegal pvs %d, "
                    "crashes %d, stalls %d, protocol errors %d, lowest clock %s ms, slowest stop %lld ms\n",
                    e.label.c_str(), e.command.c_str(), f.timeLosses, f.illegalMoves, f.illegalPonderMoves,
                    f.illegalPvs, f.crashes, f.stalls, f.protocolErrors, clockText(e.lowestClockMs).c_str(),
                    (long long)e.slowestStopMs);
    }
    std::printf("faults: %d\n", totalFaults(sides[0].faults) + totalFaults(sides[1].faults));
}

} // namespace

int main(int argc, char** argv) {
    Arguments args = parseArguments(argc, argv);
    // Runs before readOpenings, which already builds positions with the board code to check each
    // line.
    initAttackTables();
    optChess960 = args.play.chess960 ? 1 : 0; // how the board code writes and reads castling moves

    std::vector<std::string> openings = readOpenings(args.openings);
    if (openings.empty()) {
        std::fprintf(stderr, "pondergames: no positions in %s\n", args.openings.c_str());
        return 2;
    }
    FILE* log = nullptr;
    if (!args.logPath.empty() && !(log = std::fopen(args.logPath.c_str(), "w"))) {
        std::fprintf(stderr, "pondergames: cannot write %s\n", args.logPath.c_str());
        return 2;
    }
    args.play.log = log;

    // These records outlive each game: processes, fault counts and results build up across the
    // run, while playGame resets only the clocks and search state.
    EngineSide sides[2];
    for (int i = 0; i < 2; ++i) {
        sides[i].label = i == 0 ? "A" : "B";
        sides[i].command = args.commands[i];
        sides[i].options = args.options[i];
    }
    std::printf("pondergames: %d games, tc %lld+%lld ms, openings %s (%zu), seed %llu\n", args.games,
                (long long)args.play.baseMs, (long long)args.play.incrementMs, args.openings.c_str(), openings.size(),
                (unsigned long long)args.seed);
    std::fflush(stdout);

    std::mt19937_64 random(args.seed);
    std::vector<std::string> endNames;
    std::vector<int> endCounts;
    int played = 0;
    std::string fen;
    for (int g = 0; g < args.games; ++g) {
        // Even g draws a new opening and the odd game after it reuses it with colours reversed,
        // because white is g % 2: games 1 and 2 share a position with A White first. With an odd
        // --games the last opening is played once.
        if (g % 2 == 0) fen = openings[random() % openings.size()];
        PlayContext ctx;
        ctx.settings = args.play;
        ctx.gameNumber = g + 1;
        int hash = args.hashCycle.empty() ? 0 : args.hashCycle[size_t(g) % args.hashCycle.size()];
        // Because of &&, B is not prepared when A fails; prepareForGame itself makes two attempts,
        // restarting a retired engine once.
        bool ready = prepareForGame(ctx, sides[0], hash) && prepareForGame(ctx, sides[1], hash);
        if (!ready) {
            std::printf("pondergames: an engine cannot be started or set up; stopping after %d games\n", played);
            break;
        }
        const int white = g % 2; // A has White in games 1, 3, 5, ...
        ctx.sides[0] = &sides[white];
        ctx.sides[1] = &sides[1 - white];
        const int64_t started = monotonicMs();
        GameResult r = playGame(ctx, fen);
        ++played;
        // ctx.sides is in colour order, so winner 0 means White won and scores "1-0".
        const char* score = r.winner < 0 ? "1/2-1/2" : r.winner == 0 ? "1-0" : "0-1";
        if (r.winner < 0) {
            ++sides[0].draws;
            ++sides[1].draws;
        } else {
            // r.winner indexes ctx.sides, not sides, since the two are swapped in games where B is
            // White.
            ++ctx.sides[r.winner]->wins;
            ++ctx.sides[1 - r.winner]->losses;
        }
        size_t k = 0;
        while (k < endNames.size() && endNames[k] != r.reason) ++k;
        if (k == endNames.size()) endNames.push_back(r.reason), endCounts.push_back(0);
        ++endCounts[k];
        // The clocks shown are what remains after the last charged move, increment included.
        std::printf("game %d: %s (White) - %s: %s %s, %.1f s, clocks left %s / %s ms, from %s\n", g + 1,
                    ctx.sides[0]->label.c_str(), ctx.sides[1]->label.c_str(), score, r.reason.c_str(),
                    double(monotonicMs() - started) / 1000, clockText(ctx.sides[0]->clock.remainingMs).c_str(),
                    clockText(ctx.sides[1]->clock.remainingMs).c_str(), fen.c_str());
        std::fflush(stdout);
    }

    for (EngineSide& side : sides) {
        // An engine retired during the last game is already ended and gets no "quit".
        if (!side.running) continue;
        // A context without a game, so a fault reported here shows game 0 and no moves so far.
        PlayContext ctx;
        ctx.settings = args.play;
        ctx.sides[0] = &sides[0];
        ctx.sides[1] = &sides[1];
        send(ctx, side, "quit");
        // Waits up to handshakeMs for a voluntary exit; a nonzero status, including 128 + 9 after
        // the SIGKILL at the deadline, counts as a crash.
        int status = endChild(side.process, int(args.play.handshakeMs));
        if (status != 0) {
            ++side.faults.crashes;
            reportFault(ctx, side, "exit status " + std::to_string(status) + " after quit");
        }
    }
    if (log) std::fclose(log);

    std::vector<std::string> ends;
    for (size_t k = 0; k < endNames.size(); ++k) ends.push_back(endNames[k] + " " + std::to_string(endCounts[k]));
    printSummary(args, sides, played, ends);
    // Requires every game to have been played, so a run stopped because an engine could not be set
    // up exits with 1 even when no fault was counted.
    bool clean = played == args.games && totalFaults(sides[0].faults) + totalFaults(sides[1].faults) == 0;
    return clean ? 0 : 1;
}
