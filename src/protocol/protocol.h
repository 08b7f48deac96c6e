// What the protocol front end offers the developer tool and the tests: start-up and the UCI
// session on standard input and output.
#pragma once

#include <string>

#include "engine/engine.h"

// The name and version, as the banner and `velkaro --version` print it.
inline constexpr char engine_name[] = "Velkaro 0085 TA 01 x64";

// Start-up steps after the banner: every table in its order, the options' defaults, then a
// new game.
void init_engine(Engine& engine);
void print_banner();

// The UCI session until quit or the end of input. This thread runs the commands, in the order
// sent; a reader thread reads the lines and hands each to the dispatcher, which acts at once on
// stop, ponderhit and quit (and, while a search is pending, isready and uci) and keeps every
// other line for this thread. At the end of input the commands kept still run, and a search
// that would wait for stop or ponderhit is stopped.
void run_uci(Engine& engine);

// Carries out one command line (white space normalised) on the engine, on the engine's thread:
// what the dispatcher keeps comes here in order; the tests and the fuzzer call it directly.
void run_command(Engine& engine, const std::string& line);
