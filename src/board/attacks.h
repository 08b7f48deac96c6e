// Precomputed board tables: single-square masks in the plain and rotated layouts, sliding
// attacks by rotated occupancy (and by PEXT where that is fast), leaper and pawn
// attacks, empty-board rays, check-evasion tables, line kinds and the pawn-structure and king
// masks of the evaluation. All are filled once by init_attack_tables() and never change
// afterwards.
#pragma once

#include <cstdint>
#include <cstring>

// PEXT and PDEP where they are fast: AMD's processors before Zen 3 run them in microcode, at
// tens to hundreds of cycles each, so a build for those keeps the rotated lookups.
#if defined(__BMI2__) && !defined(__znver1__) && !defined(__znver2__) && !defined(__bdver4__)
#define VELKARO_FAST_PEXT 1
#include <immintrin.h>
#endif

#include "board/keys.h"
#include "board/types.h"

// Single-square masks: the square's bit and its complement in each layout.
inline Bitboard square_bit[64], square_clear[64];
inline Bitboard files_bit[64], files_clear[64];
inline Bitboard diag_a8h1_bit[64], diag_a8h1_clear[64];
inline Bitboard diag_a1h8_bit[64], diag_a1h8_clear[64];

// A square's bit in the four occupancy layouts, in the order Board keeps them: plain, files,
// a8-h1 diagonals, a1-h8 diagonals.
namespace detail {
struct OccupancyBits {
    Lanes bits[64];
    constexpr OccupancyBits() : bits{} {
        for (int s = 0; s < 64; ++s)
            bits[s] = Lanes{1ull << s, 1ull << rotation_map[0][s], 1ull << rotation_map[1][s], 1ull << rotation_map[2][s]};
    }
};
}  // namespace detail
inline constexpr detail::OccupancyBits occupancy_bits_table{};
inline constexpr const Lanes (&occupancy_bits)[64] = occupancy_bits_table.bits;

// Shift that brings a square's line's inner squares to bits 0-5 of the line's occupancy
// (take it & 63: the two one-square diagonals in the corners shift by 64).
inline int32_t shift_rank[64], shift_file[64], shift_diag_a8h1[64], shift_diag_a1h8[64];

// Line kinds, also the index of a line's table in sliding_attacks.
constexpr int LINE_A8H1 = 0, LINE_A1H8 = 1, LINE_RANK = 2, LINE_FILE = 3;
constexpr uint8_t LINE_NONE = 37;
// The shifts above by line kind, and the occupancy layout each kind is read from.
inline int32_t line_shift[4][64];
inline Bitboard line_occupancy(int kind) {
    static_assert(LINE_A8H1 == 0 && LINE_A1H8 == 1 && LINE_RANK == 2 && LINE_FILE == 3);
    // Board keeps plain, files, a8-h1, a1-h8 one after another: kind k reads layout (k + 2) & 3.
    Bitboard layout;
    std::memcpy(&layout, reinterpret_cast<const char*>(&bt.board.occupied) + 8 * ((kind + 2) & 3), sizeof layout);
    return layout;
}

// Attacks along one line from a square, by the 6-bit index of that line's inner occupancy.
// The four tables lie one after another in line-kind order.
inline Bitboard sliding_attacks[4][64][64];
inline Bitboard (&diag_a8h1_attacks)[64][64] = sliding_attacks[LINE_A8H1];
inline Bitboard (&diag_a1h8_attacks)[64][64] = sliding_attacks[LINE_A1H8];
inline Bitboard (&rank_attacks)[64][64] = sliding_attacks[LINE_RANK];
inline Bitboard (&file_attacks)[64][64] = sliding_attacks[LINE_FILE];

// Leapers and pawns.
inline Bitboard knight_attacks[64];
inline Bitboard king_attacks[64];
inline Bitboard white_pawn_attacks[64];
inline Bitboard black_pawn_attacks[64];

