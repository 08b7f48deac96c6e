// velkaro-tool perft: counts the leaf positions below a position with the engine's own
// generators, make/unmake and legality test, split by root move.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "protocol/fen.h"
#include "protocol/moves.h"
#include "tools/commands.h"

namespace {
constexpr int MAX_PERFT_DEPTH = 64;

// Every pseudo-legal move of Us: evasions in check, else all captures then the quiet moves.
template <Colour Us>
MoveWord* generate_all(MoveWord* list) {
    const Bitboard checkers = Us == WHITE ? cur->white_king_checkers : cur->black_king_checkers;
    if (checkers) return gen_evasions<Us>(list, ~0ull);
    MoveWord* end = gen_captures<Us>(list, board.piece_bb[Us == WHITE ? BLACK_PIECES : WHITE_PIECES]);
    return gen_quiets<Us>(end);
}

// Makes m and fills the new record's checker sets; true when the mover's king is safe.
template <Colour Us>
inline bool make_legal(Move m) {
    make_move<Us, false>(m);
    compute_attack_info();
    return !(Us == WHITE ? cur->white_king_checkers : cur->black_king_checkers);
}

template <Colour Us>
inline void unmake(Move m) {
    if constexpr (Us == WHITE) unmake_move_white(m);
    else unmake_move_black(m);
}

template <Colour Us>
uint64_t perft(int depth) {
    MoveWord list[256];
    MoveWord* end = generate_all<Us>(list);
    uint64_t nodes = 0;
    for (MoveWord* p = list; p != end; ++p) {
        const Move m = Move(*p & 0x7FFF);
        if (make_legal<Us>(m)) nodes += depth > 1 ? perft<opposite(Us)>(depth - 1) : 1;
        unmake<Us>(m);
    }
    return nodes;
}

template <Colour Us>
uint64_t perft_root(int depth) {
    MoveWord list[256];
    MoveWord* end = generate_all<Us>(list);
    uint64_t total = 0;
    char text[8];
    for (MoveWord* p = list; p != end; ++p) {
        const Move m = Move(*p & 0x7FFF);
        if (make_legal<Us>(m)) {
            const uint64_t n = depth > 1 ? perft<opposite(Us)>(depth - 1) : 1;
            std::printf("%s %llu\n", move_text(m, text), (unsigned long long)n);
            total += n;
        }
        unmake<Us>(m);
    }
    return total;
}

// Why the generators may not run on the position set up, or nullptr when they may.
const char* position_problem() {
    if (popcount(board.piece_bb[W_KING]) != 1 || popcount(board.piece_bb[B_KING]) != 1)
        return "each side needs exactly one king";
    if (position_error_count) return "the set-up reported errors";
    const Bitboard waiting_king_checkers = board.white_to_move ? cur->black_king_checkers : cur->white_king_checkers;
    if (waiting_king_checkers) return "the side not to move is in check";
    return nullptr;
}
}  // namespace

int run_perft(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velkaro-tool perft \"<FEN>\" <depth>\n");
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
    const uint64_t total = board.white_to_move ? perft_root<WHITE>(int(depth)) : perft_root<BLACK>(int(depth));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Nodes searched: %llu\n", (unsigned long long)total);
    std::fprintf(stderr, "perft: %.3f s, %.0f leaves/s\n", seconds, seconds > 0 ? total / seconds : 0.0);
    return 0;
}
