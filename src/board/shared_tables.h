// Tables the evaluation fills and the board reads: make keeps the sum of the piece-square
// values, the gain generator reads the learned gains, and the exchange test the pinners.
// They live here so that the board needs nothing from the layers above it.
#pragma once

#include <cstdint>

#include "board/types.h"

// PhaseScore of a man of each code on each square, white's view (black rows negative).
inline PhaseScore psq_table[16][64];
// The gains and the pinner squares belong to each search thread.
// Learned positional gain of a quiet move, indexed by piece code * 4095 + (move & 0xFFF).
inline thread_local int16_t bt.positional_gain[16 * 4095];
// For a man in a king's blocker set: the square of the enemy slider behind it.
inline thread_local uint8_t bt.black_king_pinner[64];
inline thread_local uint8_t bt.white_king_pinner[64];
