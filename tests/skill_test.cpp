#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "test_engine.h"
#include "engine_process.h"
#include "protocol/go_command.h"
#include "protocol/input.h"
#include "engine/moves.h"
#include "protocol/protocol.h"
#include "search/root.h"
#include "engine/level.h"
#include "search/threads.h"

namespace {
void command(const std::string& line) { run_command(test_engine(), line); }

// The options back at their defaults, and no fixed seed.
void default_level() {
    command("setoption name Skill Level value 20");
    command("setoption name UCI_LimitStrength value false");
    command("setoption name UCI_Elo value " + std::to_string(LEVEL_ELO_MAX));
    test_engine().game.level_seed = 0;
}

// A new game from fen, one silent go; the move played.
Move game_move(const std::string& fen, const char* go_line) {
    command("ucinewgame");
    position_command(("fen " + fen).c_str());
    set_output_enabled(false);
    run_go(parse_go(go_line));
    set_output_enabled(true);
    return st.best_move;
}

std::string text_of(Move m) {
    char buffer[8];
    return move_text(m, buffer);
}

constexpr const char* MIDDLEGAME = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7";
}  // namespace

TEST(Skill, OptionsChooseTheLevel) {
    const std::string above = "setoption name UCI_Elo value " + std::to_string(LEVEL_ELO_MAX + 1);
    struct Row {
        std::vector<std::string> lines;
        int elo;  // the Elo whose plan the level must be; the top of the scale is full strength
    } rows[] = {
        {{}, LEVEL_ELO_MAX},
        {{"setoption name Skill Level value 0"}, LEVEL_ELO_MIN},
        {{"setoption name skill level value 19"}, skill_level_elo(19)},
        // Out of range or no number: nothing changes.
        {{"setoption name Skill Level value 21"}, LEVEL_ELO_MAX},
        {{"setoption name Skill Level value -1"}, LEVEL_ELO_MAX},
        {{"setoption name Skill Level value five"}, LEVEL_ELO_MAX},
        // The Elo alone does nothing; with UCI_LimitStrength it decides and the skill level is ignored.
        {{"setoption name UCI_Elo value 1000"}, LEVEL_ELO_MAX},
        {{"setoption name UCI_Elo value 1000", "setoption name UCI_LimitStrength value true"}, 1000},
        {{"setoption name Skill Level value 3", "setoption name UCI_LimitStrength value true",
          "setoption name UCI_Elo value 2200"},
         2200},
        {{"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1800", above}, 1800},
        {{"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1800",
          "setoption name UCI_Elo value 599"},
         1800},
        {{"setoption name Skill Level value 7", "setoption name UCI_LimitStrength value true",
          "setoption name UCI_LimitStrength value maybe"},
         LEVEL_ELO_MAX},
        {{"setoption name Skill Level value 7", "setoption name UCI_LimitStrength value true",
          "setoption name UCI_LimitStrength value false"},
         skill_level_elo(7)},
    };
    for (const Row& r : rows) {
        default_level();
        std::string trace;
        for (const std::string& line : r.lines) command(line), trace += line + "; ";
        SCOPED_TRACE(trace);
        const LevelPlan got = level_plan(test_engine().settings.level), want = level_plan_at(r.elo);
        EXPECT_EQ(got.full, want.full);
        EXPECT_EQ(got.nodes, want.nodes);
        EXPECT_EQ(got.lines, want.lines);
        EXPECT_EQ(got.spread, want.spread);
    }
    default_level();
}

// Up the scale a level never searches less, chooses among more lines or errs wider; the skill
// levels climb the same scale, and the top of each is full strength.
TEST(Skill, LevelsGrowWithTheScale) {
    LevelPlan last = level_plan_at(LEVEL_ELO_MIN);
    EXPECT_FALSE(last.full);
    EXPECT_GT(last.lines, 1);
    EXPECT_GT(last.spread, 0);
    for (int elo = LEVEL_ELO_MIN + 10; elo < LEVEL_ELO_MAX; elo += 10) {
        SCOPED_TRACE(elo);
        const LevelPlan p = level_plan_at(elo);
        EXPECT_FALSE(p.full);
        EXPECT_GE(p.nodes, last.nodes);
        EXPECT_LE(p.lines, last.lines);
        EXPECT_GE(p.lines, 1);
        EXPECT_LE(p.spread, last.spread);
        last = p;
    }
    EXPECT_TRUE(level_plan_at(LEVEL_ELO_MAX).full);
    EXPECT_EQ(skill_level_elo(0), LEVEL_ELO_MIN);
    for (int s = 1; s <= SKILL_LEVEL_FULL; ++s) EXPECT_GT(skill_level_elo(s), skill_level_elo(s - 1));
    EXPECT_FALSE(level_plan_at(skill_level_elo(SKILL_LEVEL_FULL - 1)).full);
    EXPECT_TRUE(level_plan_at(skill_level_elo(SKILL_LEVEL_FULL)).full);
}

