// Pawn-structure evaluation and the pawn hash.
#include "eval/pawns.h"

#include <cstdlib>
#include <cstring>

void init_pawn_table() {
    constexpr size_t bytes = PAWN_TABLE_ENTRIES * sizeof(PawnEntry);
    pawn_table = static_cast<PawnEntry*>(std::aligned_alloc(64, bytes));
    if (!pawn_table) std::abort();
    std::memset(pawn_table, 0, bytes);
}

void eval_pawns(PawnEntry& entry) {
    std::memset(&entry, 0, sizeof entry);
    entry.key = cur->pawn_key;
}

template <Colour Us> int king_shelter(Square) { return 0; }
template int king_shelter<WHITE>(Square);
template int king_shelter<BLACK>(Square);
