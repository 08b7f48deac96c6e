#include "search/control.h"

#include <algorithm>
#include <cstring>

#include "board/make_move.h"
#include "board/movegen.h"
#include "search/clock.h"
#include "search/root.h"
#include "search/search.h"
#include "search/skill.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {
// Thrown by abort_search and caught in run_search: unwinds every search frame at once.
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
bool node_limit_reached() {
    return search_plan.nodes && !pondering && st.best_move && total_node_count() >= search_plan.nodes;
}

// A hard limit below this is checked every 256 white moves instead of every 4096, which can
// take several milliseconds while a search starts on cold caches.
constexpr int64_t SHORT_BUDGET = 50000;

// How long the wait of a held search sleeps on the input at a time.
constexpr int HOLD_POLL_MS = 100;

// An infinite or pondering search whose iterations have ended (the depth reached, a mate
// found, no legal move) keeps its bestmove until it is told: it waits on the input without
// spinning and carries out commands as during the search. stop and ucinewgame end it,
// ponderhit hands it over to the clock, which then finds nothing left to search, quit ends the
// program. The helper threads have nothing left to search either: they end their searches first.
void hold_until_told() {
    if (search_plan.infinite || pondering) stop_helpers();
    while ((search_plan.infinite || pondering) && st.events->input_wait(HOLD_POLL_MS)) search_supervisor(0);
}

// The game's records as the position set them, kept while the search uses the record stack.
PlyState game_records[PLY_STACK_SIZE];
int game_root_index = 0;

// The level of the current search, and whether an iteration has ended: a level's node budget
// ends a search only once the root has lines to choose from.
LevelPlan level;
bool level_may_stop = false;

// The smaller of two node budgets, 0 meaning none.
int64_t tighter_budget(int64_t a, int64_t b) { return a && b ? std::min(a, b) : a | b; }

// A level's search that has spent its node budget ends as at its depth limit: an infinite or
// pondering one keeps its move until it is told.
void end_at_level_budget() {
    if (level.full || !level_may_stop || total_node_count() < level.nodes) return;
    hold_until_told();
    abort_search();
}
}  // namespace

int64_t clock_reserve(int overhead_ms) { return CLOCK_SAFETY_MARGIN + int64_t(overhead_ms) * 1000; }

TimeBudget allocate_time(const GoLimits& go, Colour us, int overhead_ms) {
    TimeBudget b;
    if (go.movetime != TIME_UNLIMITED) b.hard = go.movetime < 2000 ? 1000 : go.movetime;
    const int64_t t = go.clock[us];
    const int64_t i = go.inc[us];
    const bool clock_given = t != TIME_UNLIMITED;
    if (clock_given && (go.ponder || !go.infinite)) {
        int64_t hard, target;
        if (go.moves_to_go != 0) {
            const int64_t m = std::min<int64_t>(go.moves_to_go, 25);
            target = i + t / m;
            // A hostile negative moves-to-go must not overflow the product.
            hard = int64_t(__int128(t) * m / (2 * m - 1)) - std::min<int64_t>(t / 10, 1000000);
            if (hard < 5000) hard = 5000;
        } else {
            hard = t / 2 - 10000;
            if (hard < 5000) hard = 5000;
            target = i + hard / 22;
        }
        target = std::min(target, hard);
        if (target < 5000) target = 5000;
        // The lag to the interface's clock comes off every budget the clock gives.
        const int64_t overhead = int64_t(overhead_ms) * 1000;
        hard = std::max<int64_t>(hard - overhead, 5000);
        target = std::max<int64_t>(std::min(target - overhead, hard), 5000);
        // Never plan past the clock less the reserve: the 5 ms floors give way to a shorter
        // clock, and a clock already spent leaves the first iteration only.
        hard = std::min(hard, std::max<int64_t>(t - clock_reserve(overhead_ms), 0));
        target = std::min(target, hard);
        b.hard = hard;
        b.target = target;
        b.target_quarter = target / 4;
        b.target_three_quarters = target * 3 / 4;
    }
    b.untimed = !(clock_given && !go.ponder && !go.infinite);
    return b;
}

SearchPlan plan_search(const GoLimits& go, Colour us, int overhead_ms) {
    SearchPlan p;
    p.time = allocate_time(go, us, overhead_ms);
    p.depth = go.depth;
    p.nodes = go.nodes;
    const bool only_mate = go.mate && go.depth == DEPTH_UNLIMITED && p.time.hard == TIME_UNLIMITED && !go.nodes;
    p.infinite = go.infinite || only_mate;
    p.mate = go.infinite ? 0 : go.mate;
    return p;
}

