#include "engine/go.h"

#include <algorithm>
#include <cstring>

#include "board/make_move.h"
#include "engine/fen.h"
#include "engine/level.h"
#include "search/clock.h"
#include "search/root.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {
// Thrown by abort_search and caught in go: unwinds every search frame at once.
struct SearchAborted {};

// The white moves between two node-limit checks, a power of two from 16 to the usual 4096:
// the nodes searched between two checks (about twice as many) stay near a 256th of the
// limit, and the search ends that close to it.
uint32_t node_check_mask(int64_t limit) {
    uint32_t period = 16;
    while (period < 4096 && int64_t(period) * 512 <= limit) period *= 2;
    return period - 1;
}

// A hard limit below this is checked every 256 white moves instead of every 4096, which can
// take several milliseconds while a search starts on cold caches.
constexpr int64_t SHORT_BUDGET = 50000;

// How long a held search sleeps on the signal at a time, between its load lines.
constexpr int HOLD_POLL_MS = 100;

// The smaller of two node budgets, 0 meaning none.
int64_t tighter_budget(int64_t a, int64_t b) { return a && b ? std::min(a, b) : a | b; }

// One go while it runs: what it was asked, and what its hooks need. The board's hooks and the
// root's events reach it through `running`, set for the length of the search.
struct GoRun {
    Engine& engine;
    const Settings settings;  // the copy this search goes by
    const Reporter& report;
    uint64_t id = 0;          // the go's number, against which stop and ponderhit are read
    SearchPlan plan{};
    bool pondering = false;   // searching on the opponent's time: no limit applies until ponderhit
    LevelPlan level{};
    bool level_may_stop = false;  // an iteration has ended: the level's budget may end the search
    // A node limit has the board's hook called more often than the clock needs checking: the
    // checks run at every check_every-th call only.
    uint32_t check_every = 1;
    uint32_t period_calls = 0;
    SearchInfo info{};
};
GoRun* running = nullptr;

// The game's records and keys as the position set them, kept while the search uses the
// record stack (too large for a search's stack frame).
PlyState game_records[PLY_STACK_SIZE];
uint64_t game_keys[REP_LIST_SIZE];
int game_root_index = 0;

void abort_search() { throw SearchAborted{}; }

int64_t elapsed_us() { return tick_us() - running->info.start_time; }

// The go's node limit is reached, counting every search thread. Not before the root has a move
// to play: its legality tests count as nodes too.
bool node_limit_reached() {
    const GoRun& r = *running;
    return r.plan.nodes && !r.pondering && st.best_move && total_node_count() >= r.plan.nodes;
}

RootOutlook root_outlook() { return {st.easy_move, st.score_dropping, st.root_research}; }

// The opponent played the move pondered on: the search goes on under its clock, which may end
// it at once (unless a move is being searched again).
void take_ponderhit() {
    GoRun& r = *running;
    r.pondering = false;
    if (st.root_research) return;
    const int64_t elapsed = elapsed_us();
    if (past_hard_limit(r.plan.time, elapsed) || time_to_stop(r.plan.time, elapsed, root_outlook())) abort_search();
}

// Nothing but stop or ponderhit can end the search, and no more input can bring either.
bool untold_forever(const GoRun& r) { return (r.plan.infinite || r.pondering) && r.engine.signal.input_ended(); }

// Reads stop and ponderhit.
void take_signals() {
    GoRun& r = *running;
    if (r.engine.signal.stopped(r.id) || untold_forever(r)) {
        r.pondering = false;
        abort_search();
    }
    if (r.pondering && r.engine.signal.ponderhit_for(r.id)) take_ponderhit();
}

// An infinite or pondering search whose iterations have ended (the depth reached, a mate
// found, no legal move) keeps its bestmove until it is told: stop ends it, ponderhit hands
// it over to the clock, which then finds nothing left to search. The helper threads have
// nothing left to search either: they end their searches first.
void hold_until_told() {
    GoRun& r = *running;
    if (r.plan.infinite || r.pondering) stop_helpers();
    while (r.plan.infinite || r.pondering) {
        if (r.engine.signal.stopped(r.id) || untold_forever(r)) break;
        if (r.pondering && r.engine.signal.ponderhit_for(r.id)) break;
        r.engine.signal.wait(HOLD_POLL_MS);
        r.report.still_searching(r.info, elapsed_us());
    }
}

// A level's search that has spent its node budget ends as at its depth limit: an infinite or
// pondering one keeps its move until it is told.
void end_at_level_budget() {
    const GoRun& r = *running;
    if (r.level.full || !r.level_may_stop || total_node_count() < r.level.nodes) return;
    hold_until_told();
    abort_search();
}

