/*
 * Derives the castling tables from the home squares of the kings and rooks, one right at a time,
 * then combines the single-right keys. set_castling resets what it accumulates, so nothing of the
 * previous position survives, and set_standard_castling calls it with the ordinary squares.
 */
#include "board/castling.h"

#include "board/keys.h"

namespace {
constexpr Square STANDARD_ROOK_HOME[4] = {H1, A1, H8, A8};
constexpr Square STANDARD_KING_HOME[2] = {E1, E8};

// The squares of one rank from a to b, both included.
Bitboard span(Square a, Square b) {
    const Square lo = a < b ? a : b, hi = a < b ? b : a;
    return (~0ull >> (63 - hi)) & (~0ull << lo);
}
}  // namespace

void set_castling(uint8_t rights, const Square king_home[2], const Square rook_home[4]) {
    chess960_castling = false;
    for (int s = 0; s < 64; ++s) castle_mask[s] = 15;
    castle_key[0] = 0;
    for (int i = 0; i < 4; ++i) {
        const int colour = i >> 1;
        const Square k = king_home[colour], r = rook_home[i];
        castle_king_home[colour] = uint8_t(k);
        castle_rook_home[i] = uint8_t(r);
        const Square kd = castle_king_dest(i), rd = castle_rook_dest(i);
        if (rank_of(k) == rank_of(kd) && rank_of(r) == rank_of(kd)) {
            const Bitboard men = (1ull << k) | (1ull << r);
            // For White's queen side from e1 and a1, the spans c1-e1 and a1-d1 without the two men
            // leave b1, c1 and d1.
            castle_empty[i] = (span(k, kd) | span(r, rd)) & ~men;
            castle_safe[i] = span(k, kd) & ~(1ull << k);
        } else {
            // Men off their first rank: the set-up drops the right, and nothing could pass.
            castle_empty[i] = castle_safe[i] = ~0ull;
        }
        // A king's home loses one bit per right, so in the standard set-up e1 goes from 15 to 14
        // to 12.
        castle_mask[k] &= uint8_t(~(1u << i));
        castle_mask[r] &= uint8_t(~(1u << i));
        const bool standard = k == STANDARD_KING_HOME[colour] && r == STANDARD_ROOK_HOME[i];
        if ((rights >> i & 1) && !standard) chess960_castling = true;
        castle_key[1 << i] = zobrist_castle[1 << i] ^ (r == STANDARD_ROOK_HOME[i] ? 0 : zobrist_castle_file[i][file_of(r)]);
    }
    // Rising order is needed: x & (x - 1) is smaller than x, so its key is ready. Key 13 is key 1
    // ^ key 12.
    for (int x = 1; x < 16; ++x)
        if (x & (x - 1)) castle_key[x] = castle_key[x & -x] ^ castle_key[x & (x - 1)];
}

void set_standard_castling() { set_castling(0, STANDARD_KING_HOME, STANDARD_ROOK_HOME); }
