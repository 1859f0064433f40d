// Fuzz target: tablebase files.
//
// Input: the first byte chooses the file: its lowest bit the kind (0 win/draw/loss ".rtbw",
// 1 distance ".rtbz"), the rest one of a few materials. The remaining bytes are written under
// that table's name into a directory that holds the real 3- and 4-piece tables of the reference
// data (when present) for everything else, "SyzygyPath" points there, and positions of that
// material (generated once, with the material on either colour and either side to move, plus
// en-passant positions) are probed: win/draw/loss and distance to zeroing, both root filters for
// one of them (chosen by the input's length), then win/draw/loss and distance once more.
// Checked: no crash, no read outside the file (the engine's mappings become heap copies of the
// file's exact size here, see below), results in range, and a damaged table is reported once
// with "Corrupted table." and then left alone: after that, a win/draw/loss probe of its material
// fails at once and no further report follows.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "board/movetext.h"
#include "fuzz_support.h"
#include "tablebase/tablebase.h"
#include "tablebase/tb_registry.h"

// The link replaces the engine's calls of mmap and munmap with these (--wrap). A read-only file
// mapping becomes a heap block of exactly the mapped length holding the file's bytes, so that
// AddressSanitizer reports a read even one byte past the end of a table file, where a real
// mapping would quietly show the zeros of the last page.
extern "C" void* __real_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
extern "C" int __real_munmap(void* address, size_t length);

namespace {
// Never destroyed: tables still mapped when the process ends stay reachable through it, so the
// leak check at exit (which runs after static destructors) does not report them.
std::set<void*>& heapMappings = *new std::set<void*>;
}

namespace {
// Copies of the reference files, kept for the whole run: they never change, and copying them
// again for every input would cost more than the probes. Keyed by device and inode.
struct KeptCopy {
    dev_t device;
    ino_t inode;
    size_t length;
    uint8_t* bytes;
};
std::vector<KeptCopy>& keptCopies = *new std::vector<KeptCopy>; // never destroyed, as above
std::string keptDataDir; // files under it are kept

bool isReferenceFile(int fd) {
    if (keptDataDir.empty()) return false;
    char link[64], target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = 0;
    return std::strncmp(target, keptDataDir.c_str(), keptDataDir.size()) == 0;
}
} // namespace

extern "C" void* __wrap_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    if (fd < 0 || protection != PROT_READ || length == 0)
        return __real_mmap(address, length, protection, flags, fd, offset);
    struct stat info;
    const bool keep = offset == 0 && fstat(fd, &info) == 0 && isReferenceFile(fd);
    if (keep)
        for (const KeptCopy& copy : keptCopies)
            if (copy.device == info.st_dev && copy.inode == info.st_ino && copy.length == length) return copy.bytes;
    uint8_t* copy = new (std::nothrow) uint8_t[length];
    if (!copy) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    size_t got = 0;
    while (got < length) {
        const ssize_t n = pread(fd, copy + got, length - got, offset + off_t(got));
        if (n <= 0) break;
        got += size_t(n);
    }
    if (got != length) {
        delete[] copy;
        errno = EINVAL;
        return MAP_FAILED;
    }
    if (keep)
        keptCopies.push_back({info.st_dev, info.st_ino, length, copy});
    else
        heapMappings.insert(copy);
    return copy;
}

extern "C" int __wrap_munmap(void* address, size_t length) {
    if (heapMappings.erase(address)) {
        delete[] static_cast<uint8_t*>(address);
        return 0;
    }
    for (const KeptCopy& copy : keptCopies)
        if (copy.bytes == address) return 0;
    return __real_munmap(address, length);
}

namespace {

const char* const MATERIALS[] = {"KQvK", "KBNvK", "KRRvK", "KPvK", "KRvKP", "KPvKP"};
constexpr int MATERIAL_COUNT = sizeof MATERIALS / sizeof MATERIALS[0];
// Positions probed per material: enough to reach several blocks of a table, few enough to keep an
// input quick (each root filter probes every move's child as well).
constexpr int POSITIONS_PER_MATERIAL = 8;

// Positions with a legal en-passant capture, for the materials with pawns on both sides.
const char* const EN_PASSANT_POSITIONS[] = {
    "8/2K5/8/pP6/8/8/8/5k2 w - a6 0 1",
    "8/8/8/4K3/Pp6/8/8/1k6 b - a3 0 1",
    "4K3/k7/8/2pP4/8/8/8/8 w - c6 0 1",
};

std::string tableDir;
std::string outputPath;
std::vector<std::string> fensByMaterial[MATERIAL_COUNT];
std::string replacedFile; // the real table a fuzzed file stands in for, to be put back
bool registeredOnce = false; // the folder's tables were registered at start-up

// A fixed pseudo-random sequence, so that every run probes the same positions.
uint64_t nextRandom(uint64_t& state) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 33;
}

