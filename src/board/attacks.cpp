#include "board/attacks.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard RANK_1 = 0xFFull;

constexpr Bitboard file_mask(int f) { return FILE_A << f; }
constexpr Bitboard rank_mask(int r) { return RANK_1 << (8 * r); }
constexpr bool on_board(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
int distance(Square a, Square b) {
    return std::max(std::abs(file_of(a) - file_of(b)), std::abs(rank_of(a) - rank_of(b)));
}

// Squares reached from (f, r) stepping (df, dr) to the edge of an empty board.
Bitboard ray(Square s, int df, int dr) {
    Bitboard b = 0;
    for (int f = file_of(s) + df, r = rank_of(s) + dr; on_board(f, r); f += df, r += dr)
        b |= 1ull << make_square(f, r);
    return b;
}

// Squares of one line through s in the line's bit order, and the position of s in it.
struct Line {
    Square squares[8];
    int length = 0;
    int position = 0;
};

// Walks the line of kind `kind` through s from its lowest rotated bit upwards.
Line line_through(Square s, int kind) {
    // Step from one square of the line to the next in rising bit order.
    static constexpr int step_file[4] = {1, 1, 1, 0};
    // Kinds 0 and 3 step down the ranks, as their lowest bit belongs to the line's highest square.
    // For e4 and kind 0 the walk backs up to a8, then lists a8, b7, c6, d5, e4, so position
    // becomes 4.
    static constexpr int step_rank[4] = {-1, 1, 0, -1};
    Line line;
    int f = file_of(s), r = rank_of(s);
    // Back up to the line's first square.
    while (on_board(f - step_file[kind], r - step_rank[kind])) {
        f -= step_file[kind];
        r -= step_rank[kind];
    }
    for (; on_board(f, r); f += step_file[kind], r += step_rank[kind]) {
        Square t = make_square(f, r);
        if (t == s) line.position = line.length;
        line.squares[line.length++] = t;
    }
    return line;
}

// Attacks along `line` from its square at `position`, with the line's inner squares
// occupied as bits 0-5 of `index` say (bit j = the line's square j + 1).
Bitboard line_attack_set(const Line& line, int index) {
    Bitboard b = 0;
    // An end square is never a blocker, since the walk stops there anyway. Index bits beyond the
    // inner squares are ignored: a three-square line reads only bit 0. With position 0 and index 4
    // on a full rank, the blocker is square 3, so squares 1, 2 and 3 are attacked.
    auto blocked = [&](int q) { return q >= 1 && q <= line.length - 2 && (index >> (q - 1) & 1); };
    for (int q = line.position + 1; q < line.length; ++q) {
        b |= 1ull << line.squares[q];
        if (blocked(q)) break;
    }
    for (int q = line.position - 1; q >= 0; --q) {
        b |= 1ull << line.squares[q];
        if (blocked(q)) break;
    }
    return b;
}

int line_kind_of(Square a, Square b) {
    // Equal squares would pass the first diagonal test below, so they must be caught here.
    // Different squares share at most one line, so the order of the other tests is free.
    if (a == b) return LINE_NONE;
    int fa = file_of(a), ra = rank_of(a), fb = file_of(b), rb = rank_of(b);
    if (fa + ra == fb + rb) return LINE_A8H1;
    if (ra - fa == rb - fb) return LINE_A1H8;
    if (ra == rb) return LINE_RANK;
    if (fa == fb) return LINE_FILE;
    return LINE_NONE;
}

void init_square_masks() {
    for (Square s = 0; s < 64; ++s) {
        square_bit[s] = 1ull << s;
        files_bit[s] = 1ull << rotation_map[0][s];
        diag_a8h1_bit[s] = 1ull << rotation_map[1][s];
        diag_a1h8_bit[s] = 1ull << rotation_map[2][s];
        square_clear[s] = ~square_bit[s];
        files_clear[s] = ~files_bit[s];
        diag_a8h1_clear[s] = ~diag_a8h1_bit[s];
        diag_a1h8_clear[s] = ~diag_a1h8_bit[s];
    }
}

void init_sliding() {
    for (Square s = 0; s < 64; ++s) {
        shift_rank[s] = 8 * rank_of(s) + 1;
        shift_file[s] = 8 * file_of(s) + 1;
        // The first square of each diagonal holds the lowest rotated bit of that diagonal.
        Line d1 = line_through(s, LINE_A8H1);
        Line d2 = line_through(s, LINE_A1H8);
        shift_diag_a8h1[s] = rotation_map[1][d1.squares[0]] + 1;
        shift_diag_a1h8[s] = rotation_map[2][d2.squares[0]] + 1;
        line_shift[LINE_A8H1][s] = shift_diag_a8h1[s];
        line_shift[LINE_A1H8][s] = shift_diag_a1h8[s];
        line_shift[LINE_RANK][s] = shift_rank[s];
        line_shift[LINE_FILE][s] = shift_file[s];
        for (int kind = 0; kind < 4; ++kind) {
            Line line = line_through(s, kind);
            for (int i = 0; i < 64; ++i) sliding_attacks[kind][s][i] = line_attack_set(line, i);
        }
    }
}

#if defined(VELKARO_FAST_PEXT)
// The PEXT slots and their tables, from the rotated line tables: every occupancy of a
// square's inner line squares, spread with PDEP, is looked up the rotated way and gathered
// under the empty-board lines.
void init_slider_slots() {
    uint32_t offset = 0;
    for (int diagonal = 0; diagonal < 2; ++diagonal)
        for (Square s = 0; s < 64; ++s) {
            SliderSlot& slot = diagonal ? bishop_slot[s] : rook_slot[s];
            const int kinds[2] = {diagonal ? LINE_A8H1 : LINE_RANK, diagonal ? LINE_A1H8 : LINE_FILE};
            const Line lines[2] = {line_through(s, kinds[0]), line_through(s, kinds[1])};
            slot.inner = 0;
            slot.reach = 0;
            for (int k = 0; k < 2; ++k) {
                for (int q = 1; q < lines[k].length - 1; ++q)
                    if (lines[k].squares[q] != s) slot.inner |= 1ull << lines[k].squares[q];
                slot.reach |= sliding_attacks[kinds[k]][s][0];
            }
            slot.offset = offset;
            const int entries = 1 << popcount(slot.inner);
            for (int i = 0; i < entries; ++i) {
                const Bitboard occupied = _pdep_u64(uint64_t(i), slot.inner);
                Bitboard a = 0;
                for (int k = 0; k < 2; ++k) {
                    int index = 0;
                    for (int q = 1; q < lines[k].length - 1; ++q)
                        if (occupied >> lines[k].squares[q] & 1) index |= 1 << (q - 1);
                    a |= sliding_attacks[kinds[k]][s][index];
                }
                slider_table[offset + i] = uint16_t(_pext_u64(a, slot.reach));
            }
            offset += uint32_t(entries);
        }
}
#endif

void init_leapers() {
    static constexpr int knight_df[8] = {1, 2, 2, 1, -1, -2, -2, -1};
    static constexpr int knight_dr[8] = {2, 1, -1, -2, -2, -1, 1, 2};
    for (Square s = 0; s < 64; ++s) {
        int f = file_of(s), r = rank_of(s);
        Bitboard n = 0, k = 0;
        for (int i = 0; i < 8; ++i)
            if (on_board(f + knight_df[i], r + knight_dr[i])) n |= 1ull << make_square(f + knight_df[i], r + knight_dr[i]);
        for (int df = -1; df <= 1; ++df)
            for (int dr = -1; dr <= 1; ++dr)
                if ((df || dr) && on_board(f + df, r + dr)) k |= 1ull << make_square(f + df, r + dr);
        knight_attacks[s] = n;
        king_attacks[s] = k;
        Bitboard wp = 0, bp = 0;
        if (r < 7) {
            // The file tests stop a wrap to the far edge: a2 is 8, and 8 + 7 = 15 is h2. The rank
            // tests keep the shift counts within 0 to 63.
            if (f > 0) wp |= 1ull << (s + 7);
            if (f < 7) wp |= 1ull << (s + 9);
        }
        if (r > 0) {
            if (f > 0) bp |= 1ull << (s - 9);
            if (f < 7) bp |= 1ull << (s - 7);
        }
        white_pawn_attacks[s] = wp;
        black_pawn_attacks[s] = bp;
    }
}

void init_lines() {
    for (Square s = 0; s < 64; ++s) {
        rook_rays[s] = rank_attacks[s][0] | file_attacks[s][0];
        bishop_rays[s] = diag_a8h1_attacks[s][0] | diag_a1h8_attacks[s][0];
        not_rook_rays[s] = ~rook_rays[s];
        not_bishop_rays[s] = ~bishop_rays[s];
    }
    for (Square k = 0; k < 64; ++k)
        for (Square c = 0; c < 64; ++c) {
            int kind = line_kind_of(k, c);
            line_kind[k][c] = uint8_t(kind);
            if (kind == LINE_NONE) {
                evasion_targets[k][c] = 1ull << c;
                king_escapes[k][c] = k == c ? 0 : king_attacks[k];
                continue;
            }
            Bitboard from_k = sliding_attacks[kind][k][0];
            Bitboard whole_line = from_k | (1ull << k);
            Bitboard between = 0;
            int df = (file_of(c) > file_of(k)) - (file_of(c) < file_of(k));
            int dr = (rank_of(c) > rank_of(k)) - (rank_of(c) < rank_of(k));
            // The step lands on c exactly because the squares share a line; other pairs have
            // already left through the continue above. King e1 (4) and checker e4 (28) give a step
            // of 8 and the squares 12 and 20.
            for (Square t = k + df + 8 * dr; t != c; t += df + 8 * dr) between |= 1ull << t;
            evasion_targets[k][c] = between | (1ull << c);
            // Squares behind the king on the line are dropped too, since a slider's attack reaches
            // them once the king steps back. For e1 and e4 this leaves d1, f1, d2 and f2.
            king_escapes[k][c] = king_attacks[k] & (~whole_line | (1ull << c));
        }
}

void init_pawn_masks() {
    for (int i = 0; i < 8; ++i) {
        adjacent_files[i] = (i > 0 ? file_mask(i - 1) : 0) | (i < 7 ? file_mask(i + 1) : 0);
        files_left[i] = 0;
        files_right[i] = 0;
        ranks_below[i] = 0;
        ranks_above[i] = 0;
        for (int j = 0; j < i; ++j) {
            files_left[i] |= file_mask(j);
            ranks_below[i] |= rank_mask(j);
        }
        for (int j = i + 1; j < 8; ++j) {
            files_right[i] |= file_mask(j);
            ranks_above[i] |= rank_mask(j);
        }
        ranks_from[i] = ranks_above[i] | rank_mask(i);
        ranks_upto[i] = ranks_below[i] | rank_mask(i);
    }
    for (Square s = 0; s < 64; ++s) {
        int f = file_of(s), r = rank_of(s);
        Bitboard own_and_adjacent = file_mask(f) | adjacent_files[f];
        north_ray[s] = ray(s, 0, 1);
        south_ray[s] = ray(s, 0, -1);
        passed_mask_white[s] = own_and_adjacent & ranks_above[r];
        passed_mask_black[s] = own_and_adjacent & ranks_below[r];
        adjacent_up[s] = adjacent_files[f] & ranks_from[r];
        adjacent_down[s] = adjacent_files[f] & ranks_upto[r];
        Bitboard near_ranks = 0;
        for (int rr = std::max(0, r - 2); rr <= std::min(7, r + 2); ++rr) near_ranks |= rank_mask(rr);
        adjacent_near[s] = adjacent_files[f] & near_ranks;
        centre_diagonals[s] = f <= 3 ? ray(s, 1, 1) | ray(s, 1, -1) : ray(s, -1, 1) | ray(s, -1, -1);
    }
}

// Passed-pawn masks of one colour; Up is +1 for white and -1 for black.
void init_passer_masks(int up, Bitboard* support, Bitboard (*out_of_reach)[64]) {
    for (Square s = 0; s < 64; ++s) {
        int f = file_of(s), r = rank_of(s);
        int promotion_rank = up > 0 ? 7 : 0;
        support[s] = 0;
        out_of_reach[0][s] = out_of_reach[1][s] = 0;
        // A pawn on its first or last rank has no path to speak of.
        if (r == 0 || r == 7) continue;
        Bitboard path = up > 0 ? north_ray[s] : south_ray[s];
        // Starts from all squares and keeps those on or beside each path square. A white pawn on
        // e6 leaves d7, e7, f7, d8, e8 and f8; with four or more squares to go nothing is left.
        Bitboard near_all = ~0ull;
        for (Bitboard p = path; p;) {
            Square t = pop_lsb(p);
            near_all &= king_attacks[t] | (1ull << t);
        }
        if (f == 0 || f == 7) near_all &= ~file_mask(f);
        support[s] = near_all;
        int moves = up > 0 ? 7 - r : r;
        if (r == (up > 0 ? 1 : 6)) --moves;  // the double step saves a move
        Square promotion = make_square(f, promotion_rank);
        for (Square t = 0; t < 64; ++t) {
            // With the pawn's side to move, the defender's reply to the promotion is its move
            // number `moves` and can still capture there, so only a larger distance is too far.
            // Index 1 gives the defender one move more. For a white pawn on e4 the limits are 4
            // and 5.
            if (distance(t, promotion) > moves) out_of_reach[0][s] |= 1ull << t;
            if (distance(t, promotion) > moves + 1) out_of_reach[1][s] |= 1ull << t;
        }
    }
}

}  // namespace

void init_attack_tables() {
    init_square_masks();
    init_sliding();
#if defined(VELKARO_FAST_PEXT)
    init_slider_slots();
#endif
    init_leapers();
    init_lines();
    init_pawn_masks();
    init_passer_masks(1, passer_support_white, passer_out_of_reach_white);
    init_passer_masks(-1, passer_support_black, passer_out_of_reach_black);
    init_hash_keys();
}
