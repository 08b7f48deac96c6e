#include <cstring>

#include "board/attacks.h"
#include "board/castling.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/types.h"
#include "eval/evaluate.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/tables.h"
#include "protocol/fen.h"
#include "protocol/options.h"
#include "protocol/protocol.h"
#include "protocol/report.h"
#include "protocol/supervisor.h"
#include "search/control.h"
#include "search/root.h"
#include "search/search.h"
#include "search/skill.h"
#include "search/threads.h"
#include "search/tt.h"

void init_engine() {
    // The order matters: later tables are built from earlier ones. The pawn table needs no
    // step: it is a zero-initialised member of each thread's state.
    reset_history();  // capture_order, the next step, is a compile-time table
    init_attack_tables();
    init_kpk();  // after the attack tables
    init_king_shelter_table();
    init_material_table();
    init_psq_table();
    search_period_hook = search_move_period;
    // The main thread's hook and events until a go sets them for its search (the tests search
    // from positions set up without one).
    st.move_period_hook = search_period_hook;
    st.move_period_mask = 4095;
    st.events = &search_events;
    search_events = {
        .depth_started = report_depth_started,
        .root_move_started = report_root_move,
        .new_best_line = report_best_line,
        .lines_done = report_lines,
        .iteration_done = search_iteration_done,
        .still_searching = report_still_searching,
        .input_poll = poll_commands,
        .input_wait = wait_for_command,
    };
    // Last of the tables (the Hash default sizes the transposition table), so that the threads
    // that fault its pages in compete with no other step.
    apply_option_defaults();
    new_game();
}

void new_game() {
    std::memset(bt.board.piece_on, 0, sizeof bt.board.piece_on);
    std::memset(bt.ply_stack, 0, (SEARCH_RECORDS + 2) * sizeof(PlyState));
    bt.cur = bt.ply_stack;
    static constexpr uint8_t back_rank[8] = {W_ROOK, W_KNIGHT, W_DARK_BISHOP, W_QUEEN,
                                             W_KING, W_LIGHT_BISHOP, W_KNIGHT, W_ROOK};
    for (int f = 0; f < 8; ++f) {
        bt.board.piece_on[f] = back_rank[f];
        bt.board.piece_on[8 + f] = W_PAWN;
        bt.board.piece_on[48 + f] = B_PAWN;
        // The light and dark bishops swap places on the black side: c8 is light, f8 dark.
        int black = back_rank[f] + 8;
        if (black == B_DARK_BISHOP) black = B_LIGHT_BISHOP;
        else if (black == B_LIGHT_BISHOP) black = B_DARK_BISHOP;
        bt.board.piece_on[56 + f] = uint8_t(black);
    }
    bt.board.white_to_move = 1;
    bt.cur->castling = CASTLE_WK | CASTLE_WQ | CASTLE_BK | CASTLE_BQ;
    set_standard_castling();
    bt.cur->fifty = 0;
    bt.cur->ep_square = 0;
    previous_depth = 1000;
    last_search_full = false;
    new_game_pending = true;
    bt.rep_top = 0;
    setup_position();
    clear_search_tables();
}

void clear_search_tables() {
    tt_clear();  // transposition and PV tables, age 0
    clear_pawn_table();
    clear_eval_cache();
    reset_history();
    clear_positional_gain();
    helpers_new_game();  // each helper clears its own caches before its next search
    seed_level_choice();
}
