// Counting the legal moves of a position without making them: perft's last ply.
#pragma once

#include "board/types.h"

// The number of legal moves of Us in the current position. Like the generators it reads the
// attack, blocker and checker sets of the current record, which must describe this position.
template <Colour Us> int count_legal_moves();

inline int count_legal_moves_white() { return count_legal_moves<WHITE>(); }
inline int count_legal_moves_black() { return count_legal_moves<BLACK>(); }
