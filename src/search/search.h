// The search's node kinds and the globals they share with the root driver.
// Depths are in half plies (a move costs 2); scores are from the side to move's view.
#pragma once

#include <cassert>

#include "board/types.h"

constexpr int SCORE_MATE = 30000;
constexpr int SCORE_MATE_ZONE = 25000;
constexpr int SCORE_LIMIT = 29999;
// A mate score is SCORE_MATE less the plies to the mate. Scores within MATE_SHOWN_PLIES of
// either mate bound are shown as mates, in moves.
constexpr int MATE_SHOWN_PLIES = 1024;
constexpr int SCORE_MATE_SHOWN = SCORE_MATE - MATE_SHOWN_PLIES;
// The moves to the mate of a score beyond SCORE_MATE_SHOWN either way: negative when the side
// to move is the one mated.
constexpr int mate_moves(int score) { return score > 0 ? (SCORE_MATE + 1 - score) / 2 : (-SCORE_MATE - score) / 2; }

// What a node returns, checked in builds with assertions: every score lies within the mate
// bounds, so that the table's 16 bits hold it and a report never turns it into a false mate.
inline int node_result(int score) {
    assert(score >= -SCORE_MATE && score <= SCORE_MATE);
    return score;
}

// The node kinds, one template per kind; each is instantiated for both colours in its file.
// Quiescence (not in check / in check, null window / full window).
template <Colour Us> int qsearch(int beta, int qdepth);
template <Colour Us> int qsearch_check(int beta, int qdepth);
template <Colour Us> int qsearch_pv(int alpha, int beta, int qdepth);
template <Colour Us> int qsearch_pv_check(int alpha, int beta, int qdepth);
// Shallow null-window nodes, depth 2..7 (in check: any depth up to 7).
template <Colour Us> int search_shallow(int beta, int depth);
template <Colour Us> int search_shallow_check(int beta, int depth);
// Deep null-window nodes, depth 8 and more.
template <Colour Us> int search_cut(int beta, int depth);
template <Colour Us> int search_all(int beta, int depth);
template <Colour Us> int search_excluded(int beta, int depth, Move excluded);
// Deep in-check null-window nodes, depth 7 and more.
template <Colour Us> int search_cut_check(int beta, int depth);
template <Colour Us> int search_all_check(int beta, int depth);
template <Colour Us> int search_excluded_check(int beta, int depth, Move excluded);
// Full-window principal-variation nodes.
template <Colour Us> int search_pv(int alpha, int beta, int depth, bool in_check);

// The names the tests call.
inline int qsearch_white(int beta, int qdepth) { return qsearch<WHITE>(beta, qdepth); }
inline int qsearch_black(int beta, int qdepth) { return qsearch<BLACK>(beta, qdepth); }
inline int qsearch_check_white(int beta, int qdepth) { return qsearch_check<WHITE>(beta, qdepth); }
inline int qsearch_check_black(int beta, int qdepth) { return qsearch_check<BLACK>(beta, qdepth); }
inline int qsearch_pv_white(int alpha, int beta, int qdepth) { return qsearch_pv<WHITE>(alpha, beta, qdepth); }
inline int qsearch_pv_black(int alpha, int beta, int qdepth) { return qsearch_pv<BLACK>(alpha, beta, qdepth); }
inline int qsearch_pv_check_white(int alpha, int beta, int qdepth) { return qsearch_pv_check<WHITE>(alpha, beta, qdepth); }
inline int qsearch_pv_check_black(int alpha, int beta, int qdepth) { return qsearch_pv_check<BLACK>(alpha, beta, qdepth); }
inline int search_shallow_white(int beta, int depth) { return search_shallow<WHITE>(beta, depth); }
inline int search_shallow_black(int beta, int depth) { return search_shallow<BLACK>(beta, depth); }
inline int search_shallow_check_white(int beta, int depth) { return search_shallow_check<WHITE>(beta, depth); }
inline int search_shallow_check_black(int beta, int depth) { return search_shallow_check<BLACK>(beta, depth); }
inline int search_cut_white(int beta, int depth) { return search_cut<WHITE>(beta, depth); }
inline int search_cut_black(int beta, int depth) { return search_cut<BLACK>(beta, depth); }
inline int search_all_white(int beta, int depth) { return search_all<WHITE>(beta, depth); }
inline int search_all_black(int beta, int depth) { return search_all<BLACK>(beta, depth); }
inline int search_excluded_white(int beta, int depth, Move x) { return search_excluded<WHITE>(beta, depth, x); }
inline int search_excluded_black(int beta, int depth, Move x) { return search_excluded<BLACK>(beta, depth, x); }
inline int search_cut_check_white(int beta, int depth) { return search_cut_check<WHITE>(beta, depth); }
inline int search_cut_check_black(int beta, int depth) { return search_cut_check<BLACK>(beta, depth); }
inline int search_all_check_white(int beta, int depth) { return search_all_check<WHITE>(beta, depth); }
inline int search_all_check_black(int beta, int depth) { return search_all_check<BLACK>(beta, depth); }
inline int search_excluded_check_white(int beta, int depth, Move x) { return search_excluded_check<WHITE>(beta, depth, x); }
inline int search_excluded_check_black(int beta, int depth, Move x) { return search_excluded_check<BLACK>(beta, depth, x); }
inline int search_pv_white(int alpha, int beta, int depth, bool in_check) { return search_pv<WHITE>(alpha, beta, depth, in_check); }
inline int search_pv_black(int alpha, int beta, int depth, bool in_check) { return search_pv<BLACK>(alpha, beta, depth, in_check); }
