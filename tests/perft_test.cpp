// Perft totals of the developer tool against the published counts, and its refusal of bad input.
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
};

TEST(Perft, PublishedTotals) {
    for (const PerftRow& row : perft_rows) {
        SCOPED_TRACE(row.fen);
        const ToolRun r = run_tool(std::string("perft \"") + row.fen + "\" " + std::to_string(row.depth));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(nodes_searched(r.out), row.nodes);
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