// The checks at a period of the board's hook: the node limit, the load line, the hard limit,
// and the signals.
void check_period() {
    GoRun& r = *running;
    if (node_limit_reached()) abort_search();
    const int64_t elapsed = elapsed_us();
    r.report.still_searching(r.info, elapsed);
    if (!r.pondering && past_hard_limit(r.plan.time, elapsed)) abort_search();
    take_signals();
}

// The main thread's board hook: the node limits at every call, the rest at its own period.
void main_period() {
    GoRun& r = *running;
    if (node_limit_reached()) abort_search();
    end_at_level_budget();
    if (++r.period_calls < r.check_every) return;
    r.period_calls = 0;
    check_period();
}

// After the iteration of depth (half plies): a level's budget, a mate the go asked for, the
// depth limit and the clock may end the search. While pondering no iteration ends it: only
// ponderhit or stop does.
void iteration_done(int depth) {
    GoRun& r = *running;
    r.report.iteration_done(r.info, depth);
    r.level_may_stop = true;
    end_at_level_budget();
    if (r.pondering) return;
    // A mate for the side to move within the go's mate limit is proven: nothing left to find.
    if (r.plan.mate && st.best_score > SCORE_MATE_SHOWN && mate_moves(st.best_score) <= r.plan.mate) abort_search();
    if (node_limit_reached()) abort_search();
    const int plies = depth / 2;
    if (plies >= r.plan.depth) {
        hold_until_told();
        abort_search();
    }
    const int64_t elapsed = elapsed_us();
    r.report.still_searching(r.info, elapsed);
    if (past_hard_limit(r.plan.time, elapsed)) abort_search();
    if (plies >= CLOCK_CHECK_PLIES && time_to_stop(r.plan.time, elapsed, root_outlook())) abort_search();
    take_signals();
}

const SearchEvents main_events = {
    .depth_started = [](int depth) { running->report.depth_started(running->info, depth); },
    .root_move_started = [](int depth, Move m, int n) { running->report.root_move_started(running->info, depth, m, n); },
    .new_best_line = [](int depth, int score) { running->report.new_best_line(running->info, depth, score); },
    .lines_done = [](int depth) { running->report.lines_done(running->info, depth); },
    .iteration_done = iteration_done,
};

// A level under a clock answers at a person's pace: having searched within its own limits (its
// node budget, whatever the machine), it waits until about the time full strength would take
// for the move (three quarters of the target, which full strength's own moves rarely fall
// short of by half), and answers at once when told to stop. A movetime, depth or node limit,
// an infinite search and pondering are kept as they are.
void wait_for_pace(const GoRun& r, const GoLimits& limits) {
    if (r.level.full || r.plan.time.untimed || limits.movetime != TIME_UNLIMITED || limits.depth != DEPTH_UNLIMITED ||
        limits.nodes)
        return;
    const int64_t pace = std::min(r.plan.time.target * 3 / 4, r.plan.time.hard);
    while (!r.engine.signal.stopped(r.id) && !r.engine.signal.input_ended()) {
        const int64_t left = pace - elapsed_us();
        if (left <= 0) return;
        r.engine.signal.wait(int(std::min<int64_t>(left / 1000 + 1, HOLD_POLL_MS)));
    }
}

// The move to play from what the search found.
GoResult choose_move(GoRun& r) {
    // Several lines are reported as the last completed pass found them, and its first line
    // is the move played, whatever a pass cut short had reached; a level plays the line it
    // draws among them.
    if (st.root_line_count > 1) {
        const bool drawn = !r.level.full;
        const int k = drawn ? choose_root_line(st.root_lines, st.root_line_count, r.level, r.engine.game.level_random) : 0;
        return {{st.root_lines[k].move, st.root_lines[k].score, st.root_lines_depth, st.pv_table}, drawn};
    }
    // One line is the best thread's: its move, score and depth, and its line in its own PV
    // table, which the helpers must have left before it is walked.
    stop_helpers();
    return {best_thread_result(), false};
}

// Keeps the game's records and sets the repetition list up for the search: the game's keys
// from the set-up position to the root. Without a clock only positions that occurred twice
// count as repetitions.
void keep_game_records(bool untimed) {
    game_root_index = int(bt.cur - bt.ply_stack);
    std::memcpy(game_records, bt.ply_stack, (game_root_index + 1) * sizeof(PlyState));
    const int root_index = game_root_index;
    for (int i = 0; i <= root_index; ++i) bt.rep_list[i] = bt.ply_stack[i].key;
    bt.rep_top = root_index;
    std::memcpy(game_keys, bt.rep_list, (root_index + 1) * sizeof(uint64_t));
    if (untimed) {
        for (int i = 0; i < root_index; ++i) {
            bool again = false;
            for (int j = i + 2; j < root_index; j += 2) again |= bt.ply_stack[j].key == bt.rep_list[i];
            if (!again) bt.rep_list[i] = 0;
        }
        bt.cur->move = 0;
    }
}

