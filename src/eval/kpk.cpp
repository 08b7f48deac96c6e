#include "eval/kpk.h"

void init_kpk() {}
