#include "protocol/supervisor.h"

#include "protocol/input.h"
#include "protocol/protocol.h"
#include "protocol/report.h"
#include "search/root.h"
#include "search/threads.h"

void run_go(const GoLimits& go) {
    new_game_pending = false;
    ponder_move = 0;
    cpu_start_time = process_cpu_us();
    last_cpu_info_time = 0;
    const SearchResult played = run_search(go);
    // The report counts the helpers' nodes as far as they have shown them. Several lines are
    // shown as many as the interface asked for; a strength level that drew its move among
    // them ends with the line it plays.
    const int64_t elapsed = tick_us() - search_start_time;
    const bool several = st.root_line_count > 1;
    if (several && multi_pv > 1) send_lines(elapsed, multi_pv);
    if (!several || played.drawn) send_pv_info(elapsed, st.best_score, played.pv_table);
    send_bestmove();
    restore_game_records();
    stop_helpers();
}

void poll_commands() {
    while (supervisor_reads_input && input_waiting()) read_command();
}

bool wait_for_command(int ms) {
    if (!supervisor_reads_input || !input_may_arrive()) return false;
    wait_for_input(ms);
    return true;
}

void report_still_searching(int64_t elapsed) {
    if (elapsed - last_cpu_info_time > 1000000) send_cpu_info(elapsed);
}
