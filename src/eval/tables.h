// Piece-square values (psq_table, declared with the board) and king-shelter records, built at
// start-up.
#pragma once

#include <cstdint>

#include "board/shared_tables.h"
#include "board/types.h"

// Shelter data for a king on one file. Slot 0 is the file toward the nearer edge, slot 1 the
// king's own file (b or g for a king on a or h), slot 2 the file toward the centre. Ranks
// are relative to the king's side; index 0 means no pawn on that file.
struct KingShelter {
    Bitboard files[3];
    uint8_t shelter[3][8];     // by rank of the own pawn nearest the king's side
    uint8_t storm[3][8];       // by rank of the enemy pawn nearest the king's side
    uint8_t diagonal[8];       // by rank of the nearest own pawn on the far-side diagonals
    uint8_t full_shelter_sum;  // the sum all three slots give with their pawns on rank 2
    uint8_t full_shelter_value;
};

inline KingShelter king_shelter_table[8];

void init_psq_table();
void init_king_shelter_table();
