#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "protocol/input.h"

namespace {
using Clock = std::chrono::steady_clock;

int64_t ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Counts the bestmove lines that arrive within the time given, reading on for a short
// grace period after the first one to catch a second; the last one goes to *last.
int count_bestmoves(EngineProcess& engine, int timeout_ms, std::string* last = nullptr, int grace_ms = 300) {
    int n = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        auto line = engine.read_line(left > 0 ? left : 1);
        if (!line) break;
        if (line->rfind("bestmove", 0) == 0) {
            if (n++ == 0) deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(grace_ms));
            if (last) *last = *line;
        }
    }
    return n;
}

// Processor time the process has used so far (user and system), in milliseconds.
int64_t cpu_ms(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // from the state field on
    std::string field;
    int64_t ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i)
        if (i >= 11) ticks += std::stoll(field);  // utime and stime
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// Sends isready and reads up to its readyok; false when none comes in time or a bestmove
// comes first. *took gets the wait in milliseconds.
bool ready_without_bestmove(EngineProcess& engine, int64_t* took = nullptr) {
    const auto t0 = Clock::now();
    engine.send("isready");
    for (;;) {
        auto line = engine.read_line(5000);
        if (!line || line->rfind("bestmove", 0) == 0) return false;
        if (*line == "readyok") break;
    }
    if (took) *took = ms_since(t0);
    return true;
}

// A started engine with its banner read and the position set.
void start(EngineProcess& engine, const std::string& position = "position startpos") {
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("uciok"));
    engine.send(position);
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok"));
}
}  // namespace

TEST(SearchProtocol, DepthLimitEndsAfterThatIteration) {
    EngineProcess engine;
    start(engine);
    engine.send("go depth 5");
    int deepest = 0;
    std::string last_info;
    for (;;) {
        auto line = engine.read_line(60000);
        ASSERT_TRUE(line) << "no bestmove";
        if (line->rfind("info depth ", 0) == 0) deepest = std::stoi(line->substr(11));
        if (line->rfind("info time", 0) == 0) last_info = *line;
        if (line->rfind("bestmove ", 0) == 0) break;
    }
    EXPECT_EQ(deepest, 5);
    EXPECT_NE(last_info.find(" depth 5 "), std::string::npos) << last_info;
    EXPECT_NE(last_info.find(" pv "), std::string::npos) << last_info;
    EXPECT_EQ(count_bestmoves(engine, 300), 0);
}

TEST(SearchProtocol, MovetimeIsKept) {
    EngineProcess engine;
    start(engine);
    auto t0 = Clock::now();
    engine.send("go movetime 500");
    ASSERT_TRUE(engine.wait_for("bestmove", 5000));
    auto took = ms_since(t0);
    EXPECT_GE(took, 450);
    EXPECT_LT(took, 2000);  // generous: only a runaway search fails this
}

// During a search only stop, ponderhit, isready, quit and uci act: uci is answered at once;
// every other line waits for the bestmove and then runs in the order sent. Here a go, then a
// position the next go searches; the stop ends the running search and the go kept after it.
TEST(SearchProtocol, CommandsDuringASearchRunInOrderAfterItsBestmove) {
    EngineProcess engine;
    start(engine);
    engine.send("go infinite");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", 5000));
    engine.send("go depth 1");
    engine.send("position fen 8/8/8/8/8/8/8/8 w - - 0 1");
    engine.send("setoption name Hash value 99999");
    engine.send(std::string(70000, 'z'));
    engine.send("\x01\x02\xff\xfe garbage");
    engine.send("debug on");
    engine.send("register later");
    std::string moves = "position startpos moves";
    for (int i = 0; i < 250; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
    engine.send(moves + " e2e4");
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("uciok", 2000));
    EXPECT_EQ(count_bestmoves(engine, 1000), 0);
    auto t0 = Clock::now();
    engine.send("stop");
    // The infinite search's bestmove and the kept go's, both for white at the start.
    std::vector<std::string> best;
    for (int i = 0; i < 2; ++i) {
        const auto line = engine.wait_for("bestmove", 1500);
        ASSERT_TRUE(line);
        best.push_back(*line);
    }
    EXPECT_LT(ms_since(t0), 1500);
    for (const std::string& b : best) EXPECT_TRUE(b[10] == '2' || b[10] == '3' || b[10] == '1') << b;
    EXPECT_EQ(count_bestmoves(engine, 300), 0);
    // The position with the long move list was set last: black is to move after e2e4.
    engine.send("go depth 2");
    std::string last;
    EXPECT_EQ(count_bestmoves(engine, 5000, &last), 1);
    EXPECT_TRUE(last[10] == '7' || last[10] == '6' || last[10] == '8') << last;
}

