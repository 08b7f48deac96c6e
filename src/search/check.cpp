// Deep null-window nodes with the side to move in check: cut, all and excluded-move forms.
// They never stand pat, make no null move and prune nothing; they try the hash move before
// generating anything, then every evasion in one ordered list, the first at full depth and the
// later ones reduced a little and verified when the reduced search fails high.
#include <algorithm>
#include <bit>

#include "board/attacks.h"
#include "board/keys.h"
#include "search/child_calls.h"

namespace {

using namespace node;

enum Kind { CUT, ALL, EXCLUDED };

// Phase below which an evasion costs one half ply more: little piece material is left.
constexpr int LOW_PHASE = 18;

template <Colour Us> inline uint64_t excluded_key(uint64_t key, Move x) {
    constexpr int OwnKing = piece_of<Us>(W_KING), EnemyKing = piece_of<opposite(Us)>(W_KING);
    return key ^ zobrist_piece[OwnKing][move_from(x)] ^ zobrist_piece[EnemyKing][move_to(x)];
}

template <Colour Us, Kind K>
int search_in_check(int beta, int depth, Move x) {
    constexpr Colour Them = opposite(Us);
    constexpr bool ChildIsCut = K != CUT;
    constexpr ProbeRule Rule = K == CUT ? PROBE_CUT_CHECK : K == ALL ? PROBE_ALL_CHECK : PROBE_EXCLUDED_CHECK;

    int score;
    if (bound_out_of_range(beta, score)) return score;
    if (is_rule_draw()) return 0;
    if (stack_exhausted()) return cur->static_eval;
    clear_child_move();

    x &= 0x7FFF;
    const uint64_t key = K == EXCLUDED ? excluded_key<Us>(cur->key, x) : cur->key;
    Move h;
    if (tt_probe<Us, Rule>(key, beta, depth, score, h)) return score;
    if (h != 0 && !pseudo_legal_for<Us>(h)) h = 0;
    if (K == EXCLUDED && h == x) h = 0;

    int singular_ext = 0;
    if constexpr (K == CUT) {
        if (depth >= 16 && h != 0) {
            const int ds = depth - std::min(depth / 2, 12);
            if (own_excluded<Us, true>(beta - 16, ds, h) < beta - 16) {
                singular_ext = 1;
                if (own_excluded<Us, true>(beta - 32, ds, h) < beta - 32) singular_ext = 2;
            }
        }
    }
    // Later evasions lose a further half ply per doubling of the depth beyond 7 in a cut node.
    const int late_cut = K == CUT && depth > 8 ? std::bit_width(unsigned(depth - 7)) - 1 : 0;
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

        const bool low_phase = material_phase(cur->material) < LOW_PHASE;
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
        unmake<Us>(m);

        if (score >= beta) {
            if constexpr (K == ALL) tt_store_lower_all(m, d_store, score);
            else tt_store_lower(key, m, d_store, score);
            return true;
        }
        best = std::max(best, score);
        ++i;
        return false;
    };

    // The hash move before anything is generated, then every evasion but it.
    if (h != 0 && try_move(h)) return score;
    MoveWord list[256];
    MoveWord* end = gen_evasions_for<Us>(list, ~Bitboard(0));
    order_evasions<true>(list, end, h);
    for (const MoveWord* p = list; *p != 0; ++p) {
        const Move m = Move(*p & 0x7FFF);
        if (K == EXCLUDED && m == x) continue;
        if (try_move(m)) return score;
    }

    if constexpr (K == CUT) tt_store_upper_cut(d_store, best);
    else tt_store_upper(key, d_store, best);
    return best;
}

}  // namespace

int search_cut_check_white(int beta, int depth) { return search_in_check<WHITE, CUT>(beta, depth, 0); }
int search_cut_check_black(int beta, int depth) { return search_in_check<BLACK, CUT>(beta, depth, 0); }
int search_all_check_white(int beta, int depth) { return search_in_check<WHITE, ALL>(beta, depth, 0); }
int search_all_check_black(int beta, int depth) { return search_in_check<BLACK, ALL>(beta, depth, 0); }
int search_excluded_check_white(int beta, int depth, Move excluded) {
    return search_in_check<WHITE, EXCLUDED>(beta, depth, excluded);
}
int search_excluded_check_black(int beta, int depth, Move excluded) {
    return search_in_check<BLACK, EXCLUDED>(beta, depth, excluded);
}
