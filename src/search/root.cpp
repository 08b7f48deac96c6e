#include "search/root.h"

#include <algorithm>

#include "board/make_move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/node.h"
#include "search/params.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

using namespace node;

// Root values for ordering captures, by piece code.
constexpr int root_value[16] = {0, 1, 3, 0, 3, 3, 5, 9, 0, 1, 3, 0, 3, 3, 5, 9};

void insertion_sort_desc(uint32_t* list, int n, uint32_t mask) {
    for (int i = 1; i < n; ++i) {
        uint32_t x = list[i];
        int j = i;
        while (j > 0 && (list[j - 1] & mask) < (x & mask)) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = x;
    }
}

int root_count() {
    int n = 0;
    while (st.root_list[n]) ++n;
    return n;
}

// Whether m, pseudo-legal here, leaves the mover's king safe.
template <Colour Us> bool is_legal(Move m) {
    search_make<Us>(m);
    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
    const bool legal = king_checkers<Us>() == 0;
    unmake_move<Us>(m);
    return legal;
}

// With several lines, the exact score of the made root move m, the i-th of the list, searched
// to d: within an aspiration window around the score of its line in the last pass when it had
// that line, with the full window otherwise.
template <Colour Them> int line_score(int i, Move m, int depth, int d, bool check) {
    const bool had_line = i < st.root_line_count && st.root_lines[i].move == m;
    return aspiration(
        had_line ? st.root_lines[i].score : SCORE_MATE, depth,
        [d, check](int alpha, int beta) { return -search_pv<Them>(-beta, -alpha, d, check); }, [](int, ScoreBound) {});
}

// With several lines, the score of the made root move that beat alpha, the lowest line so far,
// in the null-window search: searched to d within a window above alpha whose upper bound grows
// by a growing step while it fails high; at most alpha when it fails low.
template <Colour Them> int score_above(int alpha, int d, bool check) {
    int beta = std::min(alpha + 8, SCORE_MATE), delta = 8;
    for (;;) {
        const int v = -search_pv<Them>(-beta, -alpha, d, check);
        if (v < beta || beta == SCORE_MATE) return v;
        beta = std::min(beta + delta, SCORE_MATE);
        delta += delta / 2;
    }
}

// One pass over the root list. With lines > 1 a move has to beat the lines-th best score of
// the pass instead of the best to be searched again for an exact score, so that the best
// `lines` moves all end the pass with exact scores at the head of the list.
template <Colour Us> int root_moves(int alpha, int beta, int depth, int lines) {
    constexpr Colour Them = opposite(Us);
    if (beta > SCORE_MATE) beta = SCORE_MATE;
    if (alpha < -SCORE_MATE) alpha = -SCORE_MATE;
    const int alpha0 = alpha;
    st.events->depth_started(depth);
    for (int i = 0; st.root_list[i]; ++i) st.root_list[i] &= 0x7FFF;

    int best = SCORE_NONE;
    int top[MAX_ROOT_LINES];  // with several lines: the exact scores of the pass so far, best first
    int top_count = 0;
    for (int i = 0; st.root_list[i]; ++i) {
        Move m = Move(st.root_list[i]);
        search_make<Us>(m);
        evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, m);
        bool check = king_checkers<Them>() != 0;
        int d = depth - 2 + (check ? 1 : 0);
        st.events->root_move_started(depth, m, i + 1);
        int v;
        if (lines > 1 && top_count < lines) {
            v = line_score<Them>(i, m, depth, d, check);
        } else if (depth <= 2 || best == SCORE_NONE) {
            v = -search_pv<Them>(-beta, -alpha, d, check);
        } else {
            const bool deep = d > params::SHALLOW_MAX_DEPTH;
            v = check ? (deep ? -search_cut_check<Them>(-alpha, d) : -search_shallow_check<Them>(-alpha, d))
                      : (deep ? -search_cut<Them>(-alpha, d) : -search_shallow<Them>(-alpha, d));
            if (v > alpha) {
                st.root_research = true;
                st.easy_move = false;
                v = lines > 1 ? score_above<Them>(alpha, d, check) : -search_pv<Them>(-beta, -alpha, d, check);
                if (v <= alpha) v = alpha;
            } else {
                v = alpha;
            }
        }
        unmake_move<Us>(m);
        st.root_list[i] |= uint32_t((v > alpha ? v : alpha0) + 32768) << 16;
        if (v > best) {
            best = v;
            if (v > alpha) {
                st.best_move = m;
                st.best_score = v;
                st.best_bound = v < beta ? BOUND_EXACT : BOUND_LOWER;
                st.best_depth = depth;
                if (v < beta && lines == 1) st.events->new_best_line(depth, v);
                if (v < st.previous_score - 25) {
                    st.score_dropping = true;
                    st.easy_move = false;
                } else {
                    st.score_dropping = false;
                }
            }
        }
        if (v > alpha && lines == 1) {
            alpha = v;
        } else if (v > alpha) {
            // Into the best scores of the pass, the lowest dropping out once there are enough.
            int j = top_count < lines ? top_count++ : lines - 1;
            for (; j > 0 && top[j - 1] < v; --j) top[j] = top[j - 1];
            top[j] = v;
            if (top_count == lines) alpha = top[lines - 1];
        } else if (i == 0) {
            st.score_dropping = true;
            st.easy_move = false;
        }
        if (v >= beta) break;
    }
    // Next pass: by score, then the moves that failed low in their order, then the rest.
    insertion_sort_desc(st.root_list, root_count(), 0xFFFF0000u);
    st.best_depth = depth;
    if (lines > 1) {
        for (int k = 0; k < lines; ++k) st.root_lines[k] = {Move(st.root_list[k] & 0x7FFF), int(st.root_list[k] >> 16) - 32768};
        st.root_line_count = lines;
        st.root_lines_depth = depth;
        st.events->lines_done(depth);
    }
    return best;
}