TEST(SearchProtocol, QuitDuringSearchExitsWithoutBestmove) {
    EngineProcess engine;
    start(engine);
    engine.send("go infinite");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", 5000));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(5000), 0);
}

// ucinewgame during a search neither ends it nor is lost: it resets the game once the
// bestmove is out, so that the next go searches the start position.
TEST(SearchProtocol, UcinewgameDuringASearchWaitsForItsEnd) {
    EngineProcess engine;
    start(engine, "position startpos moves e2e4");
    engine.send("go infinite");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", 5000));
    engine.send("ucinewgame");
    EXPECT_EQ(count_bestmoves(engine, 1000), 0);
    engine.send("stop");
    EXPECT_EQ(count_bestmoves(engine, 2000), 1);
    engine.send("go depth 3");
    std::string last;
    EXPECT_EQ(count_bestmoves(engine, 5000, &last), 1);
    EXPECT_TRUE(last[10] == '2' || last[10] == '3' || last[10] == '1') << last;
}

TEST(SearchProtocol, PonderhitHandsOverToTheClock) {
    EngineProcess engine;
    start(engine, "position startpos moves e2e4");
    engine.send("go ponder wtime 2000 btime 2000");
    EXPECT_EQ(count_bestmoves(engine, 700), 0);  // pondering: no limit applies
    engine.send("ponderhit");
    // With 2 s on the clock the hard limit is under a second.
    EXPECT_EQ(count_bestmoves(engine, 3000), 1);
}

TEST(SearchProtocol, NoLegalMoveAtTheRoot) {
    struct Row {
        const char* fen;
        const char* score;
    };
    const Row rows[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "score cp 0"},             // stalemate
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "score mate 0"},            // mated
    };
    for (const Row& r : rows) {
        EngineProcess engine;
        start(engine, std::string("position fen ") + r.fen);
        engine.send("go depth 4");
        auto info = engine.wait_for("info time", 5000);
        ASSERT_TRUE(info) << r.fen;
        EXPECT_NE(info->find(r.score), std::string::npos) << *info;
        EXPECT_NE(info->find("pv NULL"), std::string::npos) << *info;
        auto best = engine.wait_for("bestmove", 5000);
        ASSERT_TRUE(best) << r.fen;
        EXPECT_EQ(*best, "bestmove NULL");
    }
}

