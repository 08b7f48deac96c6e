// The static evaluation and the tables it keeps: the evaluation cache, and through the board's
// shared tables the learned positional gain of quiet moves and the king pinners; it also fills
// the attack, blocker and checker sets of a record.
#pragma once

#include <cstdint>

#include "board/shared_tables.h"
#include "board/types.h"

// The window to pass when no lazy estimate is wanted.
constexpr int32_t EVAL_NO_WINDOW_LO = -2147418112;
constexpr int32_t EVAL_NO_WINDOW_HI = 2147418112;

// Scores the current record; lo and hi are from the view of the side that just moved,
// move the one that led here (0 for none).
void evaluate(int32_t lo, int32_t hi, Move move);

// Fills the attack, blocker and checker sets and the pinner tables, without scoring.
void compute_attack_info();

void clear_eval_cache();
void clear_positional_gain();

// Distance of a bare king from the nearer corner of one square colour (light: a8 and h1,
// dark: a1 and h8), which the bishop-and-knight mate drives it to.
int kbnk_distance(Square k, bool light);

// One cache per search thread.
inline thread_local uint64_t et.eval_cache[32768];