// The draw favours the better lines: each line comes up about as often as its weight says, a
// line a mate ahead always, and a level without spread always plays the best line.
TEST(Skill, ChoiceFavoursBetterLines) {
    const RootLine lines[] = {{1, 50}, {2, 40}, {3, -100}, {4, -400}};
    LevelPlan plan = level_plan_at(1000);
    plan.spread = 50;
    LevelRandom random;
    seed_level_choice(random, 77);
    constexpr int draws = 20000;
    int count[4] = {};
    for (int i = 0; i < draws; ++i) ++count[choose_root_line(lines, 4, plan, random)];
    const double weight[4] = {1, std::exp(-10.0 / 50), std::exp(-150.0 / 50), std::exp(-450.0 / 50)};
    const double total = weight[0] + weight[1] + weight[2] + weight[3];
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(double(count[k]) / draws, weight[k] / total, 0.015) << "line " << k + 1;

    const RootLine mating[] = {{1, SCORE_MATE - 3}, {2, SCORE_MATE - 1}, {3, 0}};
    for (int i = 0; i < 100; ++i) EXPECT_EQ(choose_root_line(mating, 3, plan, random), 0);
    plan.spread = 0;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(choose_root_line(lines, 4, plan, random), 0);
    EXPECT_EQ(choose_root_line(lines, 1, level_plan_at(LEVEL_ELO_MIN), random), 0);
}

// Full strength, whatever the other options say and at the top of either scale, searches exactly
// as the defaults do.
TEST(Skill, FullStrengthVisitsTheSameNodes) {
    const char* fens[] = {MIDDLEGAME, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"};
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        default_level();
        const Move plain = game_move(fen, "go depth 9");
        const int64_t nodes = total_node_count();
        command("setoption name UCI_Elo value 900");
        command("setoption name Skill Level value 4");
        command("setoption name Skill Level value 20");
        EXPECT_EQ(game_move(fen, "go depth 9"), plain);
        EXPECT_EQ(total_node_count(), nodes);
        // The top of the Elo scale is full strength too.
        command("setoption name UCI_LimitStrength value true");
        command("setoption name UCI_Elo value " + std::to_string(LEVEL_ELO_MAX));
        EXPECT_EQ(game_move(fen, "go depth 9"), plain);
        EXPECT_EQ(total_node_count(), nodes);
    }
    default_level();
}

// With a fixed seed a level plays the same move every game; over many seeds it varies.
TEST(Skill, FixedSeedFixesTheMove) {
    const char* fens[] = {MIDDLEGAME, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"};
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        default_level();
        command("setoption name UCI_LimitStrength value true");
        command("setoption name UCI_Elo value 800");
        test_engine().game.level_seed = 4242;
        const Move first = game_move(fen, "go wtime 1000 btime 1000");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(game_move(fen, "go wtime 1000 btime 1000"), first);
        std::set<Move> seen;
        for (uint64_t seed = 1; seed <= 24; ++seed) {
            test_engine().game.level_seed = seed;
            seen.insert(game_move(fen, "go wtime 1000 btime 1000"));
        }
        EXPECT_GT(seen.size(), 1u);
    }
    default_level();
}

// Every level, the lowest included, plays a mate in one, and only legal moves from awkward roots
// (in check, promotions, en passant, castling, a single reply).
TEST(Skill, LimitedLevelsMateInOneAndPlayLegalMoves) {
    const struct {
        const char* fen;
        const char* mate;
    } mates[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8"},
        {"3r2k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "d8d1"},
        {"6rk/6pp/7N/8/8/8/8/6K1 w - - 0 1", "h6f7"},
        {"7k/8/6K1/8/8/8/8/R7 w - - 0 1", "a1a8"},
    };
    const char* awkward[] = {
        "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "4k3/8/8/8/8/8/3r4/r3K3 w - - 0 1",
        "8/8/8/8/8/5k2/6p1/4K3 b - - 0 1",
    };
    const char* levels[][2] = {{"UCI_LimitStrength", "true"}, {"Skill Level", "0"}, {"Skill Level", "10"}};
    for (const auto& level : levels) {
        default_level();
        command("setoption name UCI_Elo value 600");
        command(std::string("setoption name ") + level[0] + " value " + level[1]);
        SCOPED_TRACE(std::string(level[0]) + " " + level[1]);
        for (uint64_t seed = 1; seed <= 8; ++seed) {
            test_engine().game.level_seed = seed;
            for (const auto& m : mates) EXPECT_EQ(text_of(game_move(m.fen, "go wtime 1000 btime 1000")), m.mate) << m.fen;
            for (const char* fen : awkward) {
                const std::string played = text_of(game_move(fen, "go wtime 1000 btime 1000"));
                position_command((std::string("fen ") + fen).c_str());
                EXPECT_NE(legal_move_named(played.c_str(), played.size()), 0) << fen << " " << played;
            }
        }
    }
    default_level();
}

namespace {
// The engine started at a level, its banner read.
void start_at(EngineProcess& engine, const std::vector<std::string>& options) {
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("uciok"));
    for (const std::string& o : options) engine.send(o);
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok"));
}

// The info lines up to bestmove, and the bestmove line, within a generous bound.
struct Answer {
    std::vector<std::string> info;
    std::string bestmove;
};
Answer answer(EngineProcess& engine, int timeout_ms = 20000) {
    Answer a;
    for (;;) {
        auto line = engine.read_line(timeout_ms);
        if (!line) return a;
        if (line->rfind("bestmove", 0) == 0) {
            a.bestmove = *line;
            return a;
        }
        if (line->rfind("info", 0) == 0 && line->find(" pv ") != std::string::npos) a.info.push_back(*line);
    }
}

int64_t field(const std::string& line, const char* name) {
    const size_t at = line.find(std::string(" ") + name + " ");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + std::strlen(name) + 2));
}
}  // namespace

