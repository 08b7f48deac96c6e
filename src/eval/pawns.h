// Pawn structure: the per-structure entry cached in the pawn hash, its evaluation, the
// king shelters, and the pawn-only endings that read it.
#pragma once

#include <cstdint>

#include "board/types.h"

// Everything that depends only on the pawns, both king squares and the castling rights.
struct PawnEntry {
    uint64_t key;                // the pawn_key this entry was computed for
    uint8_t white_light_pawns;   // pawn_square_weight of white pawns on light squares, blocked ones twice
    uint8_t white_dark_pawns;
    uint8_t black_light_pawns;
    uint8_t black_dark_pawns;
    uint8_t white_passed_files;  // bit f: a white pawn on file f was scored as passed
    uint8_t black_passed_files;
    uint8_t white_draw_weight;   // draw_weight[files with a white pawn] * draw_weight[files with only a white pawn]
    uint8_t black_draw_weight;
    PhaseScore white_shelter;    // king-shelter penalty in the opening half only
    PhaseScore black_shelter;
    PhaseScore score;            // pawn-structure score, white's view
    uint8_t white_pawn_files;    // files holding a white pawn
    uint8_t black_pawn_files;
    uint8_t open_files;          // files holding no pawn at all
    uint8_t spare;
};
static_assert(sizeof(PawnEntry) == 32);

// 512 KB a thread: a search meets few pawn structures, and more entries only cost memory.
constexpr int PAWN_TABLE_ENTRIES = 16384;

// What one search thread keeps at the evaluation floor: its evaluation cache (direct-mapped
// by key & 0x7FFF) and its pawn hash (direct-mapped by the low bits of pawn_key, exact, so
// that emptying it changes no result). Both start at zero and need no start-up code. A new
// per-thread field of this floor goes here.
struct EvalThread {
    uint64_t eval_cache[32768];
    alignas(64) PawnEntry pawn_table[PAWN_TABLE_ENTRIES];
};
inline thread_local EvalThread et;

// Empties the calling thread's pawn hash. Its entries are exact, so this changes no result.
void clear_pawn_table();

// Recomputes every field of entry for the current position and stores its key last.
void eval_pawns(PawnEntry& entry);

// The entry of the current pawn structure, recomputed in place when it is stale.
inline PawnEntry& probe_pawns() {
    const uint64_t key = bt.cur->pawn_key;
    PawnEntry& entry = et.pawn_table[key & (PAWN_TABLE_ENTRIES - 1)];
    if (entry.key != key) eval_pawns(entry);
    return entry;
}

// Shelter penalty of a king of colour Us standing on k.
template <Colour Us> int king_shelter(Square k);
extern template int king_shelter<WHITE>(Square);
extern template int king_shelter<BLACK>(Square);
inline int king_shelter_white(Square k) { return king_shelter<WHITE>(k); }

// The evaluation of positions without knights, bishops, rooks and queens. value is the
// material score (white's view), scale the material scale in 128ths. Writes static_eval
// (side to move's view) and the attack and checker sets of the current record.
void eval_pawn_ending_white_to_move(int value, int scale, PawnEntry& entry);
void eval_pawn_ending_black_to_move(int value, int scale, PawnEntry& entry);
