// Placeholder until the move text and position command land.
#include "protocol/moves.h"

void position_command(const char*) {}