// A level shapes the move, not the protocol: the last line reported is the line of the move
// played, a clock's hard budget holds, a depth or node limit still ends the search, and an
// infinite or pondering search still waits to be told.
TEST(Skill, LevelsKeepTheProtocol) {
    EngineProcess engine;
    start_at(engine, {"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 2200",
                      "setoption name MultiPV value 2"});
    for (int i = 0; i < 6; ++i) {
        engine.send(std::string("position fen ") + MIDDLEGAME);
        // A hard budget of 490 ms: half the clock less 10 ms.
        engine.send("go wtime 1000 btime 1000");
        const Answer a = answer(engine);
        ASSERT_FALSE(a.info.empty());
        const std::string& last = a.info.back();
        EXPECT_EQ(last.find(" multipv "), std::string::npos) << last;
        EXPECT_EQ(last.substr(last.find(" pv ") + 4, 4), a.bestmove.substr(9, 4)) << last;
        EXPECT_LE(field(last, "time"), 490 + 50) << last;
    }

    // A level looking at more lines than asked for shows only those asked for.
    engine.send("setoption name UCI_Elo value 2000");
    engine.send(std::string("position fen ") + MIDDLEGAME);
    engine.send("go wtime 60000 btime 60000");
    Answer a = answer(engine);
    ASSERT_FALSE(a.info.empty());
    for (const std::string& line : a.info) EXPECT_LE(field(line, "multipv"), 2) << line;

    engine.send("setoption name UCI_Elo value 2200");
    engine.send("position startpos");
    engine.send("go depth 3");
    a = answer(engine);
    ASSERT_FALSE(a.info.empty());
    EXPECT_LE(field(a.info.back(), "depth"), 3);
    engine.send("go nodes 3000");
    a = answer(engine);
    ASSERT_FALSE(a.info.empty());
    EXPECT_LE(field(a.info.back(), "nodes"), 3100);

    engine.send("setoption name UCI_Elo value 600");
    for (const char* go : {"go infinite", "go ponder wtime 60000 btime 60000"}) {
        SCOPED_TRACE(go);
        engine.send("position startpos");
        engine.send(go);
        EXPECT_FALSE(engine.wait_for("bestmove", 1500));
        engine.send(go[3] == 'i' ? "stop" : "ponderhit");
        EXPECT_TRUE(engine.wait_for("bestmove", 10000));
    }
}

// Under a clock a level answers at about full strength's pace, not at once: it waits until
// three quarters of the move's target (here 60 s on the clock: a target of 1.36 s), and a stop
// during the wait is answered at once. A movetime is kept as it is.
TEST(Skill, LevelsTakeAPersonsTimeUnderAClock) {
    using Clock = std::chrono::steady_clock;
    auto ms_since = [](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    };
    EngineProcess engine;
    start_at(engine, {"setoption name UCI_LimitStrength value true", "setoption name UCI_Elo value 1000"});
    engine.send(std::string("position fen ") + MIDDLEGAME);
    auto t0 = Clock::now();
    engine.send("go wtime 60000 btime 60000");
    ASSERT_TRUE(engine.wait_for("bestmove", 10000));
    EXPECT_GE(ms_since(t0), 900);
    EXPECT_LT(ms_since(t0), 1363 + 1000);

    engine.send("go wtime 60000 btime 60000");
    usleep(300000);
    t0 = Clock::now();
    engine.send("stop");
    ASSERT_TRUE(engine.wait_for("bestmove", 5000));
    EXPECT_LT(ms_since(t0), 200);  // generous: the wait itself answers within a few milliseconds

    t0 = Clock::now();
    engine.send("go movetime 100");
    ASSERT_TRUE(engine.wait_for("bestmove", 5000));
    EXPECT_LT(ms_since(t0), 600);
}