// Random placements of the material, its first side as White and as Black, either side to move;
// only positions the FEN reader accepts are kept.
std::vector<std::string> generatePositions(const std::string& material) {
    std::vector<std::string> fens;
    uint64_t state = 14695981039346656037ULL; // seeded from the name (FNV-1a)
    for (char c : material) state = (state ^ uint8_t(c)) * 1099511628211ULL;
    for (int attempt = 0; attempt < 10000 && int(fens.size()) < POSITIONS_PER_MATERIAL; ++attempt) {
        const bool swapped = fens.size() % 4 >= 2;
        const bool blackToMove = fens.size() % 2 == 1;
        char board[64];
        std::memset(board, 0, sizeof board);
        bool placed = true;
        int side = 0;
        for (char letter : material) {
            if (letter == 'v') {
                side = 1;
                continue;
            }
            const bool white = (side == 0) != swapped;
            const char piece = white ? letter : char(letter - 'A' + 'a');
            int square = int(nextRandom(state) % 64);
            for (int tries = 0; tries < 64 && (board[square] || (letter == 'P' && (square < 8 || square >= 56)));
                 ++tries)
                square = (square + 1) % 64;
            if (board[square]) placed = false;
            board[square] = piece;
        }
        if (!placed) continue;
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char piece = board[rank * 8 + file];
                if (!piece) {
                    ++empty;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += piece;
            }
            if (empty) fen += char('0' + empty);
            if (rank) fen += '/';
        }
        fen += blackToMove ? " b - - 0 1" : " w - - 0 1";
        Position pos;
        if (setFromFen(pos, fen)) fens.push_back(fen);
    }
    if (material == "KPvKP")
        for (const char* fen : EN_PASSANT_POSITIONS) fens.push_back(fen);
    return fens;
}

// Puts the real table back in place of the last fuzzed file (or leaves no file when the
// reference data is absent).
void restoreReplacedFile() {
    namespace fs = std::filesystem;
    if (replacedFile.empty()) return;
    const std::string path = tableDir + "/" + replacedFile;
    std::error_code ignored;
    fs::remove(path, ignored);
    const std::string& data = referenceDataDir();
    if (!data.empty()) fs::create_symlink(data + "/syzygy/" + replacedFile, path, ignored);
    // What was read from the fuzzed file must not reach the next input's probes.
    if (registeredOnce) tbUnmapTable(replacedFile.substr(0, replacedFile.find('.')).c_str());
    replacedFile.clear();
}

int countOccurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

