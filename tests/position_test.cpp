// The position command through the engine binary: the error lines of the position checks,
// and silence on syntax faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_process.h"

namespace {

// Reads past the start-up banner.
void skip_banner(EngineProcess& engine) {
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok"));
}

// Sends one line and returns every line the engine writes before answering isready.
std::vector<std::string> reply_to(EngineProcess& engine, const std::string& line) {
    engine.send(line);
    engine.send("isready");
    std::vector<std::string> lines;
    for (;;) {
        auto got = engine.read_line();
        if (!got) {
            lines.push_back("<timeout>");
            return lines;
        }
        if (*got == "readyok") return lines;
        lines.push_back(*got);
    }
}

TEST(PositionProtocol, ErrorLinesOfThePositionChecks) {
    const struct {
        const char* line;
        std::vector<std::string> errors;
    } rows[] = {
        {"position startpos moves e2e4 e7e5", {}},
        {"position fen 4k3/8/8/8/8/8/8/3KK3 w - - 0 1", {"king white != 1"}},
        {"position fen 3kk3/8/8/8/8/8/8/4K3 b - - 0 1", {"king black != 1"}},
        {"position fen 4k3/8/8/8/8/8/8/P3K2p w - - 0 1", {"pawn rank one or eight"}},
        {"position fen 4k3/8/8/8/8/8/PPPPPPPP/P3K3 w - - 0 1", {"pawn white > 8", "pawn rank one or eight"}},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", {"castle illegale"}},
        {"position fen r3k3/8/8/8/8/8/8/4K2R w Qk - 0 1", {"castle illegale"}},
        {"position fen 4k3/8/8/8/8/8/8/4RK2 w - - 0 1", {"white capture re"}},
        {"position fen 4k3/8/8/8/8/8/8/4K2r b - - 0 1", {"black catture re"}},
        {"position fen 4k3/8/NNNNNNNN/NNNNNNNN/8/8/8/4K3 w - - 0 1",
         {"knight white > 10", "piece white > 16", "white capture re"}},
        {"position fen 4k3/8/8/8/8/8/8/KK5R w K - 0 1", {"king white != 1", "castle illegale"}},
    };
    EngineProcess engine;
    skip_banner(engine);
    for (const auto& row : rows) {
        std::vector<std::string> expected;
        for (const std::string& e : row.errors) expected.push_back("error positional: " + e);
        EXPECT_EQ(reply_to(engine, row.line), expected) << row.line;
    }
}

TEST(PositionProtocol, SyntaxFaultsAreSilent) {
    const char* lines[] = {
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq z9 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKB?NR w KQkq - 0 1",
        "position startpos moves",
        "position startposmoves e2e4",
        "position",
        "position foo",
    };
    EngineProcess engine;
    skip_banner(engine);
    for (const char* line : lines) EXPECT_EQ(reply_to(engine, line), std::vector<std::string>{}) << line;
}

// A list that goes astray ends at its first move that is not legal, named in one line, and
// the position stands before it: the searches below find the mate there, which the moves
// after the refused one would have played.
TEST(PositionProtocol, RefusedMoveEndsTheList) {
    const struct {
        const char* line;
        const char* refused;
        const char* best;  // bestmove of a short search in the position that stands
    } rows[] = {
        {"position startpos moves e2e5 e7e8Q zz9 e2", "e2e5", nullptr},
        {"position startpos moves f2f3 e7e5 g2g4 e1e2 d8h4", "e1e2", "bestmove d8h4"},
        {"position startpos moves e2e4 e7e5 d1h5 b8c6 f1c4 g8f6 e1e3 h5f7", "e1e3", "bestmove h5f7"},
    };
    EngineProcess engine;
    skip_banner(engine);
    for (const auto& row : rows) {
        const std::string named = std::string("info string illegal move ") + row.refused +
                                  ": it and the moves after it are not played";
        EXPECT_EQ(reply_to(engine, row.line), std::vector<std::string>{named}) << row.line;
        if (!row.best) continue;
        engine.send("go depth 4");
        const auto best = engine.wait_for("bestmove", 20000);
        ASSERT_TRUE(best) << row.line;
        EXPECT_EQ(best->substr(0, 13), row.best) << row.line;
    }
}

// A position that failed its checks is not searched, yet every go is answered; one whose only
// fault was its castling rights is searched with those rights dropped.
TEST(PositionProtocol, GoOnAFaultyPosition) {
    const struct {
        const char* line;
        bool searched;
    } rows[] = {
        {"position fen 8/8/8/8/8/8/8/8 w - - 0 1", false},
        {"position fen 4k3/8/8/8/8/8/8/KK6 w - - 0 1", false},
        {"position fen 4k2P/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"position fen 4k3/8/8/8/8/8/8/4K2R w k - 0 1", true},
        {"position fen 4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", false},
    };
    EngineProcess engine;
    skip_banner(engine);
    for (const auto& row : rows) {
        reply_to(engine, row.line);
        if (row.searched) {
            engine.send("go depth 3");
            const auto best = engine.wait_for("bestmove");
            ASSERT_TRUE(best) << row.line;
            EXPECT_NE(*best, "bestmove NULL") << row.line;
        } else {
            EXPECT_EQ(reply_to(engine, "go depth 3"), std::vector<std::string>{"bestmove NULL"}) << row.line;
        }
    }
}

}  // namespace
