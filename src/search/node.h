// What every node kind of the search shares: colour facts, entry tests, the stack guard,
// the table probe rules per kind, the move protocol, the move-back rule, history and
// killers, and the ordering helpers of the hand-built move lists.
//
// Every helper here reads and writes the global position directly; none allocates.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/picker.h"
#include "board/see.h"
#include "board/types.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace node {

// ---------------------------------------------------------------------------------------
// Constants

// Lazy evaluation margins around a null-window node's beta.
constexpr int LAZY_MARGIN_DEEP = 300;     // cut, all, excluded and their in-check forms
constexpr int LAZY_MARGIN_SHALLOW = 150;  // shallow, shallow in check, quiescence

// The window that asks the evaluation for a full score (PV kinds).
constexpr int NO_LAZY_LO = EVAL_NO_WINDOW_LO;
constexpr int NO_LAZY_HI = EVAL_NO_WINDOW_HI;

// Material phase below which little piece material is left: an evasion costs a half ply more.
constexpr int LOW_PHASE = 18;

// Best score of a PV node before any legal move was found.
constexpr int SCORE_NONE = -32750;

// MoveWord bits.
constexpr MoveWord GOOD_CAPTURE_BITS = 0x300000;  // equal or dearer victim
constexpr MoveWord INTERPOSITION_BIT = 0x8000;    // non-capturing block by a man other than the king
constexpr MoveWord KIND_OR_CHECK_BITS = 0xE000;   // en passant, promotion, or a direct check

// Room left at the top of the ply stack and the repetition list. A node that starts with
// less than this returns its static evaluation instead of searching, so no make (which
// writes the record above cur and the next rep_list slot) can run past either array,
// whatever the game length and search depth.
constexpr int STACK_RESERVE = 8;

// ---------------------------------------------------------------------------------------
// Colour facts about the current position

template <Colour Us> inline Bitboard men(int white_code) { return bt.board.piece_bb[piece_of<Us>(white_code)]; }
// Both bishop kinds of colour Us.
template <Colour Us> inline Bitboard bishops() { return men<Us>(W_LIGHT_BISHOP) | men<Us>(W_DARK_BISHOP); }
template <Colour Us> inline Bitboard own_attacks() { return attacks_of<Us>(*bt.cur); }
// Men of Us whose move may uncover a check on the enemy king.
template <Colour Us> inline Bitboard discovered_check_mask() { return blockers_of<opposite(Us)>(*bt.cur); }
// The men giving check to the king of colour C in the current record.
template <Colour C> inline Bitboard king_checkers() { return checkers_of<C>(*bt.cur); }
// Us has a piece besides king and pawns: the evaluation's flag that permits a null move.
template <Colour Us> inline bool has_pieces() { return (bt.cur->eval_flags & own_pieces_flag<Us>) != 0; }
// Us has no man but its king and pawns.
template <Colour Us> inline bool only_king_and_pawns() {
    return own_men<Us>() == (men<Us>(W_KING) | men<Us>(W_PAWN));
}

// A pawn of Us arrived on to (relative square at least min_square) with no enemy pawn ahead
// of it on its own or a neighbouring file. Read after the move was made.
template <Colour Us> inline bool passed_pawn_arrived(Square to, Square min_square) {
    constexpr Colour Them = opposite(Us);
    if (bt.board.piece_on[to] != piece_of<Us>(W_PAWN) || relative<Us>(to) < min_square) return false;
    const Bitboard* mask = Us == WHITE ? passed_mask_white : passed_mask_black;
    return (mask[to] & men<Them>(W_PAWN)) == 0;
}

inline Bitboard square_bb(Square s) { return Bitboard(1) << s; }
inline int floor_log2(int v) { return std::bit_width(unsigned(v)) - 1; }

// Learned positional gain of m for the man on its origin (read before m is made).
inline int move_gain(Move m) {
    return bt.positional_gain[bt.board.piece_on[move_from(m)] * 4095 + (m & 0xFFF)];
}

// ---------------------------------------------------------------------------------------
// Entry tests

// Score of being mated here.
inline int mated_score() { return search_ply() - SCORE_MATE; }

// True when a node must not search on because the stack or the repetition list is nearly full.
inline bool stack_exhausted() {
    return bt.cur >= bt.ply_stack + (PLY_STACK_SIZE - STACK_RESERVE) || bt.rep_top >= REP_LIST_SIZE - STACK_RESERVE;
}

// Fifty-move rule, or the current position seen before with the same side to move since the
// last irreversible move.
inline bool is_rule_draw() {
    const int fifty = bt.cur->fifty;
    if (fifty >= 100) return true;
    const uint64_t key = bt.cur->key;
    for (int i = 4; i <= fifty && i <= bt.rep_top; i += 2)
        if (bt.rep_list[bt.rep_top - i] == key) return true;
    return false;
}