TEST(SearchProtocol, FindsMateInOne) {
    EngineProcess engine;
    start(engine, "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    engine.send("go depth 6");
    std::string best;
    ASSERT_EQ(count_bestmoves(engine, 20000, &best), 1);
    EXPECT_EQ(best.substr(0, 13), "bestmove d1d8");
}

// The best move is not left on the board: a go without a new position searches the same one.
TEST(SearchProtocol, AGoAgainSearchesThePositionSet) {
    EngineProcess engine;
    start(engine, "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    for (int pass = 0; pass < 3; ++pass) {
        engine.send("go depth 4");
        std::string best;
        ASSERT_EQ(count_bestmoves(engine, 20000, &best), 1) << pass;
        EXPECT_EQ(best, "bestmove d1d8") << pass;
    }
}

TEST(SearchProtocol, EveryGoGetsExactlyOneBestmove) {
    EngineProcess engine;
    start(engine);
    // Each row: the lines sent after the position, all of which end in one bestmove.
    const std::vector<std::vector<std::string>> rows = {
        {"go depth 1"},
        {"go movetime 50"},
        {"go wtime 300 btime 300"},
        {"go wtime 1 btime 1 movestogo 1"},
        {"go infinite", "isready", "stop"},
        {"go ponder wtime 1000 btime 1000", "stop"},
        {"go ponder depth 2", "ponderhit", "stop"},
        {"goodbye depth 2"},
        {"go depth 3 searchmoves e2e4 nodes 100 mate 2"},
    };
    for (const auto& row : rows) {
        engine.send("position startpos moves e2e4 e7e5");
        for (const auto& line : row) engine.send(line);
        EXPECT_EQ(count_bestmoves(engine, 10000, nullptr, 100), 1) << row.front();
    }
    // Two gos, one kept behind the other, and a stop for both: one bestmove each.
    engine.send("go infinite");
    engine.send("go depth 1");
    engine.send("stop");
    EXPECT_EQ(count_bestmoves(engine, 10000, nullptr, 500), 2);
    // A mated side, a stalemated one and a single legal move.
    for (const char* fen : {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
                            "7k/8/8/8/8/8/6q1/7K w - - 0 1"}) {
        engine.send(std::string("position fen ") + fen);
        engine.send("go movetime 100");
        EXPECT_EQ(count_bestmoves(engine, 10000, nullptr, 100), 1) << fen;
    }
    engine.send("isready");
    EXPECT_TRUE(engine.wait_for("readyok", 5000));
}

// With UCI_Chess960 on, a Chess960 start position and positions from a Chess960 game are
// answered with legal moves, castling written as the king taking its own rook (the legal moves
// as Debian's stockfish lists them with UCI_Chess960); without it castling stays the king's move.
TEST(SearchProtocol, Chess960PositionsGetLegalAnswers) {
    const std::string start = "position fen nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w FBfb - 0 1";
    const std::string game = start + " moves "
                             "f2f4 a8b6 a1b3 f7f5 g1d4 g8d5 g2g4 f5g4 e2e4 d5c4 d1e2 e7e6 e2c4 b6c4 e1e2 "
                             "e6e5 e2c4 b7b5 c4c5 e5d4 h1g3 b8b6 c5d5 h8g6 d5a8 b6b8 a8a7 c7c6 g3f5 f8f5 "
                             "a7a6 c8c7 e4f5 g6f4 b3c5 c7d6 a6a7 d8b6 a7d7 e8d7 c5d7 d6d7 f1f4 h7h5 d2d3 "
                             "b8f8";
    const struct {
        bool chess960;
        std::string position;
        const char* legal;
    } rows[] = {
        {true, start, "a2a3 b2b3 c2c3 d2d3 e2e3 f2f3 g2g3 h2h3 a2a4 b2b4 c2c4 d2d4 e2e4 f2f4 g2g4 h2h4 a1b3 h1g3"},
        // castling (c1b1: the king stays, its rook goes to d1) among the moves, then played
        {true, game, "a2a3 b2b3 c2c3 h2h3 f5f6 a2a4 b2b4 c2c4 h2h4 b1a1 f4f1 f4f2 f4f3 f4d4 f4e4 f4g4 c1d1 c1d2 c1b1"},
        {true, game + " c1b1",
         "g4g3 b5b4 h5h4 c6c5 g7g6 g7g5 b6a5 b6c5 b6a7 b6c7 b6d8 f8f5 f8f6 f8f7 f8a8 f8b8 f8c8 f8d8 f8e8 f8g8 "
         "f8h8 d7d6 d7e8 d7c7 d7e7 d7c8 d7d8"},
        // castling is the one mate
        {true, "position fen 8/7p/8/8/2N5/1B6/2PPP3/k2K3R w K - 0 1", "d1h1"},
        {false, "position fen 8/7p/8/8/2N5/1B6/2PPP3/k2K3R w K - 0 1", "d1g1"},
    };
    EngineProcess engine;
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("uciok"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        engine.send(std::string("setoption name UCI_Chess960 value ") + (row.chess960 ? "true" : "false"));
        engine.send(row.position);
        engine.send("go depth 6");
        const auto best = engine.wait_for("bestmove", 30000);
        ASSERT_TRUE(best);
        const std::string move = best->substr(9, best->find(' ', 9) - 9);
        const std::string legal = std::string(" ") + row.legal + " ";
        EXPECT_NE(legal.find(" " + move + " "), std::string::npos) << *best;
    }
}

TEST(SearchProtocol, EndOfInputDuringASearchEndsTheProgram) {
    EngineProcess engine;
    start(engine);
    engine.send("go infinite");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", 5000));
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(5000), 0);
}

