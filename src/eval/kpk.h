// King and pawn against king: which placements the side with the pawn wins.
#pragma once

#include <cstdint>

#include "board/types.h"

// Seen with the pawn moving up the board (the attacker). Byte index
// 6 * (64 * attacker_king + defender_king) + pawn_rank - 1 for pawn ranks 1..6;
// bit (pawn file) of that byte is set when the attacker wins with best play.
constexpr int KPK_TABLE_SIZE = 64 * 64 * 6;

struct KpkTables {
    uint8_t mover[KPK_TABLE_SIZE];     // attacker to move
    uint8_t defender[KPK_TABLE_SIZE];  // defender to move
};
inline KpkTables kpk_tables;
inline uint8_t (&kpk_mover)[KPK_TABLE_SIZE] = kpk_tables.mover;
inline uint8_t (&kpk_defender)[KPK_TABLE_SIZE] = kpk_tables.defender;

// Fills both tables by retrograde analysis.
void init_kpk();

// Whether the attacker wins; pawn is a square on ranks 2..7 of the attacker's board.
inline bool kpk_wins(const uint8_t* table, Square attacker_king, Square defender_king, Square pawn) {
    return (table[6 * (64 * attacker_king + defender_king) + rank_of(pawn) - 1] >> file_of(pawn)) & 1;
}
