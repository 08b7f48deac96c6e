// The lines a search writes: variation, load and bestmove lines, and the reporter that the
// engine's go calls to write them.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "engine/go.h"

// What the writer keeps over one search.
struct ReportState {
    Move ponder_move = 0;            // second move of the last variation walked
    int64_t cpu_start_time = 0;      // process CPU microseconds at the last load line or the search start
    int64_t last_cpu_info_time = 0;  // elapsed microseconds at the last load line
};
inline ReportState report_state;

// The reporter that writes a search as UCI lines.
const Reporter& uci_reporter();

// Writes "cp N" or "mate N" for score into buffer (24 bytes) and returns it.
char* score_text(int score, char* buffer);
// The variation of the best line, walked in pv_table (the calling thread's by default).
void send_pv_info(const SearchInfo& info, int64_t elapsed, int score, const PvEntry* pv_table = st.pv_table);
// The lines of a search for several (root_lines), best first, each numbered as multipv; the
// move to ponder on stays the first line's. Only the first `shown` of them are printed.
void send_lines(const SearchInfo& info, int64_t elapsed, int shown = MAX_ROOT_LINES);
// The CPU time the process has used, in microseconds (every thread's).
int64_t process_cpu_us();
// The load line: nodes, their rate and the process's CPU time over the wall time since the
// last load line or the search start, per mille of the search threads' cores.
void send_cpu_info(const SearchInfo& info, int64_t elapsed);
// The bestmove line, with the move to ponder on when it can be played after the best move.
void send_bestmove(const SearchInfo& info);
