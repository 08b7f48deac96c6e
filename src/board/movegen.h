// Move generators: captures and promotions, quiet moves, gain-ordered quiet moves, check
// evasions and checking moves. Each writes MoveWords (Move in bits 0-14, ordering key above)
// from the caller's pointer, ends the list with a 0 word and returns the address of that word.
// The moves are pseudo-legal; the searches test legality after making them. The generators read
// the attack, blocker and checker sets of the current record, so the evaluation (or
// compute_attack_info) must have run for the current position first.
#pragma once

#include <cstdint>

#include "board/types.h"

// Ordering key of a capture (or of a non-capturing evasion, victim 0), indexed by
// colour * 128 + (mover kind - 1) * 16 + victim code. Both colour halves hold the same values.
namespace detail {
struct CaptureOrder {
    int32_t key[256];
    constexpr CaptureOrder() : key{} {
        // Rows by mover kind (pawn, knight, king, light bishop, dark bishop, rook, queen);
        // columns: no victim, pawn, knight, bishop, rook, queen.
        constexpr uint32_t rows[7][6] = {
            {0x06008000u, 0xB0100000u, 0xB8200000u, 0xC0200000u, 0xC8200000u, 0xD0200000u},
            {0x05008000u, 0xAF000000u, 0xB7100000u, 0xBF100000u, 0xC7200000u, 0xCF200000u},
            {0x07000000u, 0xAB000000u, 0xB3000000u, 0xBB000000u, 0xC3000000u, 0xCB000000u},
            {0x04008000u, 0xAE000000u, 0xB6100000u, 0xBE100000u, 0xC6200000u, 0xCE200000u},
            {0x04008000u, 0xAE000000u, 0xB6100000u, 0xBE100000u, 0xC6200000u, 0xCE200000u},
            {0x03008000u, 0xAD000000u, 0xB5000000u, 0xBD000000u, 0xC5100000u, 0xCD200000u},
            {0x02008000u, 0xAC000000u, 0xB4000000u, 0xBC000000u, 0xC4000000u, 0xCC100000u},
        };
        // Victim kinds pawn, knight, light bishop, dark bishop, rook, queen and their column.
        constexpr int victim_kind[6] = {1, 2, 4, 5, 6, 7};
        constexpr int victim_col[6] = {1, 2, 3, 3, 4, 5};
        for (int c = 0; c < 2; ++c)
            for (int r = 0; r < 7; ++r) {
                int base = c * 128 + r * 16;
                key[base] = int32_t(rows[r][0]);
                // White movers take black men (codes 9-15), black movers white men (1-7).
                int victim_colour = c == 0 ? 8 : 0;
                for (int v = 0; v < 6; ++v)
                    key[base + victim_colour + victim_kind[v]] = int32_t(rows[r][victim_col[v]]);
            }
    }
};
}  // namespace detail
inline constexpr detail::CaptureOrder capture_order_table{};
inline constexpr const int32_t (&capture_order)[256] = capture_order_table.key;

// Index into capture_order for a mover of code `mover` (either colour) and a victim code.
template <Colour Us> constexpr int capture_index(int mover, int victim) {
    return (Us == WHITE ? 0 : 128) + ((mover & 7) - 1) * 16 + victim;
}

// Quiet-move ordering counters by piece code and destination; the searches adjust them.
// One set per search thread.
inline thread_local uint16_t bt.history[16][64];
void reset_history();

// Set on a quiet move whose destination attacks the enemy king directly.
constexpr MoveWord CHECK_BIT = 0x8000;

// Captures of men on targets (a subset of the enemy men), en passant, queen promotions and
// checking knight promotions.
template <Colour Us> MoveWord* gen_captures(MoveWord* list, Bitboard targets);
// Every other move: non-captures, castling, under-promotions (knights only when not checking).
template <Colour Us> MoveWord* gen_quiets(MoveWord* list);
// The castling moves of gen_quiets alone, for a side not in check.
template <Colour Us> MoveWord* gen_castles(MoveWord* list);
// Quiet moves whose positional gain is at least threshold, sorted by gain.
template <Colour Us> MoveWord* gen_gain_quiets(MoveWord* list, int threshold);
// The side Us is in check: king moves, captures of a single checker and interpositions,
// restricted to destinations in targets.
template <Colour Us> MoveWord* gen_evasions(MoveWord* list, Bitboard targets);
// Moves of Us giving check, direct or discovered, whose destination is neither an own man
// nor in exclude. No ordering key.
template <Colour Us> MoveWord* gen_checks(MoveWord* list, Bitboard exclude);

// The names the tests call.
inline MoveWord* gen_gain_quiets_white(MoveWord* list, int threshold) { return gen_gain_quiets<WHITE>(list, threshold); }
inline MoveWord* gen_gain_quiets_black(MoveWord* list, int threshold) { return gen_gain_quiets<BLACK>(list, threshold); }
inline MoveWord* gen_checks_white(MoveWord* list, Bitboard exclude) { return gen_checks<WHITE>(list, exclude); }
inline MoveWord* gen_checks_black(MoveWord* list, Bitboard exclude) { return gen_checks<BLACK>(list, exclude); }

// For the side to move.
inline MoveWord* gen_captures(MoveWord* list, Bitboard targets) {
    return bt.board.white_to_move ? gen_captures<WHITE>(list, targets & bt.board.piece_bb[BLACK_PIECES])
                               : gen_captures<BLACK>(list, targets & bt.board.piece_bb[WHITE_PIECES]);
}
inline MoveWord* gen_quiets(MoveWord* list) {
    return bt.board.white_to_move ? gen_quiets<WHITE>(list) : gen_quiets<BLACK>(list);
}
inline MoveWord* gen_evasions(MoveWord* list, Bitboard targets) {
    return bt.board.white_to_move ? gen_evasions<WHITE>(list, targets) : gen_evasions<BLACK>(list, targets);
}
