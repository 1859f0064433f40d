// The engine behind the clients the README shows: an xboard interface through the polyglot
// adapter, with the README's own ini file.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/movetext.h"
#include "board/position.h"
#include "test_support.h"

namespace {

std::string sourcePath(const std::string& relative) { return std::string(TARVOLO_SOURCE_DIR) + "/" + relative; }

// The program's path in PATH or /usr/games (where Debian puts polyglot), else empty.
std::string findProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/games";
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Whether `lines` appear one after the other in the README as an indented block.
bool readmeShows(const std::vector<std::string>& lines) {
    const std::vector<std::string> readme = readLines(sourcePath("README.md"));
    for (size_t start = 0; start + lines.size() <= readme.size(); ++start) {
        size_t i = 0;
        while (i < lines.size() && readme[start + i] == (lines[i].empty() ? "" : "    " + lines[i])) ++i;
        if (i == lines.size()) return true;
    }
    return false;
}

TEST(XboardThroughPolyglot, PlaysWithTheReadmeIniFile) {
    const std::vector<std::string> ini = readLines(sourcePath("examples/tarvolo.ini"));
    ASSERT_FALSE(ini.empty());
    EXPECT_TRUE(readmeShows(ini)) << "README.md no longer shows examples/tarvolo.ini as it is";

    const std::string polyglot = findProgram("polyglot");
    if (polyglot.empty()) GTEST_SKIP() << "polyglot is not installed (Debian package polyglot)";

    // The README's file with the engine it names replaced by the one under test.
    char dirTemplate[] = "/tmp/tarvolo-polyglot-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string iniPath = std::string(dirTemplate) + "/tarvolo.ini";
    {
        std::ofstream out(iniPath);
        for (const std::string& line : ini)
            out << (line.rfind("EngineCommand", 0) == 0 ? "EngineCommand = " + enginePath() : line) << "\n";
    }

    EngineProcess adapter(polyglot, {iniPath});
    adapter.send("xboard");
    adapter.send("protover 2");
    std::vector<std::string> features;
    ASSERT_TRUE(adapter.waitFor("feature done=1", nullptr, 20, &features)) << "the adapter did not start the engine";
    bool named = false;
    for (const std::string& line : features) named = named || line.rfind("feature myname=\"Tarvolo", 0) == 0;
    EXPECT_TRUE(named) << "the adapter does not show the engine's name";

    // One second per move; the engine answers 1.e4 with a legal Black move.
    adapter.send("new");
    adapter.send("st 1");
    adapter.send("usermove e2e4");
    std::string reply;
    ASSERT_TRUE(adapter.waitFor("move ", &reply, 20)) << "no move through the adapter";
    const Position afterE4 = positionFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    Position child;
    EXPECT_TRUE(executeMoveText(afterE4, child, reply.substr(5))) << reply;

    adapter.send("quit");
    EXPECT_EQ(adapter.wait(10), 0);
    unlink(iniPath.c_str());
    rmdir(dirTemplate);
}

} // namespace
