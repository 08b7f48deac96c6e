// The engine's entry point: without arguments the UCI engine; otherwise one of the few
// command-line forms, each of which reads no input and exits.
#include <cstdio>
#include <cstring>

#include "protocol/bench.h"
#include "protocol/protocol.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {
void print_usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: velkaro                  the UCI engine on standard input and output\n"
                 "       velkaro bench [depth] [threads] [hash] [tablebase path]\n"
                 "                                search the bench positions (depth 9, 1 thread, 64 MB by\n"
                 "                                default), print the node count and speed\n"
                 "       velkaro -h | --help      this text\n"
                 "       velkaro --version        the name and version\n");
}

// The threads the engine started (helpers, the table's fault-in) end before the program does.
int end_threads(int status) {
    end_helpers();
    tt_stop_faulting();
    return status;
}
}  // namespace

int main(int argc, char** argv) {
    static Engine engine;  // large: kept off the stack
    if (argc < 2) {
        print_banner();
        init_engine(engine);
        run_uci(engine);
        return end_threads(0);
    }
    if (std::strcmp(argv[1], "bench") == 0) {
        init_engine(engine);
        const int status = run_bench(engine, argc - 2, argv + 2);
        if (status == 2) print_usage(stderr);
        return end_threads(status);
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", engine_name);
        return 0;
    }
    print_usage(stderr);
    return 2;
}
