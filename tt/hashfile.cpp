// Saving and loading the transposition table's bucket memory. The file is the raw image of the
// buckets in index order (the entry layout of tt/tt.h) with no header, so it can only be loaded
// into a table of the same size.
#include "tt/hashfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "search/search_state.h"
#include "tt/tt.h"
#include "uci/regular_file.h"
#include "uci/settings.h"

namespace {

using Word = std::atomic_ref<uint64_t>;

// A key word of all ones marks an entry that a search thread is writing; no position is stored
// under it.
constexpr uint64_t KEY_BEING_WRITTEN = ~0ULL;
// Scores outside this range are never stored.
constexpr int STORABLE_SCORE = 32500;

constexpr size_t ENTRIES_PER_CHUNK = 4096;
uint64_t chunk[ENTRIES_PER_CHUNK * 2]; // main thread only

// Writes the table's entries to the file. Search threads may be storing while "Save Hash to File"
// runs, so every word is read atomically and, as a probe does, an entry is taken only when its key
// reads the same before and after its data; an entry caught while being written is saved empty.
bool writeTable(FILE* file) {
    const uint64_t entryCount = tt.bucketCount * 4;
    uint64_t* words = reinterpret_cast<uint64_t*>(tt.buckets);
    for (uint64_t first = 0; first < entryCount; first += ENTRIES_PER_CHUNK) {
        const size_t count = size_t(std::min<uint64_t>(ENTRIES_PER_CHUNK, entryCount - first));
        for (size_t i = 0; i < count; ++i) {
            uint64_t* entry = words + 2 * (first + i);
            uint64_t key = Word(entry[0]).load(std::memory_order_acquire);
            uint64_t data = Word(entry[1]).load(std::memory_order_acquire);
            bool steady = key != KEY_BEING_WRITTEN && Word(entry[0]).load(std::memory_order_relaxed) == key;
            chunk[2 * i] = steady ? key : 0;
            chunk[2 * i + 1] = steady ? data : 0;
        }
        if (std::fwrite(chunk, sizeof(uint64_t), 2 * count, file) != 2 * count) return false;
    }
    return true;
}

// A loaded file may hold anything. Entries that the table could never have written (a key word
// reserved for entries being written, a score outside the stored range) are emptied, so the
// search only ever meets entries of the kind it stores itself.
void dropImpossibleEntries() {
    for (uint64_t b = 0; b < tt.bucketCount; ++b)
        for (TTEntry& entry : tt.buckets[b].entries)
            if (entry.key == KEY_BEING_WRITTEN || entry.score < -STORABLE_SCORE ||
                entry.score > STORABLE_SCORE)
                entry = TTEntry{};
}

bool fileLength(FILE* file, uint64_t& length) {
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    off_t end = ftello(file);
    if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) return false;
    length = uint64_t(end);
    return true;
}

// Where a save goes. A regular file (or none yet) is replaced through a temporary file beside it,
// renamed over it only once the whole image is written, so a failed save never destroys a good
// file. A device or a pipe has no contents to keep and is written directly.
struct SaveTarget {
    bool canOpen = false;  // false: the name cannot be opened for writing
    bool replace = false;  // through a temporary file
    std::string path;      // the file that is replaced: the name, or where its symbolic links lead
    bool keepMode = false; // give the new file the old file's permissions
    mode_t mode = 0;
};

SaveTarget saveTarget(const std::string& name) {
    SaveTarget target;
    // An empty name or one ending in a separator names no file.
    if (name.empty() || name.back() == '/') return target;
    struct stat info;
    if (stat(name.c_str(), &info) != 0) {
        // No file yet: the temporary file shows whether its directory takes one.
        target.canOpen = errno == ENOENT;
        target.replace = true;
        target.path = name;
        return target;
    }
    if (S_ISDIR(info.st_mode)) return target;
    if (!S_ISREG(info.st_mode)) {
        target.canOpen = true;
        target.path = name;
        return target;
    }
    // A file that could not be opened for writing stays as it is, as it would without the rename.
    if (access(name.c_str(), W_OK) != 0) return target;
    char* real = realpath(name.c_str(), nullptr);
    if (!real) return target;
    target.path = real;
    std::free(real);
    target.canOpen = target.replace = target.keepMode = true;
    target.mode = info.st_mode & 0777;
    return target;
}

// Creates a new temporary file beside `path` for writing; null when none can be created. Its name
// is left in `tempPath`.
FILE* createTemporaryBeside(const std::string& path, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE* file = fdopen(fd, "wb");
        if (!file) {
            close(fd);
            unlink(tempPath.c_str());
        }
        return file;
    }
    return nullptr;
}

// Opens a device or a pipe for writing. Non-blocking, so that a pipe nobody reads fails to open
// instead of holding the engine.
FILE* openDevice(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "wb");
    if (!file) close(fd);
    return file;
}
} // namespace

void saveHashFile() {
    const std::string name = optHashFileName;
    const SaveTarget target = saveTarget(name);
    std::string tempPath;
    FILE* file = nullptr;
    if (target.canOpen)
        file = target.replace ? createTemporaryBeside(target.path, tempPath) : openDevice(target.path);
    if (!file) {
        std::printf("info string failed to open %s\n", name.c_str());
        return;
    }
    std::printf("info string Saving Hash\n");
    if (target.keepMode) fchmod(fileno(file), target.mode);
    bool written = writeTable(file);
    // Buffered bytes count as written only once they have reached the file, and a replacement
    // only once they are on the disk: a rename that reached it before them could leave an
    // empty file in place of the old one after a crash.
    written = std::fflush(file) == 0 && written;
    if (target.replace) written = written && fsync(fileno(file)) == 0;
    written = std::fclose(file) == 0 && written;
    if (target.replace) {
        written = written && std::rename(tempPath.c_str(), target.path.c_str()) == 0;
        if (!written) unlink(tempPath.c_str());
    }
    if (written)
        std::printf("info string Hash Saved\n");
    else
        std::printf("info string error writing file %s\n", name.c_str());
}

void loadHashFile() {
    const std::string name = optHashFileName;
    // The search threads read and write the buckets without locks; overwriting them under a running
    // search would hand the search entries that change beneath it.
    if (searching) {
        std::printf("info string Hash not loaded: a search is running\n");
        return;
    }
    FILE* file = openRegularFile(name.c_str());
    if (!file) {
        std::printf("info string no such file %s\n", name.c_str());
        return;
    }
    std::printf("info string Loading Hash from %s\n", name.c_str());
    const uint64_t size = ttSizeBytes();
    uint64_t length = 0;
    if (!fileLength(file, length) || length != size || !tt.buckets) {
        std::printf("info string File size does not match Hash size\n");
        std::fclose(file);
        return;
    }
    if (std::fread(tt.buckets, 1, size, file) != size) {
        // Part of the table now holds file bytes and the rest the old entries, perhaps with an
        // entry cut in two: empty it rather than keep a mix.
        ttClear();
        std::printf("info string Error: could not read full file.\n");
    } else {
        dropImpossibleEntries();
        // The table now holds search results, as after a search: the next option change that
        // empties a used table empties these too.
        ttDirty = true;
        std::printf("info string Hash Loaded\n");
    }
    std::fclose(file);
}
