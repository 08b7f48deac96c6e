// Quiescence: stand pat, captures of a delta-pruned target mask, checking moves near the
// quiescence root, and in check the evasions against a floor. The PV forms also try the
// losing captures and the positionally promising quiet moves on their first ply.
#include "search/node.h"
#include "search/params.h"

using namespace node;

namespace {

// Enemy men left as capture targets once the side to move stands `deficit` below the bound:
// pawns go beyond 160, minor pieces beyond 500, rooks beyond 800.
template <Colour Them> inline Bitboard delta_mask(int deficit) {
    Bitboard mask = own_men<Them>();
    if (deficit > params::DELTA_PAWNS) {
        mask &= ~men<Them>(W_PAWN);
        if (deficit > params::DELTA_MINORS) {
            mask &= ~(men<Them>(W_KNIGHT) | bishops<Them>());
            if (deficit > params::DELTA_ROOKS) mask &= ~men<Them>(W_ROOK);
        }
    }
    return mask;
}

// Floor and capture targets of quiescence in check, by how far the evaluation lies below the
// bound (beta; alpha in the PV form): near it every evasion, against a mate score; far below
// only evasions that capture, with the floor raised by what the dropped victims could gain.
template <Colour Them> inline int evasion_floor(int eval, int bound, Bitboard& mask) {
    if (eval + 10 >= bound) {
        mask = ~Bitboard(0);
        return mated_score();
    }
    if (eval + 10 < bound - 200) {
        mask = own_men<Them>() & ~men<Them>(W_PAWN);
        if (eval + 210 < bound - 500) mask &= ~(men<Them>(W_KNIGHT) | bishops<Them>());
        return eval + 210;
    }
    mask = own_men<Them>();
    return eval + 10;
}

// Makes m for Us, searches the null-window quiescence child (its in-check form when m gave
// check) and takes m back. Raises best; true on a fail high, which is stored.
template <Colour Us> inline bool try_quiesce(Move m, int beta, int child_qdepth, int& best) {
    constexpr Colour Them = opposite(Us);
    if (!make_legal<Us>(m, beta - LAZY_MARGIN_SHALLOW, beta + LAZY_MARGIN_SHALLOW)) return false;
    const int score = gave_check<Us>() ? -qsearch_check<Them>(1 - beta, child_qdepth)
                                       : -qsearch<Them>(1 - beta, child_qdepth);
    unmake_move<Us>(m);
    if (score > best) {
        best = score;
        if (score >= beta) {
            tt_store_lower(bt.cur->key, m, 1, score);
            return true;
        }
    }
    return false;
}

// Score s of m in a PV quiescence node: raises best; above alpha it raises alpha and makes m
// the best move, stored as a lower bound on every such rise when StoreEachRise, else only on
// the fail high. True on the fail high.
template <bool StoreEachRise>
inline bool pv_quiesce_rise(Move m, int s, int& alpha, int beta, int& best, Move& best_move) {
    if (s > best) {
        best = s;
        if (s > alpha) {
            if (StoreEachRise || s >= beta) tt_store_lower(bt.cur->key, m, 1, s);
            if (s >= beta) return true;
            alpha = s;
            best_move = m;
        }
    }
    return false;
}

// Makes m for Us, searches the PV quiescence child (its in-check form when m gave check) with
// the window and takes m back; then pv_quiesce_rise. False also when m is illegal.
template <Colour Us, bool StoreEachRise>
inline bool try_pv_quiesce(Move m, int& alpha, int beta, int child_qdepth, int& best, Move& best_move) {
    constexpr Colour Them = opposite(Us);
    if (!make_legal<Us>(m, NO_LAZY_LO, NO_LAZY_HI)) return false;
    const int s = gave_check<Us>() ? -qsearch_pv_check<Them>(-beta, -alpha, child_qdepth)
                                   : -qsearch_pv<Them>(-beta, -alpha, child_qdepth);
    unmake_move<Us>(m);
    return pv_quiesce_rise<StoreEachRise>(m, s, alpha, beta, best, best_move);
}

// Entry of both PV quiescence kinds: the stack guard, the draw rules, a window beyond the
// score range, a table cut-off. True when the node ends with *score.
inline bool pv_quiesce_entry(int alpha, int beta, int& score, Move& hash) {
    if (stack_exhausted()) { score = bt.cur->static_eval; return true; }
    if (is_rule_draw()) { score = 0; return true; }
    if (window_out_of_range(alpha, beta, score)) return true;
    return tt_probe_pv_quiesce(bt.cur->key, alpha, beta, score, hash);
}

// The result of a PV quiescence node: exact with a best move, else an upper bound.
inline int pv_quiesce_result(Move best_move, int best) {
    if (best_move) tt_store_exact(best_move, 1, best);
    else tt_store_upper(bt.cur->key, 1, best);
    return best;
}

// Null-window quiescence, side to move not in check.
template <Colour Us> int qsearch_node(int beta, int qdepth) {
    constexpr Colour Them = opposite(Us);
    int score;
    Move hash;
    if (bounds_node_entry<Us>(beta, 1, score, hash)) return score;

    const int eval = bt.cur->static_eval;
    int best = eval + 5;
    if (best >= beta) return best;

    // Delta pruning: captures that cannot lift the score near beta are not even generated.
    const Bitboard mask = delta_mask<Them>(beta - best);
    if (beta - best > 160 && (own_attacks<Us>() & men<Them>(W_PAWN))) best = eval + 165;

    MoveWord list[256];
    MoveWord* end = gen_captures<Us>(list, mask);
    mark_hash_move(list, end, hash, 0xFFFF0000u);
    const Bitboard discovering = discovered_check_mask<Us>();
    for (MoveWord* p = list;; ++p) {
        const MoveWord w = select_largest(p);
        if (w == 0) break;
        const Move m = Move(w & 0x7FFF);
        if (!(w & GOOD_CAPTURE_BITS) && m != hash && !(discovering & square_bb(move_from(m))) && !see<Us>(m))
            continue;
        if (try_quiesce<Us>(m, beta, qdepth - 1, best)) return best;
    }

    // Quiet checks (and checking captures left out of the mask) on the first two plies.
    if (qdepth >= -1 && eval >= beta - (12 << (qdepth + 4)) - 100) {
        end = gen_checks<Us>(list, mask);
        // try_quiesce tests the check again: a slider moving along the very line it blocked
        // is listed but gives no check.
        for (MoveWord* p = list; *p; ++p)
            if (try_quiesce<Us>(Move(*p & 0x7FFF), beta, qdepth - 1, best)) return best;
    }
    tt_store_upper(bt.cur->key, 1, best);
    return best;
}

// Null-window quiescence in check. Far below beta only capturing evasions are searched and
// the result is at least a floor above the evaluation, even when the position is mate.
template <Colour Us> int qsearch_check_node(int beta, int qdepth) {
    constexpr Colour Them = opposite(Us);
    int score;
    Move hash;
    if (bounds_node_entry<Us>(beta, 1, score, hash)) return score;

    const int eval = bt.cur->static_eval;
    Bitboard mask;
    int best = evasion_floor<Them>(eval, beta, mask);

    MoveWord list[256];
    MoveWord* end = gen_evasions<Us>(list, mask);
    if (end - list >= 2) --qdepth;  // a forced reply costs no quiescence depth
    mark_hash_move(list, end, hash, 0xFFF00000u);

    int skipped = 0;
    const bool may_prune = beta > -SCORE_MATE_ZONE;
    for (MoveWord* p = list;; ++p) {
        const MoveWord w = select_largest(p);
        if (w == 0) break;
        const Move m = Move(w & 0x7FFF);
        if (may_prune && m != hash) {
            if ((w & INTERPOSITION_BIT) && !see<Us>(m)) {
                ++skipped;
                continue;
            }
            if (bt.board.piece_on[move_to(m)] == EMPTY && !(m & 0x6000) && has_pieces<Us>() &&
                move_gain(m) + eval < beta + 25) {
                ++skipped;
                continue;
            }
        }
        if (try_quiesce<Us>(m, beta, qdepth, best)) return best;
    }
    // Moves were left out: do not claim a mate.
    if (skipped && best < -SCORE_MATE_ZONE) best = beta - 1;
    tt_store_upper(bt.cur->key, 1, best);
    return best;
}

// Full-window quiescence, not in check.
template <Colour Us> int qsearch_pv_node(int alpha, int beta, int qdepth) {
    constexpr Colour Them = opposite(Us);
    int score;
    Move hash;
    if (pv_quiesce_entry(alpha, beta, score, hash)) return score;

    const int eval = bt.cur->static_eval;
    const int stand = eval + 5;
    if (stand >= beta) return stand;
    int best;
    Bitboard mask = own_men<Them>();
    if (stand > alpha) {
        alpha = stand;
        best = stand;
    } else if (stand < alpha - 160) {
        mask = delta_mask<Them>(alpha - stand);
        best = eval + 165;
    } else {
        best = stand;
    }

    Move best_move = 0;
    // Captures, the losing ones and checks store only their fail high.
    auto try_move = [&](Move m) { return try_pv_quiesce<Us, false>(m, alpha, beta, qdepth - 1, best, best_move); };

    MoveWord list[256];
    MoveWord deferred[256];
    MoveWord* deferred_end = deferred;
    MoveWord* end = gen_captures<Us>(list, mask);
    mark_hash_move(list, end, hash, 0xFFFF0000u);
    for (MoveWord* p = list;; ++p) {
        const MoveWord w = select_largest(p);
        if (w == 0) break;
        const Move m = Move(w & 0x7FFF);
        if (!(w & GOOD_CAPTURE_BITS) && m != hash && !see<Us>(m)) {
            *deferred_end++ = w;
            continue;
        }
        if (try_move(m)) return best;
    }
    // Losing captures only on the first PV quiescence ply.
    if (qdepth > 0)
        for (MoveWord* p = deferred; p != deferred_end; ++p)
            if (try_move(Move(*p & 0x7FFF))) return best;

    if (qdepth >= -2 && eval >= alpha - (12 << (qdepth + 5)) - 100) {
        end = gen_checks<Us>(list, mask);
        for (MoveWord* p = list; *p; ++p)
            if (try_move(Move(*p & 0x7FFF))) return best;
    }

    // Quiet moves whose learned gain may lift the score above alpha.
    if (qdepth >= 0 && alpha <= eval + 150) {
        end = gen_gain_quiets<Us>(list, alpha - eval);
        for (MoveWord* p = list; *p; ++p) {
            const Move m = Move(*p & 0x7FFF);
            search_make<Us>(m);
            evaluate(NO_LAZY_LO, NO_LAZY_HI, m);
            if (-bt.cur->static_eval < alpha || king_checkers<Us>() || gave_check<Us>()) {
                unmake_move<Us>(m);
                continue;
            }
            const int s = -qsearch_pv<Them>(-beta, -alpha, 0);
            unmake_move<Us>(m);
            if (pv_quiesce_rise<true>(m, s, alpha, beta, best, best_move)) return best;
        }
    }
    return pv_quiesce_result(best_move, best);
}

// Full-window quiescence in check: every evasion of the mask is searched.
template <Colour Us> int qsearch_pv_check_node(int alpha, int beta, int qdepth) {
    constexpr Colour Them = opposite(Us);
    int score;
    Move hash;
    if (pv_quiesce_entry(alpha, beta, score, hash)) return score;

    const int eval = bt.cur->static_eval;
    Bitboard mask;
    int best = evasion_floor<Them>(eval, alpha, mask);

    MoveWord list[256];
    MoveWord* end = gen_evasions<Us>(list, mask);
    if (end - list != 1) --qdepth;
    mark_hash_move(list, end, hash, 0xFFF00000u);

    Move best_move = 0;
    for (MoveWord* p = list;; ++p) {
        const MoveWord w = select_largest(p);
        if (w == 0) break;
        if (try_pv_quiesce<Us, true>(Move(w & 0x7FFF), alpha, beta, qdepth, best, best_move)) return best;
    }
    return pv_quiesce_result(best_move, best);
}

}  // namespace

// The kinds, each result checked against the mate bounds.
template <Colour Us> int qsearch(int beta, int qdepth) { return node_result(qsearch_node<Us>(beta, qdepth)); }
template <Colour Us> int qsearch_check(int beta, int qdepth) {
    return node_result(qsearch_check_node<Us>(beta, qdepth));
}
template <Colour Us> int qsearch_pv(int alpha, int beta, int qdepth) {
    return node_result(qsearch_pv_node<Us>(alpha, beta, qdepth));
}
template <Colour Us> int qsearch_pv_check(int alpha, int beta, int qdepth) {
    return node_result(qsearch_pv_check_node<Us>(alpha, beta, qdepth));
}

template int qsearch<WHITE>(int, int);
template int qsearch<BLACK>(int, int);
template int qsearch_check<WHITE>(int, int);
template int qsearch_check<BLACK>(int, int);
template int qsearch_pv<WHITE>(int, int, int);
template int qsearch_pv<BLACK>(int, int, int);
template int qsearch_pv_check<WHITE>(int, int, int);
template int qsearch_pv_check<BLACK>(int, int, int);
