// Quiescence nodes called directly on small positions with chosen windows, plus the entry
// rules shared by every node kind. Every call is checked to leave the position as it was.
#include "search_fixture.h"
#include "search/node.h"

namespace {

int q(int beta, int qdepth) { return checked_node("qsearch", qsearch_white, qsearch_black, beta, qdepth); }
int q_check(int beta, int qdepth) {
    return checked_node("qsearch_check", qsearch_check_white, qsearch_check_black, beta, qdepth);
}
int q_pv(int alpha, int beta, int qdepth) {
    return checked_node("qsearch_pv", qsearch_pv_white, qsearch_pv_black, alpha, beta, qdepth);
}
int q_pv_check(int alpha, int beta, int qdepth) {
    return checked_node("qsearch_pv_check", qsearch_pv_check_white, qsearch_pv_check_black, alpha, beta, qdepth);
}
// The node kind the search would call for the side to move, null window.
int q_any(int beta, int qdepth) { return side_in_check() ? q_check(beta, qdepth) : q(beta, qdepth); }
int q_pv_any(int alpha, int beta, int qdepth) {
    return side_in_check() ? q_pv_check(alpha, beta, qdepth) : q_pv(alpha, beta, qdepth);
}


TEST(Quiescence, StandPatReturnsAtOnceWithoutMovesOrStore) {
    for (const char* fen : {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                            "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 2 3"}) {
        SCOPED_TRACE(fen);
        search_root(fen);
        const int eval = bt.cur->static_eval;
        const int64_t made = moves_made();
        EXPECT_EQ(eval + 5, q(eval + 5, 0));
        EXPECT_EQ(eval + 5, q_pv(eval - 100, eval + 5, 1));
        EXPECT_EQ(made, moves_made());
        EXPECT_FALSE(has_entry(bt.cur->key));
    }
}

// Far below beta, pawn captures are not generated and a pawn attack is credited instead.
TEST(Quiescence, DeltaMarginsWithAndWithoutAnAttackedPawn) {
    struct Row { const char* fen; int expected_below_beta; };
    const Row rows[] = {
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", 35},   // e4 attacks d5: eval + 165
        {"4k3/8/3p4/8/4P3/8/8/4K3 w - - 0 1", 195},  // nothing attacked: eval + 5
        {"4k3/8/8/4p3/3P4/8/8/4K3 b - - 0 1", 35},
        {"4k3/8/8/4p3/8/3P4/8/4K3 b - - 0 1", 195},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fen);
        search_root(row.fen);
        bt.cur->static_eval = 40;
        const int64_t made = moves_made();
        EXPECT_EQ(240 - row.expected_below_beta, q(240, 0));
        EXPECT_EQ(made, moves_made());  // the pawn capture was pruned from the mask
    }
}

// Rxa5+ takes a pawn that delta pruning removed from the capture mask; it is still tried as a
// checking move on the first two quiescence plies, and not beyond.
TEST(Quiescence, CheckingPawnCaptureSurvivesDeltaPruning) {
    for (int qdepth : {0, -1, -2}) {
        SCOPED_TRACE(qdepth);
        search_root("k7/8/8/p7/8/8/8/R6K w - - 0 1");
        bt.cur->static_eval = 0;
        const int64_t made = white_moves_made();
        q(190, qdepth);
        EXPECT_EQ(qdepth >= -1, white_moves_made() > made);
    }
}

// Black is checkmated (Qb7 protected by Kb6).
TEST(Quiescence, InCheckFloorsAndTheMatedScore) {
    const char* mate = "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1";
    struct Row { int beta_above_eval; int expected_above_eval; };
    // s = eval + 10: s >= beta gives the mated score; else a floor of s or eval + 210.
    const Row rows[] = {{10, -30000}, {100, 10}, {300, 210}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.beta_above_eval);
        search_root(mate);
        bt.cur->static_eval = 0;
        const int expected = row.expected_above_eval;
        EXPECT_EQ(expected, q_check(row.beta_above_eval, 0));
        search_root(mate);
        bt.cur->static_eval = 0;
        EXPECT_EQ(expected, q_pv_check(row.beta_above_eval, row.beta_above_eval + 50, 1));
    }
}

