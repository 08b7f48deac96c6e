// velkaro-tool perft: counts the leaf positions below a position with the engine's own
// generators, make/unmake and legality test, split by root move. The last ply is counted
// without making its moves; --make makes every leaf move instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/legal_count.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "engine/fen.h"
#include "engine/moves.h"
#include "tools/commands.h"

namespace {
constexpr int MAX_PERFT_DEPTH = 64;

// Every pseudo-legal move of Us: evasions in check, else all captures then the quiet moves.
template <Colour Us>
MoveWord* generate_all(MoveWord* list) {
    if (checkers_of<Us>(*bt.cur)) return gen_evasions<Us>(list, ~0ull);
    MoveWord* end = gen_captures<Us>(list, enemy_men<Us>());
    return gen_quiets<Us>(end);
}

// Makes m and fills the new record's attack sets; true when the mover's king is safe.
template <Colour Us>
inline bool make_legal(Move m) {
    make_move<Us>(m);
    compute_attack_info();
    return !checkers_of<Us>(*bt.cur);
}

// Leaves below the current position, depth plies down. Counting the last ply by sets
// (Bulk) gives the same totals as making each of its moves.
template <Colour Us, bool Bulk>
uint64_t perft(int depth) {
    if (Bulk && depth == 1) return uint64_t(count_legal_moves<Us>());
    MoveWord list[256];
    MoveWord* end = generate_all<Us>(list);
    uint64_t nodes = 0;
    for (MoveWord* p = list; p != end; ++p) {
        const Move m = Move(*p & 0x7FFF);
        if (make_legal<Us>(m)) nodes += depth > 1 ? perft<opposite(Us), Bulk>(depth - 1) : 1;
        unmake_move<Us>(m);
    }
    return nodes;
}

// The root: every legal move with its own count, and the total.
template <Colour Us, bool Bulk>
uint64_t perft_root(int depth) {
    MoveWord list[256];
    MoveWord* end = generate_all<Us>(list);
    uint64_t total = 0;
    char text[8];
    for (MoveWord* p = list; p != end; ++p) {
        const Move m = Move(*p & 0x7FFF);
        if (make_legal<Us>(m)) {
            const uint64_t n = depth > 1 ? perft<opposite(Us), Bulk>(depth - 1) : 1;
            std::printf("%s %llu\n", move_text(m, text), (unsigned long long)n);
            total += n;
        }
        unmake_move<Us>(m);
    }
    return total;
}

template <bool Bulk>
uint64_t perft_side_to_move(int depth) {
    return bt.board.white_to_move ? perft_root<WHITE, Bulk>(depth) : perft_root<BLACK, Bulk>(depth);
}

// Why the generators may not run on the position set up, or nullptr when they may.
const char* position_problem() {
    if (popcount(bt.board.piece_bb[W_KING]) != 1 || popcount(bt.board.piece_bb[B_KING]) != 1)
        return "each side needs exactly one king";
    if (last_setup.errors) return "the set-up reported errors";
    const Bitboard waiting_king_checkers = bt.board.white_to_move ? bt.cur->black_king_checkers : bt.cur->white_king_checkers;
    if (waiting_king_checkers) return "the side not to move is in check";
    return nullptr;
}
}  // namespace

int run_perft(Engine&, int argc, char** argv) {
    const bool make_leaves = argc > 0 && std::strcmp(argv[0], "--make") == 0;
    if (make_leaves) --argc, ++argv;
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkaro-tool perft [--make] \"<FEN>\" <depth>\n");
        return 2;
    }
    char* end = nullptr;
    const long depth = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end || depth < 1 || depth > MAX_PERFT_DEPTH) {
        std::fprintf(stderr, "perft: depth must be a whole number from 1 to %d, got '%s'\n", MAX_PERFT_DEPTH, argv[1]);
        return 2;
    }
    if (std::strlen(argv[0]) >= 1024 || std::strchr(argv[0], '/') == nullptr) {
        std::fprintf(stderr, "perft: '%s' is not a FEN position\n", argv[0]);
        return 2;
    }
    // The set-up's own error lines go to standard output; the tool reports on standard error.
    read_fen(argv[0]);
    compute_attack_info();
    if (const char* problem = position_problem()) {
        std::fprintf(stderr, "perft: bad position: %s\n", problem);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const uint64_t total = make_leaves ? perft_side_to_move<false>(int(depth)) : perft_side_to_move<true>(int(depth));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Nodes searched: %llu\n", (unsigned long long)total);
    std::fprintf(stderr, "perft: %.3f s, %.0f leaves/s\n", seconds, seconds > 0 ? total / seconds : 0.0);
    return 0;
}
