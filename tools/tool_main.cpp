// velkaro-tool: developer commands built on the engine library.
#include <cstdio>
#include <cstring>

#include "protocol/bench.h"
#include "protocol/protocol.h"
#include "search/threads.h"
#include "search/tt.h"
#include "tools/commands.h"

namespace {
// One row per command: name, usage line, entry point.
const ToolCommand commands[] = {
    {"help", "help                       this text", nullptr},
    {"perft", "perft [--make] \"<FEN>\" <depth>  leaf counts by root move; --make makes every leaf move", run_perft},
    {"eval", "eval \"<FEN>\"|startpos [moves m1 ...]  state and evaluation after the moves, a line each:\n"
             "                             side plies key pawn_key material phase signature material_overflow\n"
             "                             material_value scale (both only without overflow) psq (opening endgame)\n"
             "                             castling fifty ep_square static_eval positional lazy_depth eval_flags\n"
             "                             white_attacks black_attacks white_king_blockers black_king_blockers\n"
             "                             white_king_checkers black_king_checkers checkers (of the side to move) occupied,\n"
             "                             and from the pawn entry: pawn_score (opening endgame)\n"
             "                             white_shelter black_shelter (opening halves) white_passed_files black_passed_files",
     run_eval},
    {"bench",
     "bench [depth] [threads] [hash] [tablebase path]  fixed positions searched to a fixed depth: nodes,\n"
     "                             time, speed; with a tablebase path the searches probe those tables",
     run_bench},
    {"evalbench", "evalbench [rounds]         full evaluations per second on fixed middlegame positions", run_evalbench},
};

// Prints from the same table that main dispatches on, so a new row shows up here by itself. Only a
// usage text's first line gets the two-space indent; continuation lines carry their own.
void print_help() {
    std::printf("usage: velkaro-tool <command> [arguments]\ncommands:\n");
    for (const ToolCommand& c : commands) std::printf("  %s\n", c.usage);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "help") == 0) {
        print_help();
        return argc < 2 ? 1 : 0;
    }
    for (const ToolCommand& c : commands) {
        if (c.run && std::strcmp(argv[1], c.name) == 0) {
            static Engine engine;  // large: kept off the stack
            init_engine(engine);
            const int status = c.run(engine, argc - 2, argv + 2);
            end_helpers();
            tt_stop_faulting();
            return status;
        }
    }
    std::fprintf(stderr, "velkaro-tool: unknown command '%s'\n", argv[1]);
    return 1;
}