// White is in check from h1; Nd1 and Nf1 both block and lose the knight. The exchange filter
// skips them, so the node answers beta - 1 rather than claiming a mate; near a mated bound
// it searches them.
TEST(Quiescence, SkippedInterpositionsGiveBetaMinusOne) {
    const char* fen = "7k/8/8/8/8/4N3/PP6/K6r w - - 0 1";
    search_root(fen);
    ASSERT_TRUE(side_in_check());
    const int eval = bt.cur->static_eval;
    EXPECT_EQ(eval - 1, q_check(eval, 0));
    search_root(fen);
    const int score = q_check(-26000, 0);
    EXPECT_GT(score, -SCORE_MATE_ZONE);
    EXPECT_NE(score, -26001);
}

// Black's king is in check from an undefended rook beside it. Far below beta only the
// capturing evasion is generated; at or above beta every evasion is tried.
TEST(Quiescence, InCheckFarBelowBetaTriesOnlyCapturingEvasions) {
    const char* fen = "8/4R3/4k3/8/8/8/8/K7 b - - 0 1";
    search_root(fen);
    ASSERT_TRUE(side_in_check());
    bt.cur->static_eval = 0;
    int64_t before = st.node_count_black;
    q_check(300, 0);
    EXPECT_EQ(1, st.node_count_black - before);
    search_root(fen);
    bt.cur->static_eval = 0;
    before = st.node_count_black;
    q_check(5, 0);
    EXPECT_GT(st.node_count_black - before, 1);
}

// Rxd5 loses the rook to c6xd5: the PV form tries it only on its first ply.
TEST(Quiescence, PvTriesLosingCapturesOnlyOnItsFirstPly) {
    for (int qdepth : {1, 0}) {
        SCOPED_TRACE(qdepth);
        search_root("7k/6pp/2p5/3n4/8/8/8/K2R4 w - - 0 1");
        const int eval = bt.cur->static_eval;
        const int64_t made = white_moves_made();
        q_pv(eval + 490, eval + 491, qdepth);
        EXPECT_EQ(qdepth == 1, white_moves_made() > made);
    }
}

TEST(Quiescence, ExactEntryEndsPvQuiescenceWhateverTheWindow) {
    search_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    tt_store_exact(mv("f3e5"), 1, 123);
    EXPECT_EQ(123, q_pv(-1000, 1000, 1));
    EXPECT_EQ(123, q_pv(200, 300, 1));
    EXPECT_EQ(123, q_pv(-300, -200, 1));
}

// A stored bound of any depth ends the null-window forms.
TEST(Quiescence, AnyStoredBoundServesTheNullWindowForms) {
    search_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    tt_store_lower(bt.cur->key, mv("f3e5"), 1, 700);
    EXPECT_EQ(700, q(650, 0));
    EXPECT_EQ(700, q_pv(600, 650, 0));
    tt_clear();
    tt_store_upper(bt.cur->key, 1, -700);
    EXPECT_EQ(-700, q(-650, 0));
    EXPECT_EQ(-700, q_pv(-650, -600, 0));
}

// Entry rules common to every kind: the bound clamp, the fifty-move rule and repetitions.
TEST(NodeEntry, BoundClamp) {
    search_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    EXPECT_EQ(-29999, q(-30000, 0));
    EXPECT_EQ(29999, q(30000, 0));
    EXPECT_EQ(-29999, search_shallow_white(-30000, 4));
    EXPECT_EQ(29999, search_shallow_white(30000, 4));
    EXPECT_EQ(-30000, q_pv(-30010, -30001, 1));
    EXPECT_EQ(30000, q_pv(30001, 30010, 1));
}

TEST(NodeEntry, FiftyMoveRuleScoresZeroInEveryKind) {
    // Neither side in check; the in-check kinds read only the entry tests before drawing.
    search_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 100 60");
    bt.cur->static_eval = 0;
    for (int beta : {-500, 1, 500}) {
        SCOPED_TRACE(beta);
        EXPECT_EQ(0, q(beta, 0));
        EXPECT_EQ(0, q_check(beta, 0));
        EXPECT_EQ(0, q_pv(beta - 10, beta, 1));
        EXPECT_EQ(0, q_pv_check(beta - 10, beta, 1));
        EXPECT_EQ(0, search_shallow_white(beta, 5));
        EXPECT_EQ(0, search_shallow_check_white(beta, 5));
    }
}

