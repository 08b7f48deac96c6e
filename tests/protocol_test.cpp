#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include "engine_process.h"
#include "protocol/go_command.h"
#include "protocol/options.h"
#include "protocol/protocol.h"
#include "test_engine.h"
#include "search/tt.h"

namespace {
// Whether text has the shape of the build stamp, "Mmm dd yyyy hh:mm:ss" (the day may also be
// one digit, or a space and a digit). A hand check: std::regex draws false warnings from the
// sanitizer build.
bool is_build_stamp(const std::string& text) {
    const std::string_view shape = text.size() == 19 ? "Aaa 9 9999 99:99:99" : "Aaa ?9 9999 99:99:99";
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i], want = shape[i];
        const bool ok = want == 'A'   ? (c >= 'A' && c <= 'Z')
                        : want == 'a' ? (c >= 'a' && c <= 'z')
                        : want == '9' ? (c >= '0' && c <= '9')
                        : want == '?' ? (c == ' ' || (c >= '0' && c <= '9'))
                                      : c == want;
        if (!ok) return false;
    }
    return true;
}
}  // namespace

TEST(Protocol, BannerThenIdentificationBlock) {
    EngineProcess engine;
    std::vector<std::string> banner;
    for (int i = 0; i < 4; ++i) {
        auto line = engine.read_line();
        ASSERT_TRUE(line) << "banner line " << i + 1;
        banner.push_back(*line);
    }
    EXPECT_EQ(banner[0], "Velkaro 0085 TA 01 x64");
    EXPECT_TRUE(is_build_stamp(banner[1])) << banner[1];
    EXPECT_FALSE(banner[2].empty());
    EXPECT_TRUE(banner[3].empty());
    engine.send("uci");
    std::vector<std::string> lines;
    for (;;) {
        auto line = engine.read_line();
        ASSERT_TRUE(line) << "no uciok";
        lines.push_back(*line);
        if (*line == "uciok") break;
    }
    const auto id = std::find(lines.begin(), lines.end(), "id name Velkaro 0085 TA 01 x64");
    ASSERT_NE(id, lines.end());
    ASSERT_EQ(lines.end() - id, 6 + 1 + int(uci_options().size()));  // six id lines, the options, uciok
    // The announced defaults are the values in use at start-up (the table starts at 64 MB).
    const std::vector<std::string> options(id + 6, lines.end() - 1);
    EXPECT_EQ(options, (std::vector<std::string>{
                           "option name Hash type spin default 64 min 4 max 16384",
                           "option name Ponder type check default false",
                           "option name MultiPV type spin default 1 min 1 max 256",
                           "option name Move Overhead type spin default 0 min 0 max 5000",
                           "option name UCI_Chess960 type check default false",
                           "option name Threads type spin default 1 min 1 max 256",
                           "option name Clear Hash type button",
                           "option name SyzygyPath type string default <empty>",
                           "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
                           "option name Syzygy50MoveRule type check default true",
                           "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
                           "option name Skill Level type spin default 20 min 0 max 20",
                           "option name UCI_LimitStrength type check default false",
                           "option name UCI_Elo type spin default 2300 min 600 max 2300",
                           "option name UCI_ShowWDL type check default false",
                           "option name Debug Log File type string default <empty>",
                       }));
}

TEST(Protocol, OnlyExactCommandsAreRecognised) {
    EngineProcess engine;
    // None of these may answer; the isready after them must be the first reply.
    engine.send("uci now");
    engine.send("UCI");
    engine.send("isready now");
    engine.send("setoption name Hash value 3");
    engine.send("setoption name Hash value 16385");
    engine.send("setoption value 16 name Hash");
    engine.send("frobnicate");
    engine.send("isready");
    auto line = engine.wait_for("readyok");
    ASSERT_TRUE(line);
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("id name"));
}

