// The go command: its keywords read into the limits of one search (the search control turns
// them into a time budget and the stop rules).
#pragma once

#include "search/control.h"

// Reads the keywords of a go line (its first token is the command word) into a GoLimits. A
// searchmoves list keeps the legal moves of the current position it names.
GoLimits parse_go(const char* line);
