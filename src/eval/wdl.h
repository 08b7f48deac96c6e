// Win, draw and loss chances of a score: a model fitted on Velkaro's own games (the constants
// are in eval/wdl_model.h, the fit is tools/wdl/fit.py).
#pragma once

#include "board/types.h"

// Chances in per mille from the side to move's view: three non-negative values summing to 1000.
struct Wdl {
    int win, draw, loss;
};

// The chances of a centipawn score (as `score cp` prints it, not a mate) at a stage given by
// wdl_material; any int is taken, beyond the fitted range each is clamped. wdl_from_score(-s, m)
// is wdl_from_score(s, m) with win and loss swapped.
Wdl wdl_from_score(int score_cp, int material);

// The stage measure: non-king material of both sides in pawn units (P 1, N and B 3, R 5, Q 9).
int wdl_material(const Board& board);