TEST(SearchProtocol, HostilePositionsWhileIdleLeaveTheEngineWorking) {
    EngineProcess engine;
    start(engine);
    for (const char* line : {"position fen garbage", "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
                             "position fen 4k3/8/8/8/8/8/8/8 w - - 0 1", "position fen kkkkkkkk/8/8/8/8/8/8/KKKKKKKK w",
                             "position", "position moves e2e4", "position startpos moves e2e5 zz \x7f\x01"}) {
        engine.send(line);
        // Either a refusal or a search with at most one bestmove; the stop ends a search that
        // still runs, so the readyok comes after its bestmove.
        engine.send("go depth 2");
        engine.send("stop");
        engine.send("isready");
        int bestmoves = 0;
        for (;;) {
            auto reply = engine.read_line(10000);
            ASSERT_TRUE(reply) << line;
            if (*reply == "readyok") break;
            if (reply->rfind("bestmove", 0) == 0) ++bestmoves;
        }
        EXPECT_LE(bestmoves, 1) << line;
    }
    engine.send("position startpos");
    engine.send("go depth 2");
    EXPECT_EQ(count_bestmoves(engine, 10000), 1);
}

// The side to move mates in one. The search finishes its iterations at the cost of their few
// nodes instead of searching the mated position again and again, so it keeps answering:
// a timed search near its time, isready and stop at once, quit while pondering.
TEST(SearchProtocol, MateInOneStaysResponsive) {
    struct Row {
        const char* fen;
        const char* mate;
    };
    const Row rows[] = {
        {"2b4k/3q1rpp/2Br3P/p3n3/1bPpK3/1P1N3R/3PR3/8 b - - 3 49", "bestmove d7f5"},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "bestmove a1a8"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fen);
        EngineProcess engine;
        start(engine, std::string("position fen ") + r.fen);

        auto t0 = Clock::now();
        engine.send("go movetime 500");
        auto best = engine.wait_for("bestmove", 5000);
        ASSERT_TRUE(best);
        EXPECT_LT(ms_since(t0), 1500);
        EXPECT_EQ(best->substr(0, 13), r.mate);

        const std::string position = std::string("position fen ") + r.fen;
        engine.send(position);  // the bestmove line played the mate on the board
        engine.send("go infinite");
        for (int i = 0; i < 4; ++i) {
            usleep(500000);
            int64_t took = 0;
            ASSERT_TRUE(ready_without_bestmove(engine, &took));
            EXPECT_LT(took, 500);
        }
        t0 = Clock::now();
        engine.send("stop");
        best = engine.wait_for("bestmove", 5000);
        ASSERT_TRUE(best);
        EXPECT_LT(ms_since(t0), 500);
        EXPECT_EQ(best->substr(0, 13), r.mate);
        EXPECT_EQ(count_bestmoves(engine, 300), 0);

        engine.send(position);
        engine.send("go ponder wtime 60000 btime 60000");
        usleep(500000);
        int64_t took = 0;
        ASSERT_TRUE(ready_without_bestmove(engine, &took));
        EXPECT_LT(took, 500);
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(2000), 0);
    }
}

