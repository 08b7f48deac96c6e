// The root driver: the legal root moves, iterative deepening with an aspiration window,
// and the result the go handler reports.
#pragma once

#include <algorithm>
#include <cstdint>

#include "board/types.h"
#include "search/params.h"
#include "search/search.h"
#include "search/thread_state.h"

// What the root driver tells the layer above it while it searches (depths in half plies).
// The engine's go installs its handlers for the main thread; the helper search threads keep
// the defaults, which do nothing.
struct SearchEvents {
    // A pass over the root moves at depth begins.
    void (*depth_started)(int depth) = [](int) {};
    // The number-th root move m is about to be searched at depth.
    void (*root_move_started)(int depth, Move m, int number) = [](int, Move, int) {};
    // best_move became the head of a line scoring score inside the window, at depth.
    void (*new_best_line)(int depth, int score) = [](int, int) {};
    // With several lines: the pass of depth is complete and root_lines holds its lines.
    void (*lines_done)(int depth) = [](int) {};
    // The iteration of depth is complete; the handler may end the search from here.
    void (*iteration_done)(int depth) = [](int) {};
};
// The helpers report through quiet_events, which do nothing.
inline const SearchEvents quiet_events;

// What the caller fixes for one search.
struct SearchLimits {
    bool untimed = true;  // no clock runs: a table move is never played without a search
    int lines = 1;        // root moves that get an exact score and a line of their own, best first
    const Move* allowed = nullptr;  // with allowed_count > 0, the root searches only these moves
    int allowed_count = 0;          // (when none of them is legal, every move)
    TbProbe tb;                     // what the tablebase probes go by
    // The game's last search: the depth it reached and whether it searched fully, which let a
    // table move be played at once.
    int previous_depth = 1000;
    bool previous_full = false;
};


// Ordering key of a legal root move before the first pass: captures (a man on the
// destination) above everything, by the man taken and then the cheaper mover; a quiet
// table move above all. Other moves keep their plain code.
uint32_t root_order_key(Move m, Move hash_move);

// The score of a search at the given depth expected near s. Shallow depths and mate scores
// get one full-window search; otherwise an aspiration window of 8 around s widens the failing
// bound by a growing step until the result lands inside it. search(alpha, beta) runs one
// search; failed(v, bound) hears the result of each try that fell outside its window.
//
// A widened bound stops at the mate bound.
template <class Search, class Failed> int aspiration(int s, int depth, Search&& search, Failed&& failed) {
    using namespace params;
    if (depth < ASPIRATION_MIN_DEPTH || s < -SCORE_MATE_ZONE || s > SCORE_MATE_ZONE) return search(-SCORE_MATE, SCORE_MATE);
    int alpha = s - ASPIRATION_WINDOW < -SCORE_MATE_ZONE ? -SCORE_MATE : s - ASPIRATION_WINDOW;
    int beta = s + ASPIRATION_WINDOW > SCORE_MATE_ZONE ? SCORE_MATE : s + ASPIRATION_WINDOW;
    int delta = ASPIRATION_WINDOW;
    for (;;) {
        const int v = search(alpha, beta);
        if (v <= alpha && alpha > -SCORE_MATE) {
            alpha = std::max(alpha - delta, -SCORE_MATE);
            failed(v, BOUND_UPPER);
        } else if (v >= beta && beta < SCORE_MATE) {
            beta = std::min(beta + delta, SCORE_MATE);
            failed(v, BOUND_LOWER);
        } else {
            return v;
        }
        delta += delta / 2;
    }
}

// One iteration of the given depth from the last score s: pass(alpha, beta) runs one pass over
// the root list within the aspiration window and returns its score.
//
// best_score, which the final report shows when the search stops during the next pass, takes
// a failed pass's score as a bound (best_bound) only up to the edge of the mate scores: a bound
// is no mate found, and beyond the mate bound it would print as a mate for the wrong side.
template <class Pass> void root_iteration(int s, int depth, Pass&& pass) {
    aspiration(s, depth, pass, [](int v, ScoreBound bound) {
        st.best_score = std::clamp(v, -SCORE_MATE_ZONE, SCORE_MATE_ZONE);
        st.best_bound = bound;
    });
}

// Thrown inside a helper's search when another thread has completed an iteration deeper than
// the one it searches; its driver takes the search back to the root and goes on deeper.
struct IterationAbandoned {};

// The driver of a helper search thread, for the side to move: the main driver's iterations on
// the same root moves and lines, at the depths helper_next_depth gives.
void helper_root_search(const SearchLimits& limits);

void root_search_white(const SearchLimits& limits);
void root_search_black(const SearchLimits& limits);
