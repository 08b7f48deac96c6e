// Piece activity, king safety and the piece-dependent passed-pawn terms: the body of the
// full evaluation. One pass over every piece also fills the attack, blocker and checker
// sets of the current record and the two pinner tables.
#pragma once

#include <cstdint>

#include "board/types.h"

struct PawnEntry;

// Returns the piece-square total, the pawn-structure score and every piece and king term,
// white's view; fills the six attack, blocker and checker sets of *cur and the pinner tables.
PhaseScore eval_pieces(const PawnEntry& entry);