// Each row is dispatched in turn and leaves the three settings shown: option names match in
// any case, values keep their ranges, and a name must match as a whole.
TEST(Protocol, SetoptionNamesAndRanges) {
    const struct {
        const char* line;
        uint64_t hash_mb;
        int multi_pv, overhead;
    } rows[] = {
        {"setoption name hash value 4", 4, 1, 0},
        {"setoption name HASH value 8", 8, 1, 0},
        {"setoption name Hash value 3", 8, 1, 0},
        {"setoption name multipv value 3", 8, 3, 0},
        {"setoption name MULTIPV value 0", 8, 3, 0},
        {"setoption name MultiPV value 257", 8, 3, 0},
        {"setoption name MultiPV value 256", 8, 256, 0},
        {"setoption name MultiPVs value 2", 8, 256, 0},
        {"setoption name MultiPV value 1", 8, 1, 0},
        {"setoption name move overhead value 100", 8, 1, 100},
        {"setoption name Move Overhead value 5001", 8, 1, 100},
        {"setoption name Move Overhead value -1", 8, 1, 100},
        {"setoption name Move Overhead value none", 8, 1, 100},
        {"setoption name MoveOverhead value 7", 8, 1, 100},
        {"setoption name Move Overhead value 7ms", 8, 1, 100},
        {"setoption name MOVE OVERHEAD value 5000", 8, 1, 5000},
        {"setoption name Move Overhead value 0", 8, 1, 0},
        {"setoption name Hash value 64", 64, 1, 0},
    };
    for (const auto& r : rows) {
        run_command(test_engine(), r.line);
        const Settings& settings = test_engine().settings;
        EXPECT_EQ(tt_entries, tt_entries_for(r.hash_mb)) << r.line;
        EXPECT_EQ(uint64_t(settings.hash_mb), r.hash_mb) << r.line;
        EXPECT_EQ(settings.multi_pv, r.multi_pv) << r.line;
        EXPECT_EQ(settings.move_overhead_ms, r.overhead) << r.line;
    }
}

TEST(Protocol, QuitAndEndOfInputEndTheProgram) {
    {
        EngineProcess engine;
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
    }
    {
        EngineProcess engine;
        engine.send("isready");
        ASSERT_TRUE(engine.wait_for("readyok"));
        engine.close_input();
        EXPECT_EQ(engine.wait_exit(), 0);
    }
}

// A line of any length is read whole: nothing of it runs as another command, and a game of
// 14,000 moves is one position command.
TEST(Protocol, LongLinesAreReadWhole) {
    EngineProcess engine;
    engine.send(std::string(65535, 'x') + "isready");
    engine.send(std::string(200000, 'y') + " isready");
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok", 10000));
    EXPECT_FALSE(engine.wait_for("readyok", 500));
    std::string moves = "position startpos moves";
    for (int i = 0; i < 3500; ++i) moves += " g1f3 g8f6 f3g1 f6g8";
    engine.send(moves + " e2e4");
    engine.send("go depth 2");
    const auto best = engine.wait_for("bestmove", 10000);
    ASSERT_TRUE(best);
    // Black to move after the last move of the list.
    EXPECT_TRUE((*best)[10] == '7' || (*best)[10] == '8') << *best;
}

// Debug Log File: once set, every line read and written goes to the file with its direction,
// appended; an empty value stops the log.
TEST(Protocol, DebugLogFileKeepsBothDirections) {
    const std::string path = testing::TempDir() + "velkaro_debug_log_" + std::to_string(getpid()) + ".txt";
    std::remove(path.c_str());
    {
        EngineProcess engine;
        engine.send("setoption name Debug Log File value " + path);
        engine.send("isready");
        ASSERT_TRUE(engine.wait_for("readyok"));
        engine.send("isready");
        ASSERT_TRUE(engine.wait_for("readyok"));
        // The engine's own lines about a position go through the same writer.
        engine.send("position startpos moves e2e5");
        engine.send("isready");
        ASSERT_TRUE(engine.wait_for("readyok"));
        engine.send("setoption name Debug Log File value <empty>");
        engine.send("uci");
        ASSERT_TRUE(engine.wait_for("uciok"));
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(), 0);
    }
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_NE(std::find(lines.begin(), lines.end(), ">> isready"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<< readyok"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<< info string illegal move e2e5: it and the moves after it are not played"),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "<< uciok"), lines.end());
    std::remove(path.c_str());
}
