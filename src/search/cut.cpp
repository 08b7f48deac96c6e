// Deep null-window nodes, side to move not in check, depth 8 and more: the cut node (expects
// a fail high), the all node (expects a fail low) and the excluded-move node of the singular
// tests, which is an all node that leaves one move out and keeps its entries under its own key.
#include <algorithm>

#include "search/deep_node.h"
#include "search/params.h"

namespace {

using namespace node;
using enum DeepKind;

// The null move: passing the move and still failing high, searched shallower by
// NULL_MOVE_REDUCTION and one more ply for every 32 centipawns the evaluation lies above beta.
// True with *score on the fail high, stored when the node has no hash move.
template <Colour Us, DeepKind K>
bool null_move_fails_high(int beta, int depth, int eval, uint64_t key, Move h, int& score) {
    using namespace params;
    constexpr Colour Them = opposite(Us);
    constexpr bool ChildIsCut = K != CUT;
    if (eval < beta || !has_pieces<Us>()) return false;
    const int r = std::min(eval - beta, NULL_MOVE_GAP_CAP) >> NULL_MOVE_GAP_SHIFT;
    search_make_null();
    score = -child<Them, ChildIsCut>(1 - beta, depth - NULL_MOVE_REDUCTION - r);
    unmake_null_move();
    if (score < beta) return false;
    score = null_move_fail_high(score, beta);
    if (h == 0) deep_store_lower<K>(key, 0, depth, score);
    return true;
}

// Sets the picker up: far below beta only captures and checks can help (tactical mode, with
// the cheap victims dropped when even they cannot bridge the gap); otherwise every move.
// Returns 1 in tactical mode, 0 otherwise: the move count starts there.
template <Colour Us, DeepKind K> int set_up_picker(MovePicker& picker, Move h, int beta, int depth, int eval) {
    using namespace params;
    constexpr Colour Them = opposite(Us);
    constexpr int TacticalMargin = K == CUT ? 240 : 192;
    const int gap = beta - eval;
    if (depth < SELECTIVE_MAX_DEPTH && gap >= TACTICAL_GAP_PER_DEPTH * depth - TacticalMargin) {
        Bitboard targets = enemy_men<Us>();
        if (gap >= TACTICAL_GAP_PER_DEPTH * depth - 96) targets &= ~men<Them>(W_PAWN);
        picker_tactical(&picker, h, targets);
        return 1;
    }
    picker_full(&picker, h);
    return 0;
}

// The extension of the made move m: a passed pawn far up the board; in a cut node also the
// hash move as a recapture, a passed pawn on its fourth rank, or singular.
template <Colour Us, DeepKind K>
int extension(Move m, Move h, Move last_move, bool last_captured, int singular_ext) {
    if (K == CUT && m == h) {
        const bool pawn = passed_pawn_arrived<Us>(move_to(m), A4);
        int e = pawn ? 1 : 0;
        if (move_to(m) == move_to(last_move) && last_captured) e = pawn ? 2 : 1;
        return std::max(e, singular_ext);
    }
    return passed_pawn_arrived<Us>(move_to(m), A6) ? 1 : 0;
}

template <Colour Us, DeepKind K>
int search_null_window(int beta, int depth, Move x) {
    using namespace params;
    constexpr Colour Them = opposite(Us);
    constexpr bool ChildIsCut = K != CUT;  // cut and all nodes alternate

    int score;
    uint64_t key;
    Move h;
    if (deep_node_entry<Us, K, false>(beta, depth, x, key, score, h)) return score;
    const int eval = bt.cur->static_eval;
    if (null_move_fails_high<Us, K>(beta, depth, eval, key, h, score)) return score;

    int singular_ext = 0;
    if constexpr (K == CUT) {
        // Internal iterative deepening: a shallower search of this node finds a move to try first.
        if (h == 0 && own_cut<Us>(beta, depth - IID_REDUCTION) >= beta) h = child_move();
        // Singular test: is the hash move much better than every other move?
        if (depth >= SINGULAR_MIN_DEPTH && h != 0 && is_pseudo_legal<Us>(h))
            singular_ext = singular_extension<Us, false>(beta, SINGULAR_MARGIN, depth, h);
    }

    MovePicker picker;
    const int f = set_up_picker<Us, K>(picker, h, beta, depth, eval);

    constexpr int FutilityScale = K == CUT ? 1 : K == ALL ? 5 : 6;
    constexpr int PostFutilityCount = K == CUT ? 2 : 5;
    const Bitboard discovered = discovered_check_mask<Us>();
    const Move last_move = bt.cur->move;
    const bool last_captured = bt.cur->captured != 0;
    int n = f;
    int thr = beta + (K == EXCLUDED ? 30 : 35) + 2 * f;
    // The count the late-move reductions grow with: the moves so far, from a start by kind.
    int late_count = f + (K == CUT ? 4 : 1);

    for (MoveWord w; (w = next_move<Us>(&picker)) != 0;) {
        const Move m = Move(w & 0x7FFF);
        if (K == EXCLUDED && m == x) continue;
        const bool quiet_stage = picker.stage == PICK_QUIETS;

        bool skip = is_move_back(m, beta);
        if (!skip && depth < SELECTIVE_MAX_DEPTH && quiet_stage && !(discovered & square_bb(move_from(m)))) {
            // Futility before the move: even its best positional gain leaves it short.
            if (n > 5 && (w & KIND_OR_CHECK_BITS) == 0 &&
                move_gain(m) + (FutilityScale << (depth - 6)) + eval < thr)
                skip = true;
            // Exchange pruning of quiet moves that lose material, not far above beta.
            else if (K != CUT && (2 << (depth - 6)) + eval < beta + 125 && !(w & CHECK_BIT) &&
                     bt.board.piece_on[move_from(m)] != piece_of<Us>(W_KING) && !see<Us>(m))
                skip = true;
        }
        if (skip) {
            ++n, thr += 2, ++late_count;
            continue;
        }

        if (!make_legal<Us>(m, beta - LAZY_MARGIN_DEEP, beta + LAZY_MARGIN_DEEP)) continue;
        const int e = extension<Us, K>(m, h, last_move, last_captured, singular_ext);

        if (gave_check<Us>()) {
            score = -deep_check_child<Them, ChildIsCut>(1 - beta, K == CUT ? depth + std::max(e, 1) - 2 : depth - 1);
        } else if (n > PostFutilityCount && depth < SELECTIVE_MAX_DEPTH && bt.cur->captured == 0 &&
                   move_kind(m) != MOVE_EN_PASSANT && (2 << (depth - 6)) - bt.cur->static_eval < beta + n - 15) {
            // Futility after the move, on the evaluation the move protocol computed anyway.
            unmake_move<Us>(m);
            ++n, thr += 2, ++late_count;
            continue;
        } else if (K == CUT && (!quiet_stage || e > 0)) {
            score = -child<Them, ChildIsCut>(1 - beta, depth + e - 2);
        } else if (K == CUT) {
            // Late quiet move: reduced by the move count, verified at full depth if it fails high.
            score = -child<Them, ChildIsCut>(1 - beta, depth - 6 - floor_log2(late_count));
            if (score >= beta) score = -child<Them, ChildIsCut>(1 - beta, depth - 2);
        } else if (quiet_stage && n >= 3) {
            score = -child<Them, ChildIsCut>(1 - beta, depth + e - 2 - floor_log2(late_count));
            if (score >= beta) score = -child<Them, ChildIsCut>(1 - beta, depth + e - 2);
        } else {
            score = -child<Them, ChildIsCut>(1 - beta, depth + e - 2);
        }
        unmake_move<Us>(m);

        if (score >= beta) {
            if (was_quiet(m)) history_reward(m, depth);
            deep_store_lower<K>(key, m, depth, score);
            return score;
        }
        if (was_quiet(m)) history_penalty(m, depth, beta);
        ++n, thr += 2, ++late_count;
    }

    if constexpr (K == EXCLUDED) {
        // No stalemate test: the left-out move may be the only legal one.
        tt_store_upper(key, depth, beta - 1);
    } else {
        if (n == 0 && f == 0) return 0;  // no legal move, not in check: stalemate
        deep_store_upper<K>(key, depth, beta - 1);
    }
    return beta - 1;
}

}  // namespace

template <Colour Us> int search_cut(int beta, int depth) {
    return node_result(search_null_window<Us, CUT>(beta, depth, 0));
}
template <Colour Us> int search_all(int beta, int depth) {
    return node_result(search_null_window<Us, ALL>(beta, depth, 0));
}
template <Colour Us> int search_excluded(int beta, int depth, Move excluded) {
    return node_result(search_null_window<Us, EXCLUDED>(beta, depth, excluded));
}

template int search_cut<WHITE>(int, int);
template int search_cut<BLACK>(int, int);
template int search_all<WHITE>(int, int);
template int search_all<BLACK>(int, int);
template int search_excluded<WHITE>(int, int, Move);
template int search_excluded<BLACK>(int, int, Move);
