// Deep null-window nodes with the side to move in check: cut, all and excluded-move forms.
// They never stand pat, make no null move and prune nothing; they try the hash move before
// generating anything, then every evasion in one ordered list, the first at full depth and the
// later ones reduced a little and verified when the reduced search fails high.
#include <algorithm>

#include "search/deep_node.h"
#include "search/params.h"

namespace {

using namespace node;
using enum DeepKind;

template <Colour Us, DeepKind K>
int search_in_check(int beta, int depth, Move x) {
    constexpr Colour Them = opposite(Us);
    constexpr bool ChildIsCut = K != CUT;

    int score;
    uint64_t key;
    Move h;
    if (deep_node_entry<Us, K, true>(beta, depth, x, key, score, h)) return score;
    if (h != 0 && !is_pseudo_legal<Us>(h)) h = 0;
    if (K == EXCLUDED && h == x) h = 0;

    // Singular test of the hash move in a cut node.
    const int singular_ext = K == CUT && depth >= params::SINGULAR_MIN_DEPTH && h != 0
                                 ? singular_extension<Us, true>(beta, params::SINGULAR_MARGIN, depth, h)
                                 : 0;
    // Later evasions lose a further half ply per doubling of the depth beyond 7 in a cut node.
    const int late_cut = K == CUT && depth > 8 ? floor_log2(depth - 7) : 0;
    const int d_store = std::max(depth, 1);

    int best = mated_score();
    int i = 0;  // moves searched so far, the move-back ones included
    // Tries m; true when it failed high (score holds the result and the entry is stored).
    auto try_move = [&](Move m) -> bool {
        if (is_move_back(m, beta)) {
            best = std::max(best, 0);
            ++i;
            return false;
        }
        if (!make_legal<Us>(m, beta - LAZY_MARGIN_DEEP, beta + LAZY_MARGIN_DEEP)) return false;

        const bool low_phase = material_phase(bt.cur->material) < LOW_PHASE;
        const int ext = m == h ? singular_ext : 0;
        if (gave_check<Us>()) {
            const int d = K == CUT && ext > 0 ? depth + ext - 2 : depth - 1;
            score = -check_child<Them, ChildIsCut>(1 - beta, d);
        } else {
            bool settled = false;
            if (i > 0) {
                const int dr = depth - (K == CUT ? 2 : 1) - low_phase - std::min(i, 2) - late_cut;
                score = -child<Them, ChildIsCut>(1 - beta, dr);
                settled = score < beta;
            }
            if (!settled) {
                const int d = ext > 0 ? depth + ext - 2 : depth - 1 - low_phase;
                score = -child<Them, ChildIsCut>(1 - beta, d);
            }
        }
        unmake_move<Us>(m);

        if (score >= beta) {
            deep_store_lower<K>(key, m, d_store, score);
            return true;
        }
        best = std::max(best, score);
        ++i;
        return false;
    };

    // The hash move before anything is generated, then every evasion but it.
    if (h != 0 && try_move(h)) return score;
    MoveWord list[256];
    MoveWord* end = gen_evasions<Us>(list, ~Bitboard(0));
    order_evasions<true>(list, end, h);
    for (const MoveWord* p = list; *p != 0; ++p) {
        const Move m = Move(*p & 0x7FFF);
        if (K == EXCLUDED && m == x) continue;
        if (try_move(m)) return score;
    }

    deep_store_upper<K>(key, d_store, best);
    return best;
}

}  // namespace

template <Colour Us> int search_cut_check(int beta, int depth) {
    return node_result(search_in_check<Us, CUT>(beta, depth, 0));
}
template <Colour Us> int search_all_check(int beta, int depth) {
    return node_result(search_in_check<Us, ALL>(beta, depth, 0));
}
template <Colour Us> int search_excluded_check(int beta, int depth, Move excluded) {
    return node_result(search_in_check<Us, EXCLUDED>(beta, depth, excluded));
}

template int search_cut_check<WHITE>(int, int);
template int search_cut_check<BLACK>(int, int);
template int search_all_check<WHITE>(int, int);
template int search_all_check<BLACK>(int, int);
template int search_excluded_check<WHITE>(int, int, Move);
template int search_excluded_check<BLACK>(int, int, Move);
