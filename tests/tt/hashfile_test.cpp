#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/movetext.h"
#include "search/search_state.h"
#include "test_support.h"
#include "tt/hashfile.h"
#include "tt/tt.h"
#include "uci/input.h"
#include "uci/protocol.h"
#include "uci/settings.h"

namespace {
std::string tempPath(const std::string& name) {
    std::string dir = ::testing::TempDir();
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + "tarvolo-" + std::to_string(getpid()) + "-" + name;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string randomBytes(size_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += 8) {
        uint64_t word = random();
        std::memcpy(&bytes[i], &word, std::min<size_t>(8, size - i));
    }
    return bytes;
}

std::string tableBytes() { return std::string(reinterpret_cast<const char*>(tt.buckets), ttSizeBytes()); }

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Entries of a table image whose key is not 0.
size_t filledEntries(const std::string& image) {
    size_t filled = 0;
    for (size_t at = 0; at + 16 <= image.size(); at += 16) {
        uint64_t key;
        std::memcpy(&key, &image[at], 8);
        filled += key != 0;
    }
    return filled;
}

std::string run(void (*action)()) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

class HashFile : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::internal::CaptureStdout();
        ttResize(1);
        testing::internal::GetCapturedStdout();
        ASSERT_GT(ttSizeBytes(), 0u);
        ASSERT_NE(tt.buckets, nullptr);
    }
    void TearDown() override {
        optHashFileName.clear();
        searching = false;
        testing::internal::CaptureStdout();
        ttResize(128);
        testing::internal::GetCapturedStdout();
    }
    // Fills the table as searches would: stores of every kind over several generations.
    static void fillTable(uint64_t seed) {
        ttClear();
        std::mt19937_64 random(seed);
        const uint64_t stores = tt.bucketCount * 8;
        for (uint64_t i = 0; i < stores; ++i) {
            if (i % (stores / 5) == 0) ttNewSearch();
            const int flags[] = {BOUND_UPPER, BOUND_LOWER, BOUND_EXACT, BOUND_EXACT | BOUND_TERMINAL};
            ttStore(random() | 1, int(random() % 120) - 10, int(random() % 65001) - 32500,
                    flags[random() % 4], Move(random() & 0x7fff), int(random() % 2));
        }
    }
};
} // namespace

TEST_F(HashFile, SaveThenLoadRestoresEveryByte) {
    fillTable(1);
    const std::string saved = tableBytes();
    optHashFileName = tempPath("table.hash");
    EXPECT_EQ(run(saveHashFile), "info string Saving Hash\ninfo string Hash Saved\n");

    std::ifstream in(optHashFileName, std::ios::binary | std::ios::ate);
    EXPECT_EQ(uint64_t(in.tellg()), ttSizeBytes());

    fillTable(2);
    tt.generation = 17;
    tt.filledCount = 1234;
    EXPECT_EQ(run(loadHashFile),
              "info string Loading Hash from " + optHashFileName + "\ninfo string Hash Loaded\n");
    EXPECT_TRUE(tableBytes() == saved);
    // The counters belong to the running table, not to the file.
    EXPECT_EQ(tt.generation, 17u);
    EXPECT_EQ(tt.filledCount, 1234u);
    unlink(optHashFileName.c_str());
}

