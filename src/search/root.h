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

void root_search_white();
void root_search_black();
int root_moves_white(int alpha, int beta, int depth);
int root_moves_black(int alpha, int beta, int depth);
