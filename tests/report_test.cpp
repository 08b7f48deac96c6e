#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/go_command.h"
#include "protocol/input.h"
#include "engine/moves.h"
#include "protocol/report.h"
#include "search/root.h"
#include "search_fixture.h"

namespace {
// Move text for the tests: coordinates, normal moves only.
std::vector<Move> line_of(const std::vector<const char*>& texts) {
    std::vector<Move> moves;
    for (const char* t : texts) moves.push_back(mv(t));
    return moves;
}

// Stores each move of line in the PV table under the position it is played from, and tail
// (if any) under the position reached; takes the line back and clears the records above the
// root as a search start does.
void store_pv_line(const std::vector<Move>& line, Move tail) {
    for (Move m : line) {
        pv_store(m, 10, 0);
        play(m);
    }
    if (tail) pv_store(tail, 10, 0);
    for (size_t i = 0; i < line.size(); ++i) unmake_move(bt.cur->move);
    std::memset(bt.ply_stack + 2, 0, SEARCH_RECORDS * sizeof(PlyState));
}

// What the writer is told of the search: the game's keys are set per row; no tables.
SearchInfo info;
uint64_t game_keys[REP_LIST_SIZE];

std::string captured(void (*call)()) {
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Report, ScoreTextAtItsEdges) {
    const struct {
        int score;
        const char* text;
    } rows[] = {
        {29999, "mate 1"},   {29998, "mate 1"},   {29997, "mate 2"},   {28977, "mate 512"}, {28976, "cp 28976"},
        {-29998, "mate -1"}, {-29999, "mate 0"},  {-30000, "mate 0"},  {-29996, "mate -2"}, {-28976, "cp -28976"},
        {-28977, "mate -511"}, {0, "cp 0"},       {-17, "cp -17"},
    };
    for (const auto& r : rows) {
        char buffer[24];
        EXPECT_STREQ(score_text(r.score, buffer), r.text) << r.score;
    }
}

TEST(Report, VariationLineFieldsAndTheWalk) {
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    struct Row {
        const char* name;
        std::vector<const char*> stored;  // the PV table's line from the root
        const char* tail;                 // stored at the end of that line without being played
        int64_t elapsed;
        int64_t nodes;
        int64_t nps;  // exact to the node over the microseconds, never 0 once a node is counted
        const char* pv;
        const char* ponder;   // report_state.ponder_move after the walk, "" for none
        const char* best;     // the bestmove line
        const char* fen = nullptr;           // the start position when null
        std::vector<const char*> game = {};  // the game's moves before the root
    };
    const std::vector<Row> rows = {
        // Under a millisecond: time 0, and the rate still from the microseconds.
        {"one move, no time", {"e2e4"}, nullptr, 999, 123456, 123579579, "e2e4", "", "bestmove e2e4"},
        {"two moves give the ponder move", {"e2e4", "e7e5"}, nullptr, 2500, 5000, 2000000, "e2e4 e7e5", "e7e5",
         "bestmove e2e4 ponder e7e5"},
        // Back at the root after four moves: the walk stops before going round again.
        {"repetition ends the walk", {"g1f3", "g8f6", "f3g1", "f6g8"}, "g1f3", 1000000, 64'000'000'000ll,
         64'000'000'000ll, "g1f3 g8f6 f3g1 f6g8", "g8f6", "bestmove g1f3 ponder g8f6"},
        // A stored move from an empty square fails the move test and ends the line.
        {"unplayable stored move", {"d2d4"}, "e4e5", 3000, 10, 3333, "d2d4", "", "bestmove d2d4"},
        // The start position stands for the third time after f6g8: the game is drawn there.
        {"a third occurrence in the game ends the walk", {"f6g8", "g1f3", "g8f6", "f3g1"}, nullptr, 1000, 0, 0,
         "f6g8", "", "bestmove f6g8", nullptr, {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"}},
        {"a second occurrence does not", {"f6g8", "g1f3", "g8f6", "f3g1"}, nullptr, 3'000'000'000ll, 7, 1,
         "f6g8 g1f3 g8f6 f3g1", "g1f3", "bestmove f6g8 ponder g1f3", nullptr, {"g1f3", "g8f6", "f3g1"}},
        // The hundredth ply without a capture or pawn move ends the game.
        {"the fifty-move limit ends the walk", {"g1f3", "g8f6", "f3g1"}, nullptr, 1000, 0, 0, "g1f3 g8f6", "g8f6",
         "bestmove g1f3 ponder g8f6", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 98 60"},
        {"a pawn move resets the count", {"e2e4", "g8f6", "g1f3"}, nullptr, 1000, 0, 0, "e2e4 g8f6 g1f3", "g8f6",
         "bestmove e2e4 ponder g8f6", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 98 60"},
        // Mated and stalemated sides have no legal move: what the table holds for them is dropped.
        {"mate ends the walk", {"d8h4"}, "e1f2", 1000, 0, 0, "d8h4", "", "bestmove d8h4",
         "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2"},
        {"stalemate ends the walk", {"f6f7"}, "h8g8", 1000, 0, 0, "f6f7", "", "bestmove f6f7",
         "7k/8/5QK1/8/8/8/8/8 w - - 0 1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        search_root(r.fen ? r.fen : start);
        // The game's moves, then the position reached made the root as the go handler makes it.
        for (const char* t : r.game) play_move(mv(t));
        info.game_key_count = bt.rep_top + 1;
        info.game_keys = game_keys;
        std::memcpy(game_keys, bt.rep_list, info.game_key_count * sizeof(uint64_t));
        start_search_thread(bt.board, *bt.cur, bt.rep_list, bt.rep_top, nullptr, 4095, &quiet_events);
        const std::vector<Move> line = line_of(r.stored);
        store_pv_line(line, r.tail ? mv(r.tail) : 0);
        st.best_move = line[0];
        st.best_depth = 14;
        st.best_bound = BOUND_EXACT;
        report_state.ponder_move = 0;
        st.node_count_white = r.nodes;
        st.node_count_black = st.node_count_null = 0;

        static int64_t elapsed;
        elapsed = r.elapsed;
        const Snapshot before;
        const std::string out = captured([] { send_pv_info(info, elapsed, 35); });
        before.expect_unchanged("the walk takes its moves back");

        const int64_t ms = r.elapsed / 1000;
        const std::string expected = "info time " + std::to_string(ms) + " nodes " + std::to_string(r.nodes) +
                                     " nps " + std::to_string(r.nps) + " hashfull " +
                                     std::to_string(tt_hashfull()) + " score cp 35 depth 7 seldepth 1 pv " + r.pv +
                                     "\n";
        EXPECT_EQ(out, expected);
        char text[8];
        EXPECT_EQ(std::string(report_state.ponder_move ? move_text(report_state.ponder_move, text) : ""), r.ponder);
        EXPECT_EQ(captured([] { send_bestmove(info); }), std::string(r.best) + "\n");
    }
}

// Several lines: each walked from its own root move and numbered, best first, with the
// depth of the pass that found them; the move to ponder on is the first line's.
TEST(Report, SeveralLinesAreNumberedAndPonderOnTheFirst) {
    search_root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    store_pv_line(line_of({"e2e4", "c7c5"}), 0);
    store_pv_line(line_of({"d2d4", "d7d5", "c2c4"}), 0);
    st.root_lines[0] = {mv("e2e4"), 31};
    st.root_lines[1] = {mv("d2d4"), 29};
    st.root_lines[2] = {mv("g1f3"), 30000 - 5};
    st.root_line_count = 3;
    st.root_lines_depth = 12;
    st.node_count_white = st.node_count_black = st.node_count_null = 0;
    report_state.ponder_move = 0;
    const Snapshot before;
    const std::string out = captured([] { send_lines(info, 2000); });
    before.expect_unchanged("the walks take their moves back");
    const std::string fields = " time 2 nodes 0 nps 0 hashfull " + std::to_string(tt_hashfull());
    // seldepth counts the records an earlier walk reached too.
    EXPECT_EQ(out, "info multipv 1" + fields + " score cp 31 depth 6 seldepth 1 pv e2e4 c7c5\n" +
                   "info multipv 2" + fields + " score cp 29 depth 6 seldepth 3 pv d2d4 d7d5 c2c4\n" +
                   "info multipv 3" + fields + " score mate 3 depth 6 seldepth 4 pv g1f3\n");
    char text[8];
    EXPECT_STREQ(move_text(report_state.ponder_move, text), "c7c5");
    st.root_line_count = 0;
}

TEST(Report, StalePonderMoveIsLeftOut) {
    // A ponder move left by the line of an earlier best move is printed only when it can be
    // played after the new one.
    search_root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    st.best_move = mv("d2d4");
    report_state.ponder_move = mv("e2e4");  // white's move: not black's to play after d2d4
    EXPECT_EQ(captured([] { send_bestmove(info); }), "bestmove d2d4\n");
    search_root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    st.best_move = mv("d2d4");
    report_state.ponder_move = mv("e7e5");  // from another line, but playable: kept
    EXPECT_EQ(captured([] { send_bestmove(info); }), "bestmove d2d4 ponder e7e5\n");
}

TEST(Report, NoBestMoveIsNull) {
    search_root("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    st.best_move = 0;
    st.best_depth = 0;
    st.node_count_white = st.node_count_black = st.node_count_null = 0;
    const std::string out = captured([] { send_pv_info(info, 0, 0); });
    EXPECT_EQ(out, "info time 0 nodes 0 nps 0 hashfull " + std::to_string(tt_hashfull()) +
                       " score cp 0 depth 0 seldepth 1 pv NULL\n");
    EXPECT_EQ(captured([] { send_bestmove(info); }), "bestmove NULL\n");
}

// The load is the process's CPU time over the wall time since the last load line: 2 s of CPU
// time over the 2 s since then reads about 1000, and the next line, after 2 s in which the
// process did next to nothing, about 0.
TEST(Report, LoadLine) {
    search_root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    st.node_count_white = 5'000'000'000ll;  // past 32 bits: nodes stay 64-bit
    st.node_count_black = st.node_count_null = 0;
    report_state.last_cpu_info_time = 500'000;
    report_state.cpu_start_time = process_cpu_us() - 2'000'000;
    std::string out = captured([] { send_cpu_info(info, 2'500'000); });
    const std::string head = "info time 2500 nodes 5000000000 nps 2000000000 hashfull " + std::to_string(tt_hashfull());
    ASSERT_EQ(out.rfind(head + " cpuload ", 0), 0u) << out;
    const int busy = std::stoi(out.substr(head.size() + 9));
    EXPECT_GE(busy, 1000) << out;
    EXPECT_LT(busy, 1100) << out;
    EXPECT_EQ(report_state.last_cpu_info_time, 2'500'000);
    out = captured([] { send_cpu_info(info, 4'500'000); });
    const size_t at = out.find(" cpuload ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_LT(std::stoi(out.substr(at + 9)), 100) << out;
    st.node_count_white = 0;
}

// A line reported while the score is only a bound says which bound it is.
TEST(Report, BoundsAreMarked) {
    const struct { ScoreBound bound; const char* score; } rows[] = {
        {BOUND_EXACT, " score cp 35 depth "},
        {BOUND_LOWER, " score cp 35 lowerbound depth "},
        {BOUND_UPPER, " score cp 35 upperbound depth "},
    };
    for (const auto& r : rows) {
        search_root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        st.best_move = mv("e2e4");
        st.best_depth = 14;
        st.best_bound = r.bound;
        const std::string out = captured([] { send_pv_info(info, 1000, 35); });
        EXPECT_NE(out.find(r.score), std::string::npos) << out;
    }
    st.best_bound = BOUND_EXACT;
}

// The line of a mate follows only moves stored with that very mate: a PV table entry left by
// another search (here a longer mate) ends it, unless the transposition table's exact entry
// holds the mate; a line of any other score follows whatever the PV table holds. The mate in
// 2 is c6c7 a8a7 h1a1; the entries of the first two plies are right, the third ply's differ.
TEST(Report, MateLineFollowsOnlyTheMate) {
    constexpr int MATE_IN_2 = SCORE_MATE - 3;
    const struct {
        const char* name;
        int score;
        bool stale;  // the third ply's PV entry is h1h8 for a mate in 3, not h1a1 for this mate
        bool exact;  // the transposition table holds h1a1 with this mate there
        const char* pv;
    } rows[] = {
        {"the whole mate", MATE_IN_2, false, false, "c6c7 a8a7 h1a1"},
        {"a stale entry ends it", MATE_IN_2, true, false, "c6c7 a8a7"},
        {"the exact entry stands in", MATE_IN_2, true, true, "c6c7 a8a7 h1a1"},
        {"not a mate: the PV table's moves", 35, true, false, "c6c7 a8a7 h1h8"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        search_root("k7/8/2K5/8/8/8/8/7R w - - 0 1");
        pv_store(mv("c6c7"), 10, MATE_IN_2);
        play(mv("c6c7"));
        pv_store(mv("a8a7"), 10, -MATE_IN_2);
        play(mv("a8a7"));
        if (r.exact) tt_store_exact(mv("h1a1"), 10, MATE_IN_2);
        pv_store(r.stale ? mv("h1h8") : mv("h1a1"), 10, r.stale ? SCORE_MATE - 5 : MATE_IN_2);
        unmake_move(bt.cur->move);
        unmake_move(bt.cur->move);
        std::memset(bt.ply_stack + 2, 0, SEARCH_RECORDS * sizeof(PlyState));
        st.best_move = mv("c6c7");
        st.best_depth = 14;
        st.best_bound = BOUND_EXACT;
        static int score;
        score = r.score;
        const std::string out = captured([] { send_pv_info(info, 1000, score); });
        EXPECT_EQ(out.substr(out.find(" pv ") + 4), std::string(r.pv) + "\n");
    }
}