// Every failure gives its line and leaves the table as it was.
// A file may hold anything: it loads, and only entries the table could never have written (the key
// word reserved for entries being written, scores outside the stored range) are left out.
TEST_F(HashFile, GarbageOfTheRightSizeLoads) {
    std::string bytes = randomBytes(ttSizeBytes(), 10);
    // A few entries with the reserved key word and with extreme scores, and one sound entry.
    auto putEntry = [&](size_t index, uint64_t key, int16_t score) {
        std::memcpy(&bytes[index * 16], &key, 8);
        std::memcpy(&bytes[index * 16 + 8], &score, 2);
    };
    putEntry(0, ~0ULL, 0);
    putEntry(1, 0x1234, 32767);
    putEntry(2, 0x5678, -32768);
    putEntry(3, 0x9abc, 32500);
    putEntry(4, 0xdef0, -32500);
    optHashFileName = tempPath("garbage.hash");
    writeFile(optHashFileName, bytes);
    EXPECT_EQ(run(loadHashFile),
              "info string Loading Hash from " + optHashFileName + "\ninfo string Hash Loaded\n");

    const std::string loaded = tableBytes();
    size_t dropped = 0;
    for (size_t i = 0; i < loaded.size() / 16; ++i) {
        std::string entry = loaded.substr(i * 16, 16), original = bytes.substr(i * 16, 16);
        uint64_t key;
        int16_t score;
        std::memcpy(&key, original.data(), 8);
        std::memcpy(&score, original.data() + 8, 2);
        bool impossible = key == ~0ULL || score > 32500 || score < -32500;
        EXPECT_EQ(entry, impossible ? std::string(16, '\0') : original) << "entry " << i;
        dropped += impossible;
    }
    EXPECT_GE(dropped, size_t(3));
    unlink(optHashFileName.c_str());
}

TEST_F(HashFile, FailuresAreReportedAndLeaveTheTable) {
    const std::string missing = tempPath("missing.hash");
    const std::string halfSize = tempPath("half.hash");
    const std::string oneByteMore = tempPath("more.hash");
    writeFile(halfSize, randomBytes(ttSizeBytes() / 2, 3));
    writeFile(oneByteMore, randomBytes(ttSizeBytes() + 1, 4));
    struct Case {
        void (*action)();
        std::string name;
        std::string output;
    } cases[] = {
        {saveHashFile, "", "info string failed to open \n"},
        {saveHashFile, "/no/such/dir/table.hash", "info string failed to open /no/such/dir/table.hash\n"},
        {saveHashFile, dataDir(), "info string failed to open " + dataDir() + "\n"},
        {saveHashFile, "/dev/full", "info string Saving Hash\ninfo string error writing file /dev/full\n"},
        {loadHashFile, "", "info string no such file \n"},
        {loadHashFile, missing, "info string no such file " + missing + "\n"},
        {loadHashFile, dataDir(), "info string no such file " + dataDir() + "\n"},
        {loadHashFile, halfSize,
         "info string Loading Hash from " + halfSize + "\ninfo string File size does not match Hash size\n"},
        {loadHashFile, oneByteMore,
         "info string Loading Hash from " + oneByteMore +
             "\ninfo string File size does not match Hash size\n"},
    };
    fillTable(5);
    const std::string before = tableBytes();
    for (const Case& c : cases) {
        optHashFileName = c.name;
        EXPECT_EQ(run(c.action), c.output);
        EXPECT_TRUE(tableBytes() == before) << c.name;
    }
    unlink(halfSize.c_str());
    unlink(oneByteMore.c_str());
}

namespace {
// A directory of its own for one test, removed with everything left in it.
struct TempDirectory {
    std::string path;
    TempDirectory() {
        std::string pattern = tempPath("dir-XXXXXX");
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDirectory() {
        if (path.empty()) return;
        chmod(path.c_str(), 0700);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Lowers this process's file-size limit while it lives: a write beyond the limit fails (the
// signal it would raise is ignored), as on a full disk.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int) = SIG_DFL;
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedHandler);
    }
};
} // namespace

