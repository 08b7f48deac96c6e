// velkaro-tool evalbench [rounds]: full evaluations per second over a fixed set of
// middlegame positions. Each evaluation empties the position's cache slot first, so every
// call takes the full road; the pawn hash stays warm, as it is in a search.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/types.h"
#include "eval/evaluate.h"
#include "engine/fen.h"
#include "tools/commands.h"

namespace {

const char* const bench_fens[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2r3k1/1q3ppp/p3p3/1p1nP3/3P4/P1Q2N2/1P3PPP/2R3K1 b - - 0 1",
    "r1bq1rk1/pp2nppp/2n1p3/3pP3/2pP4/P1P2N2/2P2PPP/R1BQKB1R w KQ - 0 9",
    "r2q1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 0 10",
    "rn1qkb1r/pp3ppp/2p1pn2/3p1b2/2PP4/1QN1P3/PP3PPP/R1B1KBNR w KQkq - 0 6",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/2KR3R w - - 0 13",
    "3r1rk1/pp3pp1/2pq1n1p/3p4/3P4/2PBP3/PP1Q1PPP/R4RK1 w - - 0 17",
    "r1bqr1k1/ppp2pbp/2np1np1/4p3/2P5/2NP1NP1/PP2PPBP/R1BQ1RK1 w - - 0 8",
    "2kr3r/ppp2ppp/2n1b3/2b1P3/8/2N2N2/PPP2PPP/R1B2RK1 w - - 0 11",
    "r4rk1/pp1b1ppp/1qn1pn2/3p4/1b1P4/2NBPN2/PPQB1PPP/R4RK1 w - - 0 11",
};
constexpr int BENCH_POSITIONS = sizeof bench_fens / sizeof bench_fens[0];

struct Snapshot {
    Board board;
    PlyState record;
};

}  // namespace

int run_evalbench(Engine&, int argc, char** argv) {
    const long rounds = argc >= 1 ? std::strtol(argv[0], nullptr, 10) : 200000;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: velkaro-tool evalbench [rounds]\n");
        return 1;
    }
    static Snapshot snapshots[BENCH_POSITIONS];
    for (int i = 0; i < BENCH_POSITIONS; ++i) {
        std::string text = bench_fens[i];
        read_fen(text.data());
        snapshots[i] = {bt.board, *bt.cur};
    }

    // Round robin over the positions, restoring each one's board and record before the call.
    long long checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < rounds; ++r) {
        for (const Snapshot& s : snapshots) {
            bt.board = s.board;
            *bt.cur = s.record;
            et.eval_cache[bt.cur->key & 0x7FFF] = 0;
            evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
            checksum += bt.cur->static_eval;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long evaluations = rounds * BENCH_POSITIONS;
    std::printf("positions %d\nevaluations %lld\nseconds %.3f\nevaluations_per_second %.0f\nchecksum %lld\n",
                BENCH_POSITIONS, evaluations, seconds, evaluations / seconds, checksum);
    return 0;
}