// Puts back the game's records, the repetition list and the current record as the position set
// them before the search, which moved the root to the bottom of the record stack. The board must
// be at the root.
void restore_game_records() {
    std::memcpy(bt.ply_stack, game_records, (game_root_index + 1) * sizeof(PlyState));
    bt.cur = bt.ply_stack + game_root_index;
    for (int i = 0; i <= game_root_index; ++i) bt.rep_list[i] = bt.ply_stack[i].key;
    bt.rep_top = game_root_index;
}

// The search itself, from the set-up at the root to the move chosen, the board back at the root.
GoResult run_search(GoRun& r, const GoLimits& limits) {
    const Settings& s = r.settings;
    r.plan = plan_search(limits, bt.board.white_to_move ? WHITE : BLACK, s.move_overhead_ms);
    r.pondering = limits.ponder;
    const bool untimed = r.plan.time.untimed;
    r.info.start_time = tick_us();
    r.info.searched = true;
    r.level = level_plan(s.level);
    const int64_t node_budget = tighter_budget(r.plan.nodes, r.level.full ? 0 : r.level.nodes);
    const uint32_t check_mask = r.plan.time.hard < SHORT_BUDGET ? 255 : 4095;
    const uint32_t period_mask = node_budget ? std::min(check_mask, node_check_mask(node_budget)) : check_mask;
    r.check_every = (check_mask + 1) / (period_mask + 1);

    keep_game_records(untimed);
    r.info.game_keys = game_keys;
    r.info.game_key_count = game_root_index + 1;
    start_search_thread(bt.board, *bt.cur, bt.rep_list, bt.rep_top, main_period, period_mask, &main_events);
    tt_new_age();

    // A root in the tables searches only the moves that keep its outcome (of the allowed ones).
    const TbProbe probe{syzygy_men(s.syzygy.probe_limit), s.syzygy.probe_depth, s.syzygy.rule50};
    static Move tb_moves[TB_ROOT_MOVES];
    const TbRanking ranked =
        rank_root_moves(TbRoot{limits.search_moves, limits.search_move_count, s.multi_pv, probe}, tb_moves);
    r.info.tb_outcome = ranked.outcome;
    const SearchLimits search{.untimed = untimed,
                              .lines = r.level.full ? s.multi_pv : std::max(s.multi_pv, r.level.lines),
                              .allowed = ranked.count ? tb_moves : limits.search_moves,
                              .allowed_count = ranked.count ? ranked.count : limits.search_move_count,
                              // Once the ranking has chosen the root moves, probes inside the
                              // tree could only confirm it.
                              .tb = ranked.count ? TbProbe{0, probe.probe_depth, probe.rule50} : probe,
                              .previous_depth = r.engine.game.previous_depth,
                              .previous_full = r.engine.game.previous_full};
    // While pondering no node limit applies (see node_limit_reached); the helpers then search
    // without a budget even after ponderhit, and the main thread alone keeps the limit.
    start_helpers(search, tighter_budget(r.pondering ? 0 : r.plan.nodes, r.level.full ? 0 : r.level.nodes));
    r.report.search_started(r.info);
    r.engine.signal.go_live(r.id);
    try {
        if (bt.board.white_to_move) root_search_white(search);
        else root_search_black(search);
        hold_until_told();
    } catch (const SearchAborted&) {
    }
    // The helpers are told at once but waited for only once bestmove is out, so that they cost
    // the answer nothing.
    tell_helpers_to_stop();
    wait_for_pace(r, limits);
    const GoResult chosen = choose_move(r);
    st.best_move = chosen.move;
    st.best_score = chosen.score;
    st.best_depth = chosen.depth;
    // Another thread's result is its completed iteration: exact.
    if (chosen.pv_table != st.pv_table) st.best_bound = BOUND_EXACT;
    r.engine.game.previous_depth = st.best_depth;
    r.engine.game.previous_full = st.searched_fully;
    unwind_to_root();
    return chosen;
}
}  // namespace

GoResult go(Engine& engine, const GoLimits& limits, const Reporter& report) {
    GoRun r{.engine = engine, .settings = engine.settings, .report = report};
    r.id = engine.signal.go_started();
    r.info.multi_pv = r.settings.multi_pv;
    r.info.chess960 = r.settings.chess960;
    r.info.tables_loaded = syzygy_table_count() > 0;
    r.info.tb_rule50 = r.settings.syzygy.rule50;
    r.info.show_wdl = r.settings.show_wdl;
    engine.game.new_game_pending = false;
    GoResult result;
    if (!last_setup.sound) {
        // A position that failed its checks is not searched, but the go still gets its answer.
        st.best_move = 0;
        engine.signal.answer(r.id, [&] { report.search_done(r.info, result); });
        return result;
    }
    running = &r;
    result = run_search(r, limits);
    engine.signal.answer(r.id, [&] { report.search_done(r.info, result); });
    restore_game_records();
    stop_helpers();
    running = nullptr;
    return result;
}
