// Real games with pondering between two engine processes, played by the game driver: every game
// must end without a crash, a stall, a loss on time or an illegal move, ponder move or variation.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

std::string runDriver(const std::string& arguments, int& status) {
    std::string command = std::string(TARVOLO_PONDERGAMES_PATH) + " " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

TEST(PonderGamesSlow, FastGamesWithPonderingEndCleanly) {
    struct Case {
        const char* name;
        const char* openings;
        const char* arguments;
    } const cases[] = {
        {"standard", "openings/8moves_v3_3470.epd", "--seed 7"},
        {"chess960, MultiPV 2, hash changed between games", "openings/chess960.epd",
         "--seed 11 --chess960 --hash-cycle 1,16 --option-a MultiPV=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        REQUIRE_DATA(c.openings);
        const std::string engine = enginePath();
        int status = -1;
        // The machine may be shared: a clock may overrun by a second before the game counts as lost
        // on time, so that a busy scheduler does not fail the test. Crashes, stalls and illegal output
        // must not happen at all.
        std::string output = runDriver("--games 2 --tc 2+0.05 --margin 1000 --openings " + dataPath(c.openings) + " " +
                                           c.arguments + " " + engine + " " + engine,
                                       status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("games played: 2\n"), std::string::npos) << output;
        EXPECT_NE(output.find("faults: 0\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("FAULT"), std::string::npos) << output;
    }
}

} // namespace
