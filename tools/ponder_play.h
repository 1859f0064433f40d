// Playing games between two UCI engines the way a GUI does when pondering is on: after its move an
// engine ponders on the reply it expects; "ponderhit" when that reply comes, "stop" and a fresh
// search when another one does. Every move and every reported variation is checked, and every
// fault is counted on the engine that made it. Used by tools/pondergames.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tools/engine_process.h"
#include "tools/game_record.h"
#include "tools/match_clock.h"
#include "tools/uci_lines.h"

struct PlaySettings {
    int64_t baseMs = 10000;
    int64_t incrementMs = 100;
    int64_t marginMs = 0;      // how far below zero a clock may go before the side loses on time
    int64_t stallMs = 5000;    // how long after its clock ran out (or after "stop") an answer may take
    int64_t handshakeMs = 60000; // for "uciok" and "readyok"; generous, a sanitizer build starts slowly
    int maxPlies = 400;
    bool chess960 = false;
    FILE* log = nullptr;       // protocol traffic, when wanted
};

struct FaultCounts {
    int timeLosses = 0;
    int illegalMoves = 0;       // best moves, including the answer to "stop" of a ponder search
    int illegalPonderMoves = 0;
    int illegalPvs = 0;
    int crashes = 0;            // output ended or the process died
    int stalls = 0;             // no answer long after the clock ran out, or to "stop" or "isready"
    int protocolErrors = 0;     // a best move while pondering, or without a search
};

inline int totalFaults(const FaultCounts& f) {
    return f.timeLosses + f.illegalMoves + f.illegalPonderMoves + f.illegalPvs + f.crashes + f.stalls +
           f.protocolErrors;
}

enum class SearchState { Idle, Thinking, Pondering, Stopping };

struct EngineSide {
    std::string label;   // "A" or "B"
    std::string command; // split at blanks into the program and its arguments
    std::vector<std::pair<std::string, std::string>> options;
    ChildProcess process;
    bool running = false;
    std::string name; // from "id name"

    SearchState state = SearchState::Idle;
    Position root{};          // the position searched: variations are replayed from it
    bool rootHasMoves = true;
    std::string ponderMove;   // the expected reply a ponder search runs on
    SearchTimes times;
    bool answered = false;    // a best move was read for the current search
    BestmoveLine answer;
    SideClock clock;

    FaultCounts faults;
    int64_t lowestClockMs = INT64_MAX;
    int64_t slowestStopMs = 0; // from "stop" to the best move of a ponder search
    int wins = 0, draws = 0, losses = 0;
};

struct PlayContext {
    PlaySettings settings;
    EngineSide* sides[2];
    int gameNumber = 0;
    const GameRecord* game = nullptr; // the game being played, for fault reports
};

inline void logTraffic(PlayContext& ctx, const EngineSide& side, const char* direction, const std::string& line) {
    if (!ctx.settings.log) return;
    std::fprintf(ctx.settings.log, "%lld %s%s %s\n", (long long)monotonicMs(), side.label.c_str(), direction,
                 line.c_str());
}

// A fault report with what is needed to replay the situation.
inline void reportFault(PlayContext& ctx, const EngineSide& side, const std::string& what) {
    std::printf("FAULT game %d, engine %s (%s): %s\n", ctx.gameNumber, side.label.c_str(), side.command.c_str(),
                what.c_str());
    if (ctx.game) std::printf("  game so far: %s\n", positionCommand(*ctx.game).c_str());
    std::fflush(stdout);
    if (ctx.settings.log) std::fflush(ctx.settings.log);
}

inline void send(PlayContext& ctx, EngineSide& side, const std::string& line) {
    logTraffic(ctx, side, ">", line);
    writeLine(side.process, line); // a child that is gone shows as the end of its output
}

