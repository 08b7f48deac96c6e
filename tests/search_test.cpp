// The deep node kinds called directly on small positions: the depths they hand to their
// children (read from the child-call record), their results and stores at the edges (no legal
// move, mate, move-back only, excluded only move), and mates found by the PV node with exact
// scores. Every call is checked to leave the position as it was.
#include <string>
#include <vector>

#include "board/keys.h"
#include "search/child_calls.h"
#include "search_fixture.h"

namespace {

using child_trace::Call;
using child_trace::Kind;
using namespace child_trace;

bool white() { return bt.board.white_to_move != 0; }

int cut(int beta, int depth) { return checked_node("search_cut", search_cut_white, search_cut_black, beta, depth); }
int all(int beta, int depth) { return checked_node("search_all", search_all_white, search_all_black, beta, depth); }
int excluded(int beta, int depth, Move x) {
    return checked_node("search_excluded", search_excluded_white, search_excluded_black, beta, depth, x);
}
int cut_check(int beta, int depth) {
    return checked_node("search_cut_check", search_cut_check_white, search_cut_check_black, beta, depth);
}
int all_check(int beta, int depth) {
    return checked_node("search_all_check", search_all_check_white, search_all_check_black, beta, depth);
}
int excluded_check(int beta, int depth, Move x) {
    return checked_node("search_excluded_check", search_excluded_check_white, search_excluded_check_black, beta, depth, x);
}

// The node kinds with a (beta, depth) interface, by name, for tables.
enum NodeKind { N_CUT, N_ALL, N_EXCLUDED, N_CUT_CHECK, N_ALL_CHECK, N_EXCLUDED_CHECK };
int node_call(NodeKind kind, int beta, int depth, Move x = 0) {
    switch (kind) {
    case N_CUT: return cut(beta, depth);
    case N_ALL: return all(beta, depth);
    case N_EXCLUDED: return excluded(beta, depth, x);
    case N_CUT_CHECK: return cut_check(beta, depth);
    case N_ALL_CHECK: return all_check(beta, depth);
    case N_EXCLUDED_CHECK: return excluded_check(beta, depth, x);
    }
    return 0;
}

// The child calls one node made, in order, with its score.
struct Trace {
    int score;
    std::vector<Call> calls;
};
template <class F> Trace trace(F node) {
    arm(search_ply());
    const int score = node();
    disarm();
    return Trace{score, std::vector<Call>(record.calls, record.calls + record.count)};
}
// Depth of the first call made for each distinct move after a move was made, in move order.
std::vector<int> first_depths(const Trace& t) {
    std::vector<int> depths;
    std::vector<Move> seen;
    for (const Call& c : t.calls) {
        if (c.same_side || c.move == 0) continue;
        bool again = false;
        for (Move m : seen) again |= m == c.move;
        if (again) continue;
        seen.push_back(c.move);
        depths.push_back(c.depth);
    }
    return depths;
}

// The FEN and its colour mirror; moves written for the FEN are mirrored with it.
struct Fixture {
    std::string fen;
    bool mirrored;
    Move move(const char* text) const {
        const Move m = mv(text);
        return mirrored ? make_move_code(move_from(m) ^ 56, move_to(m) ^ 56) : m;
    }
};
std::vector<Fixture> both(const char* fen) { return {{fen, false}, {mirror_fen(fen), true}}; }

const char* const ITALIAN = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

int pv(int alpha, int beta, int depth) {
    return checked_node("search_pv", search_pv_white, search_pv_black, alpha, beta, depth, side_in_check());
}

// Searches the root with the PV node at depths 2, 4, ... up to max_depth, as the root's
// iterations would, and returns the last score.
int pv_iterate(int max_depth) {
    int score = 0;
    for (int depth = 2; depth <= max_depth; depth += 2) score = pv(-30000, 30000, depth);
    return score;
}

TEST(PvSearch, FindsMatesWithExactScores) {
    struct Row { const char* fen; int moves; };
    const Row rows[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
        {"6rk/6pp/7N/8/8/8/8/6K1 w - - 0 1", 1},
        {"4k3/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2},
        {"7k/8/5K2/8/8/8/8/6R1 w - - 0 1", 2},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", 2},
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 3},
        {"2k5/8/8/2K5/8/8/8/7R w - - 0 1", 3},
        {"7k/5K2/8/8/8/8/8/3B2B1 w - - 0 1", 3},
        {"4k3/8/8/4K3/8/8/8/R7 w - - 0 1", 3},
        {"7k/8/8/8/8/5K2/8/6Q1 w - - 0 1", 4},
        {"k7/8/8/8/8/2K5/8/1Q6 w - - 0 1", 4},
    };
    for (const Row& row : rows)
        for (const Fixture& fx : both(row.fen)) {
            SCOPED_TRACE(fx.fen);
            search_root(fx.fen.c_str());
            EXPECT_EQ(SCORE_MATE - (2 * row.moves - 1), pv_iterate(4 * row.moves + 4));
        }
}

// The null-move search is the first child; its depth falls by one ply per 32 of margin above
// beta (at most three), and it is an all node below a cut node and a cut node below the others.
TEST(NullWindow, NullMoveDepth) {
    struct Row { NodeKind kind; int margin; int depth; Kind child; int child_depth; };
    const Row rows[] = {
        {N_CUT, 40, 18, ALL, 9},       {N_CUT, 200, 18, SHALLOW, 7}, {N_CUT, 0, 18, ALL, 10},
        {N_CUT, 31, 10, SHALLOW, 2},   {N_CUT, 32, 10, QSEARCH, 0},  {N_ALL, 40, 18, CUT, 9},
        {N_ALL, 96, 20, CUT, 9},       {N_EXCLUDED, 96, 16, SHALLOW, 5}, {N_EXCLUDED, 63, 18, CUT, 9},
    };
    for (const Fixture& fx : both(ITALIAN))
        for (const Row& row : rows) {
            SCOPED_TRACE(fx.fen + " kind " + std::to_string(row.kind) + " margin " + std::to_string(row.margin));
            search_root(fx.fen.c_str());
            const int beta = bt.cur->static_eval - row.margin;
            const Trace t = trace([&] { return node_call(row.kind, beta, row.depth, fx.move("a2a3")); });
            ASSERT_FALSE(t.calls.empty());
            EXPECT_EQ(row.child, t.calls[0].kind);
            EXPECT_EQ(row.child_depth, t.calls[0].depth);
            EXPECT_EQ(0, t.calls[0].move);
            EXPECT_EQ(1 - beta, t.calls[0].bound);
        }
}

// A mate found behind the null move is no mate of the position (in zugzwang the side to move
// may have none): the null move then fails high with beta, in the table too. The table says
// here that the side not to move, were it to move, is mated.
TEST(NullWindow, NullMoveMateFailsHighWithBeta) {
    // Kind -1 is the shallow node, whose null move goes straight into quiescence.
    const struct { int kind; int depth; } rows[] = {{N_CUT, 18}, {N_ALL, 18}, {N_CUT, 10}, {-1, 6}};
    for (const Fixture& fx : both(ITALIAN))
        for (const auto& row : rows) {
            SCOPED_TRACE(fx.fen + " kind " + std::to_string(row.kind) + " depth " + std::to_string(row.depth));
            search_root(fx.fen.c_str());
            make_null_move();
            tt_store_upper(bt.cur->key, 60, 3 - SCORE_MATE);
            unmake_null_move();
            const int beta = bt.cur->static_eval - 40;
            if (row.kind < 0) {
                EXPECT_EQ(beta, bt.board.white_to_move ? search_shallow_white(beta, row.depth)
                                                    : search_shallow_black(beta, row.depth));
            } else {
                const Trace t = trace([&] { return node_call(NodeKind(row.kind), beta, row.depth); });
                ASSERT_FALSE(t.calls.empty());
                ASSERT_EQ(0, t.calls[0].move);
                ASSERT_EQ(3 - SCORE_MATE, t.calls[0].result);
                EXPECT_EQ(beta, t.score);
            }
            // The stored lower bound (no colour rule applies to this probe kind).
            Move h;
            int score = 0;
            const bool hit = tt_probe<WHITE, PROBE_BOUNDS>(bt.cur->key, beta, 1, score, h);
            EXPECT_TRUE(hit);
            EXPECT_EQ(beta, score);
        }
}

// Without a hash move a cut node first searches itself four half plies shallower (shallow node
// up to depth 11); with one, or in an all node, it does not.
TEST(NullWindow, InternalIterativeDeepening) {
    struct Row { NodeKind kind; int depth; bool hash; int iid_depth; };  // iid_depth 0: none
    const Row rows[] = {
        {N_CUT, 10, false, 6}, {N_CUT, 11, false, 7}, {N_CUT, 12, false, 8},
        {N_CUT, 10, true, 0},  {N_ALL, 10, false, 0},
    };
    for (const Fixture& fx : both(ITALIAN))
        for (const Row& row : rows) {
            SCOPED_TRACE(fx.fen + " depth " + std::to_string(row.depth));
            search_root(fx.fen.c_str());
            const int beta = bt.cur->static_eval + 20;  // no null move, full mode
            if (row.hash) tt_store_lower(bt.cur->key, fx.move("d2d3"), 2, -500);
            const Trace t = trace([&] { return node_call(row.kind, beta, row.depth); });
            ASSERT_FALSE(t.calls.empty());
            if (row.iid_depth == 0) {
                for (const Call& c : t.calls) EXPECT_FALSE(c.same_side);
                continue;
            }
            EXPECT_TRUE(t.calls[0].same_side);
            EXPECT_EQ(row.iid_depth <= 7 ? SHALLOW : CUT, t.calls[0].kind);
            EXPECT_EQ(row.iid_depth, t.calls[0].depth);
            EXPECT_EQ(beta, t.calls[0].bound);
        }
}

// From depth 16 the hash move is tested for singularity at depth - min(depth / 2, 12), 16 and
// then 32 below beta, and its own search gains what the test found.
TEST(NullWindow, SingularTestOfTheHashMove) {
    for (const Fixture& fx : both(ITALIAN)) {
        SCOPED_TRACE(fx.fen);
        search_root(fx.fen.c_str());
        const Move h = fx.move("b1c3");
        tt_store_lower(bt.cur->key, h, 2, -500);
        const int beta = bt.cur->static_eval + 20;
        const Trace t = trace([&] { return cut(beta, 16); });
        ASSERT_GE(t.calls.size(), 2u);
        EXPECT_EQ(EXCLUDED, t.calls[0].kind);
        EXPECT_EQ(8, t.calls[0].depth);
        EXPECT_EQ(beta - 16, t.calls[0].bound);
        EXPECT_EQ(h, t.calls[0].move);
        int ext = 0;
        size_t next = 1;
        if (t.calls[0].result < beta - 16) {
            ext = 1;
            EXPECT_EQ(EXCLUDED, t.calls[1].kind);
            EXPECT_EQ(beta - 32, t.calls[1].bound);
            if (t.calls[1].result < beta - 32) ext = 2;
            next = 2;
        }
        ASSERT_GT(t.calls.size(), next);
        EXPECT_FALSE(t.calls[next].same_side);
        EXPECT_EQ(h, t.calls[next].move);
        EXPECT_EQ(14 + ext, t.calls[next].depth);
    }
}

// The depth each move gets: late quiet moves of a cut node lose floor(log2(lmr)) on top of
// four half plies; an all node searches its first three counted moves unreduced. No move here
// can give check or reach beta, and beta sits too close to the evaluation for any pruning.
TEST(NullWindow, LateMoveReductions) {
    for (const Fixture& fx : both("1k6/ppp5/8/8/8/8/PPP5/1K6 w - - 0 1")) {
        SCOPED_TRACE(fx.fen);
        for (NodeKind kind : {N_CUT, N_ALL}) {
            search_root(fx.fen.c_str());
            tt_store_lower(bt.cur->key, fx.move("a2a3"), 2, -500);
            const int beta = bt.cur->static_eval + 60;
            const Trace t = trace([&] { return node_call(kind, beta, 14); });
            const std::vector<int> expected =
                kind == N_CUT ? std::vector<int>{12, 6, 6, 6, 5, 5, 5, 5} : std::vector<int>{12, 12, 12, 10, 10, 10, 10, 9};
            EXPECT_EQ(expected, first_depths(t)) << "kind " << kind;
            // A reduced search that fails high is verified at the full depth.
            for (size_t i = 0; i + 1 < t.calls.size(); ++i)
                if (t.calls[i].move == t.calls[i + 1].move) {
                    EXPECT_LE(t.calls[i].result, -beta);
                    EXPECT_EQ(12, t.calls[i + 1].depth);
                }
        }
    }
}

// Extensions of a cut node at depth 14: the hash move recapturing on the square of the last
// capture (one half ply; two with a passed pawn on its fourth rank), a passed pawn on its
// fourth rank as hash move, any passed pawn on its sixth rank.
TEST(NullWindow, Extensions) {
    struct Row { const char* fen; const char* first; const char* hash; const char* move; int depth; };
    const Row rows[] = {
        {"4k3/8/2n5/4n3/3P4/8/8/4K3 w - - 0 1", "d4e5", "c6e5", "c6e5", 13},
        {"4k3/8/3p4/4n3/3P4/8/8/4K3 w - - 0 1", "d4e5", "d6e5", "d6e5", 14},
        {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", nullptr, "e3e4", "e3e4", 13},
        {"4k3/8/8/4P3/8/8/8/K7 w - - 0 1", nullptr, "a1b1", "e5e6", 13},
    };
    for (const Row& row : rows)
        for (const Fixture& fx : both(row.fen)) {
            SCOPED_TRACE(fx.fen);
            search_root(fx.fen.c_str());
            if (row.first) play(fx.move(row.first));
            tt_store_lower(bt.cur->key, fx.move(row.hash), 2, -500);
            const int beta = bt.cur->static_eval + 10;
            const Trace t = trace([&] { return cut(beta, 14); });
            bool found = false;
            for (const Call& c : t.calls)
                if (c.move == fx.move(row.move) && !found) {
                    found = true;
                    EXPECT_EQ(row.depth, c.depth);
                }
            EXPECT_TRUE(found);
        }
}

// In check, the first evasion gets the full depth and later ones a reduced search first:
// cut node depth - 2 - min(i, 2) - floor(log2(depth - 7)), all node depth - 1 - min(i, 2),
// both one half ply less with little material left (phase below 18), as is the full depth.
TEST(InCheck, EvasionDepths) {
    struct Row { const char* fen; NodeKind kind; std::vector<int> first; int full; };
    const char* const rich = "rnbqkbnr/ppp2ppp/3p4/1B2p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3";
    const char* const bare = "4k3/8/8/1B6/8/8/8/4K2R b K - 0 1";
    const Row rows[] = {
        {rich, N_CUT_CHECK, {9, 6, 5, 5, 5, 5}, 9},
        {rich, N_ALL_CHECK, {9, 8, 7, 7, 7, 7}, 9},
        {bare, N_CUT_CHECK, {8, 5, 4, 4}, 8},
        {bare, N_ALL_CHECK, {8, 7, 6, 6}, 8},
    };
    int verified = 0;
    for (const Row& row : rows)
        for (const Fixture& fx : both(row.fen))
            for (int margin : {300, 50}) {
                SCOPED_TRACE(fx.fen + " kind " + std::to_string(row.kind) + " margin " + std::to_string(margin));
                search_root(fx.fen.c_str());
                const int beta = bt.cur->static_eval + margin;  // in check nothing is pruned, whatever beta
                const Trace t = trace([&] { return node_call(row.kind, beta, 10); });
                const std::vector<int> first = first_depths(t);
                // Out of reach, beta makes the node search every evasion; closer, it may stop early.
                if (margin == 300) {
                    ASSERT_EQ(first.size(), row.first.size());
                }
                ASSERT_LE(first.size(), row.first.size());
                EXPECT_TRUE(std::equal(first.begin(), first.end(), row.first.begin()));
                for (size_t i = 0; i + 1 < t.calls.size(); ++i)
                    if (t.calls[i].move == t.calls[i + 1].move) {
                        EXPECT_LE(t.calls[i].result, -beta);  // the reduced search failed high
                        EXPECT_EQ(row.full, t.calls[i + 1].depth);
                        ++verified;
                    }
                const Kind deep = row.kind == N_CUT_CHECK ? ALL : CUT;
                for (const Call& c : t.calls) EXPECT_EQ(c.depth <= 7 ? SHALLOW : deep, c.kind);
            }
    EXPECT_GT(verified, 0);
}

// A pseudo-legal hash move that does not answer the check is made, found illegal and not
// counted: the first real evasion still gets the full depth.
TEST(InCheck, HashMoveThatIgnoresTheCheck) {
    for (const Fixture& fx : both("rnbqkbnr/ppp2ppp/3p4/1B2p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3"))
        for (NodeKind kind : {N_CUT_CHECK, N_ALL_CHECK}) {
            SCOPED_TRACE(fx.fen);
            search_root(fx.fen.c_str());
            const Move wrong = fx.move("a7a6");
            tt_store_lower(bt.cur->key, wrong, 2, -500);
            const Trace t = trace([&] { return node_call(kind, bt.cur->static_eval + 50, 10); });
            ASSERT_FALSE(t.calls.empty());
            EXPECT_EQ(9, t.calls[0].depth);
            for (const Call& c : t.calls) EXPECT_NE(wrong, c.move);
        }
}

// The upper bound stored under key with the given depth and score, if any slot holds one.
bool has_upper(uint64_t key, int depth, int score, uint8_t flag = 0) {
    const TransEntry* b = tt_bucket(key);
    for (int i = 0; i < 4; ++i)
        if (b[i].lock == tt_lock(key) && b[i].depth_upper == depth && b[i].score_upper == score &&
            (b[i].flags & flag) == flag)
            return true;
    return false;
}
// The key an excluded-move node keeps its entries under.
uint64_t excluded_key(Move x) {
    const int own = white() ? W_KING : B_KING, enemy = white() ? B_KING : W_KING;
    return bt.cur->key ^ zobrist_piece[own][move_from(x)] ^ zobrist_piece[enemy][move_to(x)];
}

// Mated one ply below the root: every in-check kind returns 1 - 30000 and stores it as an
// upper bound of the node's depth, kept in the table as mated at the node itself (-30000);
// the excluded kind under its own key only.
TEST(InCheck, CheckmateIsStoredAsUpperBound) {
    for (const Fixture& fx : both("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"))
        for (NodeKind kind : {N_CUT_CHECK, N_ALL_CHECK, N_EXCLUDED_CHECK}) {
            SCOPED_TRACE(fx.fen + " kind " + std::to_string(kind));
            search_root(fx.fen.c_str());
            play(fx.move("a1a8"));
            const Move x = fx.move("g8h8");
            EXPECT_EQ(1 - SCORE_MATE, node_call(kind, 0, 8, x));
            if (kind == N_EXCLUDED_CHECK) {
                EXPECT_TRUE(has_upper(excluded_key(x), 8, -SCORE_MATE));
                EXPECT_FALSE(has_entry(bt.cur->key));
            } else {
                EXPECT_TRUE(has_upper(bt.cur->key, 8, -SCORE_MATE, kind == N_CUT_CHECK ? TT_UPPER_FROM_CUT : 0));
            }
        }
}

// Positions without a legal move, or whose only move is left out or scored by the move-back
// rule. Stalemate scores 0 in full mode; in tactical mode (far below beta) the node has not
// seen every move and fails low. The excluded node never calls a left-out only move a draw.
TEST(NullWindow, NodesWithoutMovesToSearch) {
    for (const Fixture& fx : both("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")) {
        SCOPED_TRACE(fx.fen);
        search_root(fx.fen.c_str());
        const int eval = bt.cur->static_eval;
        EXPECT_EQ(0, cut(eval + 10, 10));
        EXPECT_EQ(0, all(eval + 10, 10));
        EXPECT_EQ(eval + 299, cut(eval + 300, 10));  // tactical from 48 * 10 - 240 = 240
        EXPECT_EQ(eval + 299, all(eval + 300, 10));
    }
    for (const Fixture& fx : both("2k2r2/8/8/8/8/8/1r6/7K w - - 0 1")) {  // Kg1 is the only move
        SCOPED_TRACE(fx.fen);
        search_root(fx.fen.c_str());
        EXPECT_EQ(49, excluded(50, 8, fx.move("h1g1")));
        EXPECT_TRUE(has_upper(excluded_key(fx.move("h1g1")), 8, 49));
        EXPECT_EQ(-51, excluded(-50, 8, fx.move("h1g1")));  // a 0 would have been a fail high
        // After Kg1 and a quiet reply, Kh1 is the only move and it undoes Kg1.
        play(fx.move("h1g1"));
        play(fx.move("b2a2"));
        EXPECT_EQ(49, cut(50, 8));
        EXPECT_TRUE(has_upper(bt.cur->key, 8, 49, TT_UPPER_FROM_CUT));
    }
}

// Writes a table slot for the current position by hand.
void put_entry(uint8_t flags, int depth_lower, int score_lower, int depth_upper, int score_upper) {
    TransEntry& e = tt_bucket(bt.cur->key)[0];
    e = TransEntry{};
    e.lock = tt_lock(bt.cur->key);
    e.flags = flags;
    e.depth_lower = uint8_t(depth_lower);
    e.score_lower = int16_t(score_lower);
    e.depth_upper = uint8_t(depth_upper);
    e.score_upper = int16_t(score_upper);
}

// Only an exact entry at least as deep as the node ends a PV node, with the score of its
// deeper bound; any other bound is only a hint.
TEST(PvSearch, TableEntriesThatEndTheNode) {
    struct Row { uint8_t flags; int dl, sl, du, su; int depth; bool ends; int score; };
    const Row rows[] = {
        {TT_EXACT, 12, 77, 10, 55, 12, true, 77},
        {TT_EXACT, 10, 77, 12, 55, 12, true, 55},
        {TT_EXACT, 6, 77, 6, 77, 8, false, 0},
        {TT_LOWER, 20, 5000, 0, 0, 4, false, 0},
        {TT_UPPER, 0, 0, 20, -5000, 4, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.flags));
        search_root(ITALIAN);
        put_entry(row.flags, row.dl, row.sl, row.du, row.su);
        const int64_t before = moves_made();
        const int score = pv(-1000, 1000, row.depth);
        EXPECT_EQ(row.ends, moves_made() == before);
        if (row.ends) {
            EXPECT_EQ(row.score, score);
        }
    }
}

// Depth 1 or less is quiescence with qdepth 1, the in-check form when in check.
TEST(PvSearch, DepthOneIsQuiescence) {
    for (const char* fen : {ITALIAN, "rnbqkbnr/ppp2ppp/3p4/1B2p3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3"}) {
        SCOPED_TRACE(fen);
        search_root(fen);
        const int node = pv(-200, 200, 1);
        search_root(fen);
        const bool w = white();
        const int q = side_in_check() ? (w ? qsearch_pv_check_white(-200, 200, 1) : qsearch_pv_check_black(-200, 200, 1))
                                      : (w ? qsearch_pv_white(-200, 200, 1) : qsearch_pv_black(-200, 200, 1));
        EXPECT_EQ(q, node);
    }
}

// Internal iterative deepening on (alpha - depth, beta + depth): without a hash move at depth
// - 4 from depth 6 to 9, at depth - 8 and then depth - 4 from 10; with a hash move only when
// the table's deepest bound is more than 8 below the depth.
TEST(PvSearch, InternalIterativeDeepening) {
    struct Row { int depth; int hash_depth; std::vector<int> iid; };  // hash_depth 0: none
    const Row rows[] = {
        {5, 0, {}}, {6, 0, {2}}, {8, 0, {4}}, {10, 0, {2, 6}}, {10, 1, {2, 6}}, {10, 2, {}},
    };
    for (const Fixture& fx : both(ITALIAN))
        for (const Row& row : rows) {
            SCOPED_TRACE(fx.fen + " depth " + std::to_string(row.depth));
            search_root(fx.fen.c_str());
            if (row.hash_depth) tt_store_lower(bt.cur->key, fx.move("d2d3"), row.hash_depth, -500);
            const int alpha = bt.cur->static_eval - 50, beta = bt.cur->static_eval + 50;
            const Trace t = trace([&] { return pv(alpha, beta, row.depth); });
            std::vector<int> iid;
            for (const Call& c : t.calls)
                if (c.same_side) {
                    EXPECT_EQ(PV, c.kind);
                    EXPECT_EQ(alpha - row.depth, c.alpha);
                    EXPECT_EQ(beta + row.depth, c.bound);
                    iid.push_back(c.depth);
                }
            // The second search comes only after the first beat the widened alpha.
            if (row.iid.size() == 2 && !t.calls.empty() && t.calls[0].result <= alpha - row.depth)
                EXPECT_EQ(std::vector<int>{row.iid[0]}, iid);
            else
                EXPECT_EQ(row.iid, iid);
        }
}

// In check with a single evasion, the hash move is searched at the full depth; the node also
// returns 0 in stalemate and the mated score in checkmate, storing nothing.
TEST(PvSearch, SingleReplyAndNoLegalMove) {
    for (const Fixture& fx : both("7k/8/8/8/8/8/3R1PPP/r5K1 w - - 0 1")) {
        SCOPED_TRACE(fx.fen);
        search_root(fx.fen.c_str());
        tt_store_lower(bt.cur->key, fx.move("d2d1"), 2, -500);
        const Trace t = trace([&] { return pv(-1000, 1000, 8); });
        ASSERT_FALSE(t.calls.empty());
        EXPECT_EQ(PV, t.calls[0].kind);
        EXPECT_EQ(fx.move("d2d1"), t.calls[0].move);
        EXPECT_EQ(8, t.calls[0].depth);
    }
    for (const Fixture& fx : both("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1")) {
        SCOPED_TRACE(fx.fen);
        search_root(fx.fen.c_str());
        EXPECT_EQ(0, pv(-100, 100, 8));
        EXPECT_FALSE(has_entry(bt.cur->key));
    }
    for (const Fixture& fx : both("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1")) {
        SCOPED_TRACE(fx.fen);
        search_root(fx.fen.c_str());
        play(fx.move("a1a8"));
        EXPECT_EQ(1 - SCORE_MATE, pv(-100, 100, 8));
        EXPECT_FALSE(has_entry(bt.cur->key));
    }
}

// A node without a legal move (nothing is stored for it) deepens on itself once per level: with
// no move found there is nothing for the second, deeper step to refine. Its cost then grows
// with the depth instead of like a power of it. Its searches make no move, yet they count as
// node entries, and every 4096th entry reaches the period hook.
TEST(PvSearch, NoLegalMoveDeepensOnceAndReachesTheHook) {
    struct Row { const char* fen; const char* first; int score; };  // first: the move that leads there
    const Row rows[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", nullptr, 0},                 // stalemate
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 1 - SCORE_MATE},  // mated one ply down
    };
    static int64_t hook_calls;
    void (*const saved_hook)() = st.move_period_hook;
    for (const Row& row : rows)
        for (const Fixture& fx : both(row.fen)) {
            SCOPED_TRACE(fx.fen);
            search_root(fx.fen.c_str());
            st.move_period_hook = [] { ++hook_calls; };
            if (row.first) play(fx.move(row.first));
            constexpr int Depth = 60;
            uint32_t entries = st.node_entries;
            const Trace t = trace([] { return pv(-30000, 30000, Depth); });
            EXPECT_EQ(row.score, t.score);
            ASSERT_EQ(1u, t.calls.size());
            EXPECT_TRUE(t.calls[0].same_side);
            EXPECT_EQ(Depth - 8, t.calls[0].depth);
            EXPECT_LE(st.node_entries - entries, uint32_t(Depth / 8 + 2));

            hook_calls = 0;
            entries = st.node_entries;
            const int64_t made = moves_made();
            for (int i = 0; i < 1000; ++i) pv(-30000, 30000, Depth);
            EXPECT_EQ(made, moves_made());
            EXPECT_EQ(int64_t(st.node_entries / 4096 - entries / 4096), hook_calls);
            EXPECT_GE(hook_calls, 1);
        }
    st.move_period_hook = saved_hook;
}

