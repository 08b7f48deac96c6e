// Quiet move generators (placeholder until the attack tables land).
#include "board/movegen.h"

template <Colour Us> MoveWord* gen_quiets(MoveWord* list) { *list = 0; return list; }
template <Colour Us> MoveWord* gen_gain_quiets(MoveWord* list, int) { *list = 0; return list; }
template MoveWord* gen_quiets<WHITE>(MoveWord*);
template MoveWord* gen_quiets<BLACK>(MoveWord*);
template MoveWord* gen_gain_quiets<WHITE>(MoveWord*, int);
template MoveWord* gen_gain_quiets<BLACK>(MoveWord*, int);
