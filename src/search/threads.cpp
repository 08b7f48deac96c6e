#include "search/threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/root.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace {

struct Helper {
    int index;                      // 1 and up
    uint64_t seen_search;           // the last search it took part in (helper's own)
    std::thread thread;
    std::atomic<int64_t> nodes{0};  // this search's count, published every supervisor period
    std::atomic<int64_t> tb_hits{0};  // and its tablebase hits, likewise
    int depth = 0;                  // the iteration it searches, 0 between iterations (helper's own)
    ThreadResult result;            // its last completed iteration, written as it leaves a search
};

// The root a search starts from and its limits, copied by the main thread before it wakes
// the helpers.
struct RootCopy {
    Board board;
    PlyState root;
    int rep_top;
    uint64_t rep_list[REP_LIST_SIZE];
    SearchLimits limits;
    Move allowed[ROOT_LIST_SIZE];  // limits.allowed points here
    uint32_t period_mask;          // the main thread's hook period
};

// A helper's hook period: at most 256 white moves, so that it leaves its search within a
// fraction of a millisecond of the main thread's end, and no longer than the main thread's,
// which a node limit shortens.
constexpr uint32_t HELPER_PERIOD_MASK = 255;

// Never destroyed: the program may end while helpers wait on it.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;  // helpers wait here for a search or their end
    std::condition_variable idle;  // the main thread waits here for the helpers to leave a search
    int threads = 1;               // helpers with an index from this up end
    uint64_t search_id = 0;        // raised by every start
    uint64_t game_id = 0;          // raised by every new game
    int searching = 0;             // helpers not yet back from the current search
    RootCopy root;
    std::vector<Helper*> helpers;  // the main thread's list; helpers know only their own entry
};
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

thread_local Helper* self = nullptr;

// Set from the end of the main thread's search until every helper has left its own; clear
// whenever the main thread searches.
std::atomic<bool> helpers_stop{false};

// Thrown inside a helper's search to leave it; caught at the top of the helper.
struct HelperStopped {};

// A helper leaves its search here once the main thread's has ended: at the start and at every
// period of its board hook (which make and the deep and PV node entries reach).
void poll_helper_stop() {
    if (helpers_stop.load(std::memory_order_relaxed)) [[unlikely]] throw HelperStopped{};
}

// The node budget of the current search (0 for none) and the main thread's count as it last
// showed it.
std::atomic<int64_t> node_budget{0};
std::atomic<int64_t> main_nodes{0};

// Threads searching each iteration depth (half plies / 2) in the current search, the deepest
// iteration any thread has completed in it, and the count of threads from which a depth is
// crowded (half of them, at least one).
constexpr int DEPTH_SLOTS = 128;
std::atomic<int> at_depth[DEPTH_SLOTS];
std::atomic<int> deepest_done{0};
std::atomic<int> crowd{1};

int depth_slot(int depth) { return std::clamp(depth / 2, 0, DEPTH_SLOTS - 1); }

// A helper's link from make: publish the count, leave the search when it has ended or when
// the threads have spent the node budget, and leave the iteration once another thread has
// completed a deeper one.
void helper_period() {
    self->nodes.store(node_count(), std::memory_order_relaxed);
    self->tb_hits.store(st.tb_hits, std::memory_order_relaxed);
    poll_helper_stop();
    const int64_t budget = node_budget.load(std::memory_order_relaxed);
    if (budget && main_nodes.load(std::memory_order_relaxed) + helper_node_count() >= budget) throw HelperStopped{};
    if (self->depth && deepest_done.load(std::memory_order_relaxed) > self->depth) throw IterationAbandoned{};
}

// Sets the helper on the copied root, as run_go does for the main thread.
void take_root(const RootCopy& r) {
    start_search_thread(r.board, r.root, r.rep_list, r.rep_top, helper_period,
                        std::min(r.period_mask, HELPER_PERIOD_MASK), &quiet_events);
}

void helper_main(Helper* h) {
    self = h;
    bt.cur = bt.ply_stack;
    Pool& p = pool();
    uint64_t seen_game = 0;
    std::unique_lock lock(p.mutex);
    for (;;) {
        p.wake.wait(lock, [&] { return h->index >= p.threads || p.search_id != h->seen_search; });
        if (h->index >= p.threads) return;
        h->seen_search = p.search_id;
        if (p.game_id != seen_game) {
            seen_game = p.game_id;
            clear_pawn_table();
            clear_eval_cache();
            clear_positional_gain();
            std::memset(st.pv_table, 0, sizeof st.pv_table);
        }
        take_root(p.root);
        lock.unlock();
        try {
            poll_helper_stop();
            helper_root_search(p.root.limits);
        } catch (const HelperStopped&) {
        }
        h->nodes.store(node_count(), std::memory_order_relaxed);
        h->tb_hits.store(st.tb_hits, std::memory_order_relaxed);
        h->depth = 0;
        lock.lock();
        h->result = {st.done_move, st.done_score, st.done_depth, st.pv_table};
        if (--p.searching == 0) p.idle.notify_all();
    }
}

}  // namespace

int search_threads() { return pool().threads; }