// A save goes to a temporary file that replaces the old file only once the whole image is written:
// a save that fails leaves the old file byte for byte and nothing else beside it.
TEST_F(HashFile, AFailedSaveLeavesTheOldFile) {
    TempDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/table.hash";
    const std::string old = randomBytes(ttSizeBytes(), 30);
    const std::string writeError = "info string Saving Hash\ninfo string error writing file " + path + "\n";
    struct Case {
        const char* what;
        rlim_t sizeLimit; // 0: none
        bool lockDirectory;
        std::string output;
    } cases[] = {
        {"the first write fails", 4096, false, writeError},
        {"a write fails part-way", ttSizeBytes() / 2, false, writeError},
        {"the directory takes no new file", 0, true, "info string failed to open " + path + "\n"},
    };
    fillTable(31);
    optHashFileName = path;
    for (const Case& c : cases) {
        if (c.lockDirectory && geteuid() == 0) {
            // Permissions do not stop the superuser from creating files.
            std::cout << "[ SKIPPED  ] case \"" << c.what << "\": running as root\n";
            continue;
        }
        writeFile(path, old);
        if (c.lockDirectory) {
            ASSERT_EQ(chmod(dir.path.c_str(), 0500), 0);
        }
        std::string output;
        if (c.sizeLimit) {
            FileSizeLimit limit(c.sizeLimit);
            output = run(saveHashFile);
        } else {
            output = run(saveHashFile);
        }
        chmod(dir.path.c_str(), 0700);
        EXPECT_EQ(output, c.output) << c.what;
        EXPECT_TRUE(fileBytes(path) == old) << c.what << ": the old file changed";
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"table.hash"}) << c.what;
    }
}

// A save that succeeds replaces the whole file (a longer old file leaves no tail), keeps its
// permissions, and through a symbolic link replaces the file the link leads to.
TEST_F(HashFile, ASaveReplacesTheWholeFile) {
    TempDirectory dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir.path + "/table.hash";
    const std::string link = dir.path + "/link.hash";
    const std::string fresh = dir.path + "/new.hash";
    ASSERT_EQ(symlink("table.hash", link.c_str()), 0);
    struct Case {
        std::string name;
        std::vector<std::string> entries;
    } cases[] = {
        {path, {"link.hash", "table.hash"}},
        {link, {"link.hash", "table.hash"}},
        {fresh, {"link.hash", "new.hash", "table.hash"}},
    };
    uint64_t seed = 40;
    for (const Case& c : cases) {
        writeFile(path, randomBytes(ttSizeBytes() + 1000, seed));
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        fillTable(++seed);
        optHashFileName = c.name;
        EXPECT_EQ(run(saveHashFile), "info string Saving Hash\ninfo string Hash Saved\n") << c.name;
        EXPECT_TRUE(fileBytes(c.name) == tableBytes()) << c.name;
        struct stat info;
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << c.name;
        ASSERT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.name;
        EXPECT_EQ(dir.entries(), c.entries) << c.name;
    }
}

// A file saved with one "Hash" size does not load into a table of another.
TEST_F(HashFile, FileOfAnotherTableSizeIsRefused) {
    optHashFileName = tempPath("small-table.hash");
    fillTable(6);
    run(saveHashFile);
    testing::internal::CaptureStdout();
    ttResize(2);
    testing::internal::GetCapturedStdout();
    fillTable(7);
    const std::string before = tableBytes();
    EXPECT_EQ(run(loadHashFile), "info string Loading Hash from " + optHashFileName +
                                     "\ninfo string File size does not match Hash size\n");
    EXPECT_TRUE(tableBytes() == before);
    unlink(optHashFileName.c_str());
}

TEST_F(HashFile, LoadWaitsForNoSearch) {
    optHashFileName = tempPath("during-search.hash");
    fillTable(8);
    run(saveHashFile);
    fillTable(9);
    const std::string before = tableBytes();
    searching = true;
    std::string output = run(loadHashFile);
    EXPECT_EQ(output.rfind("info string ", 0), 0u) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    EXPECT_TRUE(tableBytes() == before);
    searching = false;
    EXPECT_EQ(run(loadHashFile),
              "info string Loading Hash from " + optHashFileName + "\ninfo string Hash Loaded\n");
    unlink(optHashFileName.c_str());
}

