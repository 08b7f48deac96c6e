// The principal-variation node: a full (alpha, beta) window, no null move and no pruning.
// The hash move gets the full window; every other move is first shown not to beat alpha by a
// null-window search as a cut node and searched again with the full window only when it does.
#include <algorithm>

#include "board/attacks.h"
#include "search/child_calls.h"

namespace {

using namespace node;

// m is quiet in the current position: its destination is empty and it is no en passant or
// promotion (castling counts as quiet).
inline bool quiet_here(Move m) { return bt.board.piece_on[move_to(m)] == EMPTY && (m & 0x6000) == 0; }

// Fills the picker's list with every evasion, the hash move first, then captures, killers and
// the rest by history. Returns the number of evasions.
template <Colour Us> int prepare_evasions(MovePicker* p, Move h) {
    MoveWord* end = gen_evasions<Us>(p->move_list, ~Bitboard(0));
    order_evasions<true, true>(p->move_list, end, h);
    p->stage = PICK_LIST;
    p->index = 0;
    p->hash_move = h;
    p->bad_count = 0;
    return int(end - p->move_list);
}

template <Colour Us>
int search_pv_node(int alpha, int beta, int depth, bool in_check) {
    constexpr Colour Them = opposite(Us);

    count_node_entry();
    int score;
    if (window_out_of_range(alpha, beta, score)) return score;
    if (depth <= 1) return in_check ? qsearch_pv_check<Us>(alpha, beta, 1) : qsearch_pv<Us>(alpha, beta, 1);
    if (is_rule_draw()) return 0;
    if (stack_exhausted()) return bt.cur->static_eval;
    clear_child_move();

    Move h;
    int dmax;
    if (tt_probe_pv(depth, score, h, dmax)) return score;

    // Internal iterative deepening on a window widened by the depth, for a move to try first
    // when the table has none or only a much shallower one. The second step refines the move
    // the first one found; without one (no legal move here, and nothing is stored for a mate or
    // a stalemate) it would search this position again for nothing, and so would every level
    // below it: the cost would grow exponentially with the depth.
    const int lo = alpha - depth, hi = beta + depth;
    if (depth >= 10 && (h == 0 || dmax + 8 < depth)) {
        if (pv_child<Us, true>(lo, hi, depth - 8, in_check) > lo) {
            h = child_move();
            if (h != 0 && pv_child<Us, true>(lo, hi, depth - 4, in_check) > lo) h = child_move();
        }
    } else if (h == 0 && depth >= 6) {
        if (pv_child<Us, true>(lo, hi, depth - 4, in_check) > lo) h = child_move();
    }

    // In check every evasion is listed at once; one or two replies extend the hash move.
    MovePicker picker;
    int ext_h = 0;
    if (in_check) {
        const int count = prepare_evasions<Us>(&picker, h);
        ext_h = count <= 1 ? 2 : count == 2 ? 1 : 0;
    } else {
        picker_full(&picker, h);
    }

    // Singular test, with margins below the hash move's own shallower score.
    if (depth >= 16 && h != 0 && ext_h < 2 && is_pseudo_legal<Us>(h) && make_legal<Us>(h, NO_LAZY_LO, NO_LAZY_HI)) {
        const int v = -pv_child<Them>(-beta, -alpha, depth - 10, gave_check<Us>());
        unmake_move<Us>(h);
        const int s = in_check ? singular_extension<Us, true>(v, 8, depth, h)
                               : singular_extension<Us, false>(v, 8, depth, h);
        if (s) ext_h = s;
    }

    int best = SCORE_NONE;
    Move best_move = 0;
    for (MoveWord w; (w = next_move<Us>(&picker)) != 0;) {
        const Move m = Move(w & 0x7FFF);
        if (is_move_back(m, alpha)) {
            best = std::max(best, 0);
            continue;
        }
        if (!make_legal<Us>(m, NO_LAZY_LO, NO_LAZY_HI)) continue;

        // Extension: a passed pawn on its sixth rank a whole ply; a capture, a check, an evasion
        // with pieces left, or a passed pawn on its fourth rank half a ply.
        const bool check = gave_check<Us>();
        int ext = 0;
        if (passed_pawn_arrived<Us>(move_to(m), A6)) ext = 2;
        else if (bt.cur->captured != 0 || move_kind(m) == MOVE_EN_PASSANT || check ||
                 (in_check && material_phase(bt.cur->material) >= LOW_PHASE) || passed_pawn_arrived<Us>(move_to(m), A4))
            ext = 1;
        int j = 0;
        if (m == h) j = ext_h;
        else ext_h = 0;
        int k = depth - 2 + std::max(ext, j);

        if (k <= 1 || m == h) {
            score = -pv_child<Them>(-beta, -alpha, k, check);
        } else {
            score = check ? -check_child<Them, true>(-alpha, k) : -child<Them, true>(-alpha, k);
            if (score > alpha) {
                if (depth >= 16 && score > alpha + 16) k = depth - 2 + std::max(ext, score > alpha + 32 ? 2 : 1);
                score = -pv_child<Them>(-beta, -alpha, k, check);
            }
        }
        unmake_move<Us>(m);

        if (score <= alpha && was_quiet(m)) history_penalty(m, depth, alpha);
        if (score > best) {
            best = score;
            if (score > alpha) {
                tt_store_lower(bt.cur->key, m, depth, score);
                best_move = m;
                if (score >= beta) {
                    if (was_quiet(m)) history_reward(m, depth);
                    return score;
                }
                alpha = score;
            }
        }
    }

    (bt.cur + 1)->move = best_move;
    if (best == SCORE_NONE) return in_check ? mated_score() : 0;  // no legal move; nothing stored
    if (best_move != 0) {
        if (quiet_here(best_move)) history_reward(best_move, depth);
        tt_store_exact(best_move, depth, best);
    } else {
        tt_store_upper(bt.cur->key, depth, best);
    }
    return best;
}

// A PV node in the tables: a win or loss that does not settle it is searched for a mate
// beyond it, its window narrowed to what lies past the tables' score, which bounds the result.
template <Colour Us> int search_pv_in_tables(int alpha, int beta, int depth, bool in_check) {
    int v;
    switch (tb_probe_node(alpha, beta, depth, v)) {
    case TB_ENDS: return v;
    case TB_LOWER: {
        const int s = search_pv_node<Us>(std::max(alpha, v), beta, depth, in_check);
        if (s > v) return s;
        tt_store_exact(0, tb_entry_depth(depth), v);
        return v;
    }
    case TB_UPPER: {
        const int s = search_pv_node<Us>(alpha, std::min(beta, v), depth, in_check);
        if (s < v) return s;
        tt_store_exact(0, tb_entry_depth(depth), v);
        return v;
    }
    default: return search_pv_node<Us>(alpha, beta, depth, in_check);
    }
}
}  // namespace

// The kind, its result checked against the mate bounds.
template <Colour Us> int search_pv(int alpha, int beta, int depth, bool in_check) {
    if (tb_probe_wanted(depth)) [[unlikely]]
        return node_result(search_pv_in_tables<Us>(alpha, beta, depth, in_check));
    return node_result(search_pv_node<Us>(alpha, beta, depth, in_check));
}

template int search_pv<WHITE>(int, int, int, bool);
template int search_pv<BLACK>(int, int, int, bool);
