#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "protocol/input.h"
#include "protocol/protocol.h"

void send_id() {
    send_text(
        "id name Velkaro 0085 TA 01 x64\n"
        "id author the Velkaro team\n"
        "id copyright 2026 the Velkaro team\n"
        "id date 2026\n"
        "id owners the Velkaro team\n"
        "id dedication to everyone who plays\n"
        "option name Hash type spin default 128 min 4 max 16384\n"
        "option name Ponder type check default false\n"
        "uciok\n");
}

void send_ready() { send_text("readyok\n"); }

namespace {
// The setoption line: only Hash is acted on.
void setoption_command(char* line) {
    char* name = std::strstr(line, "name ");
    char* value = std::strstr(line, "value ");
    if (!name || !value || name >= value) return;
    name += 5;
    if (value - 1 < name) return;
    value[-1] = 0;
    if (std::strcmp(name, "Hash") != 0) return;
    char* end = nullptr;
    long mb = std::strtol(value + 6, &end, 10);
    if (end == value + 6 || mb < 4 || mb > 16384) return;
    // TODO(tt): set_hash_size(int(mb));
}
}  // namespace

void dispatch_command(char* line) {
    if (std::strcmp(line, "ponderhit") == 0) {
        pondering = false;
        return;
    }
    if (std::strcmp(line, "quit") == 0) std::exit(0);
    if (std::strcmp(line, "stop") == 0) {
        pondering = false;
        return;
    }
    if (std::strcmp(line, "isready") == 0) {
        send_ready();
        return;
    }
    if (std::strcmp(line, "ucinewgame") == 0) {
        if (!search_running) new_game();
        return;
    }
    if (search_running) return;
    if (std::strncmp(line, "setoption", 9) == 0) {
        setoption_command(line);
        return;
    }
    if (std::strncmp(line, "go", 2) == 0) return;
    if (std::strncmp(line, "position", 8) == 0) return;
    if (std::strcmp(line, "uci") == 0) send_id();
}

void read_command() {
    static char line[LINE_BUFFER_SIZE];
    // The end of input ends the program: nothing more can arrive.
    if (!read_line(line)) std::exit(0);
    dispatch_command(line);
}
