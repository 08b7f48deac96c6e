#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/input.h"
#include "protocol/go.h"
#include "protocol/moves.h"
#include "protocol/options.h"
#include "protocol/protocol.h"
#include "protocol/supervisor.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/tt.h"

void send_id() {
    std::string text = std::string("id name ") + engine_name + "\n" +
        "id author the Velkaro team\n"
        "id copyright 2026 the Velkaro team\n"
        "id date 2026\n"
        "id owners the Velkaro team\n"
        "id dedication to everyone who plays\n";
    for (const UciOption& option : uci_options()) text += option_line(option) + "\n";
    text += "uciok\n";
    send_text(text.c_str());
}

void send_ready() { send_text("readyok\n"); }

namespace {
// setoption lines that came during a search, without their command word, one after the other
// with their terminators: applied in order once the search has ended. The buffer holds the
// longest line the reader passes on.
char queued_options[LINE_BUFFER_SIZE];
int queued_bytes = 0;

// Keeps a setoption for the end of the search; one that no longer fits is answered, not lost.
void queue_setoption(const char* args) {
    const int n = int(std::strlen(args)) + 1;
    if (queued_bytes + n > int(sizeof queued_options)) {
        char line[320];
        std::snprintf(line, sizeof line, "info string setoption %.200s: not applied, too many sent during the search\n",
                      args);
        send_text(line);
        return;
    }
    std::memcpy(queued_options + queued_bytes, args, size_t(n));
    queued_bytes += n;
}

void apply_queued_setoptions() {
    for (int at = 0; at < queued_bytes; at += int(std::strlen(queued_options + at)) + 1)
        set_option(uci_options(), queued_options + at);
    queued_bytes = 0;
}
}  // namespace

void dispatch_command(char* line) {
    if (std::strcmp(line, "ponderhit") == 0) {
        ponder_hit();
        return;
    }
    if (std::strcmp(line, "quit") == 0) {
        end_helpers();
        tt_stop_faulting();
        std::exit(0);
    }
    if (std::strcmp(line, "stop") == 0) {
        pondering = false;
        abort_search();
        return;
    }
    if (std::strcmp(line, "isready") == 0) {
        // A large table still being faulted in is waited for, so that the next search is on time.
        if (!search_running) tt_await_pages();
        send_ready();
        return;
    }
    if (std::strcmp(line, "ucinewgame") == 0) {
        // During a search this only abandons it; the reset waits for the next one.
        if (search_running) abort_search();
        else new_game();
        return;
    }
    if (std::strncmp(line, "setoption", 9) == 0 && (line[9] == ' ' || !line[9])) {
        // Settings must not change under a running search: it gets them once it has ended.
        const char* args = line[9] ? line + 10 : line + 9;
        if (search_running) queue_setoption(args);
        else set_option(uci_options(), args);
        return;
    }
    // Everything below would change the position under a running search.
    if (search_running) return;
    if (std::strncmp(line, "go", 2) == 0) {
        // A position that failed its checks is not searched, but the go still gets its answer.
        if (position_ready) run_go(parse_go(line));
        else send_text("bestmove NULL\n");
        apply_queued_setoptions();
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
        tt_stop_faulting();
        std::exit(0);
    }
    dispatch_command(line);
}
