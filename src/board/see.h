// Yes/no tests on a move in the current position: the static exchange threshold test and the
// pseudo-legality test for moves from the transposition table or the killer slots. Both read the
// attack and blocker sets of the current record and the pinner tables.
#pragma once

#include <cstdint>

#include "board/types.h"

// Exchange value of a man by piece code.
inline constexpr int32_t see_value[16] = {
    0, 100, 325, 12345678, 325, 325, 500, 975,
    0, 100, 325, 12345678, 325, 325, 500, 975,
};

// Does the exchange that m starts on its destination end at -60 or better for the mover?
// Kind bits are ignored: en passant and promotions count as plain moves to the destination.
template <Colour Us> bool see(Move m);
// Can m (any 15-bit code) be made in the current position without leaving the board in a
// broken state? The mover's own king safety is not examined.
template <Colour Us> bool is_pseudo_legal(Move m);

inline bool see_white(Move m) { return see<WHITE>(m); }
inline bool see_black(Move m) { return see<BLACK>(m); }
inline bool is_pseudo_legal_white(Move m) { return is_pseudo_legal<WHITE>(m); }
inline bool is_pseudo_legal_black(Move m) { return is_pseudo_legal<BLACK>(m); }