// Empty-board lines and their complements (the complement holds the square itself).
inline Bitboard rook_rays[64], bishop_rays[64];
inline Bitboard not_rook_rays[64], not_bishop_rays[64];

// By king square and checker square: the squares that stop the check (between plus the
// checker), and the king's moves off the checking line (the checker itself stays in).
inline Bitboard evasion_targets[64][64];
inline Bitboard king_escapes[64][64];
// LINE_A8H1, LINE_A1H8, LINE_RANK, LINE_FILE, or LINE_NONE (also for equal squares).
inline uint8_t line_kind[64][64];

// Pawn-structure and king masks.
inline Bitboard north_ray[64];          // above s on its file
inline Bitboard south_ray[64];          // below s on its file
inline Bitboard passed_mask_white[64];  // above s's rank, on s's and the adjacent files
inline Bitboard passed_mask_black[64];  // below s's rank, on s's and the adjacent files
inline Bitboard adjacent_up[64];        // adjacent files, s's rank and above
inline Bitboard adjacent_down[64];      // adjacent files, s's rank and below
inline Bitboard adjacent_near[64];      // adjacent files, within two ranks of s
inline Bitboard centre_diagonals[64];   // the two diagonal rays from s towards the far side
inline Bitboard adjacent_files[8];      // by file
inline Bitboard files_left[8];
inline Bitboard files_right[8];
inline Bitboard ranks_below[8];         // by rank
inline Bitboard ranks_above[8];
inline Bitboard ranks_from[8];
inline Bitboard ranks_upto[8];

// Passed-pawn masks of the pawn endings. Support: squares next to every square of the pawn's
// path to promotion (its own file left out for a rook pawn). Out of reach, indexed
// [defender_to_move][s]: squares too far from the promotion square to catch the pawn.
inline Bitboard passer_support_white[64], passer_support_black[64];
inline Bitboard passer_out_of_reach_white[2][64], passer_out_of_reach_black[2][64];

// Builds every table above, then draws the hash keys.
void init_attack_tables();

#if defined(VELKARO_FAST_PEXT)
// Slider attacks by the occupancy of a square's inner line squares, gathered with PEXT: the
// table holds each attack set gathered under the square's empty-board lines (at most 14
// bits), and PDEP spreads it back. One load of the slot, one of the table.
struct SliderSlot {
    Bitboard inner;     // the lines' squares short of the board's edge
    Bitboard reach;     // the empty-board lines
    uint32_t offset;    // of the square's first entry in slider_table
};
inline constexpr int ROOK_TABLE_SIZE = 102400, BISHOP_TABLE_SIZE = 5248;
alignas(32) inline SliderSlot rook_slot[64], bishop_slot[64];
inline uint16_t slider_table[ROOK_TABLE_SIZE + BISHOP_TABLE_SIZE];

inline Bitboard slider_attacks(const SliderSlot& slot, Bitboard occupied) {
    return _pdep_u64(slider_table[slot.offset + _pext_u64(occupied, slot.inner)], slot.reach);
}
// Slider attacks from s on the current board.
inline Bitboard rook_attacks(Square s) { return slider_attacks(rook_slot[s], bt.board.occupied); }
inline Bitboard bishop_attacks(Square s) { return slider_attacks(bishop_slot[s], bt.board.occupied); }
#else
// Slider attacks from s on the current board.
inline Bitboard rook_attacks(Square s) {
    return rank_attacks[s][(bt.board.occupied >> (shift_rank[s] & 63)) & 63] |
           file_attacks[s][(bt.board.occ_files >> (shift_file[s] & 63)) & 63];
}
inline Bitboard bishop_attacks(Square s) {
    return diag_a8h1_attacks[s][(bt.board.occ_diag_a8h1 >> (shift_diag_a8h1[s] & 63)) & 63] |
           diag_a1h8_attacks[s][(bt.board.occ_diag_a1h8 >> (shift_diag_a1h8[s] & 63)) & 63];
}
#endif
inline Bitboard queen_attacks(Square s) { return rook_attacks(s) | bishop_attacks(s); }
