// Check evasion generator (placeholder until the attack tables land).
#include "board/movegen.h"

template <Colour Us> MoveWord* gen_evasions(MoveWord* list, Bitboard) { *list = 0; return list; }
template MoveWord* gen_evasions<WHITE>(MoveWord*, Bitboard);
template MoveWord* gen_evasions<BLACK>(MoveWord*, Bitboard);