// Records the iteration of depth as this thread's last completed one.
void complete_iteration(int depth) {
    st.done_depth = depth;
    st.done_move = st.best_move;
    st.done_score = st.best_score;
}

// Evaluates the root and fills root_list with its pseudo-legal moves; true when in check.
template <Colour Us> bool gen_root_moves() {
    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
    const Square king = king_square<Us>();
    const Bitboard their_attacks = attacks_of<opposite(Us)>(*bt.cur);
    const bool in_check = (their_attacks >> king) & 1;
    if (in_check) {
        gen_evasions<Us>(st.root_list, ~0ull);
    } else {
        gen_quiets<Us>(gen_captures<Us>(st.root_list, enemy_men<Us>()));
    }
    return in_check;
}

// Keeps the legal moves of root_list, only the allowed ones if any of those is legal, keyed and
// sorted for the first pass; their number.
template <Colour Us> int keep_legal_root_moves(Move hash_move, const SearchLimits& limits) {
    int kept = 0;
    for (int i = 0; st.root_list[i]; ++i) {
        const Move m = Move(st.root_list[i] & 0x7FFF);
        if (is_legal<Us>(m)) st.root_list[kept++] = m;
    }
    st.root_list[kept] = 0;

    int allowed = 0;
    for (int i = 0; i < kept; ++i)
        for (int a = 0; a < limits.allowed_count; ++a)
            if (limits.allowed[a] == Move(st.root_list[i])) {
                st.root_list[allowed++] = st.root_list[i];
                break;
            }
    if (allowed) st.root_list[kept = allowed] = 0;

    for (int i = 0; i < kept; ++i) st.root_list[i] = root_order_key(Move(st.root_list[i]), hash_move);
    insertion_sort_desc(st.root_list, kept, 0xFFFFFFFFu);
    return kept;
}

// The passes of one iteration. Several lines take one pass with the full window, since a
// window around the best score would leave the other lines failing low without a score; each
// line's own search has a window of its own inside it (line_score, score_above).
template <Colour Us> void root_pass(int depth, int lines) {
    if (lines > 1)
        root_moves<Us>(-SCORE_MATE, SCORE_MATE, depth, lines);
    else
        root_iteration(st.best_score, depth, [depth](int alpha, int beta) { return root_moves<Us>(alpha, beta, depth, 1); });
}

