// Tables the evaluation fills and the board reads: make keeps the sum of the piece-square
// values, the gain generator reads the learned gains, and the exchange test the pinners.
// They live here so that the board needs nothing from the layers above it.
#pragma once

#include <cstdint>

#include "board/types.h"

// PhaseScore of a man of each code on each square, white's view (black rows negative).
inline PhaseScore psq_table[16][64];
// The gains and the pinner squares belong to each search thread: see BoardThread.
