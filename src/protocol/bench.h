// The bench: a fixed set of positions searched to a fixed depth from a cleared state, shared by
// `velkaro bench` and `velkaro-tool bench`.
#pragma once

#include "engine/engine.h"

// Arguments [depth] [threads] [hash] [tablebase path]: depth 9, one thread, the current table and
// no tables by default.
// Prints the totals, ending with the node count and then the speed, and returns the exit status:
// 0, or 2 (after a message on standard error) for a bad argument. Reads no input.
int run_bench(Engine& engine, int argc, char** argv);