template <Colour Us> void root_search(const SearchLimits& limits) {
    st.root_line_count = 0;
    st.tb = limits.tb;
    st.best_bound = BOUND_EXACT;
    const bool in_check = gen_root_moves<Us>();

    // What the table knows of the root.
    const RootEntry known = tt_root_entry(bt.cur->key);
    const Move exact_move = known.exact_move, hash_move = known.hash_move;
    const int exact_score = known.exact_score, exact_depth = known.exact_depth;

    // A table move is played at once only when the previous search ran fully and deep enough,
    // both table readings agree, and a verification search finds nothing close to it. It must
    // also be legal: a key collision may hand over a move that leaves the king attacked. A
    // search for several lines or among chosen moves always searches.
    const bool plain = limits.lines == 1 && limits.allowed_count == 0;
    const int previous_depth = limits.previous_depth;
    using namespace params;
    if (plain && exact_depth >= previous_depth - INSTANT_VERIFY_REDUCTION && exact_move == hash_move && exact_move != 0 &&
        limits.previous_full && previous_depth >= INSTANT_MIN_DEPTH && is_pseudo_legal<Us>(exact_move) &&
        !limits.untimed && exact_score > -SCORE_MATE_ZONE && exact_score < SCORE_MATE_ZONE && is_legal<Us>(exact_move)) {
        st.best_score = exact_score;
        st.best_move = exact_move;
        st.best_depth = exact_depth;
        complete_iteration(exact_depth);
        st.searched_fully = false;
        int beta = exact_score - INSTANT_MARGIN;
        const int v = in_check ? search_excluded_check<Us>(beta, previous_depth - INSTANT_VERIFY_REDUCTION, exact_move)
                               : search_excluded<Us>(beta, previous_depth - INSTANT_VERIFY_REDUCTION, exact_move);
        if (v < beta) return;
    }
    st.searched_fully = true;

    const int kept = keep_legal_root_moves<Us>(hash_move, limits);
    if (kept == 0) {
        st.best_move = 0;
        st.best_depth = 0;
        st.best_score = in_check ? -SCORE_MATE : 0;
        return;
    }

    // A search ended before its first root move is scored still has a legal move to play.
    if (st.best_move == 0) st.best_move = Move(st.root_list[0] & 0x7FFF);

    const int lines = std::min({limits.lines, kept, MAX_ROOT_LINES});
    for (int depth = 2; depth <= 250; depth += 2) {
        st.score_dropping = false;
        st.root_research = false;
        iteration_started(depth);
        root_pass<Us>(depth, lines);
        iteration_left(depth, true);
        if (depth == 2 && (st.root_list[1] == 0 || st.root_list[0] - st.root_list[1] >= params::EASY_MOVE_LEAD)) st.easy_move = true;
        st.previous_score = st.best_score;
        complete_iteration(depth);
        st.events->iteration_done(depth);
    }
}

// A helper's driver: the main driver's iterations on the same root moves and lines, without
// the move from the table, the clock or any report, at the depths the threads leave to it.
// An iteration is abandoned once another thread has completed a deeper one: its result could
// no longer be played, and the rest of it would mostly read back that thread's results.
template <Colour Us> void helper_root_search(const SearchLimits& limits) {
    st.root_line_count = 0;
    st.tb = limits.tb;
    gen_root_moves<Us>();
    const int kept = keep_legal_root_moves<Us>(tt_hash_move(bt.cur->key), limits);
    if (kept == 0) return;
    const int lines = std::min({limits.lines, kept, MAX_ROOT_LINES});
    for (int depth = helper_next_depth(0); depth <= 250; depth = helper_next_depth(st.done_depth)) {
        st.score_dropping = false;
        st.root_research = false;
        iteration_started(depth);
        try {
            root_pass<Us>(depth, lines);
        } catch (const IterationAbandoned&) {
            iteration_left(depth, false);
            unwind_to_root();
            // The next iteration's window centres on the last completed score, not on a bound
            // the abandoned pass may have left.
            if (st.done_move) {
                st.best_move = st.done_move;
                st.best_score = st.done_score;
            }
            continue;
        }
        iteration_left(depth, true);
        st.previous_score = st.best_score;
        complete_iteration(depth);
    }
}
}  // namespace

uint32_t root_order_key(Move m, Move hash_move) {
    const int victim = bt.board.piece_on[move_to(m)];
    if (victim) {
        const int mover = bt.board.piece_on[move_from(m)];
        return uint32_t(m) + 0xFF000000u + uint32_t(root_value[victim]) * (1u << 20) -
               uint32_t(root_value[mover]) * (1u << 16);
    }
    return m == hash_move ? uint32_t(m) + 0xFFFF0000u : uint32_t(m);
}

void helper_root_search(const SearchLimits& limits) {
    if (bt.board.white_to_move) helper_root_search<WHITE>(limits);
    else helper_root_search<BLACK>(limits);
}

void root_search_white(const SearchLimits& limits) { root_search<WHITE>(limits); }
void root_search_black(const SearchLimits& limits) { root_search<BLACK>(limits); }