TEST(NodeEntry, RepetitionFourPliesBackScoresZero) {
    search_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    for (const char* m : {"f3g1", "c6b8", "g1f3", "b8c6"}) play(mv(m));
    ASSERT_EQ(bt.rep_list[bt.rep_top - 4], bt.cur->key);
    EXPECT_TRUE(node::is_rule_draw());
    EXPECT_EQ(0, q(300, 0));
    EXPECT_EQ(0, q_pv(-300, 300, 1));
    EXPECT_EQ(0, search_shallow_white(300, 6));
    // The same keys with only three reversible plies behind: no repetition is looked for.
    bt.cur->fifty = 3;
    EXPECT_FALSE(node::is_rule_draw());
}

// The guard against running off the ply stack or the repetition list: a node started near
// either end answers its static evaluation and touches nothing.
TEST(NodeEntry, StackGuardAnswersTheStaticEvaluation) {
    search_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const int eval = bt.cur->static_eval;
    const int saved_top = bt.rep_top;
    bt.rep_top = REP_LIST_SIZE - 2;
    bt.rep_list[bt.rep_top] = bt.cur->key;
    const int64_t made = moves_made();
    EXPECT_EQ(eval, q(eval + 1000, 0));
    EXPECT_EQ(eval, q_pv(eval - 1000, eval + 1000, 1));
    EXPECT_EQ(eval, search_shallow_white(eval + 1000, 7));
    EXPECT_EQ(made, moves_made());
    bt.rep_top = saved_top;

    PlyState* top = bt.ply_stack + PLY_STACK_SIZE - 1;
    *top = *bt.cur;
    PlyState* saved_cur = bt.cur;
    bt.cur = top;
    EXPECT_EQ(eval, q(eval + 1000, 0));
    EXPECT_EQ(eval, search_shallow_white(eval + 1000, 7));
    EXPECT_EQ(made, moves_made());
    bt.cur = saved_cur;
}

// A position and its colour mirror give the same verdict against every window: fail high or
// low for the null-window forms, and below, inside or above the window for the PV forms.
// (The generators list ties in rank order from their own side, so fail-soft values beyond
// the window may differ between the two; the verdicts may not.)
int verdict(int score, int alpha, int beta) { return score <= alpha ? -1 : score >= beta ? 1 : 0; }

TEST(Quiescence, ColourMirrorGivesTheSameVerdicts) {
    const char* fens[] = {
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4r1k1/5ppp/8/8/8/8/3R1PPP/3Q2K1 w - - 0 1",
        "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",  // in check
        "3k4/pp4pp/8/8/8/8/PP4PP/RK5R w HA - 0 1",  // Chess960 castling that checks
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    };
    for (const char* fen : fens) {
        const std::string mirrored = mirror_fen(fen);
        for (int offset : {-400, -60, 0, 30, 250}) {
            SCOPED_TRACE(std::string(fen) + " offset " + std::to_string(offset));
            search_root(fen);
            const int base = bt.cur->static_eval;
            const int beta = base + offset, alpha = beta - 40;
            const int a = q_any(beta, 0);
            search_root(fen);
            const int a_pv = q_pv_any(alpha, beta, 1);
            search_root(mirrored.c_str());
            ASSERT_EQ(base, bt.cur->static_eval);
            EXPECT_EQ(a >= beta, q_any(beta, 0) >= beta);
            search_root(mirrored.c_str());
            const int b_pv = q_pv_any(alpha, beta, 1);
            EXPECT_EQ(verdict(a_pv, alpha, beta), verdict(b_pv, alpha, beta));
            if (verdict(a_pv, alpha, beta) == 0) {
                EXPECT_EQ(a_pv, b_pv);
            }
        }
    }
}

// Every node kind leaves the position exactly as it found it, over varied positions and
// windows, including positions reached by moves made from the root.
TEST(Quiescence, NodesLeaveThePositionAsTheyFoundIt) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
        "3k4/pp4pp/8/8/8/8/PP4PP/RK5R w HA - 0 1",
        "rk5r/pp4pp/8/8/8/8/PP4PP/4K3 b ha - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        search_root(fen);
        const int base = bt.cur->static_eval;
        for (int offset : {-300, -20, 0, 40, 600}) {
            q_any(base + offset, 0);
            q_pv_any(base + offset - 100, base + offset, 1);
        }
    }
}

}  // namespace
