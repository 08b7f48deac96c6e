// The shallow null-window nodes called directly on small positions with chosen windows and
// depths, the move-back rule and the history and killer updates. Every node call is checked
// to leave the position as it was.
#include "search_fixture.h"
#include "board/keys.h"
#include "search/node.h"

namespace {

int shallow(int beta, int depth) {
    return checked_node("search_shallow", search_shallow_white, search_shallow_black, beta, depth);
}
int shallow_check(int beta, int depth) {
    return checked_node("search_shallow_check", search_shallow_check_white, search_shallow_check_black, beta, depth);
}
int shallow_any(int beta, int depth) { return side_in_check() ? shallow_check(beta, depth) : shallow(beta, depth); }

// The deepest bound of key's entries: {depth_lower, depth_upper}.
std::pair<int, int> stored_depths(uint64_t key) {
    const TransEntry* b = tt_bucket(key);
    int lower = 0, upper = 0;
    for (int i = 0; i < 4; ++i)
        if (b[i].lock == tt_lock(key)) {
            lower = std::max(lower, int(b[i].depth_lower));
            upper = std::max(upper, int(b[i].depth_upper));
        }
    return {lower, upper};
}

TEST(ShallowSearch, RazoringComesBeforeTheFiftyMoveRule) {
    search_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 100 60");
    bt.cur->static_eval = 0;
    EXPECT_EQ(1125, shallow(1126, 4));  // razored: beta - 1
    EXPECT_EQ(0, shallow(1125, 4));     // not razored: the fifty-move draw
}

TEST(ShallowSearch, StaticNullMoveAtDepthFour) {
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    search_root(fen);
    bt.cur->static_eval = 110;
    int64_t made = moves_made() + st.node_count_null;
    EXPECT_EQ(110, shallow(0, 4));  // 110 = 10 * 4 + 70 above beta
    EXPECT_EQ(made, moves_made() + st.node_count_null);
    search_root(fen);
    bt.cur->static_eval = 109;
    made = st.node_count_null;
    shallow(0, 4);
    EXPECT_EQ(made + 1, st.node_count_null);  // one short: the null move is tried instead
}

// After a null move the reply is searched by quiescence at every depth: only depth-1
// entries appear under the key of the position with black to move.
TEST(ShallowSearch, NullMoveDropsIntoQuiescence) {
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    for (int depth = 2; depth <= 7; ++depth) {
        SCOPED_TRACE(depth);
        search_root(fen);
        bt.cur->static_eval = 10 * depth + 69;  // just short of the static null move at beta 0
        const uint64_t null_key = bt.cur->key ^ zobrist_side;
        const int64_t made = st.node_count_null;
        shallow(0, depth);
        ASSERT_EQ(made + 1, st.node_count_null);
        const auto [lower, upper] = stored_depths(null_key);
        EXPECT_LE(std::max(lower, upper), 1);
        EXPECT_GT(std::max(lower, upper), 0);
    }
}

// Nd4 can take a knight on f5 and may attack a pawn; no checks. Far below beta the tactical
// mode leaves out what cannot matter and credits it by margin.
TEST(ShallowSearch, TacticalMarginsAtDepthThree) {
    struct Row { const char* fen; int depth; int expected_below_beta; bool captures; };
    const Row rows[] = {
        {"7k/8/2p5/5n2/3N4/8/8/K7 w - - 0 1", 3, 175, false},  // pawn attacked: +125 +300
        {"7k/2p5/8/5n2/3N4/8/8/K7 w - - 0 1", 3, 300, false},  // +300 only
        {"k7/8/8/3n4/5N2/2P5/8/7K b - - 0 1", 3, 175, false},  // colour mirror of the first
        {"7k/8/2p5/5n2/3N4/8/8/K7 w - - 0 1", 6, 0, true},     // depth 6: knights stay targets
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fen) + " depth " + std::to_string(row.depth));
        search_root(row.fen);
        bt.cur->static_eval = 0;
        const int64_t made = moves_made();
        const int score = shallow(600, row.depth);
        EXPECT_EQ(row.captures, moves_made() > made);
        if (!row.captures) {
            EXPECT_EQ(600 - row.expected_below_beta, score);
            EXPECT_EQ(row.depth, stored_depths(bt.cur->key).second);
        }
    }
}

// Black is stalemated. In full mode the node scores the draw; in tactical mode, with nothing
// generated, it keeps its best and stores it as an upper bound.
TEST(ShallowSearch, NoMoveCountedIsStalemateOnlyInFullMode) {
    const char* fen = "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1";
    search_root(fen);
    const int eval = bt.cur->static_eval;
    EXPECT_EQ(0, shallow(eval + 1, 4));
    search_root(fen);
    EXPECT_EQ(eval, shallow(eval + 200, 4));
    EXPECT_EQ(4, stored_depths(bt.cur->key).second);
}

// Fool's mate: white is mated at ply 4 from the root.
TEST(ShallowSearch, CheckmateScoresByPly) {
    for (int depth : {3, 0}) {
        SCOPED_TRACE(depth);
        search_root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        for (const char* m : {"f2f3", "e7e5", "g2g4", "d8h4"}) play(mv(m));
        ASSERT_TRUE(side_in_check());
        EXPECT_EQ(-29996, shallow_check(0, depth));
        EXPECT_EQ(std::max(depth, 1), stored_depths(bt.cur->key).second);
    }
}

