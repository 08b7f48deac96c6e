// What the deep null-window nodes (cut.cpp) and their in-check forms (check.cpp) share: the
// three kinds, the excluded-move key, the entry and the table stores by kind.
#pragma once

#include <cstdint>

#include "board/keys.h"
#include "search/child_calls.h"

namespace node {

// Cut node (expects a fail high), all node (expects a fail low), and the excluded-move node of
// the singular tests: an all node that leaves one move out and keeps its own entries.
enum class DeepKind { CUT, ALL, EXCLUDED };

// Key under which the excluded-move node of x keeps its table entries.
template <Colour Us> inline uint64_t excluded_key(uint64_t key, Move x) {
    constexpr int OwnKing = piece_of<Us>(W_KING), EnemyKing = piece_of<opposite(Us)>(W_KING);
    return key ^ zobrist_piece[OwnKing][move_from(x)] ^ zobrist_piece[EnemyKing][move_to(x)];
}

// Entry of a deep node of kind K: the entry count, a bound beyond the score range, the draw
// rules, the stack guard, then the probe under the node's key (the excluded-move key for
// EXCLUDED, with x cut to its 15 move bits). True when the node ends with *score; else key and
// h are set.
template <Colour Us, DeepKind K, bool InCheck>
inline bool deep_node_entry(int beta, int depth, Move& x, uint64_t& key, int& score, Move& h) {
    constexpr ProbeRule Rule = K == DeepKind::CUT ? (InCheck ? PROBE_CUT_CHECK : PROBE_CUT)
                               : K == DeepKind::ALL ? (InCheck ? PROBE_ALL_CHECK : PROBE_ALL)
                                                    : (InCheck ? PROBE_EXCLUDED_CHECK : PROBE_EXCLUDED);
    count_node_entry();
    if (bound_out_of_range(beta, score)) return true;
    if (is_rule_draw()) { score = 0; return true; }
    if (stack_exhausted()) { score = bt.cur->static_eval; return true; }
    clear_child_move();
    x &= 0x7FFF;
    key = K == DeepKind::EXCLUDED ? excluded_key<Us>(bt.cur->key, x) : bt.cur->key;
    return tt_probe<Us, Rule>(key, beta, depth, score, h);
}

// The stores of a deep node under its key: the all node marks its lower bounds and the cut
// node its upper bounds, so that the probes of the other kind can leave them aside.
template <DeepKind K> inline void deep_store_lower(uint64_t key, Move m, int depth, int score) {
    if constexpr (K == DeepKind::ALL) tt_store_lower_all(m, depth, score);
    else tt_store_lower(key, m, depth, score);
}
template <DeepKind K> inline void deep_store_upper(uint64_t key, int depth, int score) {
    if constexpr (K == DeepKind::CUT) tt_store_upper_cut(depth, score);
    else tt_store_upper(key, depth, score);
}

}  // namespace node
