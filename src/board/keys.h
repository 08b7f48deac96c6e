// Hash keys of the position: one per man and square, the side, the castling rights and the
// en passant file, drawn from a fixed generator so that every run uses the same keys.
#pragma once

#include <cstdint>

#include "board/types.h"

// Constant part of every pawn key, so that an empty pawn structure has a non-zero key.
constexpr uint64_t PAWN_KEY_SEED = 0x74D3C012A8BF965Eull;

inline uint64_t zobrist_side;            // in key while white is to move
inline uint64_t zobrist_castle[16];      // by rights value; linear in the four rights, entry 0 is 0
inline uint64_t zobrist_piece[16][64];   // by piece code and square; rows 0 and 8 unused
inline uint64_t zobrist_ep[8];           // by file of the en passant square
// By right (white king side, white queen side, black king side, black queen side) and rook
// file: added to the right's key when its rook does not start in its corner (Chess960).
inline uint64_t zobrist_castle_file[4][8];

// Next key: four 15-bit outputs of the generator packed at bits 0, 16, 32 and 48.
uint64_t random64();
// Draws every key table, in a fixed order, from a generator seeded afresh.
void init_hash_keys();
