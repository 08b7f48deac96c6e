// The shallow end of the null-window search: depths 2 to 7 out of check, with razoring,
// static null move, a null move straight into quiescence, a picker narrowed by material
// margins, move-count futility and an exchange filter; and its in-check counterpart for
// every depth up to 7, which tries the hash move before generating the evasions.
#include <algorithm>

#include "search/node.h"

using namespace node;

namespace {

template <Colour Us> int search_shallow_node(int beta, int depth) {
    constexpr Colour Them = opposite(Us);
    if (stack_exhausted()) return bt.cur->static_eval;
    int score;
    if (bound_out_of_range(beta, score)) return score;
    const int eval = bt.cur->static_eval;
    // Razoring comes before the draw tests: hopeless positions fail low at once.
    if (eval + 1125 < beta) return beta - 1;
    if (is_rule_draw()) return 0;
    clear_child_move();
    Move hash;
    if (tt_probe<Us, PROBE_SHALLOW>(bt.cur->key, beta, depth, score, hash)) return score;

    if (eval - 10 * depth - 70 >= beta) return eval;  // static null move
    int best = std::min(beta - 1, eval);

    if (eval >= beta && has_pieces<Us>()) {
        make_null_move();
        score = -qsearch<Them>(1 - beta, 0);
        unmake_null_move();
        if (score >= beta) {
            tt_store_lower(bt.cur->key, hash, depth, score);
            return score;
        }
    }

    MovePicker picker;
    if (eval + 8 * depth + 50 < beta) {
        // Tactical mode: captures of the men that can still matter, then checks. What is
        // left out is credited to best by margin.
        Bitboard targets = own_men<Them>();
        const int base = eval + 32 * depth;
        if (beta >= base + 75) {
            targets &= ~men<Them>(W_PAWN);
            if (own_attacks<Us>() & men<Them>(W_PAWN)) best += 125;
        }
        if (depth <= 3 && beta >= base + 400) {
            targets &= ~(men<Them>(W_KNIGHT) | bishops<Them>());
            best += 300;
            if (beta >= base + 600) {
                targets &= ~men<Them>(W_ROOK);
                best += 200;
            }
        }
        picker_tactical(&picker, hash, targets);
    } else if (depth <= 3 && eval + 4 * depth < beta) {
        picker_gain(&picker, hash, beta + 4 * depth - eval + 5);
    } else {
        picker_full(&picker, hash);
    }
    const bool full_mode = picker.stage == PICK_FULL;

    const Bitboard discovering = discovered_check_mask<Us>();
    const bool has_officers = !only_king_and_pawns<Us>();
    int n = 0;
    while (const MoveWord w = next_move<Us>(&picker)) {
        const Move m = Move(w & 0x7FFF);
        if (is_move_back(m, beta)) {
            best = std::max(best, 0);
            ++n;
            continue;
        }
        const Square from = move_from(m), to = move_to(m);
        const bool discovers = (discovering & square_bb(from)) != 0;
        // Futility before the move: a late quiet move whose learned gain cannot reach beta.
        if (n >= depth && picker.stage == PICK_QUIETS && !(w & KIND_OR_CHECK_BITS) && !discovers && has_officers &&
            move_gain(m) + 2 * depth + eval < beta + 40 + 2 * n) {
            ++n;
            continue;
        }
        // Exchange filter.
        const bool capture = bt.board.piece_on[to] != EMPTY;
        if (!((capture && (depth > 5 || (w & GOOD_CAPTURE_BITS))) || discovers ||
              bt.board.piece_on[from] == piece_of<Us>(W_KING) || m == hash || move_kind(m) == MOVE_EN_PASSANT ||
              see<Us>(m))) {
            ++n;
            continue;
        }
        if (!make_legal<Us>(m, beta - LAZY_MARGIN_SHALLOW, beta + LAZY_MARGIN_SHALLOW)) continue;
        const bool check = gave_check<Us>();
        if (check && picker.stage == PICK_GAIN_QUIETS) {
            // Already tried in the checking-move stage.
            unmake_move<Us>(m);
            continue;
        }
        if (check) {
            score = -search_shallow_check<Them>(1 - beta, depth - 1);
        } else if (n >= depth && 2 * depth - bt.cur->static_eval < beta + n) {
            // Futility after the move, on the new position's evaluation.
            unmake_move<Us>(m);
            ++n;
            continue;
        } else {
            score = depth > 3 ? -search_shallow<Them>(1 - beta, depth - 2) : -qsearch<Them>(1 - beta, 0);
        }
        unmake_move<Us>(m);
        const bool quiet = was_quiet(m);
        if (score >= beta) {
            if (quiet) history_reward(m, depth);
            tt_store_lower(bt.cur->key, m, depth, score);
            return score;
        }
        best = std::max(best, score);
        if (quiet) history_penalty(m, depth, beta);
        ++n;
    }
    if (n == 0 && full_mode) return 0;  // stalemate
    tt_store_upper(bt.cur->key, depth, best);
    return best;
}

template <Colour Us> int search_shallow_check_node(int beta, int depth) {
    constexpr Colour Them = opposite(Us);
    int score;
    Move hash;
    if (bounds_node_entry<Us>(beta, depth, score, hash)) return score;
    if (hash && !is_pseudo_legal<Us>(hash)) hash = 0;

    const int d_store = std::max(depth, 1);
    int best = mated_score();
    int skipped = 0;
    const bool may_prune = beta > -SCORE_MATE_ZONE;

    // Slot 0 holds the hash move alone; the evasions are generated behind it once it failed.
    MoveWord list[257];
    list[0] = hash;
    list[1] = 0;
    bool generated = false;
    for (MoveWord* p = hash ? list : list + 1;; ++p) {
        if (p == list + 1 && !generated) {
            MoveWord* end = gen_evasions<Us>(list + 1, ~Bitboard(0));
            order_evasions(list + 1, end, hash);
            generated = true;
        }
        const MoveWord w = *p;
        if (w == 0) break;
        const Move m = Move(w & 0x7FFF);
        if (is_move_back(m, beta)) {
            best = std::max(best, 0);
            continue;
        }
        if (may_prune && (w & INTERPOSITION_BIT) && m != hash && !see<Us>(m)) {
            ++skipped;
            continue;
        }
        if (!make_legal<Us>(m, beta - LAZY_MARGIN_SHALLOW, beta + LAZY_MARGIN_SHALLOW)) continue;
        // With little material left an evasion costs a half ply more.
        const bool thin = material_phase(bt.cur->material) < LOW_PHASE;
        if (gave_check<Us>()) {
            score = -search_shallow_check<Them>(1 - beta, thin ? depth - 1 : depth);
        } else {
            const int d = thin ? depth - 2 : depth - 1;
            score = d > 1 ? -search_shallow<Them>(1 - beta, d) : -qsearch<Them>(1 - beta, 0);
        }
        unmake_move<Us>(m);
        if (score >= beta) {
            tt_store_lower(bt.cur->key, m, d_store, score);
            return score;
        }
        best = std::max(best, score);
    }
    // Moves were left out: do not claim a mate.
    if (skipped && best < -SCORE_MATE_ZONE) best = beta - 1;
    tt_store_upper(bt.cur->key, d_store, best);
    return best;
}

}  // namespace

// The kinds, each result checked against the mate bounds.
template <Colour Us> int search_shallow(int beta, int depth) {
    return node_result(search_shallow_node<Us>(beta, depth));
}
template <Colour Us> int search_shallow_check(int beta, int depth) {
    return node_result(search_shallow_check_node<Us>(beta, depth));
}

template int search_shallow<WHITE>(int, int);
template int search_shallow<BLACK>(int, int);
template int search_shallow_check<WHITE>(int, int);
template int search_shallow_check<BLACK>(int, int);
