// Placeholder until the attack sets land.
#include "eval/evaluate.h"

void compute_attack_info() {}