// Deep and PV node entries count towards the supervisor too, every 4096th through the board's
// hook: a search of the node's own position (internal deepening, a singular test) or a
// re-search makes no move before it starts, so such a path would never reach the make cadence.
inline void count_node_entry() {
    if ((++st.node_entries & 4095) == 0) [[unlikely]] st.period();
}

// Null-window bound beyond the score range: the node ends at once with *score.
inline bool bound_out_of_range(int beta, int& score) {
    if (beta < -SCORE_LIMIT) { score = -SCORE_LIMIT; return true; }
    if (beta > SCORE_LIMIT) { score = SCORE_LIMIT; return true; }
    return false;
}
// Full window beyond the score range.
inline bool window_out_of_range(int alpha, int beta, int& score) {
    if (beta < -SCORE_MATE) { score = -SCORE_MATE; return true; }
    if (alpha > SCORE_MATE) { score = SCORE_MATE; return true; }
    return false;
}

// The score of a null move's fail high. A mate found behind the null move is no mate of this
// position: the null move is not a move, and without it (in zugzwang) the mate may take longer
// or not exist, so a mate fails high with beta instead of claiming a distance.
inline int null_move_fail_high(int score, int beta) { return score >= SCORE_MATE_ZONE ? beta : score; }

// The child move slot: the move field of the record above cur.
inline void clear_child_move() { (bt.cur + 1)->move = 0; }
inline Move child_move() { return (bt.cur + 1)->move; }

// Entry of the kinds that probe with PROBE_BOUNDS (both null-window quiescence kinds and the
// shallow node in check), in their order: the stack guard, the draw rules, a bound beyond the
// score range, a table cut-off. True when the node ends with *score; else hash holds the
// table's hash move.
template <Colour Us> inline bool bounds_node_entry(int beta, int depth, int& score, Move& hash) {
    if (stack_exhausted()) { score = bt.cur->static_eval; return true; }
    if (is_rule_draw()) { score = 0; return true; }
    if (bound_out_of_range(beta, score)) return true;
    return tt_probe<Us, PROBE_BOUNDS>(bt.cur->key, beta, depth, score, hash);
}

// ---------------------------------------------------------------------------------------
// Tablebase probes

// Whether a node of depth asks the tables: no castling rights, a fresh fifty-move count (the
// tables assume one), few enough men, and depth enough. Without tables it fails at the first
// comparison.
inline bool tb_probe_wanted(int depth) {
    return tb_may_probe(st.tb.men) && bt.cur->fifty == 0 && depth >= 2 * st.tb.probe_depth;
}

// The tables' verdict on a node with window (alpha, beta), asked before the transposition
// table: TB_ENDS with *score when it settles the node (a draw always, a win at or above beta,
// a loss at or below alpha), stored in the table as the bound it is; otherwise TB_LOWER or
// TB_UPPER with *score when the search goes on for a mate beyond a win or loss, and TB_NONE
// when the position is not in the tables.
enum TbVerdict : int { TB_NONE, TB_ENDS, TB_LOWER, TB_UPPER };
// The depth a tablebase result is stored with: deeper than the search that asked, since no
// search can better the tables' own result.
inline int tb_entry_depth(int depth) { return std::min(depth + 12, 250); }
inline TbVerdict tb_probe_node(int alpha, int beta, int depth, int& score) {
    const int outcome = probe_wdl(st.tb.men);
    if (outcome == TB_OUTCOME_FAILED) return TB_NONE;
    ++st.tb_hits;
    const int v = tb_score(outcome, search_ply(), st.tb.rule50);
    const int d = tb_entry_depth(depth);
    score = v;
    if (v == 0) {
        tt_store_exact(0, d, 0);
        return TB_ENDS;
    }
    if (v > 0 && v >= beta) {
        tt_store_lower(bt.cur->key, 0, d, v);
        return TB_ENDS;
    }
    if (v < 0 && v <= alpha) {
        tt_store_upper(bt.cur->key, d, v);
        return TB_ENDS;
    }
    return v > 0 ? TB_LOWER : TB_UPPER;
}
// The same for a null-window node: only an ending verdict counts, a mate search goes on.
inline bool tb_ends_node(int beta, int depth, int& score) {
    return tb_probe_wanted(depth) && tb_probe_node(beta - 1, beta, depth, score) == TB_ENDS;
}

// ---------------------------------------------------------------------------------------
// The move protocol

