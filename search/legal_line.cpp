#include "search/legal_line.h"

#include "board/makemove.h"
#include "board/movegen.h"
#include "search/thread_data.h"

int keepLegalPrefix(const Position& root, Move* line) {
    // make-move counts a node on the position's thread; the replay is no part of the search, so
    // that thread's count is put back afterwards. Only the owning thread writes its counter.
    std::atomic<uint64_t>& counter = nodeCounters[root.threadIndex].nodes;
    const uint64_t nodesBefore = counter.load(std::memory_order_relaxed);
    Position pos = root, next;
    int kept = 0;
    while (line[kept]) {
        const Move move = line[kept];
        if (!isPseudoLegal(pos, move) || !makeMove(pos, next, move)) break;
        pos = next;
        ++kept;
    }
    line[kept] = 0;
    counter.store(nodesBefore, std::memory_order_relaxed);
    return kept;
}
