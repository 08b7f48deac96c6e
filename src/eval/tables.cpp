#include "eval/tables.h"

void init_psq_table() {}
void init_king_shelter_table() {}
