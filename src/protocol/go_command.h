// The go command: its keywords read into the limits of one search (the engine's clock turns
// them into a time budget and the stop rules).
#pragma once

#include "engine/clock.h"

// Reads the keywords of a go line (its first token is the command word) into a GoLimits. A
// searchmoves list keeps the legal moves of the current position it names, in the notation
// chess960 says.
GoLimits parse_go(const char* line, bool chess960 = false);
