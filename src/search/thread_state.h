// What one search thread keeps at the search floor, the moves the search makes (counted, and
// driving the period hook), and the one routine that sets a thread on its root.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/make_move.h"
#include "board/movegen.h"
#include "board/types.h"
#include "search/search.h"
#include "search/tablebase.h"

constexpr int ROOT_LIST_SIZE = 512;

// A PV table entry: the best move found under a full key, walked to print the variation.
struct PvEntry {
    uint64_t key;  // the full key
    int32_t score;
    uint16_t move;
    uint8_t depth;
    uint8_t age;
};
static_assert(sizeof(PvEntry) == 16);
constexpr size_t PV_ENTRIES = 65536;
constexpr uint64_t PV_MASK = 0xFFFC;

// The lines of the last completed pass when the search looks for several (the best root
// moves, best first, with their exact scores); root_line_count is 0 while it looks for one.
struct RootLine {
    Move move;
    int score;
};
constexpr int MAX_ROOT_LINES = 256;

struct SearchEvents;

// A tablebase probe the thread remembers (see probe_wdl): the outcome found for a key while the
// tables of `generation` were loaded (0: empty).
struct TbMemo {
    uint64_t key;
    uint32_t generation;
    int32_t outcome;
};
constexpr int TB_MEMO_SIZE = 4096;

// What a best score is: the exact score of its line, or the bound that the pass under way last
// proved (a fail high, or a fail low that is being searched again).
enum ScoreBound : int { BOUND_EXACT, BOUND_LOWER, BOUND_UPPER };

// Everything one search thread writes at the search floor. Every member starts at zero, so a
// thread's copy costs no start-up code; start_search_thread gives the rest their values at the
// root. A new per-thread field of the search goes here (and into start_search_thread when it
// must be reset for each search).
struct SearchThread {
    // Moves made by the search (white's drive the period hook) and null moves.
    int64_t node_count_white;
    int64_t node_count_black;
    int64_t node_count_null;
    // Deep and PV node entries, which count towards the period too (see count_node_entry).
    uint32_t node_entries;
    // Probes that found their position in the endgame tables, the last probes made, and what
    // this search's probes go by.
    int64_t tb_hits;
    TbMemo tb_memo[TB_MEMO_SIZE];
    TbProbe tb{0, 0, false};  // zero like the rest: set at the root before any probe
    // The period hook runs when the white-move count has all these bits clear: every 4096
    // moves, or more often for a short time budget or a node limit, or in a helper thread,
    // which must leave its search soon after the main thread's ends.
    uint32_t move_period_mask;
    // The search's link to its supervisor (the main thread's) or its stop check (a helper's).
    // It may leave the search, so it runs before a move touches the board.
    void (*move_period_hook)();
    const SearchEvents* events;  // the engine's for the main thread, quiet_events for helpers

    // The root driver's list (Move in the low 15 bits, ordering key above; 0-terminated), its
    // lines, its best line and its flags.
    uint32_t root_list[ROOT_LIST_SIZE];
    RootLine root_lines[MAX_ROOT_LINES];
    int root_line_count;
    int root_lines_depth;  // half plies of the pass that filled root_lines
    Move best_move;
    int best_score;
    int best_depth;
    ScoreBound best_bound;
    int previous_score;
    bool easy_move;
    bool score_dropping;
    bool root_research;
    // The last completed iteration: its depth (0 before the first), best move and score.
    int done_depth;
    Move done_move;
    int done_score;
    // The root searched its moves rather than playing the table's move at once.
    bool searched_fully;

    // The thread's own PV table, walked for the report when this thread's result is played.
    alignas(64) PvEntry pv_table[PV_ENTRIES];

    void period() {
        if (move_period_hook) move_period_hook();
    }
};
// Constant-initialised (all zero): with a start-up routine, every access from another unit
// would first call the thread-local guard.
inline thread_local constinit SearchThread st{};

// Moves and null moves this thread's search made since its root.
inline int64_t node_count() { return st.node_count_white + st.node_count_black + st.node_count_null; }

// A search move: counted (white's drive the period hook, before the board is touched) and
// made.
template <Colour Us> inline void search_make(Move m) {
    if constexpr (Us == WHITE) {
        if ((uint32_t(++st.node_count_white) & st.move_period_mask) == 0) [[unlikely]] st.period();
    } else {
        ++st.node_count_black;
    }
    make_move<Us>(m);
}
inline void search_make_null() {
    ++st.node_count_null;
    make_null_move();
}

// Plies of the current record from the root record (ply 1 of the stack, where
// start_search_thread puts the root): the ply of every store, probe and mate score.
inline int search_ply() { return int(bt.cur - (bt.ply_stack + 1)); }

// Takes back every record above the root, moves and null moves alike.
inline void unwind_to_root() {
    PlyState* const root = bt.ply_stack + 1;
    while (bt.cur != root) {
        if (bt.cur->move) unmake_move(bt.cur->move);
        else unmake_null_move();
    }
}

// Sets the calling thread on a root for a new search: the board floor's position and records
// (see BoardThread::start_at_root), zero node counts, the period hook and its mask, its event
// handlers, no best line yet and a fresh history.
inline void start_search_thread(const Board& root_board, const PlyState& root, const uint64_t* keys, int key_top,
                                void (*hook)(), uint32_t period_mask, const SearchEvents* events) {
    bt.start_at_root(root_board, root, keys, key_top);
    st.node_count_white = st.node_count_black = st.node_count_null = 0;
    st.tb_hits = 0;
    st.move_period_hook = hook;
    st.move_period_mask = period_mask;
    st.events = events;
    st.best_move = 0;
    st.best_score = 0;
    st.best_depth = 0;
    st.best_bound = BOUND_EXACT;
    st.previous_score = -SCORE_MATE;
    st.easy_move = false;
    st.score_dropping = false;
    st.root_research = false;
    st.done_depth = 0;
    st.done_move = 0;
    st.done_score = 0;
    reset_history();
}
