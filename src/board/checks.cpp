// Checking-move generator (placeholder until the attack tables land).
#include "board/movegen.h"

template <Colour Us> MoveWord* gen_checks(MoveWord* list, Bitboard) { *list = 0; return list; }
template MoveWord* gen_checks<WHITE>(MoveWord*, Bitboard);
template MoveWord* gen_checks<BLACK>(MoveWord*, Bitboard);
