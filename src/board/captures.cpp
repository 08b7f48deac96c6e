// Capture generator (placeholder until the attack tables land).
#include "board/movegen.h"

void reset_history() {
    for (auto& row : history)
        for (auto& h : row) h = 2048;
}

template <Colour Us> MoveWord* gen_captures(MoveWord* list, Bitboard) { *list = 0; return list; }
template MoveWord* gen_captures<WHITE>(MoveWord*, Bitboard);
template MoveWord* gen_captures<BLACK>(MoveWord*, Bitboard);
