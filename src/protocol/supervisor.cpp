#include "protocol/supervisor.h"

#include <algorithm>
#include <cstring>

#include "board/make_move.h"
#include "board/movegen.h"
#include "protocol/go.h"
#include "protocol/input.h"
#include "protocol/protocol.h"
#include "protocol/report.h"
#include "search/root.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {
// Thrown by abort_search and caught in run_go: unwinds every search frame at once.
struct SearchAborted {};

// The white moves between two node-limit checks, a power of two from 16 to the usual 4096:
// the nodes searched between two checks (about twice as many) stay near a 256th of the
// limit, and the search ends that close to it.
uint32_t node_check_mask(int64_t limit) {
    uint32_t period = 16;
    while (period < 4096 && int64_t(period) * 512 <= limit) period *= 2;
    return period - 1;
}

// A node limit has the board's hook called more often than the supervisor needs to run: it
// runs at every supervisor_every-th call only (at every call without a node limit).
uint32_t supervisor_every = 1;
uint32_t period_calls = 0;

// The go's node limit is reached, counting every search thread. Not before the root has a move
// to play: its legality tests count as nodes too.
bool node_limit_reached() { return node_limit && !pondering && st.best_move && total_node_count() >= node_limit; }

// Takes back every record above the root, moves and null moves alike.
void unwind_to_root() {
    PlyState* root = bt.ply_stack + 1;
    while (bt.cur != root) {
        if (bt.cur->move) unmake_move(bt.cur->move);
        else unmake_null_move();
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
// it over to the clock, which then finds nothing left to search, quit ends the program. The
// helper threads have nothing left to search either: they end their searches first.
void hold_until_told() {
    if (infinite_search || pondering) stop_helpers();
    while ((infinite_search || pondering) && supervisor_reads_input && input_may_arrive()) {
        wait_for_input(HOLD_POLL_MS);
        search_supervisor(0);
    }
}
}  // namespace

void run_go() {
    new_game_pending = false;
    search_start_time = tick_us();
    ponder_move = 0;
    cpu_start_time = tick_us();
    const uint32_t supervisor_mask = time_hard_limit < SHORT_BUDGET ? 255 : 4095;
    const uint32_t period_mask = node_limit ? std::min(supervisor_mask, node_check_mask(node_limit)) : supervisor_mask;
    supervisor_every = (supervisor_mask + 1) / (period_mask + 1);
    period_calls = 0;

    // The game's keys, from the set-up position to the root.
    const int root_index = int(bt.cur - bt.ply_stack);
    for (int i = 0; i <= root_index; ++i) bt.rep_list[i] = bt.ply_stack[i].key;
    bt.rep_top = root_index;
    std::memcpy(game_keys, bt.rep_list, (root_index + 1) * sizeof(uint64_t));
    game_key_count = root_index + 1;
    if (untimed_search) {
        // Without a clock only positions that occurred twice count as repetitions.
        for (int i = 0; i < root_index; ++i) {
            bool again = false;
            for (int j = i + 2; j < root_index; j += 2) again |= bt.ply_stack[j].key == bt.rep_list[i];
            if (!again) bt.rep_list[i] = 0;
        }
        bt.cur->move = 0;
    }

    start_search_thread(bt.board, *bt.cur, bt.rep_list, bt.rep_top, search_period_hook, period_mask, &search_events);

    tt_new_age();
    search_running = true;
    const SearchLimits limits{
        .untimed = untimed_search, .lines = multi_pv, .allowed = search_moves, .allowed_count = search_move_count};
    // While pondering no node limit applies (see node_limit_reached); the helpers then search
    // without a budget even after ponderhit, and the main thread alone keeps the limit.
    start_helpers(limits, pondering ? 0 : node_limit);
    try {
        if (bt.board.white_to_move) root_search_white(limits);
        else root_search_black(limits);
        hold_until_told();
    } catch (const SearchAborted&) {
    }
    // The helpers are told at once; with several lines they are waited for only once bestmove
    // is out, so that they cost the answer nothing, and the report counts their nodes as far as
    // they have shown them.
    tell_helpers_to_stop();
    search_running = false;
    // Several lines are reported as the last completed pass found them, and its first line
    // is the move played, whatever a pass cut short had reached.
    if (st.root_line_count > 1) {
        st.best_move = st.root_lines[0].move;
        st.best_score = st.root_lines[0].score;
        st.best_depth = st.root_lines_depth;
    }
    // One line is the best thread's: its move, score and depth, and its line from its own PV
    // table, which the helpers must have left before it is walked.
    const PvEntry* line_table = st.pv_table;
    if (st.root_line_count <= 1) {
        stop_helpers();
        const ThreadResult best = best_thread_result();
        st.best_move = best.move;
        st.best_score = best.score;
        st.best_depth = best.depth;
        line_table = best.pv_table;
    }
    previous_depth = st.best_depth;
    unwind_to_root();
    if (st.root_line_count > 1) send_lines(tick_us() - search_start_time);
    else send_pv_info(tick_us() - search_start_time, st.best_score, line_table);
    send_bestmove();
    stop_helpers();
}

void search_iteration_done(int depth) {
    // While pondering no iteration ends the search: only ponderhit or stop does.
    if (pondering) return;
    // A mate for the side to move within the go's mate limit is proven: nothing left to find.
    if (mate_limit && st.best_score > 28976 && (30001 - st.best_score) / 2 <= mate_limit) abort_search();
    search_supervisor(depth / 2);
}

void search_move_period() {
    if (!search_running) return;
    if (node_limit_reached()) abort_search();
    if (++period_calls < supervisor_every) return;
    period_calls = 0;
    search_supervisor(0);
}

void search_supervisor(int d) {
    if (!search_running) return;
    if (node_limit_reached()) abort_search();
    const int64_t elapsed = tick_us() - search_start_time;
    if (d == depth_limit) {
        hold_until_told();
        abort_search();
    }
    if (elapsed - last_cpu_info_time > 1000000) send_cpu_info(elapsed);
    if (!pondering) {
        if (elapsed > time_hard_limit) abort_search();
        if (d >= 8) {
            if (elapsed >= time_target && !st.score_dropping) abort_search();
            if (st.easy_move && elapsed >= time_target_quarter) abort_search();
            if (elapsed >= time_target_three_quarters && !st.root_research && !st.score_dropping) abort_search();
        }
    }
    while (supervisor_reads_input && input_waiting()) read_command();
}

void abort_search() {
    if (search_running) throw SearchAborted{};
}