// Through "setoption", as after a search (the table is marked as used): the hash-file options keep
// the table byte for byte and its mark, also when they arrive during a search and their work waits
// for its end; any other option empties it, also when it arrives together with a save.
TEST_F(HashFile, HashFileOptionsKeepAUsedTable) {
    const std::string path = tempPath("options.hash");
    const std::string name = "setoption name Hash File Name value " + path;
    const std::string save = "setoption name Save Hash to File";
    const std::string load = "setoption name Load Hash from File";
    const std::string other = "setoption name MultiPV value 1";
    struct Case {
        std::vector<std::string> commands;
        bool duringSearch;
        bool keepsTable;
    } cases[] = {
        {{name}, false, true},
        {{"setoption name hash file name value " + path}, false, true},
        {{name, save}, false, true},
        {{name, load}, false, true},
        {{name, save}, true, true},
        {{name, load}, true, true},
        {{other}, false, false},
        {{name, save, other}, true, false},
    };
    for (const Case& c : cases) {
        const std::string what = c.commands.back() + (c.duringSearch ? " during a search" : "");
        unlink(path.c_str());
        fillTable(20); // the same table every time, so a load of the file saved before changes nothing
        ttDirty = true;
        const std::string before = tableBytes();
        const bool saves = std::find(c.commands.begin(), c.commands.end(), save) != c.commands.end();
        if (std::find(c.commands.begin(), c.commands.end(), load) != c.commands.end()) writeFile(path, before);

        testing::internal::CaptureStdout();
        searching = c.duringSearch;
        for (const std::string& command : c.commands) executeCommand(command);
        searching = false;
        runDeferredCommands();
        const std::string output = testing::internal::GetCapturedStdout();

        if (saves) {
            EXPECT_NE(output.find("info string Hash Saved\n"), std::string::npos) << what << ": " << output;
            EXPECT_TRUE(fileBytes(path) == before) << what << ": the file is not the table image";
        }
        if (c.keepsTable) {
            EXPECT_TRUE(tableBytes() == before) << what;
            EXPECT_TRUE(ttDirty) << what << ": the table is no longer marked as used";
        } else {
            EXPECT_EQ(filledEntries(tableBytes()), 0u) << what;
            EXPECT_FALSE(ttDirty) << what;
        }
    }

    // A table that no search has used yet holds results once a file is loaded into it, so the next
    // option change empties it.
    ttClear();
    optHashFileName = path;
    EXPECT_EQ(run(loadHashFile), "info string Loading Hash from " + path + "\ninfo string Hash Loaded\n");
    EXPECT_TRUE(ttDirty);
    testing::internal::CaptureStdout();
    executeCommand(other);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(filledEntries(tableBytes()), 0u);
    unlink(path.c_str());
}

// Through the engine program: whatever a loaded file holds, the engine searches and plays legal moves.
namespace {
const std::vector<std::string> SEARCH_FENS = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
};

