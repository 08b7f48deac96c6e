// Positions with kings and pawns only.
#include "eval/pawns.h"

void eval_pawn_ending_white_to_move(int, int, PawnEntry&) {}
void eval_pawn_ending_black_to_move(int, int, PawnEntry&) {}