SearchResult run_search(const GoLimits& go) {
    search_plan = plan_search(go, bt.board.white_to_move ? WHITE : BLACK, move_overhead_ms);
    pondering = go.ponder;
    const bool untimed_search = search_plan.time.untimed;
    search_start_time = tick_us();
    const int64_t node_limit = search_plan.nodes;
    level = level_plan();
    level_may_stop = false;
    const int64_t node_budget = tighter_budget(node_limit, level.full ? 0 : level.nodes);
    const uint32_t supervisor_mask = search_plan.time.hard < SHORT_BUDGET ? 255 : 4095;
    const uint32_t period_mask = node_budget ? std::min(supervisor_mask, node_check_mask(node_budget)) : supervisor_mask;
    supervisor_every = (supervisor_mask + 1) / (period_mask + 1);
    period_calls = 0;

    // The game as the position set it, put back once the search has been reported.
    game_root_index = int(bt.cur - bt.ply_stack);
    std::memcpy(game_records, bt.ply_stack, (game_root_index + 1) * sizeof(PlyState));

    // The game's keys, from the set-up position to the root.
    const int root_index = game_root_index;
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
    // A root in the tables searches only the moves that keep its outcome (of the allowed ones).
    static Move tb_moves[TB_ROOT_MOVES];
    const int tb_count = rank_root_moves(TbRoot{go.search_moves, go.search_move_count, multi_pv}, tb_moves);
    const SearchLimits limits{.untimed = untimed_search,
                              .lines = level.full ? multi_pv : std::max(multi_pv, level.lines),
                              .allowed = tb_count ? tb_moves : go.search_moves,
                              .allowed_count = tb_count ? tb_count : go.search_move_count};
    // While pondering no node limit applies (see node_limit_reached); the helpers then search
    // without a budget even after ponderhit, and the main thread alone keeps the limit.
    start_helpers(limits, tighter_budget(pondering ? 0 : node_limit, level.full ? 0 : level.nodes));
    try {
        if (bt.board.white_to_move) root_search_white(limits);
        else root_search_black(limits);
        hold_until_told();
    } catch (const SearchAborted&) {
    }
    // The helpers are told at once but waited for only once bestmove is out, so that they cost
    // the answer nothing.
    tell_helpers_to_stop();
    search_running = false;
    const SearchResult chosen = choose_move();
    st.best_move = chosen.move;
    st.best_score = chosen.score;
    st.best_depth = chosen.depth;
    // Another thread's result is its completed iteration: exact.
    if (chosen.pv_table != st.pv_table) st.best_bound = BOUND_EXACT;
    previous_depth = st.best_depth;
    unwind_to_root();
    return chosen;
}

SearchResult choose_move() {
    // Several lines are reported as the last completed pass found them, and its first line
    // is the move played, whatever a pass cut short had reached; a level plays the line it
    // draws among them.
    if (st.root_line_count > 1) {
        const bool drawn = !level.full;
        const int k = drawn ? choose_root_line(st.root_lines, st.root_line_count, level) : 0;
        return {{st.root_lines[k].move, st.root_lines[k].score, st.root_lines_depth, st.pv_table}, drawn};
    }
    // One line is the best thread's: its move, score and depth, and its line in its own PV
    // table, which the helpers must have left before it is walked.
    stop_helpers();
    return {best_thread_result(), false};
}

void restore_game_records() {
    std::memcpy(bt.ply_stack, game_records, (game_root_index + 1) * sizeof(PlyState));
    bt.cur = bt.ply_stack + game_root_index;
    for (int i = 0; i <= game_root_index; ++i) bt.rep_list[i] = bt.ply_stack[i].key;
    bt.rep_top = game_root_index;
}

void search_iteration_done(int depth) {
    level_may_stop = true;
    end_at_level_budget();
    // While pondering no iteration ends the search: only ponderhit or stop does.
    if (pondering) return;
    // A mate for the side to move within the go's mate limit is proven: nothing left to find.
    if (search_plan.mate && st.best_score > SCORE_MATE_SHOWN && mate_moves(st.best_score) <= search_plan.mate) abort_search();
    search_supervisor(depth / 2);
}

void search_move_period() {
    if (!search_running) return;
    if (node_limit_reached()) abort_search();
    end_at_level_budget();
    if (++period_calls < supervisor_every) return;
    period_calls = 0;
    search_supervisor(0);
}

void search_supervisor(int d) {
    if (!search_running) return;
    if (node_limit_reached()) abort_search();
    const int64_t elapsed = tick_us() - search_start_time;
    if (d == search_plan.depth) {
        hold_until_told();
        abort_search();
    }
    st.events->still_searching(elapsed);
    if (!pondering) {
        const TimeBudget& t = search_plan.time;
        if (elapsed > t.hard) abort_search();
        if (d >= 8) {
            if (elapsed >= t.target && !st.score_dropping) abort_search();
            if (st.easy_move && elapsed >= t.target_quarter) abort_search();
            if (elapsed >= t.target_three_quarters && !st.root_research && !st.score_dropping) abort_search();
        }
    }
    st.events->input_poll();
}

void abort_search() {
    if (search_running) throw SearchAborted{};
}

void ponder_hit() {
    pondering = false;
    if (search_running && !st.root_research) search_supervisor(9);
}
