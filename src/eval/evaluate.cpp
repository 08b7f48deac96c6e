// Placeholder until the static evaluation lands.
#include "eval/evaluate.h"

#include <cstring>

void evaluate(int32_t, int32_t, Move) { compute_attack_info(); }

void clear_eval_cache() { std::memset(eval_cache, 0, sizeof eval_cache); }
void clear_positional_gain() { std::memset(positional_gain, 0, sizeof positional_gain); }
