// Helper search threads: they search the main thread's root beside it, each on its own board,
// stacks and caches, at depths of their own, and share only the transposition table. The main
// thread alone reads input, keeps the clock, reports and plays; the helpers never print, and
// the result it plays may be a helper's (best_thread_result).
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/root.h"

constexpr int MAX_SEARCH_THREADS = 256;

// Search threads, the main one included (1 to MAX_SEARCH_THREADS).
int search_threads();
// Sets the number of search threads; only while no search runs. Helpers are created and
// ended here, never per search, and wait between searches. When the system refuses a thread
// or the memory of its tables, the engine keeps the helpers it has.
void set_search_threads(int n);

// Starts every helper on the main thread's root (the board, the record at cur and the
// repetition list as they stand now) under the main thread's limits: the same root moves and
// the same number of lines. With a node budget (0 for none) the helpers leave their search
// once the threads together have searched that many nodes. Does nothing with one search thread.
void start_helpers(const SearchLimits& limits, int64_t node_budget);
// Tells the helpers that the search has ended; each leaves it within a period of its hook.
void tell_helpers_to_stop();
// Tells them, if not yet, and waits until each one has left its search.
void stop_helpers();
// Ends every helper thread (the program is about to end).
void end_helpers();
// A new game: each helper clears its evaluation cache and learned gains before its next search.
void helpers_new_game();

// A search thread's result: the move to play, its score and depth (half plies), and the PV
// table its line is walked in.
struct ThreadResult {
    Move move = 0;
    int score = 0;
    int depth = 0;
    const PvEntry* pv_table = nullptr;
};
// Whether result a is to be played rather than b: a proven mate for the side to move against a
// longer or no mate, otherwise the deeper result, and at equal depth the better score.
bool plays_before(const ThreadResult& a, const ThreadResult& b);
// Each search thread's last completed iteration in the last search, the main thread's first,
// into out (search_threads() entries), once stop_helpers has returned.
void completed_iterations(ThreadResult* out);
// The result of the last search to play and report, once stop_helpers has returned: the helper
// whose last completed iteration plays before the main thread's (the first of them to do so
// against every other), else the main thread's best line as it stands.
ThreadResult best_thread_result();

// The iterations of a search's root drivers, shared by its threads: a driver tells when it
// starts the iteration of depth and when it leaves it, completed or not.
void iteration_started(int depth);
void iteration_left(int depth, bool completed);
// The depth a helper searches next after completing the iteration of depth done (0 for none):
// beyond the deepest iteration any thread has completed, the first depth that fewer than half
// of the threads are searching. A helper leaves its iteration (IterationAbandoned) once another
// thread has completed a deeper one, and takes the next depth from here.
int helper_next_depth(int done);

// Nodes the helpers have counted in the current or last search: exact once stop_helpers has
// returned, up to one supervisor period per helper behind while they run.
int64_t helper_node_count();
// The nodes of every search thread, for the main thread. Its call also shows the helpers its
// own count, against which they measure the node budget: a node limit then holds however the
// threads are scheduled.
int64_t total_node_count();
// The tablebase hits of every search thread in the current or last search, for the main
// thread; the helpers' as far as they have shown them.
int64_t total_tb_hits();