inline void handleLine(PlayContext& ctx, EngineSide& side, const std::string& line) {
    logTraffic(ctx, side, "<", line);
    std::vector<std::string> pv;
    if (infoVariation(line, pv)) {
        if (side.state == SearchState::Idle) return;
        int bad = firstIllegalMove(side.root, pv);
        if (bad >= 0) {
            ++side.faults.illegalPvs;
            reportFault(ctx, side,
                        "illegal pv move " + (bad < int(pv.size()) ? pv[size_t(bad)] : std::string("(empty pv)")) +
                            " (move " + std::to_string(bad + 1) + ") from " + toFen(side.root) + ": " + line);
        }
        return;
    }
    BestmoveLine answer;
    if (parseBestmove(line, answer)) {
        if (side.state == SearchState::Idle) {
            ++side.faults.protocolErrors;
            reportFault(ctx, side, "bestmove without a search: " + line);
            return;
        }
        if (side.state == SearchState::Pondering) {
            ++side.faults.protocolErrors;
            reportFault(ctx, side, "bestmove while pondering, before stop or ponderhit: " + line);
        }
        side.times.bestmoveMs = monotonicMs();
        side.answer = answer;
        side.answered = true;
        side.state = SearchState::Idle;
        return;
    }
    if (line.compare(0, 8, "id name ") == 0) side.name = line.substr(8);
}

// Reads and handles every complete line both engines have written so far.
inline void drainOutput(PlayContext& ctx) {
    std::string line;
    for (EngineSide* side : ctx.sides)
        while (takeLine(side->process, line)) handleLine(ctx, *side, line);
}

inline void waitForEither(PlayContext& ctx, int64_t timeoutMs) {
    waitForOutput({&ctx.sides[0]->process, &ctx.sides[1]->process}, int(std::max<int64_t>(0, timeoutMs)));
}

enum class Wait { Done, Crashed, Stalled, OtherCrashed };

// Waits for `side`'s best move until `deadlineMs`, handling the other engine's output meanwhile.
// With `watchOther`, the end of the other engine's output ends the wait too.
inline Wait awaitBestmove(PlayContext& ctx, EngineSide& side, int64_t deadlineMs, bool watchOther) {
    EngineSide& other = *ctx.sides[ctx.sides[0] == &side ? 1 : 0];
    for (;;) {
        drainOutput(ctx);
        if (side.answered) return Wait::Done;
        if (side.process.outputEnded) return Wait::Crashed;
        if (watchOther && other.process.outputEnded) return Wait::OtherCrashed;
        int64_t now = monotonicMs();
        if (now >= deadlineMs) return Wait::Stalled;
        waitForEither(ctx, std::min<int64_t>(deadlineMs - now, 200));
    }
}

// Waits for a line that starts with `prefix` from `side`.
inline Wait awaitLine(PlayContext& ctx, EngineSide& side, const std::string& prefix, int64_t deadlineMs) {
    std::string line;
    for (;;) {
        while (takeLine(side.process, line)) {
            handleLine(ctx, side, line);
            if (line.compare(0, prefix.size(), prefix) == 0) return Wait::Done;
        }
        if (side.process.outputEnded) return Wait::Crashed;
        int64_t now = monotonicMs();
        if (now >= deadlineMs) return Wait::Stalled;
        waitForOutput({&side.process}, int(std::min<int64_t>(deadlineMs - now, 200)));
    }
}

// Records a crash or a stall and ends the process; the next game starts it again.
inline void retire(PlayContext& ctx, EngineSide& side, Wait why, const std::string& during) {
    if (why == Wait::Stalled) {
        ++side.faults.stalls;
        reportFault(ctx, side, "no answer " + during);
    }
    int status = endChild(side.process, 500);
    if (why == Wait::Crashed) {
        ++side.faults.crashes;
        reportFault(ctx, side, "output ended " + during + " (exit status " + std::to_string(status) + ")");
    }
    side.running = false;
    side.state = SearchState::Idle;
}

inline std::vector<std::string> commandWords(const std::string& command) { return splitWords(command); }

