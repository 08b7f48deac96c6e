// The bench. With one search thread (the default) the node total is deterministic and serves as
// a signature of the search; with more it counts every thread's nodes and varies from run to
// run, and the time is the time to that depth.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/types.h"
#include "engine/fen.h"
#include "engine/game.h"
#include "engine/go.h"
#include "protocol/bench.h"
#include "protocol/go_command.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {
const char* const bench_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "rnbqkb1r/pp3ppp/4pn2/2pp4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQkq - 0 5",
    "r2q1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 10",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
    "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1P2PNP1/PBPN1PBP/R2Q1RK1 w - - 0 11",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPP3PP/R2Q1R1K w - - 0 14",
    "3r1rk1/p1q2ppp/2p1bn2/2b1p3/4P3/2N1BB2/PPPQ1PPP/3R1RK1 w - - 0 15",
    "r4rk1/pp3ppp/2n1b3/q1pp2B1/8/P1Q2NP1/1PP1PP1P/2KR3R w - - 0 15",
    "2r3k1/pp3ppp/4p3/3pP3/1n1P4/1P3N2/P4PPP/2R3K1 w - - 0 25",
    "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 1",
    "8/5k2/8/3KP3/8/8/8/8 w - - 0 1",
    "8/8/8/8/5k2/8/3K1P2/8 b - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/p4pk1/1p4p1/2p1P2p/2P4P/1P3KP1/P7/8 w - - 0 40",
    "8/8/3k4/8/2KB4/8/8/7N w - - 0 1",
    "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
    "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1",
    "6k1/pp4pp/8/8/8/8/PP3qPP/R5K1 w - - 0 30",
    "5rk1/1b3p1p/pp3p2/3n1N2/1P6/P1qB1PP1/3Q3P/4R1K1 w - - 0 30",
    "r1bqr1k1/pp1n1ppp/2pb1n2/3p4/2PP4/2NBPN2/PPQ2PPP/R1B2RK1 w - - 0 10",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "8/8/8/4k3/8/8/3PPP2/4K3 w - - 0 1",
    "1k6/8/8/8/8/8/8/4K2Q w - - 0 1",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
};

// The integer argument in lo..hi, or nothing (with a message) when it is not one.
bool read_argument(const char* text, const char* what, long lo, long hi, int& out) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end || n < lo || n > hi) {
        std::fprintf(stderr, "bench: %s must be %ld..%ld\n", what, lo, hi);
        return false;
    }
    out = int(n);
    return true;
}
}  // namespace

int run_bench(Engine& engine, int argc, char** argv) {
    if (argc > 4) {
        std::fprintf(stderr, "bench: at most four arguments: [depth] [threads] [hash] [tablebase path]\n");
        return 2;
    }
    int depth = 9, threads = 1, hash = 0;
    if (argc > 0 && !read_argument(argv[0], "depth", 1, 40, depth)) return 2;
    if (argc > 1 && !read_argument(argv[1], "threads", 1, MAX_SEARCH_THREADS, threads)) return 2;
    if (argc > 2 && !read_argument(argv[2], "hash", 4, 16384, hash)) return 2;
    if (hash) set_hash_size(engine.settings.hash_mb = hash);
    // With a tablebase path the searches probe those tables, and the hits are counted too.
    const bool tables = argc > 3;
    if (tables) load_syzygy((engine.settings.syzygy.path = argv[3]).c_str());
    set_search_threads(threads);
    engine.settings.threads = search_threads();
    // A fresh table's pages are handed over on first touch. Take them all now, outside the timed
    // searches, so that the speed figure is the search's alone.
    std::memset(trans_table, 0, tt_entries * sizeof(TransEntry));
    // The searches report nothing: the reporter's defaults say nothing.
    const Reporter quiet;
    char line[32];
    std::snprintf(line, sizeof line, "go depth %d", depth);
    int64_t total = 0, hits = 0;
    // Only the searches are timed, not the new game that clears the tables before each.
    std::chrono::steady_clock::duration searching{};
    for (const char* fen : bench_positions) {
        new_game(engine.game);
        const auto start = std::chrono::steady_clock::now();
        read_fen(fen);
        go(engine, parse_go(line), quiet);
        searching += std::chrono::steady_clock::now() - start;
        total += total_node_count();
        hits += total_tb_hits();
    }
    const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(searching).count();
    const int64_t elapsed = micros / 1000;
    end_helpers();
    // The node count and the speed come last, where distributed testing reads them.
    if (tables) std::printf("Tablebases: %d\nTablebase hits: %" PRId64 "\n", syzygy_table_count(), hits);
    std::printf("Positions: %zu\nDepth: %d\nNodes searched: %" PRId64 "\nTime ms: %" PRId64 "\nNodes/second: %" PRId64 "\n",
                sizeof bench_positions / sizeof *bench_positions, depth, total, elapsed,
                micros ? total * 1000000 / micros : 0);
    return 0;
}
