// Helpers for tests that call search nodes directly: a position set up the way a search
// starts (root record 1 above an all-zero record 0, the key on rep_list, empty tables), moves
// played as the search plays them, and a snapshot that proves a node left everything as it
// found it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <type_traits>

#include "board/make_move.h"
#include "board/movegen.h"
#include "board/types.h"
#include "eval/evaluate.h"
#include "engine/fen.h"
#include "search/root.h"
#include "search/search.h"
#include "search/tt.h"

// Sets up fen as the root of a search.
inline void search_root(const char* fen) {
    clear_positional_gain();
    read_fen(fen);
    const uint64_t root_key = bt.cur->key;
    start_search_thread(bt.board, *bt.cur, &root_key, 0, nullptr, 4095, &quiet_events);
    tt_clear();
    reset_history();
    clear_eval_cache();
    clear_positional_gain();
}

// Plays m for the side to move and evaluates the new position fully.
inline void play(Move m) {
    if (bt.board.white_to_move) make_move_white(m); else make_move_black(m);
    evaluate(-2147418112, 2147418112, m);
}

// m in coordinate text, e.g. "g1f3" (normal moves only).
inline Move mv(const char* text) {
    const Square from = (text[0] - 'a') + 8 * (text[1] - '1');
    const Square to = (text[2] - 'a') + 8 * (text[3] - '1');
    return make_move_code(from, to);
}

// The board as b holds it, and the incremental fields of the current record as rec holds them.
inline void expect_same_position(const Board& b, const PlyState& rec) {
    EXPECT_EQ(0, std::memcmp(b.piece_on, bt.board.piece_on, 64));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b.piece_bb[i], bt.board.piece_bb[i]) << "piece_bb " << i;
    EXPECT_EQ(b.occupied, bt.board.occupied);
    EXPECT_EQ(b.occ_files, bt.board.occ_files);
    EXPECT_EQ(b.occ_diag_a8h1, bt.board.occ_diag_a8h1);
    EXPECT_EQ(b.occ_diag_a1h8, bt.board.occ_diag_a1h8);
    EXPECT_EQ(b.white_to_move, bt.board.white_to_move);
    EXPECT_EQ(b.white_king_sq, bt.board.white_king_sq);
    EXPECT_EQ(b.black_king_sq, bt.board.black_king_sq);
    EXPECT_EQ(rec.key, bt.cur->key);
    EXPECT_EQ(rec.pawn_key, bt.cur->pawn_key);
    EXPECT_EQ(rec.material, bt.cur->material);
    EXPECT_EQ(rec.psq, bt.cur->psq);
    EXPECT_EQ(rec.castling, bt.cur->castling);
    EXPECT_EQ(rec.fifty, bt.cur->fifty);
    EXPECT_EQ(rec.ep_square, bt.cur->ep_square);
}

// Everything a node must leave as it found it: the Board, cur, rep_top, the repetition list
// up to rep_top, and the current record apart from its killers.
struct Snapshot {
    Board b;
    PlyState* c;
    int top;
    PlyState rec;
    uint64_t reps[64];

    Snapshot() : b(bt.board), c(bt.cur), top(bt.rep_top), rec(*bt.cur) {
        for (int i = 0; i < 64 && i <= bt.rep_top; ++i) reps[i] = bt.rep_list[i];
    }
    void expect_unchanged(const std::string& what) const {
        SCOPED_TRACE(what);
        expect_same_position(b, rec);
        EXPECT_EQ(c, bt.cur);
        EXPECT_EQ(top, bt.rep_top);
        for (int i = 0; i < 64 && i <= bt.rep_top; ++i) EXPECT_EQ(reps[i], bt.rep_list[i]) << "rep_list " << i;
        EXPECT_EQ(rec.static_eval, bt.cur->static_eval);
        EXPECT_EQ(rec.positional, bt.cur->positional);
        EXPECT_EQ(rec.eval_flags, bt.cur->eval_flags);
        EXPECT_EQ(rec.white_attacks, bt.cur->white_attacks);
        EXPECT_EQ(rec.black_attacks, bt.cur->black_attacks);
        EXPECT_EQ(rec.white_king_blockers, bt.cur->white_king_blockers);
        EXPECT_EQ(rec.black_king_blockers, bt.cur->black_king_blockers);
        EXPECT_EQ(rec.white_king_checkers, bt.cur->white_king_checkers);
        EXPECT_EQ(rec.black_king_checkers, bt.cur->black_king_checkers);
        EXPECT_EQ(rec.move, bt.cur->move);
    }
};

// Runs a node call and checks that it left the position untouched.
template <class F> int checked(const std::string& what, F call) {
    const Snapshot before;
    const int score = call();
    before.expect_unchanged(what);
    return score;
}

// Calls the twin of a node kind for the side to move, checked as above:
// checked_node("qsearch", qsearch_white, qsearch_black, beta, qdepth).
template <class... A>
int checked_node(const std::string& what, int (*white)(A...), int (*black)(A...), std::type_identity_t<A>... args) {
    return checked(what, [&] { return bt.board.white_to_move ? white(args...) : black(args...); });
}

// Whether key's bucket holds a bound of any depth for key.
inline bool has_entry(uint64_t key) {
    const TransEntry* b = tt_bucket(key);
    for (int i = 0; i < TT_BUCKET_SIZE; ++i)
        if (b[i].lock == tt_lock(key) && (b[i].depth_lower || b[i].depth_upper)) return true;
    return false;
}

inline int64_t white_moves_made() { return st.node_count_white; }
inline int64_t moves_made() { return st.node_count_white + st.node_count_black; }

// Whether the side to move is in check in the current position.
inline bool side_in_check() {
    return (bt.board.white_to_move ? bt.cur->white_king_checkers : bt.cur->black_king_checkers) != 0;
}

// The colour mirror of a FEN: ranks flipped, colours swapped, side to move, castling and the
// en passant square exchanged.
inline std::string mirror_fen(const std::string& fen) {
    std::string placement = fen.substr(0, fen.find(' '));
    std::string rest = fen.substr(fen.find(' ') + 1);
    std::string ranks[8];
    int r = 0;
    for (char ch : placement) {
        if (ch == '/') ++r;
        else ranks[r] += char(std::isalpha(static_cast<unsigned char>(ch)) ? (std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch)) : ch);
    }
    std::string out;
    for (int i = 7; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
    char side = rest[0] == 'w' ? 'b' : 'w';
    rest = rest.substr(2);
    std::string castle = rest.substr(0, rest.find(' '));
    rest = rest.substr(rest.find(' ') + 1);
    std::string swapped;
    for (char ch : castle) swapped += ch == '-' ? '-' : char(std::isupper(static_cast<unsigned char>(ch)) ? std::tolower(ch) : std::toupper(ch));
    // Upper-case rights first, as a FEN writes them.
    std::string upper, lower;
    for (char ch : swapped) (std::isupper(static_cast<unsigned char>(ch)) ? upper : lower) += ch;
    if (swapped != "-") swapped = upper + lower;
    std::string ep = rest.substr(0, rest.find(' '));
    rest = rest.substr(rest.find(' ') + 1);
    if (ep != "-") ep[1] = char('1' + ('8' - ep[1]));
    return out + " " + side + " " + swapped + " " + ep + " " + rest;
}