// An infinite or pondering search never ends on its own, whether its iterations reach their
// last depth, meet a depth limit or find no legal move: it keeps answering isready and gives
// one bestmove after stop, ponderhit or ucinewgame. Waiting takes no processor time.
TEST(SearchProtocol, InfiniteAndPonderingSearchesWaitToBeTold) {
    struct Row {
        const char* position;
        const char* go;
        const char* end;
        const char* best;
        bool done_at_once;  // the iterations end at once: the whole silence is spent waiting
    };
    const Row rows[] = {
        {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1", "go infinite", "stop", "bestmove e1", false},
        {"position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1", "go ponder wtime 1000 btime 1000", "ponderhit", "bestmove e1",
         false},
        {"position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go infinite", "stop", "bestmove NULL", true},
        {"position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go ponder", "stop", "bestmove NULL", true},
        {"position startpos", "go infinite depth 2", "stop", "bestmove ", true},
    };
    EngineProcess engine;
    start(engine);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.position) + ", " + r.go);
        engine.send(r.position);
        engine.send(r.go);
        usleep(200000);
        const int64_t cpu = cpu_ms(engine.pid());
        EXPECT_EQ(count_bestmoves(engine, 1000), 0);
        if (r.done_at_once) {
            EXPECT_LT(cpu_ms(engine.pid()) - cpu, 300);
        }
        EXPECT_TRUE(ready_without_bestmove(engine));
        engine.send(r.end);
        std::string last;
        EXPECT_EQ(count_bestmoves(engine, 5000, &last), 1);
        EXPECT_EQ(last.substr(0, std::strlen(r.best)), r.best);
    }
}

namespace {
// Every line up to and including the next bestmove; empty when none comes in time.
std::vector<std::string> lines_to_bestmove(EngineProcess& engine, int timeout_ms = 30000) {
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
        auto line = engine.read_line(int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()) + 1);
        if (!line) break;
        lines.push_back(*line);
        if (line->rfind("bestmove", 0) == 0) return lines;
    }
    return {};
}

// The lines of a search that carry a variation.
std::vector<std::string> pv_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.find(" pv ") != std::string::npos) out.push_back(l);
    return out;
}

// The node count of the last variation line of a search.
long long final_nodes(const std::vector<std::string>& lines) {
    const auto pv = pv_lines(lines);
    if (pv.empty()) return -1;
    const size_t at = pv.back().find(" nodes ");
    return at == std::string::npos ? -1 : std::stoll(pv.back().substr(at + 7));
}

bool any_line_has(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}
}  // namespace

// Any amount of spaces and tabs before, between and after the tokens makes the same command,
// read while idle or during a search.
TEST(SearchProtocol, WhiteSpaceAroundAndBetweenTokens) {
    enum Kind { READY, QUIT, QUIT_SEARCHING, STOP, POSITION, GO };
    const struct {
        Kind kind;
        const char* line;
    } rows[] = {
        {READY, "isready "},
        {READY, " isready"},
        {READY, "isready\t"},
        {READY, " \t isready \t "},
        {QUIT, "quit "},
        {QUIT, "\tquit"},
        {QUIT_SEARCHING, " quit\t "},
        {STOP, "stop "},
        {STOP, " stop"},
        {STOP, "stop\t"},
        {STOP, "\t stop  "},
        // Each position is the one where black mates at once with d8h4.
        {POSITION, "  position startpos moves f2f3 e7e6 g2g4"},
        {POSITION, "position\tstartpos  moves   f2f3\te7e6 g2g4 "},
        {POSITION, " position fen  rnbqkbnr/pppp1ppp/4p3/8/6P1/5P2/PPPPP2P/RNBQKBNR\tb KQkq g3  0 2 "},
        {POSITION, "position  fen rnbqkbnr/pppppppp/8/8/8/5P2/PPPPP1PP/RNBQKBNR b KQkq - 0 1 \t moves  e7e6 \t g2g4"},
        {GO, "go  depth   3"},
        {GO, " go depth 3 "},
        {GO, "go\tdepth\t3\t"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("\"") + r.line + "\"");
        EngineProcess engine;
        start(engine);
        switch (r.kind) {
        case READY:
            engine.send(r.line);
            EXPECT_TRUE(engine.wait_for("readyok", 5000));
            break;
        case QUIT:
            engine.send(r.line);
            EXPECT_EQ(engine.wait_exit(5000), 0);
            break;
        case QUIT_SEARCHING:
        case STOP:
            engine.send("go infinite");
            ASSERT_TRUE(ready_without_bestmove(engine));
            engine.send(r.line);
            if (r.kind == STOP) EXPECT_EQ(count_bestmoves(engine, 5000), 1);
            else EXPECT_EQ(engine.wait_exit(5000), 0);
            break;
        case POSITION: {
            engine.send(r.line);
            engine.send("go depth 2");
            std::string best;
            EXPECT_EQ(count_bestmoves(engine, 10000, &best), 1);
            EXPECT_EQ(best.substr(0, 13), "bestmove d8h4");
            break;
        }
        case GO: {
            engine.send(r.line);
            const auto pv = pv_lines(lines_to_bestmove(engine, 10000));
            ASSERT_FALSE(pv.empty());
            EXPECT_NE(pv.back().find(" depth 3 "), std::string::npos) << pv.back();
            break;
        }
        }
    }
}

