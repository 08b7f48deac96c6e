// velkaro-tool: developer commands built on the engine library.
#include <cstdio>
#include <cstring>

#include "protocol/protocol.h"

namespace {
void print_help() {
    std::printf(
        "usage: velkaro-tool <command> [arguments]\n"
        "commands:\n"
        "  help                 this text\n");
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "help") == 0) {
        print_help();
        return argc < 2 ? 1 : 0;
    }
    std::fprintf(stderr, "velkaro-tool: unknown command '%s'\n", argv[1]);
    return 1;
}
