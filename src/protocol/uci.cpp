#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "protocol/input.h"
#include "protocol/go.h"
#include "protocol/moves.h"
#include "protocol/protocol.h"
#include "protocol/supervisor.h"
#include "search/search.h"
#include "search/skill.h"
#include "search/threads.h"
#include "search/tt.h"

void send_id() {
    send_text(
        "id name Velkaro 0085 TA 01 x64\n"
        "id author the Velkaro team\n"
        "id copyright 2026 the Velkaro team\n"
        "id date 2026\n"
        "id owners the Velkaro team\n"
        "id dedication to everyone who plays\n"
        "option name Hash type spin default 64 min 4 max 16384\n"
        "option name Ponder type check default false\n"
        "option name MultiPV type spin default 1 min 1 max 256\n"
        "option name Move Overhead type spin default 0 min 0 max 5000\n"
        "option name UCI_Chess960 type check default false\n"
        "option name Threads type spin default 1 min 1 max 256\n"
        "option name Skill Level type spin default 20 min 0 max 20\n"
        "option name UCI_LimitStrength type check default false\n"
        "option name UCI_Elo type spin default 2400 min 600 max 2400\n"
        "uciok\n");
}

void send_ready() { send_text("readyok\n"); }

namespace {
// Option names compare without regard to case, as interfaces spell them in either.
bool same_name(const char* a, const char* b) {
    auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    while (*a && lower(*a) == lower(*b)) ++a, ++b;
    return lower(*a) == lower(*b);
}

// The setoption line. Option names match whatever their case; a value outside an option's
// range, or one that is no number, changes nothing.
void setoption_command(char* line) {
    char* name = std::strstr(line, "name ");
    char* value = std::strstr(line, "value ");
    if (!name || !value || name >= value) return;
    name += 5;
    if (value - 1 < name) return;
    value[-1] = 0;
    if (same_name(name, "UCI_Chess960")) {
        if (same_name(value + 6, "true")) uci_chess960 = true;
        else if (same_name(value + 6, "false")) uci_chess960 = false;
        return;
    }
    if (same_name(name, "UCI_LimitStrength")) {
        if (same_name(value + 6, "true")) set_limit_strength(true);
        else if (same_name(value + 6, "false")) set_limit_strength(false);
        return;
    }
    char* end = nullptr;
    const long n = std::strtol(value + 6, &end, 10);
    if (end == value + 6) return;
    auto in = [n](long lo, long hi) { return n >= lo && n <= hi; };
    if (same_name(name, "Hash") && in(4, 16384)) set_hash_size(int(n));
    else if (same_name(name, "MultiPV") && in(1, 256)) multi_pv = int(n);
    else if (same_name(name, "Move Overhead") && in(0, 5000)) move_overhead_ms = int(n);
    else if (same_name(name, "Threads") && in(1, MAX_SEARCH_THREADS)) set_search_threads(int(n));
    else if (same_name(name, "Skill Level") && in(0, SKILL_LEVEL_FULL)) set_skill_level(int(n));
    else if (same_name(name, "UCI_Elo") && in(LEVEL_ELO_MIN, LEVEL_ELO_MAX)) set_level_elo(int(n));
}
}  // namespace

void dispatch_command(char* line) {
    if (std::strcmp(line, "ponderhit") == 0) {
        pondering = false;
        if (search_running && !st.root_research) search_supervisor(9);
        return;
    }
    if (std::strcmp(line, "quit") == 0) {
        end_helpers();
        std::exit(0);
    }
    if (std::strcmp(line, "stop") == 0) {
        pondering = false;
        if (search_running) abort_search();
        else parse_go(line);
        return;
    }
    if (std::strcmp(line, "isready") == 0) {
        send_ready();
        return;
    }
    if (std::strcmp(line, "ucinewgame") == 0) {
        // During a search this only abandons it; the reset waits for the next one.
        if (search_running) abort_search();
        else new_game();
        return;
    }
    // Everything below would change the position or the settings under a running search.
    if (search_running) return;
    if (std::strncmp(line, "setoption", 9) == 0) {
        setoption_command(line);
        return;
    }
    if (std::strncmp(line, "go", 2) == 0) {
        parse_go(line);
        // A position that failed its checks is not searched, but the go still gets its answer.
        if (position_ready) run_go();
        else send_text("bestmove NULL\n");
        return;
    }
    if (std::strncmp(line, "position", 8) == 0) {
        // The arguments start after the word and one separator; a bare word has none.
        position_command(line[8] ? line + 9 : line + 8);
        return;
    }
    if (std::strcmp(line, "uci") == 0) send_id();
}

void read_command() {
    static char line[LINE_BUFFER_SIZE];
    // The end of input ends the program: nothing more can arrive.
    if (!read_line(line)) {
        end_helpers();
        std::exit(0);
    }
    dispatch_command(line);
}
