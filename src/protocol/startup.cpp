#include "board/attacks.h"
#include "board/types.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/tables.h"
#include "engine/fen.h"
#include "engine/game.h"
#include "protocol/input.h"
#include "protocol/options.h"
#include "protocol/protocol.h"
#include "search/thread_state.h"

void init_engine(Engine& engine) {
    // The order matters: later tables are built from earlier ones. The pawn table needs no
    // step: it is a zero-initialised member of each thread's state.
    reset_history();  // capture_order, the next step, is a compile-time table
    init_attack_tables();
    init_kpk();  // after the attack tables
    init_king_shelter_table();
    init_material_table();
    init_psq_table();
    send_message = send_text;
    // Last of the tables (the Hash default sizes the transposition table), so that the threads
    // that fault its pages in compete with no other step.
    apply_option_defaults(engine);
    new_game(engine.game);
}