// Starts the engine if it is not running and sets it up: "uci", Ponder on, UCI_Chess960 for
// Chess960 games, then the options given for it.
inline bool ensureStarted(PlayContext& ctx, EngineSide& side) {
    if (side.running && !side.process.outputEnded) return true;
    if (side.process.pid > 0) endChild(side.process, 500);
    if (!startChild(side.process, commandWords(side.command))) {
        reportFault(ctx, side, "cannot start the program");
        return false;
    }
    side.running = true;
    side.state = SearchState::Idle;
    send(ctx, side, "uci");
    Wait w = awaitLine(ctx, side, "uciok", monotonicMs() + ctx.settings.handshakeMs);
    if (w != Wait::Done) {
        retire(ctx, side, w, "to uci");
        return false;
    }
    send(ctx, side, "setoption name Ponder value true");
    if (ctx.settings.chess960) send(ctx, side, "setoption name UCI_Chess960 value true");
    for (const auto& [name, value] : side.options) send(ctx, side, "setoption name " + name + " value " + value);
    return true;
}

// Before a game: the hash size of this game (0 keeps it), "ucinewgame" and "isready".
inline bool prepareForGame(PlayContext& ctx, EngineSide& side, int hashMb) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ensureStarted(ctx, side)) continue;
        if (hashMb > 0) send(ctx, side, "setoption name Hash value " + std::to_string(hashMb));
        send(ctx, side, "ucinewgame");
        send(ctx, side, "isready");
        Wait w = awaitLine(ctx, side, "readyok", monotonicMs() + ctx.settings.handshakeMs);
        if (w == Wait::Done) return true;
        retire(ctx, side, w, "to isready");
    }
    return false;
}

inline std::string goCommand(const PlayContext& ctx, const EngineSide& white, const EngineSide& black, bool ponder) {
    std::string inc = std::to_string(ctx.settings.incrementMs);
    return std::string(ponder ? "go ponder" : "go") + " wtime " + std::to_string(white.clock.remainingMs) + " btime " +
           std::to_string(black.clock.remainingMs) + " winc " + inc + " binc " + inc;
}

// Checks the answer to "stop" of a search that is over anyway (a ponder search on the wrong move,
// or any search at the end of a game).
inline void checkStoppedAnswer(PlayContext& ctx, EngineSide& side) {
    if (!bestmoveAcceptable(side.root, side.rootHasMoves, side.answer.move)) {
        ++side.faults.illegalMoves;
        reportFault(ctx, side, "illegal bestmove " + side.answer.move + " after stop, from " + toFen(side.root));
    }
}

// Sends "stop" to a search that is running and reads its best move. False when the engine crashed
// or did not answer (it is then retired).
inline bool stopSearch(PlayContext& ctx, EngineSide& side) {
    if (side.state == SearchState::Idle) return true;
    int64_t stopAt = monotonicMs();
    send(ctx, side, "stop");
    if (side.state != SearchState::Thinking) side.state = SearchState::Stopping;
    Wait w = awaitBestmove(ctx, side, stopAt + ctx.settings.stallMs, false);
    if (w != Wait::Done) {
        retire(ctx, side, w, "to stop");
        return false;
    }
    side.slowestStopMs = std::max(side.slowestStopMs, side.times.bestmoveMs - stopAt);
    checkStoppedAnswer(ctx, side);
    return true;
}

struct GameResult {
    int winner = -1; // index into PlayContext::sides, -1 for a draw
    std::string reason;
};

