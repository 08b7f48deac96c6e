#include "protocol/supervisor.h"

#include <cstring>

#include "board/make_move.h"
#include "board/movegen.h"
#include "protocol/go.h"
#include "protocol/input.h"
#include "protocol/protocol.h"
#include "protocol/report.h"
#include "search/root.h"
#include "search/tt.h"

namespace {
// Thrown by abort_search and caught in run_go: unwinds every search frame at once.
struct SearchAborted {};

int64_t now_us() { return tick_us(); }

// Takes back every record above the root, moves and null moves alike.
void unwind_to_root() {
    PlyState* root = ply_stack + 1;
    while (cur != root) {
        if (cur->move) {
            unmake_move(cur->move);
        } else {
            --rep_top;
            board.white_to_move ^= 1;
            --cur;
            cur->eval_flags = cur->saved_flags;
        }
    }
}

// A hard limit below this is checked every 256 white moves instead of every 4096, which can
// take several milliseconds while a search starts on cold caches.
constexpr int64_t SHORT_BUDGET = 50000;

// How long the wait of a held search sleeps on the input at a time.
constexpr int HOLD_POLL_MS = 100;

// An infinite or pondering search whose iterations have ended (the depth reached, a mate
// found, no legal move) keeps its bestmove until it is told: it waits on the input without
// spinning and dispatches it as during the search. stop and ucinewgame end it, ponderhit hands
// it over to the clock, which then finds nothing left to search, quit ends the program.
void hold_until_told() {
    while ((infinite_search || pondering) && supervisor_reads_input && input_may_arrive()) {
        wait_for_input(HOLD_POLL_MS);
        search_supervisor(0);
    }
}
}  // namespace

void run_go() {
    new_game_pending = false;
    search_start_time = now_us();
    best_score = 0;
    best_depth = 0;
    ponder_move = 0;
    best_move = 0;
    cpu_start_time = now_us();
    node_count_null = node_count_black = node_count_white = 0;
    move_period_mask = time_hard_limit < SHORT_BUDGET ? 255 : 4095;
    reset_history();

    // The game's keys, from the set-up position to the root.
    const int root_index = int(cur - ply_stack);
    for (int i = 0; i <= root_index; ++i) rep_list[i] = ply_stack[i].key;
    rep_top = root_index;
    if (untimed_search) {
        // Without a clock only positions that occurred twice count as repetitions.
        for (int i = 0; i < root_index; ++i) {
            bool again = false;
            for (int j = i + 2; j < root_index; j += 2) again |= ply_stack[j].key == rep_list[i];
            if (!again) rep_list[i] = 0;
        }
        cur->move = 0;
    }

    ply_stack[1] = *cur;
    std::memset(ply_stack + 2, 0, 254 * sizeof(PlyState));
    std::memset(ply_stack, 0, sizeof(PlyState));
    cur = ply_stack + 1;

    tt_new_age();
    previous_score = -30000;
    easy_move = false;
    search_running = true;
    try {
        const SearchLimits limits{.untimed = untimed_search};
        if (board.white_to_move) root_search_white(limits);
        else root_search_black(limits);
        hold_until_told();
    } catch (const SearchAborted&) {
    }
    search_running = false;
    previous_depth = best_depth;
    unwind_to_root();
    send_pv_info(now_us() - search_start_time, best_score);
    send_bestmove();
}

void search_supervisor(int d) {
    if (!search_running) return;
    const int64_t elapsed = now_us() - search_start_time;
    if (d == depth_limit) {
        hold_until_told();
        abort_search();
    }
    if (elapsed - last_cpu_info_time > 1000000) send_cpu_info(elapsed);
    if (!pondering) {
        if (elapsed > time_hard_limit) abort_search();
        if (d >= 8) {
            if (elapsed >= time_target && !score_dropping) abort_search();
            if (easy_move && elapsed >= time_target_quarter) abort_search();
            if (elapsed >= time_target_three_quarters && !root_research && !score_dropping) abort_search();
        }
    }
    while (supervisor_reads_input && input_waiting()) read_command();
}

void abort_search() {
    if (search_running) throw SearchAborted{};
}