// The only move undoes the side's previous move: with alpha at least 1 it is not searched,
// the node scores 0 and stores that as an upper bound.
TEST(PvSearch, MoveBackOnlyNode) {
    for (const Fixture& fx : both("2k2r2/8/8/8/8/8/1r6/7K w - - 0 1")) {
        SCOPED_TRACE(fx.fen);
        search_root(fx.fen.c_str());
        play(fx.move("h1g1"));
        play(fx.move("b2a2"));
        const int64_t before = moves_made();
        EXPECT_EQ(0, pv(1, 100, 4));
        EXPECT_EQ(before, moves_made());
        EXPECT_TRUE(has_upper(bt.cur->key, 4, 0));
    }
}

// Stores an upper bound for the position after m, so that a null-window search of m there
// ends at once with that score.
void plant_upper_after(Move m, int score) {
    play(m);
    tt_store_upper(bt.cur->key, 30, score);
    if (bt.board.white_to_move) unmake_move_black(m); else unmake_move_white(m);
}

// A later move that beats alpha in its null-window search is searched again with the full
// window; from depth 16, beating alpha by more than 16 deepens the re-search to depth - 1, by
// more than 32 to depth. Planted table bounds give two quiet moves those margins; beta is
// out of reach of every other move, so alpha stays put.
TEST(PvSearch, ReSearchDepths) {
    struct Row { int depth; int small_margin_depth; int large_margin_depth; };
    const Row rows[] = {{16, 15, 16}, {14, 12, 12}};
    for (const Fixture& fx : both(ITALIAN))
        for (const Row& row : rows) {
            SCOPED_TRACE(fx.fen + " depth " + std::to_string(row.depth));
            search_root(fx.fen.c_str());
            const int alpha = bt.cur->static_eval + 100, beta = bt.cur->static_eval + 200;
            tt_store_lower(bt.cur->key, fx.move("h2h3"), 10, -500);  // a hash move and no IID
            const Move small = fx.move("d2d3"), large = fx.move("b1c3");
            plant_upper_after(small, -alpha - 20);
            plant_upper_after(large, -alpha - 40);
            const Trace t = trace([&] { return pv(alpha, beta, row.depth); });
            for (Move m : {small, large}) {
                std::vector<Call> of_m;
                for (const Call& c : t.calls)
                    if (!c.same_side && c.move == m) of_m.push_back(c);
                ASSERT_EQ(2u, of_m.size()) << "move " << m;
                EXPECT_EQ(CUT, of_m[0].kind);
                EXPECT_EQ(row.depth - 2, of_m[0].depth);
                EXPECT_EQ(-alpha, of_m[0].bound);
                EXPECT_EQ(PV, of_m[1].kind);
                EXPECT_EQ(m == small ? row.small_margin_depth : row.large_margin_depth, of_m[1].depth);
                EXPECT_EQ(-beta, of_m[1].alpha);
                EXPECT_EQ(-alpha, of_m[1].bound);
            }
        }
}

