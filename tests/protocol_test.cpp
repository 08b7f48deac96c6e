#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "engine_process.h"

TEST(Protocol, BannerThenIdentificationBlock) {
    EngineProcess engine;
    std::vector<std::string> banner;
    for (int i = 0; i < 4; ++i) {
        auto line = engine.read_line();
        ASSERT_TRUE(line) << "banner line " << i + 1;
        banner.push_back(*line);
    }
    EXPECT_EQ(banner[0], "Velkaro 0085 TA 01 x64");
    EXPECT_TRUE(std::regex_match(banner[1], std::regex("[A-Z][a-z]{2} [ 0-9]?[0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << banner[1];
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
    ASSERT_GE(lines.size(), 9u);
    auto n = lines.size();
    EXPECT_EQ(lines[n - 9], "id name Velkaro 0085 TA 01 x64");
    EXPECT_EQ(lines[n - 3], "option name Hash type spin default 128 min 4 max 16384");
    EXPECT_EQ(lines[n - 2], "option name Ponder type check default false");
}

TEST(Protocol, OnlyExactCommandsAreRecognised) {
    EngineProcess engine;
    // None of these may answer; the isready after them must be the first reply.
    engine.send("uci ");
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

TEST(Protocol, OverlongLineIsSplitWithoutHarm) {
    EngineProcess engine;
    // A line is cut after 65,535 characters, the last of which is lost; the remainder
    // arrives as a line of its own, here "isready", which must then be answered.
    engine.send(std::string(65535, 'x') + "isready");
    engine.send(std::string(200000, 'y'));
    engine.send("isready");
    int ready = 0;
    for (int i = 0; i < 2; ++i)
        if (engine.wait_for("readyok", 10000)) ++ready;
    EXPECT_EQ(ready, 2);
}