void set_search_threads(int n) {
    Pool& p = pool();
    if (n < 1) n = 1;
    if (n > MAX_SEARCH_THREADS) n = MAX_SEARCH_THREADS;
    {
        std::lock_guard lock(p.mutex);
        p.threads = n;
    }
    p.wake.notify_all();
    while (int(p.helpers.size()) > n - 1) {
        Helper* h = p.helpers.back();
        h->thread.join();
        delete h;
        p.helpers.pop_back();
    }
    while (int(p.helpers.size()) < n - 1) {
        auto h = std::make_unique<Helper>();
        h->index = int(p.helpers.size()) + 1;
        // A search started before the thread first looks is still its to join.
        h->seen_search = p.search_id;
        try {
            h->thread = std::thread(helper_main, h.get());
        } catch (const std::exception&) {  // no thread
            std::lock_guard lock(p.mutex);
            p.threads = int(p.helpers.size()) + 1;
            break;
        }
        p.helpers.push_back(h.release());
    }
    tt_shared = !p.helpers.empty();
}

void start_helpers(const SearchLimits& limits, int64_t budget) {
    Pool& p = pool();
    for (std::atomic<int>& n : at_depth) n.store(0, std::memory_order_relaxed);
    deepest_done.store(0, std::memory_order_relaxed);
    if (p.helpers.empty()) return;
    crowd.store(std::max(1, p.threads / 2), std::memory_order_relaxed);
    {
        std::lock_guard lock(p.mutex);
        p.root.board = bt.board;
        p.root.root = *bt.cur;
        p.root.rep_top = bt.rep_top;
        std::memcpy(p.root.rep_list, bt.rep_list, sizeof(uint64_t) * (bt.rep_top + 1));
        p.root.limits = limits;
        p.root.limits.allowed_count = std::min(limits.allowed_count, ROOT_LIST_SIZE);
        std::copy_n(limits.allowed, p.root.limits.allowed_count, p.root.allowed);
        p.root.limits.allowed = p.root.allowed;
        p.root.period_mask = st.move_period_mask;
        for (Helper* h : p.helpers) {
            h->nodes.store(0, std::memory_order_relaxed);
            h->tb_hits.store(0, std::memory_order_relaxed);
        }
        node_budget.store(budget, std::memory_order_relaxed);
        main_nodes.store(0, std::memory_order_relaxed);
        p.searching = int(p.helpers.size());
        ++p.search_id;
    }
    p.wake.notify_all();
}

void tell_helpers_to_stop() {
    if (!pool().helpers.empty()) helpers_stop.store(true, std::memory_order_relaxed);
}

void stop_helpers() {
    Pool& p = pool();
    if (p.helpers.empty()) return;
    helpers_stop.store(true, std::memory_order_relaxed);
    std::unique_lock lock(p.mutex);
    p.idle.wait(lock, [&] { return p.searching == 0; });
    helpers_stop.store(false, std::memory_order_relaxed);
}

void end_helpers() {
    stop_helpers();
    set_search_threads(1);
}

void helpers_new_game() {
    std::lock_guard lock(pool().mutex);
    ++pool().game_id;
}

int64_t helper_node_count() {
    int64_t n = 0;
    for (const Helper* h : pool().helpers) n += h->nodes.load(std::memory_order_relaxed);
    return n;
}

int64_t total_node_count() {
    const int64_t own = node_count();
    main_nodes.store(own, std::memory_order_relaxed);
    return own + helper_node_count();
}

int64_t total_tb_hits() {
    int64_t n = st.tb_hits;
    for (const Helper* h : pool().helpers) n += h->tb_hits.load(std::memory_order_relaxed);
    return n;
}

bool plays_before(const ThreadResult& a, const ThreadResult& b) {
    if (a.score > SCORE_MATE_ZONE || b.score > SCORE_MATE_ZONE) return a.score > b.score;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.score > b.score;
}

void completed_iterations(ThreadResult* out) {
    *out++ = {st.done_move, st.done_score, st.done_depth, st.pv_table};
    for (const Helper* h : pool().helpers) *out++ = h->result;
}

ThreadResult best_thread_result() {
    const ThreadResult main_line{st.best_move, st.best_score, st.best_depth, st.pv_table};
    // The main thread competes with its completed iteration; a better line it found in the
    // iteration after it stays its own.
    ThreadResult best{st.done_move, st.done_score, st.done_depth, st.pv_table};
    const ThreadResult* chosen = nullptr;
    for (const Helper* h : pool().helpers)
        if (h->result.move && h->result.depth && plays_before(h->result, best)) {
            best = h->result;
            chosen = &h->result;
        }
    return chosen ? *chosen : main_line;
}

void iteration_started(int depth) {
    at_depth[depth_slot(depth)].fetch_add(1, std::memory_order_relaxed);
    if (self) self->depth = depth;
}

void iteration_left(int depth, bool completed) {
    at_depth[depth_slot(depth)].fetch_sub(1, std::memory_order_relaxed);
    if (self) self->depth = 0;
    if (!completed) return;
    int deepest = deepest_done.load(std::memory_order_relaxed);
    while (deepest < depth && !deepest_done.compare_exchange_weak(deepest, depth, std::memory_order_relaxed)) {
    }
}

int helper_next_depth(int done) {
    int depth = std::max(done, deepest_done.load(std::memory_order_relaxed)) + 2;
    const int full = crowd.load(std::memory_order_relaxed);
    while (depth < 250 && at_depth[depth_slot(depth)].load(std::memory_order_relaxed) >= full) depth += 2;
    return depth;
}
