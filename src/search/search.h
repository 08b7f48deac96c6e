// The search's node kinds and the globals they share with the root driver.
// Depths are in half plies (a move costs 2); scores are from the side to move's view.
#pragma once

#include "board/types.h"

constexpr int SCORE_MATE = 30000;
constexpr int SCORE_MATE_ZONE = 25000;
constexpr int SCORE_LIMIT = 29999;

// Quiescence (not in check / in check, null window / full window).
int qsearch_white(int beta, int qdepth);
int qsearch_black(int beta, int qdepth);
int qsearch_check_white(int beta, int qdepth);
int qsearch_check_black(int beta, int qdepth);
int qsearch_pv_white(int alpha, int beta, int qdepth);
int qsearch_pv_black(int alpha, int beta, int qdepth);
int qsearch_pv_check_white(int alpha, int beta, int qdepth);
int qsearch_pv_check_black(int alpha, int beta, int qdepth);

// Shallow null-window nodes, depth 2..7 (in check: any depth up to 7).
int search_shallow_white(int beta, int depth);
int search_shallow_black(int beta, int depth);
int search_shallow_check_white(int beta, int depth);
int search_shallow_check_black(int beta, int depth);

// Deep null-window nodes, depth 8 and more.
int search_cut_white(int beta, int depth);
int search_cut_black(int beta, int depth);
int search_all_white(int beta, int depth);
int search_all_black(int beta, int depth);
int search_excluded_white(int beta, int depth, Move excluded);
int search_excluded_black(int beta, int depth, Move excluded);

// Deep in-check null-window nodes, depth 7 and more.
int search_cut_check_white(int beta, int depth);
int search_cut_check_black(int beta, int depth);
int search_all_check_white(int beta, int depth);
int search_all_check_black(int beta, int depth);
int search_excluded_check_white(int beta, int depth, Move excluded);
int search_excluded_check_black(int beta, int depth, Move excluded);

// Full-window principal-variation nodes.
int search_pv_white(int alpha, int beta, int depth, bool in_check);
int search_pv_black(int alpha, int beta, int depth, bool in_check);

// Root driver state (owned by the root search).
inline bool root_research = false;
inline int previous_depth = 1000;
inline bool last_search_full = false;