// White is in check from h1 and can only block with a knight that is then lost.
TEST(ShallowSearch, SkippedInterpositionIsNoMate) {
    const char* fen = "7k/8/8/8/8/4N3/PP6/K6r w - - 0 1";
    search_root(fen);
    EXPECT_EQ(-1, shallow_check(0, 3));
    search_root(fen);
    const int score = shallow_check(-26000, 3);
    EXPECT_GT(score, -SCORE_MATE_ZONE);
}

// A pseudo-legal hash move that does not answer the check is made, found illegal and not
// counted; the node still finds the real evasions.
TEST(ShallowSearch, HashMoveThatIgnoresTheCheckIsRejected) {
    search_root("4k3/8/8/8/8/8/4r3/R3K3 w Q - 0 1");
    ASSERT_TRUE(side_in_check());
    tt_store_lower(bt.cur->key, mv("a1a7"), 1, 0);  // a rook move that leaves the king in check
    const int score = shallow_check(-5000, 3);
    EXPECT_GE(score, -5000);  // Kxe2 exists
}

TEST(MoveBack, RuleTable) {
    search_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    play(mv("f3g5"));
    play(mv("g8f6"));
    // White's previous move was f3-g5; moving g5-f3 takes it back.
    struct Row { const char* move; int bound; int fifty; bool expected; };
    const Row rows[] = {
        {"g5f3", 1, 4, true},
        {"g5f3", 0, 4, false},  // the bound must be at least 1
        {"g5f3", 1, 1, false},  // an irreversible move in between
        {"g5h3", 1, 4, false},  // another square
        {"g5f7", 1, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.move);
        bt.cur->fifty = uint8_t(row.fifty);
        EXPECT_EQ(row.expected, node::is_move_back(mv(row.move), row.bound));
    }
}

TEST(History, RewardPenaltyAndKillers) {
    search_root("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const Move m = mv("f1c4");
    uint16_t& h = bt.history[W_LIGHT_BISHOP][C4];
    h = 0;
    node::history_reward(m, 8);
    EXPECT_EQ(0x7F8, h);
    EXPECT_EQ(m, bt.cur->killer1);
    for (int i = 0; i < 2000; ++i) node::history_reward(m, 256);
    EXPECT_LE(h, 0xFF00);
    EXPECT_GT(h, 0xFE00);
    EXPECT_EQ(m, bt.cur->killer1);
    EXPECT_EQ(0, bt.cur->killer2);  // the same move twice does not fill both slots
    node::history_reward(mv("b1c3"), 4);
    EXPECT_EQ(mv("b1c3"), bt.cur->killer1);
    EXPECT_EQ(m, bt.cur->killer2);

    h = 0x1000;
    bt.cur->static_eval = 0;
    node::history_penalty(m, 8, 50);  // eval 0 is not above 50 - 50
    EXPECT_EQ(0x1000, h);
    node::history_penalty(m, 8, 49);
    EXPECT_EQ(0x1000 - 0x80, h);
}

// A quiet mate found by the node raises its history and becomes the killer.
TEST(History, QuietFailHighUpdatesHistoryAndKillers) {
    search_root("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    const int eval = bt.cur->static_eval;
    EXPECT_EQ(29999, shallow(eval + 1000, 2));
    EXPECT_EQ(mv("a1a8"), bt.cur->killer1);
    EXPECT_EQ(2048 + (((0xFF00 - 2048) * 2) >> 8), bt.history[W_ROOK][A8]);
}

// Mates in one and two, found with their exact scores.
TEST(ShallowSearch, FindsMatesInOneAndTwo) {
    struct Row { const char* fen; int depth; int expected; };
    const Row rows[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, 29999},
        {"k7/8/1K6/8/8/8/8/6Q1 w - - 0 1", 3, 29999},
        {"k7/8/2K5/8/8/8/8/1R5R w - - 0 1", 6, 29997},  // Rh8+ Ka7 Ra1#
    };
    for (const Row& row : rows)
        for (const std::string& fen : {std::string(row.fen), mirror_fen(row.fen)}) {
            SCOPED_TRACE(fen);
            search_root(fen.c_str());
            const int eval = bt.cur->static_eval;
            EXPECT_EQ(row.expected, shallow_any(eval + 1000, row.depth));
        }
}

// Every shallow node leaves the position as it found it, over varied positions, their colour
// mirrors, every depth and several windows.
TEST(ShallowSearch, NodesLeaveThePositionAsTheyFoundIt) {
    const char* fens[] = {
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
        "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
        "1rk3r1/pp4pp/8/8/8/8/PP4PP/1RK3R1 w GBgb - 0 1",
    };
    for (const char* fen : fens)
        for (const std::string& f : {std::string(fen), mirror_fen(fen)})
            for (int depth = 2; depth <= 7; ++depth)
                for (int offset : {-200, 0, 60}) {
                    SCOPED_TRACE(f + " depth " + std::to_string(depth) + " offset " + std::to_string(offset));
                    search_root(f.c_str());
                    shallow_any(bt.cur->static_eval + offset, depth);
                }
}

}  // namespace
