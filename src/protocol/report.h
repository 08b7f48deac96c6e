// The lines a search writes: variation, load and bestmove lines.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/thread_state.h"

inline Move ponder_move = 0;     // second move of the last variation walked
inline int64_t search_start_time = 0;  // microseconds, base of every elapsed time
inline int64_t cpu_start_time = 0;     // microseconds, base of the load figure

// The game's position keys, the set-up position first and the search root last, as the go
// handler found them: the variation walk counts repetitions of the game against them.
inline uint64_t game_keys[REP_LIST_SIZE];
inline int game_key_count = 0;

// Writes "cp N" or "mate N" for score into buffer (24 bytes) and returns it.
char* score_text(int score, char* buffer);
// The variation of the best line, walked in pv_table (the calling thread's by default).
void send_pv_info(int64_t elapsed, int score, const PvEntry* pv_table = st.pv_table);
// The lines of a search for several (root_lines), best first, each numbered as multipv; the
// move to ponder on stays the first line's.
void send_lines(int64_t elapsed);
// The search's events as lines: "info depth" from the fourth ply on, "info currmove" once a
// deep iteration runs past four seconds, the variation of a new best line from depth 5 on, and
// as many lines at the end of each pass from depth 5 on.
void report_depth_started(int depth);
void report_root_move(int depth, Move m, int number);
void report_best_line(int depth, int score);
void report_lines(int depth);
void send_cpu_info(int64_t elapsed);
void send_bestmove();
