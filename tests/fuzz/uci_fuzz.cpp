// libFuzzer target: arbitrary UCI input through the engine's commands, each line run in turn
// as the engine's thread runs it. Lines that would end the process or run unbounded are mapped
// to safe ones: quit is dropped, every go becomes a short search, Hash stays small and Threads
// few.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/game.h"
#include "protocol/input.h"
#include "protocol/protocol.h"

namespace {
bool initialised = false;
Engine engine;

const char* const short_searches[] = {"go depth 1",    "go depth 2",   "go depth 3",
                                      "go movetime 5", "go nodes 300", "go depth 3 searchmoves e2e4 d7d5 a2a3 mate 1"};

// Rewrites one input line into what the fuzzer may send. It is judged as the dispatcher will
// see it: the reader drops carriage returns and normalises white space, and the command ends
// at the first NUL byte.
std::string tame(std::string line, unsigned& counter) {
    std::erase(line, '\r');
    line.resize(std::strlen(line.c_str()));
    normalise_spaces(line.data());
    line.resize(std::strlen(line.c_str()));
    if (line == "quit") return "isready";
    if (line.compare(0, 2, "go") == 0) return short_searches[counter++ % std::size(short_searches)];
    std::string lower = line;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (line.compare(0, 9, "setoption") == 0 && lower.find("hash") != std::string::npos) {
        // Big tables only cost the fuzzer time; the size rules are tested elsewhere.
        return (counter++ & 1) ? "setoption name Hash value 4" : "setoption name Hash value 8";
    }
    if (line.compare(0, 9, "setoption") == 0 && lower.find("threads") != std::string::npos) {
        // Helpers run beside the fuzzed searches, but hundreds would only cost it time.
        return (counter++ & 1) ? "setoption name Threads value 3" : "setoption name Threads value 1";
    }
    return line;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!initialised) {
        init_engine(engine);
        set_output_enabled(false);
        // A small table keeps the per-input new game cheap.
        run_command(engine, "setoption name Hash value 4");
        initialised = true;
    }
    unsigned counter = 0;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            run_command(engine, tame(std::string(reinterpret_cast<const char*>(data) + start, i - start), counter));
            start = i + 1;
        }
    }
    new_game(engine.game);
    return 0;
}
