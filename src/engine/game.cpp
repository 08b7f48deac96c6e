#include "engine/game.h"

#include <cstring>

#include "board/castling.h"
#include "board/make_move.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "engine/fen.h"
#include "engine/moves.h"
#include "search/threads.h"
#include "search/tt.h"

void new_game(Game& game) {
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
    game.previous_depth = 1000;
    game.previous_full = false;
    game.new_game_pending = true;
    bt.rep_top = 0;
    setup_position();
    clear_search_tables(game);
}

void clear_search_tables(Game& game) {
    tt_clear();  // transposition and PV tables, age 0
    clear_pawn_table();
    clear_eval_cache();
    reset_history();
    clear_positional_gain();
    helpers_new_game();  // each helper clears its own caches before its next search
    seed_level_choice(game.level_random, game.level_seed);
}

void set_position(Game& game, const char* text, bool chess960) {
    position_command(text, chess960);
    // The first position of a new game starts without the gains the last game learned.
    if (game.new_game_pending) clear_positional_gain();
}