// Plays one game from `fen`, side 0 of the context White. Faults are counted on the engines.
inline GameResult playGame(PlayContext& ctx, const std::string& fen) {
    const PlaySettings& s = ctx.settings;
    GameRecord game;
    startGame(game, fen);
    ctx.game = &game;
    for (EngineSide* side : ctx.sides) {
        side->clock = SideClock{s.baseMs};
        side->state = SearchState::Idle;
        side->answered = false;
    }
    auto sideOf = [&](Color c) -> EngineSide& { return *ctx.sides[c == WHITE ? 0 : 1]; };
    GameResult result;
    auto lose = [&](EngineSide& loser, const std::string& why) {
        result.winner = ctx.sides[0] == &loser ? 1 : 0;
        result.reason = why;
    };

    for (;;) {
        GameEnd end = gameEnd(game, s.maxPlies);
        if (end == GameEnd::Checkmate) {
            lose(sideOf(sideToMove(currentPosition(game))), gameEndName(end));
            break;
        }
        if (end != GameEnd::None) {
            result.reason = gameEndName(end);
            break;
        }
        const Color us = sideToMove(currentPosition(game));
        EngineSide& mover = sideOf(us);
        EngineSide& other = sideOf(~us);
        const std::string lastMove = game.moves.empty() ? "" : game.moves.back();

        int64_t clockStart;
        if (mover.state == SearchState::Pondering && mover.ponderMove == lastMove) {
            send(ctx, mover, "ponderhit");
            clockStart = mover.times.ponderhitMs = monotonicMs();
            mover.state = SearchState::Thinking;
        } else {
            if (mover.state == SearchState::Pondering && !stopSearch(ctx, mover)) {
                lose(mover, "no answer to stop");
                break;
            }
            mover.root = currentPosition(game);
            mover.rootHasMoves = true;
            mover.answered = false;
            send(ctx, mover, positionCommand(game));
            send(ctx, mover, goCommand(ctx, sideOf(WHITE), sideOf(BLACK), false));
            mover.times = SearchTimes{false, monotonicMs(), -1, -1};
            mover.state = SearchState::Thinking;
            clockStart = mover.times.goMs;
        }

        Wait w = awaitBestmove(ctx, mover, clockStart + mover.clock.remainingMs + s.marginMs + s.stallMs, true);
        if (w == Wait::OtherCrashed) {
            retire(ctx, other, Wait::Crashed, "while pondering");
            lose(other, "crash");
            break;
        }
        if (w != Wait::Done) {
            retire(ctx, mover, w, "to go (clock " + std::to_string(mover.clock.remainingMs) + " ms)");
            lose(mover, w == Wait::Crashed ? "crash" : "stall");
            break;
        }
        const int64_t used = chargedMs(mover.times);
        const bool inTime = chargeMove(mover.clock, used, s.incrementMs, s.marginMs);
        mover.lowestClockMs = std::min(mover.lowestClockMs, mover.clock.lowestMs);
        if (!inTime) {
            ++mover.faults.timeLosses;
            reportFault(ctx, mover, "lost on time: used " + std::to_string(used) + " ms, clock now " +
                                        std::to_string(mover.clock.remainingMs) + " ms");
            lose(mover, "time forfeit");
            break;
        }
        const BestmoveLine answer = mover.answer;
        if (!playMoveText(game, answer.move)) {
            ++mover.faults.illegalMoves;
            reportFault(ctx, mover, "illegal bestmove " + answer.move + " from " + toFen(currentPosition(game)));
            lose(mover, "illegal move");
            break;
        }
        if (answer.ponder.empty()) continue;
        Position afterPonder;
        if (!executeMoveText(currentPosition(game), afterPonder, answer.ponder)) {
            ++mover.faults.illegalPonderMoves;
            reportFault(ctx, mover, "illegal ponder move " + answer.ponder + " after " + answer.move + " from " +
                                        toFen(currentPosition(game)));
            continue;
        }
        if (gameEnd(game, s.maxPlies) != GameEnd::None) continue;
        mover.root = afterPonder;
        mover.root.parent = nullptr;
        mover.rootHasMoves = hasLegalMove(afterPonder);
        mover.ponderMove = answer.ponder;
        mover.answered = false;
        send(ctx, mover, positionCommand(game, {answer.ponder}));
        send(ctx, mover, goCommand(ctx, sideOf(WHITE), sideOf(BLACK), true));
        mover.times = SearchTimes{true, monotonicMs(), -1, -1};
        mover.state = SearchState::Pondering;
    }

    // A search still running (a ponder search, or the other side's after a crash) is stopped and
    // its answer checked like any other.
    for (EngineSide* side : ctx.sides)
        if (side->running && side->state != SearchState::Idle) stopSearch(ctx, *side);
    ctx.game = nullptr;
    return result;
}