// Probes every position; the root filters, which probe every move's child too, run for the one
// position `filtered` (-1: none), so that an input stays quick while the inputs between them
// reach every position.
void probeAll(const std::vector<std::string>& fens, TbEntry* entry, bool wdlKind, int filtered) {
    for (size_t index = 0; index < fens.size(); ++index) {
        const std::string& fen = fens[index];
        Position pos;
        setFromFen(pos, fen);
        const bool unusableBefore = entry && wdlKind && entry->state.load() == TB_UNUSABLE;
        int success = 0;
        const int wdl = tbWdlProbe(pos, &success);
        FUZZ_CHECK(success == 0 || (wdl >= -2 && wdl <= 2), "WDL " + std::to_string(wdl) + " for " + fen);
        if (unusableBefore)
            FUZZ_CHECK(success == 0, "a damaged win/draw/loss table answered for " + fen);
        const int dtz = tbDtzProbe(pos, &success);
        FUZZ_CHECK(success == 0 || (dtz >= -32767 && dtz <= 32767), "DTZ " + std::to_string(dtz) + " for " + fen);

        if (int(index) != filtered) continue;
        const std::vector<Move> legal = legalMovesOf(pos);
        for (int filter = 0; filter < 2; ++filter) {
            RootMove moves[MAX_ROOT_MOVES + 1] = {};
            int score = 0;
            const int kept = filter ? tbRootFilterWdl(pos, moves, 0, &score) : tbRootFilterDtz(pos, moves, 0, &score);
            FUZZ_CHECK(kept >= 0 && kept <= MAX_ROOT_MOVES, "root filter kept " + std::to_string(kept));
            for (int i = 0; i < kept; ++i)
                FUZZ_CHECK(std::find(legal.begin(), legal.end(), moves[i].move) != legal.end(),
                           "root filter keeps the illegal move " + moveToString(moves[i].move) + " in " + fen);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    namespace fs = std::filesystem;
    startEngineForFuzzing();
    tableDir = scratchDir() + "/syzygy";
    outputPath = scratchDir() + "/output.txt";
    std::error_code ignored;
    fs::create_directory(tableDir, ignored);
    // With the reference data, the folder holds the real 3- and 4-piece tables (those of the
    // fuzzed materials and of what their captures and promotions lead to) and is registered
    // once; each input then replaces one file and has only that table unmapped, which keeps an
    // input cheap. Without the data the folder is registered for every input.
    const std::string& data = referenceDataDir();
    registeredOnce = !data.empty();
    if (!data.empty()) {
        keptDataDir = fs::weakly_canonical(data + "/syzygy").string() + "/";
        for (const fs::directory_entry& file : fs::directory_iterator(data + "/syzygy", ignored)) {
            const std::string name = file.path().filename().string();
            const std::string extension = file.path().extension().string();
            // The 3- and 4-piece tables: the name has at most four letters besides "K" and "v".
            if ((extension == ".rtbw" || extension == ".rtbz") && name.find('.') <= 6)
                fs::create_symlink(file.path(), tableDir + "/" + name, ignored);
        }
        for (const char* material : MATERIALS)
            for (const char* extension : {".rtbw", ".rtbz"})
                if (!fs::exists(tableDir + "/" + material + extension)) registeredOnce = false;
    }
    if (registeredOnce) setSyzygyPath(tableDir);
    for (int i = 0; i < MATERIAL_COUNT; ++i) fensByMaterial[i] = generatePositions(MATERIALS[i]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool wdlKind = (data[0] & 1) == 0;
    const int material = (data[0] >> 1) % MATERIAL_COUNT;
    restoreReplacedFile();
    replacedFile = std::string(MATERIALS[material]) + (wdlKind ? ".rtbw" : ".rtbz");
    std::filesystem::remove(tableDir + "/" + replacedFile);
    writeFileBytes(tableDir + "/" + replacedFile, data + 1, size - 1);
    if (registeredOnce)
        tbUnmapTable(MATERIALS[material]);
    else
        setSyzygyPath(tableDir);

    Position sample;
    setFromFen(sample, fensByMaterial[material].front());
    bool nameSwapped = false;
    TbEntry* entry = tbFindEntry(sample.materialCountKey, &nameSwapped);
    // A table is registered by its win/draw/loss file; a distance file alone (the reference data
    // absent) is never read.
    if (!entry && !wdlKind && !std::filesystem::exists(tableDir + "/" + MATERIALS[material] + ".rtbw")) return 0;
    FUZZ_CHECK(entry != nullptr, std::string("table not registered: ") + MATERIALS[material]);

    // The engine's reports of this input go to a file, to count them.
    fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    const int outFile = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outFile, STDOUT_FILENO);
    close(outFile);
    // The second round asks again, where a table found damaged must now fail at once.
    const std::vector<std::string>& fens = fensByMaterial[material];
    probeAll(fens, entry, wdlKind, int(size % fens.size()));
    probeAll(fens, entry, wdlKind, -1);
    fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);

    std::ifstream in(outputPath);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One report for each of the material's two files that ended up marked damaged (a distance
    // file may also be found damaged when it is read for a result a damaged companion gave).
    // A missing file (the reference data is absent) is unusable without being damaged.
    const std::string base = tableDir + "/" + MATERIALS[material];
    const bool wdlPresent = std::filesystem::exists(base + ".rtbw");
    const bool dtzPresent = std::filesystem::exists(base + ".rtbz");
    const int damaged = (wdlPresent && entry->state.load() == TB_UNUSABLE ? 1 : 0) +
                        (dtzPresent && entry->distanceUnusable ? 1 : 0);
    const int reports = countOccurrences(output, "Corrupted table.");
    FUZZ_CHECK(reports == damaged, std::to_string(reports) + " reports of a damaged table for " +
                                       std::to_string(damaged) + " files marked damaged");
    return 0;
}
