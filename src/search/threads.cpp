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
#include "search/tt.h"

namespace {

// A helper's own pawn and PV tables; the main thread's are globals.
struct HelperTables {
    PawnEntry pawns[PAWN_TABLE_ENTRIES];
    PvEntry pv[PV_ENTRIES];
};

struct Helper {
    std::unique_ptr<HelperTables> tables;
    int index;                      // 1 and up
    uint64_t seen_search;           // the last search it took part in (helper's own)
    std::thread thread;
    std::atomic<int64_t> nodes{0};  // this search's count, published every supervisor period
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

// A helper's link from make: publish the count, leave the search when it has ended or when
// the threads have spent the node budget.
void helper_period() {
    self->nodes.store(node_count(), std::memory_order_relaxed);
    poll_helper_stop();
    const int64_t budget = node_budget.load(std::memory_order_relaxed);
    if (budget && main_nodes.load(std::memory_order_relaxed) + helper_node_count() >= budget) throw HelperStopped{};
}

// Sets the helper's own stacks to the copied root, as run_go does for the main thread.
void take_root(const RootCopy& r) {
    bt.board = r.board;
    std::memcpy(bt.rep_list, r.rep_list, sizeof(uint64_t) * (r.rep_top + 1));
    bt.rep_top = r.rep_top;
    std::memset(bt.ply_stack, 0, sizeof(PlyState));
    bt.ply_stack[1] = r.root;
    std::memset(bt.ply_stack + 2, 0, 254 * sizeof(PlyState));
    bt.cur = bt.ply_stack + 1;
    st.node_count_white = st.node_count_black = st.node_count_null = 0;
    st.move_period_mask = std::min(r.period_mask, HELPER_PERIOD_MASK);
    st.best_move = 0;
    st.best_score = 0;
    st.best_depth = 0;
    st.previous_score = -SCORE_MATE;
    st.easy_move = false;
    reset_history();
}

void helper_main(Helper* h) {
    self = h;
    et.pawn_table = h->tables->pawns;
    st.pv_table = h->tables->pv;
    bt.cur = bt.ply_stack;
    st.move_period_hook = helper_period;
    Pool& p = pool();
    uint64_t seen_game = 0;
    std::unique_lock lock(p.mutex);
    for (;;) {
        p.wake.wait(lock, [&] { return h->index >= p.threads || p.search_id != h->seen_search; });
        if (h->index >= p.threads) return;
        h->seen_search = p.search_id;
        if (p.game_id != seen_game) {
            seen_game = p.game_id;
            clear_eval_cache();
            clear_positional_gain();
        }
        take_root(p.root);
        lock.unlock();
        try {
            poll_helper_stop();
            helper_root_search(h->index, p.root.limits);
        } catch (const HelperStopped&) {
        }
        h->nodes.store(node_count(), std::memory_order_relaxed);
        lock.lock();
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
            h->tables = std::make_unique<HelperTables>();
            h->thread = std::thread(helper_main, h.get());
        } catch (const std::exception&) {  // no memory for its tables, or no thread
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
    if (p.helpers.empty()) return;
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
        for (Helper* h : p.helpers) h->nodes.store(0, std::memory_order_relaxed);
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