// Settings sent during a search leave it as it was; they are applied in the order sent once
// its bestmove is out.
TEST(SearchProtocol, SetoptionDuringASearchWaitsForItsEnd) {
    EngineProcess engine;
    start(engine);
    engine.send("go infinite");
    ASSERT_TRUE(ready_without_bestmove(engine));
    engine.send("setoption name MultiPV value 3");
    engine.send("setoption name MultiPV value 2");
    ASSERT_TRUE(ready_without_bestmove(engine));
    usleep(300000);
    engine.send("stop");
    const auto running = lines_to_bestmove(engine);
    ASSERT_FALSE(running.empty());
    EXPECT_FALSE(any_line_has(running, " multipv "));
    engine.send("go depth 5");
    const auto next = lines_to_bestmove(engine);
    ASSERT_FALSE(next.empty());
    EXPECT_TRUE(any_line_has(next, " multipv 2 "));
    EXPECT_FALSE(any_line_has(next, " multipv 3 "));
}

// However long and however many the lines kept during a search, none is lost: a line longer
// than any buffer is one command, and the one after it still applies.
TEST(SearchProtocol, LongLinesKeptDuringASearchAreNotLost) {
    EngineProcess engine;
    start(engine);
    engine.send("go infinite");
    ASSERT_TRUE(ready_without_bestmove(engine));
    engine.send("setoption name Unknown value " + std::string(200000, 'x') + " isready");
    engine.send("setoption name MultiPV value 2");
    ASSERT_TRUE(ready_without_bestmove(engine));
    engine.send("stop");
    ASSERT_FALSE(lines_to_bestmove(engine).empty());
    engine.send("go depth 5");
    const auto next = lines_to_bestmove(engine);
    ASSERT_FALSE(next.empty());
    EXPECT_TRUE(any_line_has(next, " multipv 2 "));
}

// Clear Hash leaves the tables as a new game does and keeps the position: with one thread a
// search repeats the first one's node count exactly, while one on the tables a search left
// does not. Sent during a search, it waits for its end like any setoption.
TEST(SearchProtocol, ClearHashMakesTheNextSearchAFirstOne) {
    EngineProcess engine;
    start(engine);
    // The bestmove line plays its move on the engine's board: each search sets the position again.
    const std::string position = "position startpos moves e2e4 e7e5 g1f3";
    auto nodes_to_depth_9 = [&] {
        engine.send(position);
        engine.send("go depth 9");
        return final_nodes(lines_to_bestmove(engine));
    };
    const long long first = nodes_to_depth_9();
    ASSERT_GT(first, 0);
    EXPECT_NE(nodes_to_depth_9(), first);
    engine.send("setoption name Clear Hash");
    EXPECT_EQ(nodes_to_depth_9(), first);

    engine.send(position);
    engine.send("go infinite");
    ASSERT_TRUE(ready_without_bestmove(engine));
    engine.send("setoption name clear hash");
    usleep(300000);
    engine.send("stop");
    ASSERT_FALSE(lines_to_bestmove(engine).empty());
    EXPECT_EQ(nodes_to_depth_9(), first);
}