// Well below beta an all node skips late quiet moves by futility and quiet moves that lose
// material by the exchange test, but never a move of a man that uncovers a check: every
// move of the e4 knight is searched, while Nb3 (into the pawn's attack) is not.
TEST(NullWindow, PruningSparesDiscoveredChecks) {
    for (const Fixture& fx : both("4k3/8/8/8/2p1N3/8/8/N3R1K1 w - - 0 1")) {
        SCOPED_TRACE(fx.fen);
        search_root(fx.fen.c_str());
        const int beta = bt.cur->static_eval + 250;  // tactical mode only from 48 * 10 - 192 = 288
        const Trace t = trace([&] { return all(beta, 10); });
        auto searched = [&](const char* text) {
            for (const Call& c : t.calls)
                if (!c.same_side && c.move == fx.move(text)) return true;
            return false;
        };
        for (const char* m : {"e4c3", "e4d2", "e4f2", "e4g3", "e4g5", "e4c5", "e4d6", "e4f6"}) EXPECT_TRUE(searched(m)) << m;
        EXPECT_FALSE(searched("a1b3"));
        EXPECT_LT(t.score, beta);
    }
}

}  // namespace

// The search counts its own moves, the board none: search_make counts each side's moves and
// search_make_null the null moves, and white's moves drive the period hook at its mask.
TEST(SearchMoves, CountedByTheSearchNotTheBoard) {
    search_root("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    static int hook_calls;
    hook_calls = 0;
    st.move_period_hook = [] { ++hook_calls; };
    st.move_period_mask = 3;
    const Move w = mv("e1e2"), b = mv("e8e7");
    make_move<WHITE>(w);
    unmake_move<WHITE>(w);
    EXPECT_EQ(0, node_count());
    for (int i = 0; i < 8; ++i) {
        search_make<WHITE>(w);
        search_make<BLACK>(b);
        unmake_move<BLACK>(b);
        unmake_move<WHITE>(w);
    }
    search_make_null();
    unmake_null_move();
    EXPECT_EQ(8, st.node_count_white);
    EXPECT_EQ(8, st.node_count_black);
    EXPECT_EQ(1, st.node_count_null);
    EXPECT_EQ(17, node_count());
    EXPECT_EQ(2, hook_calls);  // at the 4th and the 8th white move
    search_root("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
}
