// Exchange and pseudo-legality tests (placeholder until the attack tables land).
#include "board/see.h"

template <Colour Us> bool see(Move) { return false; }
template <Colour Us> bool is_pseudo_legal(Move) { return false; }
template bool see<WHITE>(Move);
template bool see<BLACK>(Move);
template bool is_pseudo_legal<WHITE>(Move);
template bool is_pseudo_legal<BLACK>(Move);
