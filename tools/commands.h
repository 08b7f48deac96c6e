// The developer commands of velkaro-tool. Each takes the arguments after its name and
// returns the process exit code.
#pragma once

#include "engine/engine.h"

struct ToolCommand {
    const char* name;
    const char* usage;
    int (*run)(Engine& engine, int argc, char** argv);
};

// Entry points, one per command file (tools/<name>.cpp; the bench is the engine's own, in
// protocol/bench.h); add the row in tool_main.cpp.
int run_eval(Engine& engine, int argc, char** argv);
int run_perft(Engine& engine, int argc, char** argv);
int run_evalbench(Engine& engine, int argc, char** argv);
