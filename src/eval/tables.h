// Piece-square values and king-shelter records, built at start-up.
#pragma once

#include "board/types.h"

// PhaseScore of a man of each code on each square, white's view.
inline PhaseScore psq_table[16][64];

void init_psq_table();
void init_king_shelter_table();