// Makes m for Us and evaluates the new position with the window (lo, hi) seen from Us.
// Returns false, with the move already taken back, when it left Us's king attacked.
template <Colour Us> inline bool make_legal(Move m, int lo, int hi) {
    search_make<Us>(m);
    // The child probes the table first: start loading its bucket while the evaluation runs.
    tt_prefetch(bt.cur->key);
    evaluate(lo, hi, m);
    if (king_checkers<Us>() != 0) {
        unmake_move<Us>(m);
        return false;
    }
    return true;
}
// After a move of Us has been made: does it give check?
template <Colour Us> inline bool gave_check() {
    return king_checkers<opposite(Us)>() != 0;
}

// Move-back rule: m, from a node whose bound (beta; alpha in a PV node) is at least 1, undoes
// the side's own previous non-capturing normal move with no irreversible move since. Such a
// move is not searched; it scores 0. The caller must be at least one record above the base.
inline bool is_move_back(Move m, int bound) {
    return bound >= 1 && bt.cur->fifty >= 2 &&
           (bt.cur - 1)->move == ((move_to(m) << 6) | move_from(m)) &&
           bt.board.piece_on[move_to(m)] == EMPTY;
}

// ---------------------------------------------------------------------------------------
// History and killers (called after the move was taken back)

// m captured nothing and is no en passant or promotion (castling counts as quiet). Reads the
// child record, which the unmake leaves in place.
inline bool was_quiet(Move m) { return (bt.cur + 1)->captured == 0 && (m & 0x6000) == 0; }

// Fail high of a quiet m at depth: history rises towards 0xFF00, m becomes the first killer.
inline void history_reward(Move m, int depth) {
    uint16_t& h = bt.history[bt.board.piece_on[move_from(m)]][move_to(m)];
    h = uint16_t(h + (((0xFF00 - int(h)) * depth) >> 8));
    if (bt.cur->killer1 != m) {
        bt.cur->killer2 = bt.cur->killer1;
        bt.cur->killer1 = m;
    }
}
// Fail low of a quiet m at depth: history falls, but only when the node's evaluation was
// within 50 of the bound (beta, or alpha at that moment in a PV node).
inline void history_penalty(Move m, int depth, int bound) {
    if (bt.cur->static_eval > bound - 50) {
        uint16_t& h = bt.history[bt.board.piece_on[move_from(m)]][move_to(m)];
        h = uint16_t(h - ((int(h) * depth) >> 8));
    }
}

// ---------------------------------------------------------------------------------------
// Move lists built by the nodes themselves

// Selects the largest remaining word of the 0-terminated list at p into *p and returns it
// (0 when the list is exhausted). Equal words keep their order of generation.
inline MoveWord select_largest(MoveWord* p) {
    MoveWord w = *p;
    if (w == 0) return 0;
    for (MoveWord* q = p + 1; *q; ++q)
        if (*q > w) {
            const MoveWord t = *q;
            *q = w;
            w = t;
        }
    *p = w;
    return w;
}

// ORs key bits into the word of hash in [list, end), if it is there.
inline void mark_hash_move(MoveWord* list, MoveWord* end, Move hash, MoveWord bits) {
    if (hash == 0) return;
    for (MoveWord* p = list; p != end; ++p)
        if ((*p & 0x7FFF) == hash) { *p |= bits; return; }
}

// Sorts the 0-terminated list [list, end) in descending order of the words; equal words keep
// their order. Works from the back, sinking each word past the larger ones behind it.
inline void sort_descending(MoveWord* list, MoveWord* end) {
    for (MoveWord* p = end - 2; p >= list; --p) {
        const MoveWord w = *p;
        MoveWord* q = p;
        while (q + 1 < end && q[1] > w) { q[0] = q[1]; ++q; }
        *q = w;
    }
}

// Orders the evasions of [list, end): the hash move is removed (its word set to 0; zeroed
// words sink to the end), or with KeepHash put first; captures keep their capture-order key,
// the killers come next, other evasions by history. Bit 15 of a history key is kept as the
// generator set it unless HistoryBit15 (the deep in-check kinds and the PV node OR in the
// whole shifted history value).
template <bool HistoryBit15 = false, bool KeepHash = false>
inline void order_evasions(MoveWord* list, MoveWord* end, Move hash) {
    const Move k1 = bt.cur->killer1, k2 = bt.cur->killer2;
    for (MoveWord* p = list; p != end; ++p) {
        const MoveWord w = *p;
        const Move m = Move(w & 0x7FFF);
        if (m == hash) { *p = KeepHash ? w | 0xFFFF0000u : 0; continue; }
        if (w > 0x80000000u) continue;
        if (m == k1 && k1) *p = w | 0x7FFF8000u;
        else if (m == k2 && k2) *p = w | 0x7FFF0000u;
        else {
            const MoveWord hv = MoveWord(bt.history[bt.board.piece_on[move_from(m)]][move_to(m)]) << 15;
            *p = w | (HistoryBit15 ? hv : (hv & 0xFFFF0000u));
        }
    }
    sort_descending(list, end);
}

}  // namespace node