// Runs "go depth N" on each position after `setup`; checks bestmove and ponder move are legal.
void expectLegalPlay(const std::vector<std::string>& setup, int depth) {
    EngineProcess engine;
    for (const std::string& command : setup) engine.send(command);
    for (const std::string& fen : SEARCH_FENS) {
        engine.send("position fen " + fen);
        engine.send("go depth " + std::to_string(depth));
        std::string line;
        ASSERT_TRUE(engine.waitFor("bestmove", &line, 60)) << fen;
        std::istringstream words(line);
        std::string keyword, best, ponderWord, ponder;
        words >> keyword >> best >> ponderWord >> ponder;
        Position pos = positionFromFen(fen), child;
        ASSERT_TRUE(executeMoveText(pos, child, best)) << fen << ": " << line;
        if (ponderWord == "ponder") {
            Position grandchild;
            EXPECT_TRUE(executeMoveText(child, grandchild, ponder)) << fen << ": " << line;
        }
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

std::vector<std::string> loadCommands(const std::string& path) {
    return {"setoption name Hash value 1", "setoption name Hash File Name value " + path,
            "setoption name Load Hash from File", "isready"};
}
} // namespace

TEST(HashFileProtocol, RandomBytesLoadAndPlayGoesOn) {
    const std::string path = tempPath("random-protocol.hash");
    writeFile(path, randomBytes(ttBucketCountFor(1) * sizeof(TTBucket), 12));
    {
        EngineProcess engine;
        for (const std::string& command : loadCommands(path)) engine.send(command);
        std::vector<std::string> seen;
        EXPECT_TRUE(engine.waitFor("readyok", nullptr, 10, &seen));
        EXPECT_NE(std::find(seen.begin(), seen.end(), "info string Hash Loaded"), seen.end());
        engine.send("quit");
        engine.wait();
    }
    expectLegalPlay(loadCommands(path), 6);
    unlink(path.c_str());
}

// A table saved from real searches, then every stored move replaced by a random word and every
// entry made a deep exact result: the positions' keys match, so the search meets these entries.
TEST(HashFileProtocol, EntriesWithIllegalMovesAreNeverPlayed) {
    const std::string path = tempPath("scrambled-protocol.hash");
    {
        EngineProcess engine;
        engine.send("setoption name Hash value 1");
        engine.send("setoption name Hash File Name value " + path);
        for (const std::string& fen : SEARCH_FENS) {
            engine.send("position fen " + fen);
            engine.send("go depth 7");
            ASSERT_TRUE(engine.waitFor("bestmove", nullptr, 60));
        }
        engine.send("setoption name Save Hash to File");
        engine.send("isready");
        std::vector<std::string> seen;
        EXPECT_TRUE(engine.waitFor("readyok", nullptr, 30, &seen));
        EXPECT_NE(std::find(seen.begin(), seen.end(), "info string Hash Saved"), seen.end());
        engine.send("quit");
        engine.wait();
    }
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(bytes.size(), ttBucketCountFor(1) * sizeof(TTBucket));
    std::mt19937 random(13);
    int scrambled = 0;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        uint64_t key;
        std::memcpy(&key, &bytes[at], 8);
        if (!key) continue;
        uint16_t move = uint16_t(random());
        int16_t depth = 200;
        int16_t score = int16_t(int(random() % 65001) - 32500);
        std::memcpy(&bytes[at + 8], &score, 2);
        std::memcpy(&bytes[at + 10], &move, 2);
        std::memcpy(&bytes[at + 12], &depth, 2);
        bytes[at + 14] = char(BOUND_EXACT);
        ++scrambled;
    }
    EXPECT_GT(scrambled, 1000);
    writeFile(path, bytes);
    expectLegalPlay(loadCommands(path), 7);
    unlink(path.c_str());
}

// Through the engine program, the way a user keeps analysis: the same search from the start
// position, with naming, saving and loading the file around it. A search that finds the analysis
// in the table searches far fewer nodes than a fresh engine; one that finds the table emptied
// searches exactly as many (one thread searches deterministically).
namespace {
constexpr int WORKFLOW_DEPTH = 12;
const char* const GO_FRESH = "go: as many nodes as a fresh engine";
const char* const GO_FEWER = "go: far fewer nodes than a fresh engine";
const std::string SAVE = "setoption name Save Hash to File";
const std::string LOAD = "setoption name Load Hash from File";

std::string workflowFile(char file) { return tempPath(std::string("workflow-") + file + ".hash"); }
std::string nameFile(char file) { return "setoption name Hash File Name value " + workflowFile(file); }

// Starts an engine with the book off and a 2-megabyte table.
void startWorkflowEngine(EngineProcess& engine) {
    engine.send("setoption name OwnBook value false");
    engine.send("setoption name Hash value 2");
}

// Runs the search and returns the nodes of its last report, or 0 when it gave none.
uint64_t searchNodes(EngineProcess& engine) {
    engine.send("position startpos");
    engine.send("go depth " + std::to_string(WORKFLOW_DEPTH));
    std::vector<std::string> seen;
    EXPECT_TRUE(engine.waitFor("bestmove", nullptr, 60, &seen));
    uint64_t nodes = 0;
    for (const std::string& line : seen) {
        size_t at = line.find(" nodes ");
        if (line.rfind("info ", 0) == 0 && at != std::string::npos) nodes = std::stoull(line.substr(at + 7));
    }
    return nodes;
}

enum class Holds { Analysis, Nothing };
struct FileCheck {
    char file;
    Holds holds;
    char sameAs = 0; // byte for byte the same as this file
};
struct Workflow {
    const char* what;
    std::vector<std::string> steps;
    std::vector<FileCheck> files;
};
} // namespace

