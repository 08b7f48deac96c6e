// Quiescence: stand pat, captures of a delta-pruned target mask, checking moves near the
// quiescence root, and in check the evasions against a floor. The PV forms also try the
// losing captures and the positionally promising quiet moves on their first ply.
#include "search/node.h"

using namespace node;

namespace {

// Enemy men left as capture targets once the side to move stands `deficit` below the bound:
// pawns go beyond 160, minor pieces beyond 500, rooks beyond 800.
template <Colour Them> inline Bitboard delta_mask(int deficit) {
    Bitboard mask = own_men<Them>();
    if (deficit > 160) {
        mask &= ~men<Them>(W_PAWN);
        if (deficit > 500) {
            mask &= ~(men<Them>(W_KNIGHT) | bishops<Them>());
            if (deficit > 800) mask &= ~men<Them>(W_ROOK);
        }
    }
    return mask;
}

// Null-window quiescence, side to move not in check.
template <Colour Us> int qsearch(int beta, int qdepth) {
    constexpr Colour Them = opposite(Us);
    if (stack_exhausted()) return cur->static_eval;
    if (is_rule_draw()) return 0;
    int score;
    if (bound_out_of_range(beta, score)) return score;
    Move hash;
    if (tt_probe<Us, PROBE_BOUNDS>(cur->key, beta, 1, score, hash)) return score;

    const int eval = cur->static_eval;
    int best = eval + 5;
    if (best >= beta) return best;

    // Delta pruning: captures that cannot lift the score near beta are not even generated.
    const Bitboard mask = delta_mask<Them>(beta - best);
    if (beta - best > 160 && (own_attacks<Us>() & men<Them>(W_PAWN))) best = eval + 165;

    MoveWord list[256];
    MoveWord* end = gen_captures_for<Us>(list, mask);
    mark_hash_move(list, end, hash, 0xFFFF0000u);
    const Bitboard discovering = discovered_check_mask<Us>();
    for (MoveWord* p = list;; ++p) {
        const MoveWord w = select_largest(p);
        if (w == 0) break;
        const Move m = Move(w & 0x7FFF);
        if (!(w & GOOD_CAPTURE_BITS) && m != hash && !(discovering & square_bb(move_from(m))) && !see_for<Us>(m))
            continue;
        if (!make_legal<Us>(m, beta - LAZY_MARGIN_SHALLOW, beta + LAZY_MARGIN_SHALLOW)) continue;
        score = gave_check<Us>() ? -qsearch_check_for<Them>(1 - beta, qdepth - 1)
                                 : -qsearch_for<Them>(1 - beta, qdepth - 1);
        unmake<Us>(m);
        if (score > best) {
            if (score >= beta) {
                tt_store_lower(cur->key, m, 1, score);
                return score;
            }
            best = score;
        }
    }

    // Quiet checks (and checking captures left out of the mask) on the first two plies.
    if (qdepth >= -1 && eval >= beta - (12 << (qdepth + 4)) - 100) {
        end = gen_checks_for<Us>(list, mask);
        for (MoveWord* p = list; *p; ++p) {
            const Move m = Move(*p & 0x7FFF);
            if (!make_legal<Us>(m, beta - LAZY_MARGIN_SHALLOW, beta + LAZY_MARGIN_SHALLOW)) continue;
            // A slider moving along the very line it blocked is listed but gives no check.
            score = gave_check<Us>() ? -qsearch_check_for<Them>(1 - beta, qdepth - 1)
                                     : -qsearch_for<Them>(1 - beta, qdepth - 1);
            unmake<Us>(m);
            if (score > best) {
                if (score >= beta) {
                    tt_store_lower(cur->key, m, 1, score);
                    return score;
                }
                best = score;
            }
        }
    }
    tt_store_upper(cur->key, 1, best);
    return best;
}

// Null-window quiescence in check. Far below beta only capturing evasions are searched and
// the result is at least a floor above the evaluation, even when the position is mate.
template <Colour Us> int qsearch_check(int beta, int qdepth) {
    constexpr Colour Them = opposite(Us);
    if (stack_exhausted()) return cur->static_eval;
    if (is_rule_draw()) return 0;
    int score;
    if (bound_out_of_range(beta, score)) return score;
    Move hash;
    if (tt_probe<Us, PROBE_BOUNDS>(cur->key, beta, 1, score, hash)) return score;

    const int eval = cur->static_eval;
    int best;
    Bitboard mask;
    if (eval + 10 >= beta) {
        best = mated_score();
        mask = ~Bitboard(0);
    } else if (eval + 10 < beta - 200) {
        best = eval + 210;
        mask = own_men<Them>() & ~men<Them>(W_PAWN);
        if (eval + 210 < beta - 500) mask &= ~(men<Them>(W_KNIGHT) | bishops<Them>());
    } else {
        best = eval + 10;
        mask = own_men<Them>();
    }

    MoveWord list[256];
    MoveWord* end = gen_evasions_for<Us>(list, mask);
    if (end - list >= 2) --qdepth;  // a forced reply costs no quiescence depth
    mark_hash_move(list, end, hash, 0xFFF00000u);

    int skipped = 0;
    const bool may_prune = beta > -SCORE_MATE_ZONE;
    for (MoveWord* p = list;; ++p) {
        const MoveWord w = select_largest(p);
        if (w == 0) break;
        const Move m = Move(w & 0x7FFF);
        if (may_prune && m != hash) {
            if ((w & INTERPOSITION_BIT) && !see_for<Us>(m)) {
                ++skipped;
                continue;
            }
            if (board.piece_on[move_to(m)] == EMPTY && !(m & 0x6000) && has_pieces<Us>() &&
                move_gain(m) + eval < beta + 25) {
                ++skipped;
                continue;
            }
        }
        if (!make_legal<Us>(m, beta - LAZY_MARGIN_SHALLOW, beta + LAZY_MARGIN_SHALLOW)) continue;
        score = gave_check<Us>() ? -qsearch_check_for<Them>(1 - beta, qdepth)
                                 : -qsearch_for<Them>(1 - beta, qdepth);
        unmake<Us>(m);
        if (score > best) {
            if (score >= beta) {
                tt_store_lower(cur->key, m, 1, score);
                return score;
            }
            best = score;
        }
    }
    // Moves were left out: do not claim a mate.
    if (skipped && best < -SCORE_MATE_ZONE) best = beta - 1;
    tt_store_upper(cur->key, 1, best);
    return best;
}

// Full-window quiescence, not in check.
template <Colour Us> int qsearch_pv(int alpha, int beta, int qdepth) {
    constexpr Colour Them = opposite(Us);
    if (stack_exhausted()) return cur->static_eval;
    if (is_rule_draw()) return 0;
    int score;
    if (window_out_of_range(alpha, beta, score)) return score;
    Move hash;
    if (tt_probe_pv_quiesce(cur->key, alpha, beta, score, hash)) return score;

    const int eval = cur->static_eval;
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
    // Tries m; true when it failed high (score returned through *result).
    auto try_move = [&](Move m, int child_qdepth, bool store_each_rise, int& result) {
        if (!make_legal<Us>(m, NO_LAZY_LO, NO_LAZY_HI)) return false;
        const int s = gave_check<Us>() ? -qsearch_pv_check_for<Them>(-beta, -alpha, child_qdepth)
                                       : -qsearch_pv_for<Them>(-beta, -alpha, child_qdepth);
        unmake<Us>(m);
        if (s > best) {
            best = s;
            if (s > alpha) {
                if (store_each_rise || s >= beta) tt_store_lower(cur->key, m, 1, s);
                if (s >= beta) {
                    result = s;
                    return true;
                }
                alpha = s;
                best_move = m;
            }
        }
        return false;
    };

    MoveWord list[256];
    MoveWord deferred[256];
    MoveWord* deferred_end = deferred;
    MoveWord* end = gen_captures_for<Us>(list, mask);
    mark_hash_move(list, end, hash, 0xFFFF0000u);
    for (MoveWord* p = list;; ++p) {
        const MoveWord w = select_largest(p);
        if (w == 0) break;
        const Move m = Move(w & 0x7FFF);
        if (!(w & GOOD_CAPTURE_BITS) && m != hash && !see_for<Us>(m)) {
            *deferred_end++ = w;
            continue;
        }
        if (try_move(m, qdepth - 1, false, score)) return score;
    }
    // Losing captures only on the first PV quiescence ply.
    if (qdepth > 0)
        for (MoveWord* p = deferred; p != deferred_end; ++p)
            if (try_move(Move(*p & 0x7FFF), qdepth - 1, false, score)) return score;

    if (qdepth >= -2 && eval >= alpha - (12 << (qdepth + 5)) - 100) {
        end = gen_checks_for<Us>(list, mask);
        for (MoveWord* p = list; *p; ++p)
            if (try_move(Move(*p & 0x7FFF), qdepth - 1, false, score)) return score;
    }

    // Quiet moves whose learned gain may lift the score above alpha.
    if (qdepth >= 0 && alpha <= eval + 150) {
        end = gen_gain_quiets_for<Us>(list, alpha - eval);
        for (MoveWord* p = list; *p; ++p) {
            const Move m = Move(*p & 0x7FFF);
            make<Us>(m);
            evaluate(NO_LAZY_LO, NO_LAZY_HI, m);
            if (-cur->static_eval < alpha || (Us == WHITE ? cur->white_king_checkers : cur->black_king_checkers) ||
                gave_check<Us>()) {
                unmake<Us>(m);
                continue;
            }
            const int s = -qsearch_pv_for<Them>(-beta, -alpha, 0);
            unmake<Us>(m);
            if (s > best) {
                best = s;
                if (s > alpha) {
                    tt_store_lower(cur->key, m, 1, s);
                    if (s >= beta) return s;
                    alpha = s;
                    best_move = m;
                }
            }
        }
    }

    if (best_move) tt_store_exact(best_move, 1, best);
    else tt_store_upper(cur->key, 1, best);
    return best;
}

// Full-window quiescence in check: every evasion of the mask is searched.
template <Colour Us> int qsearch_pv_check(int alpha, int beta, int qdepth) {
    constexpr Colour Them = opposite(Us);
    if (stack_exhausted()) return cur->static_eval;
    if (is_rule_draw()) return 0;
    int score;
    if (window_out_of_range(alpha, beta, score)) return score;
    Move hash;
    if (tt_probe_pv_quiesce(cur->key, alpha, beta, score, hash)) return score;

    const int eval = cur->static_eval;
    int best;
    Bitboard mask;
    if (eval + 10 >= alpha) {
        best = mated_score();
        mask = ~Bitboard(0);
    } else if (eval + 10 < alpha - 200) {
        best = eval + 210;
        mask = own_men<Them>() & ~men<Them>(W_PAWN);
        if (eval + 210 < alpha - 500) mask &= ~(men<Them>(W_KNIGHT) | bishops<Them>());
    } else {
        best = eval + 10;
        mask = own_men<Them>();
    }

    MoveWord list[256];
    MoveWord* end = gen_evasions_for<Us>(list, mask);
    if (end - list != 1) --qdepth;
    mark_hash_move(list, end, hash, 0xFFF00000u);

    Move best_move = 0;
    for (MoveWord* p = list;; ++p) {
        const MoveWord w = select_largest(p);
        if (w == 0) break;
        const Move m = Move(w & 0x7FFF);
        if (!make_legal<Us>(m, NO_LAZY_LO, NO_LAZY_HI)) continue;
        score = gave_check<Us>() ? -qsearch_pv_check_for<Them>(-beta, -alpha, qdepth)
                                 : -qsearch_pv_for<Them>(-beta, -alpha, qdepth);
        unmake<Us>(m);
        if (score > best) {
            best = score;
            if (score > alpha) {
                tt_store_lower(cur->key, m, 1, score);
                if (score >= beta) return score;
                alpha = score;
                best_move = m;
            }
        }
    }
    if (best_move) tt_store_exact(best_move, 1, best);
    else tt_store_upper(cur->key, 1, best);
    return best;
}

}  // namespace

int qsearch_white(int beta, int qdepth) { return qsearch<WHITE>(beta, qdepth); }
int qsearch_black(int beta, int qdepth) { return qsearch<BLACK>(beta, qdepth); }
int qsearch_check_white(int beta, int qdepth) { return qsearch_check<WHITE>(beta, qdepth); }
int qsearch_check_black(int beta, int qdepth) { return qsearch_check<BLACK>(beta, qdepth); }
int qsearch_pv_white(int alpha, int beta, int qdepth) { return qsearch_pv<WHITE>(alpha, beta, qdepth); }
int qsearch_pv_black(int alpha, int beta, int qdepth) { return qsearch_pv<BLACK>(alpha, beta, qdepth); }
int qsearch_pv_check_white(int alpha, int beta, int qdepth) { return qsearch_pv_check<WHITE>(alpha, beta, qdepth); }
int qsearch_pv_check_black(int alpha, int beta, int qdepth) { return qsearch_pv_check<BLACK>(alpha, beta, qdepth); }
