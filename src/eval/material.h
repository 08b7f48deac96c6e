// The material table: one four-byte row per material signature, holding the phase-blended
// material balance, a scale for the whole evaluation and the ending flags. Also the two-lane
// PhaseScore readers and the four-lane score used while the table is built.
#pragma once

#include <cstdint>

#include "board/types.h"

// PhaseScore: opening * 65536 + endgame, the endgame signed in the low half.
constexpr int phase_endgame(PhaseScore w) { return int16_t(uint16_t(uint32_t(w) & 0xFFFF)); }
constexpr int phase_opening(PhaseScore w) { return (w >> 16) + ((w & 0x8000) ? 1 : 0); }
// Blends by the phase byte p (32 = all pieces on, 0 = none); p is not clamped.
constexpr int blend(PhaseScore w, int p) {
    return (phase_opening(w) * p + phase_endgame(w) * (32 - p)) / 32;
}

// FourPhaseScore: four signed 16-bit lanes (opening, early middle, late middle, endgame),
// lane k at bits 16k..16k+15, summed as plain 64-bit integers.
using FourPhaseScore = uint64_t;
constexpr FourPhaseScore four_phase(int a, int b, int c, int d) {
    return uint64_t(int64_t(a)) + (uint64_t(int64_t(b)) << 16) + (uint64_t(int64_t(c)) << 32) +
           (uint64_t(int64_t(d)) << 48);
}
// Reads lane k back, undoing the borrow a negative lower lane took from it.
constexpr int four_phase_lane(FourPhaseScore e, int k) {
    // A corrected lane of 0x10000 is a zero lane below which the borrow runs on.
    uint32_t lane = uint32_t(e) & 0xFFFF;
    for (int i = 1; i <= k; ++i) lane = (uint32_t(e >> (16 * i)) & 0xFFFF) + (lane > 0x8000 ? 1 : 0);
    return int16_t(uint16_t(lane));
}

// Bits of MaterialEntry::flags (copied into eval_flags).
constexpr uint8_t FLAG_BLACK_PIECES = 0x01;      // black may make a null move
constexpr uint8_t FLAG_WHITE_PIECES = 0x02;      // white may make a null move
template <Colour Us> constexpr uint8_t own_pieces_flag = Us == WHITE ? FLAG_WHITE_PIECES : FLAG_BLACK_PIECES;
constexpr uint8_t ENDING_MASK = 0x1C;
constexpr uint8_t ENDING_QQ = 0x04;
constexpr uint8_t ENDING_RR = 0x08;
constexpr uint8_t ENDING_BB_SAME = 0x0C;
constexpr uint8_t ENDING_BB_OPPOSITE = 0x10;
constexpr uint8_t ENDING_NN = 0x14;
constexpr uint8_t ENDING_NB = 0x18;
constexpr uint8_t ENDING_KPK = 0x1C;
constexpr uint8_t FLAG_WHITE_LONE_MINOR = 0x20;
constexpr uint8_t FLAG_BLACK_LONE_MINOR = 0x40;
constexpr uint8_t FLAG_KBNK = 0x80;

struct MaterialEntry {
    int16_t value;   // white's view, phase-blended and draw-scaled
    uint8_t scale;   // multiplier of the whole evaluation in 128ths
    uint8_t flags;
};
static_assert(sizeof(MaterialEntry) == 4);

constexpr int MATERIAL_SIGNATURES = 419904;
using MaterialTable = MaterialEntry[MATERIAL_SIGNATURES];
inline MaterialTable material_table;

// The row of a packed material word (the caller has checked MATERIAL_OVERFLOW).
inline const MaterialEntry& material_entry(uint32_t material) {
    return material_table[material_signature(material)];
}

// Men counted by a signature, per side and kind.
struct MaterialCounts {
    int wQ, bQ, wR, bR, wBl, wBd, bBl, bBd, wN, bN, wP, bP;
};
MaterialCounts decode_signature(int signature);
int encode_signature(const MaterialCounts& c);

void init_material_table();
void compute_material_entry(int signature);
int ending_scale(const MaterialCounts& c);
uint8_t ending_flags(const MaterialCounts& c);
// Plain material count from the board's bitboards, for counts the signature cannot express.
int material_fallback();
