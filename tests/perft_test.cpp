// Perft totals of the developer tool against the published counts, counting the last ply by sets
// and making every leaf move alike, and its refusal of bad input.
#include <gtest/gtest.h>

#include <string>

#include "tool_run.h"

namespace {
struct PerftRow {
    const char* fen;
    int depth;
    long long nodes;
};

const PerftRow perft_rows[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    // The colour mirror of the fourth position, so black's generators carry the same load.
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4, 422333},
    // En passant that would uncover the king along a diagonal, along a rank, or answer a check.
    {"8/8/8/2k5/2pP4/8/B7/4K3 b - d3 0 3", 5, 36744},
    {"4k3/8/8/K2pP2r/8/8/8/8 w - d6 0 1", 5, 70744},
    {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", 5, 117741},
    {"8/5bk1/8/2Pp4/8/1K6/8/8 w - d6 0 1", 5, 62297},
    // Castling past attacked squares on both wings, and promotions with captures.
    {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 3, 27826},
    {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 4, 182838},
};

// The last ply counted by sets, and the same search making every leaf move: both split by root
// move alike and reach the published total.
TEST(Perft, PublishedTotals) {
    for (const PerftRow& row : perft_rows) {
        SCOPED_TRACE(row.fen);
        const std::string args = std::string("\"") + row.fen + "\" " + std::to_string(row.depth);
        const ToolRun counted = run_tool("perft " + args);
        const ToolRun made = run_tool("perft --make " + args);
        EXPECT_EQ(counted.status, 0);
        EXPECT_EQ(made.status, 0);
        EXPECT_EQ(nodes_searched(counted.out), row.nodes);
        EXPECT_EQ(made.out, counted.out);
    }
}

// Chess960 positions, in Shredder-FEN and X-FEN, against the totals of Debian's stockfish with
// UCI_Chess960 set.
const PerftRow chess960_rows[] = {
    {"nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w FBfb - 0 1", 5, 3184161},
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 4, 326672},
    {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", 4, 667366},
    // The king beside its rook: they swap squares (f and g), or the king stays (c).
    {"1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 0 1", 4, 318338},
    {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", 4, 317211},
    {"2rk4/2p5/8/8/8/8/2P5/2RK4 w Cc - 0 1", 5, 135174},
    // The king already on g1 or c1, the rook already on f1.
    {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", 4, 242097},
    {"r1k3rr/8/8/8/8/8/8/R1K3RR w HAha - 0 1", 4, 738989},
    {"r3kr2/8/8/8/8/8/8/R3KR2 b FAfa - 0 1", 4, 210471},
    // Castling that gives check, along a file and along the first rank.
    {"3k4/8/8/8/8/8/8/RK6 w A - 0 1", 5, 102526},
    {"8/8/8/8/8/8/8/RK2k3 w A - 0 1", 5, 72667},
    // The castling rook screens an enemy rook from the king's destination; the king's
    // destination holds its rook and is attacked.
    {"4k3/8/8/8/8/8/8/rR1K3R w HB - 0 1", 5, 1720584},
    {"4k3/8/8/8/8/8/6b1/1K4R1 w G - 0 1", 5, 429974},
    // An inner rook named by its file; the outermost one (blocked by it) by Q.
    {"4k3/8/8/8/8/8/8/RR2K3 w B - 0 1", 5, 439642},
    {"4k3/8/8/8/8/8/8/RR2K3 w Q - 0 1", 5, 429731},
    {"rk6/8/8/8/8/8/8/1K5R b a - 0 1", 5, 692357},
};

TEST(Perft, Chess960Totals) {
    for (const PerftRow& row : chess960_rows) {
        SCOPED_TRACE(row.fen);
        const ToolRun r = run_tool(std::string("perft \"") + row.fen + "\" " + std::to_string(row.depth));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(nodes_searched(r.out), row.nodes);
    }
}

// The eval command plays castling of a Chess960 position onto the same state as the FEN of
// the position it reaches (the king's move to its g- or c-file square, the tool's notation).
TEST(Perft, EvalToolPlaysChess960Castling) {
    const struct {
        const char* start;
        const char* moves;
        const char* reached;
        int plies;
    } rows[] = {
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1g1", "1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 b gb - 0 1", 1},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1c1 c8c8", "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/2KR2R1 w - - 0 2", 2},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1g1 c8g8", "1r3rk1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - - 0 2", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.start) + " moves " + row.moves);
        const ToolRun played = run_tool(std::string("eval \"") + row.start + "\" moves " + row.moves);
        const ToolRun direct = run_tool(std::string("eval \"") + row.reached + "\"");
        ASSERT_EQ(played.status, 0);
        ASSERT_EQ(direct.status, 0);
        // Everything but the count of plies played must agree.
        const std::string plies = "plies " + std::to_string(row.plies) + "\n";
        std::string out = played.out;
        const size_t at = out.find(plies);
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.replace(at, plies.size(), "plies 0\n"), direct.out);
    }
}

TEST(Perft, SplitsByRootMove) {
    const ToolRun r = run_tool("perft \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\" 2");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("e2e4 20\n"), std::string::npos);
    EXPECT_NE(r.out.find("g1f3 20\n"), std::string::npos);
    EXPECT_NE(r.out.find("Nodes searched: 400\n"), std::string::npos);
    const ToolRun promo = run_tool("perft \"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1\" 1");
    EXPECT_NE(promo.out.find("b7b8q 1\n"), std::string::npos);
    EXPECT_NE(promo.out.find("b7b8n 1\n"), std::string::npos);
}

TEST(Perft, RefusesBadInput) {
    const char* const bad[] = {
        "perft",
        "perft --make",
        "perft --make \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"",
        "perft \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\" 2 --make",
        "perft \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"",
        "perft \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\" x",
        "perft \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\" 0",
        "perft \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\" 3x",
        "perft \"not a position\" 3",
        "perft \"8/8/8/8/8/8/8/8 w - - 0 1\" 2",                 // no kings
        "perft \"4k2R/8/8/8/8/8/8/4K3 w - - 0 1\" 2",            // the side not to move is in check
        "perft \"P3k3/8/8/8/8/8/8/4K3 w - - 0 1\" 2",            // a pawn on the last rank
    };
    for (const char* args : bad) {
        SCOPED_TRACE(args);
        const ToolRun r = run_tool(args);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out.find("Nodes searched"), std::string::npos);
    }
}
}  // namespace
