// The root driver: the legal root moves, iterative deepening with an aspiration window,
// and the result the go handler reports.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/search.h"

constexpr int ROOT_LIST_SIZE = 512;

inline uint32_t root_list[ROOT_LIST_SIZE];  // Move in the low 15 bits, ordering key above; 0-terminated
inline Move best_move = 0;
inline int best_score = 0;
inline int best_depth = 0;
inline int previous_score = -30000;
inline bool easy_move = false;
inline bool score_dropping = false;

// Ordering key of a legal root move before the first pass: captures (a man on the
// destination) above everything, by the man taken and then the cheaper mover; a quiet
// table move above all. Other moves keep their plain code.
uint32_t root_order_key(Move m, Move hash_move);

// One iteration of the given depth from the last score s. Shallow iterations and mate
// scores get one full-window pass; otherwise an aspiration window of 8 around s widens the
// failing bound by a growing step until a pass lands inside it. pass(alpha, beta) runs one
// pass over the root list and returns its score.
template <class Pass> void root_iteration(int s, int depth, Pass&& pass) {
    if (depth < 14 || s < -25000 || s > 25000) {
        pass(-30000, 30000);
        return;
    }
    int alpha = s - 8 < -25000 ? -30000 : s - 8;
    int beta = s + 8 > 25000 ? 30000 : s + 8;
    int delta = 8;
    for (;;) {
        const int v = pass(alpha, beta);
        if (v <= alpha) {
            alpha -= delta;
            best_score = alpha;
        } else if (v >= beta) {
            beta += delta;
            best_score = beta;
        } else {
            return;
        }
        delta += delta / 2;
    }
}

void root_search_white();
void root_search_black();
int root_moves_white(int alpha, int beta, int depth);
int root_moves_black(int alpha, int beta, int depth);