TEST(HashFileProtocol, NamingSavingAndLoadingKeepTheAnalysis) {
    uint64_t freshNodes = 0;
    {
        EngineProcess engine;
        startWorkflowEngine(engine);
        freshNodes = searchNodes(engine);
        engine.send("quit");
        engine.wait();
    }
    ASSERT_GT(freshNodes, 0u);

    // The rows run in order: the later ones load the file "A" that the first one saved.
    const Workflow workflows[] = {
        {"search, then name, then save",
         {GO_FRESH, nameFile('A'), SAVE, nameFile('B'), SAVE, GO_FEWER},
         {{'A', Holds::Analysis}, {'B', Holds::Analysis, 'A'}}},
        {"name, then search, then save", {nameFile('C'), GO_FRESH, SAVE, GO_FEWER}, {{'C', Holds::Analysis}}},
        {"a fresh engine loads the file", {nameFile('A'), LOAD, nameFile('D'), SAVE, GO_FEWER},
         {{'D', Holds::Analysis, 'A'}}},
        {"a load, then another option", {nameFile('A'), LOAD, "setoption name MultiPV value 1", GO_FRESH}, {}},
        {"a search, then another option",
         {GO_FRESH, "setoption name MultiPV value 1", nameFile('E'), SAVE},
         {{'E', Holds::Nothing}}},
    };
    for (const Workflow& workflow : workflows) {
        SCOPED_TRACE(workflow.what);
        EngineProcess engine;
        startWorkflowEngine(engine);
        for (const std::string& step : workflow.steps) {
            if (step == GO_FRESH || step == GO_FEWER) {
                const uint64_t nodes = searchNodes(engine);
                if (step == GO_FRESH) EXPECT_EQ(nodes, freshNodes);
                else EXPECT_LT(nodes * 4, freshNodes) << nodes << " nodes against " << freshNodes << " fresh";
                continue;
            }
            engine.send(step);
            engine.send("isready");
            std::vector<std::string> seen;
            ASSERT_TRUE(engine.waitFor("readyok", nullptr, 30, &seen)) << step;
            auto printed = [&](const std::string& line) {
                return std::find(seen.begin(), seen.end(), line) != seen.end();
            };
            if (step == SAVE) {
                EXPECT_TRUE(printed("info string Saving Hash") && printed("info string Hash Saved"));
            } else if (step == LOAD) {
                EXPECT_TRUE(printed("info string Hash Loaded"));
            }
        }
        engine.send("quit");
        EXPECT_EQ(engine.wait(), 0);

        for (const FileCheck& check : workflow.files) {
            const std::string image = fileBytes(workflowFile(check.file));
            ASSERT_EQ(image.size(), ttBucketCountFor(2) * sizeof(TTBucket)) << check.file;
            const size_t filled = filledEntries(image);
            if (check.holds == Holds::Nothing) EXPECT_EQ(filled, 0u) << check.file;
            else EXPECT_GT(filled, image.size() / 16 / 10) << check.file << " holds too few entries";
            if (check.sameAs) {
                EXPECT_TRUE(image == fileBytes(workflowFile(check.sameAs))) << check.file;
            }
        }
    }
    for (char file : std::string("ABCDE")) unlink(workflowFile(file).c_str());
}
