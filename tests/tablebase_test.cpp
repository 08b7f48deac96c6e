#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_engine.h"
#include "engine_process.h"
#include "protocol/go_command.h"
#include "protocol/input.h"
#include "engine/moves.h"
#include "protocol/protocol.h"
#include "search/root.h"
#include "search/tablebase.h"
#include "search_fixture.h"
#include "skip_without_tables.h"

namespace {

const char* const TABLES = VELKARO_SYZYGY_DIR;

// The test engine's tablebase settings, which its searches go by and the probes here too.
SyzygySettings& tb = test_engine().settings.syzygy;
TbProbe probe() { return {syzygy_men(tb.probe_limit), tb.probe_depth, tb.rule50}; }

// The root's outcome as the last ranking (or the last go) found it.
int root_outcome = TB_OUTCOME_FAILED;

// Ranks the current root under the test engine's settings.
int rank(TbRoot root, Move* out) {
    root.probe = probe();
    const TbRanking ranked = rank_root_moves(root, out);
    root_outcome = ranked.outcome;
    return ranked.count;
}

// Loads the project's test tables and restores the default settings.
void load_test_tables() {
    tb.rule50 = true;
    tb.probe_limit = 7;
    ASSERT_EQ(load_syzygy(TABLES), 35);
}

// Every legal move of the current position (the board's own names for them).
std::vector<Move> legal_moves() {
    std::vector<Move> moves;
    const char* promos[] = {"", "q", "r", "b", "n"};
    for (int from = 0; from < 64; ++from)
        for (int to = 0; to < 64; ++to)
            for (const char* p : promos) {
                char text[8] = {char('a' + from % 8), char('1' + from / 8), char('a' + to % 8), char('1' + to / 8)};
                std::strcat(text, p);
                if (const Move m = legal_move_named(text, std::strlen(text))) moves.push_back(m);
            }
    return moves;
}

// The outcome for the side to move of playing m, from the tables, whatever the fifty count.
int outcome_after(Move m) {
    play_move(m);
    evaluate(-2147418112, 2147418112, m);
    const uint8_t fifty = bt.cur->fifty;
    bt.cur->fifty = 0;
    const int child = probe_wdl(syzygy_men(tb.probe_limit));
    bt.cur->fifty = fifty;
    unmake_move(m);
    return child == TB_OUTCOME_FAILED ? child : -child;
}

std::string name(Move m) {
    char text[8];
    return move_text(m, text);
}

}  // namespace

TEST(Tablebase, LoadingCountsTablesAndSurvivesBadPaths) {
    if (!syzygy_built_in) {
        // Without the prober a load finds nothing, and nothing is probed or ranked.
        EXPECT_EQ(load_syzygy(TABLES), 0);
        EXPECT_EQ(syzygy_table_count(), 0);
        EXPECT_EQ(syzygy_largest(), 0);
        EXPECT_EQ(syzygy_men(7), 0);
        search_root("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
        EXPECT_EQ(probe_wdl(7), TB_OUTCOME_FAILED);
        Move out[TB_ROOT_MOVES];
        EXPECT_EQ(rank(TbRoot{}, out), 0);
        EXPECT_EQ(root_outcome, TB_OUTCOME_FAILED);
    }
    SKIP_WITHOUT_TABLES();
    const std::string tables = TABLES;
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("velkaro-tb-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    // A truncated table, an empty one and a file that only looks like one by name.
    std::filesystem::copy_file(tables + "/KRvK.rtbw", scratch / "KRvK.rtbw",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(scratch / "KRvK.rtbw", 1000);
    std::FILE* f = std::fopen((scratch / "KQvK.rtbw").c_str(), "w");
    std::fclose(f);
    f = std::fopen((scratch / "KvKQ.rtbw").c_str(), "w");
    std::fputs("not a table", f);
    std::fclose(f);

    struct Row {
        std::string path;
        int tables, largest;
    };
    const Row rows[] = {
        {tables, 35, 4},
        {tables, 35, 4},  // a reload
        {"<empty>", 0, 0},
        {"", 0, 0},
        {tables + ":" + tables, 35, 4},  // each table counted once
        {"/no/such/dir", 0, 0},
        {"/no/such/dir:" + tables + ":", 35, 4},
        {":::", 0, 0},
        {tables + "/KRvK.rtbw", 0, 0},  // a file, no directory
        {scratch.string(), 0, 0},
        {scratch.string() + ":" + tables, 33, 4},  // the bad KRvK and KQvK files hide the good ones
        {std::string(5000, 'x'), 0, 0},
        {tables + ":" + std::string(4000, 'x'), 35, 4},
        {"dir with spaces", 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(load_syzygy(r.path.c_str()), r.tables) << r.path.substr(0, 80);
        EXPECT_EQ(syzygy_table_count(), r.tables) << r.path.substr(0, 80);
        EXPECT_EQ(syzygy_largest(), r.largest) << r.path.substr(0, 80);
        EXPECT_EQ(syzygy_men(tb.probe_limit), r.largest) << r.path.substr(0, 80);
        // A covered position is found exactly when the tables are loaded.
        search_root("8/8/8/8/2k5/8/1r6/3QK3 w - - 0 1");
        EXPECT_EQ(probe_wdl(syzygy_men(tb.probe_limit)), r.tables ? TB_OUTCOME_WIN : TB_OUTCOME_FAILED) << r.path.substr(0, 80);
    }
    // A reload forgets what the last tables said: the truncated file hides KRvK now.
    search_root("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    load_syzygy(TABLES);
    EXPECT_EQ(probe_wdl(syzygy_men(tb.probe_limit)), TB_OUTCOME_WIN);
    load_syzygy((scratch.string() + ":" + tables).c_str());
    EXPECT_EQ(probe_wdl(syzygy_men(tb.probe_limit)), TB_OUTCOME_FAILED);
    std::filesystem::remove_all(scratch);

    // The probe limit caps the men probed for, never above the tables' largest.
    load_test_tables();
    tb.probe_limit = 3;
    EXPECT_EQ(syzygy_men(tb.probe_limit), 3);
    search_root("4k3/8/8/8/8/8/8/RR2K3 w - - 0 1");
    EXPECT_EQ(probe_wdl(syzygy_men(tb.probe_limit)), TB_OUTCOME_FAILED);
    tb.probe_limit = 0;
    search_root("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(probe_wdl(syzygy_men(tb.probe_limit)), TB_OUTCOME_FAILED);
    tb.probe_limit = 7;
    EXPECT_EQ(syzygy_men(tb.probe_limit), 4);
    load_syzygy("<empty>");
}

TEST(Tablebase, WdlProbes) {
    SKIP_WITHOUT_TABLES();
    load_test_tables();
    struct Row {
        const char* fen;
        int outcome;
    };
    const Row rows[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", TB_OUTCOME_WIN},
        {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", TB_OUTCOME_LOSS},
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", TB_OUTCOME_DRAW},               // a lone knight
        {"k7/8/8/8/8/8/P7/K7 w - - 0 1", TB_OUTCOME_DRAW},                   // rook pawn, king in front
        {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", TB_OUTCOME_DRAW},               // opposition held
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", TB_OUTCOME_WIN},                // king ahead of its pawn
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", TB_OUTCOME_LOSS},
        {"8/8/8/8/2k5/8/1r6/3QK3 w - - 0 1", TB_OUTCOME_WIN},               // queen against rook
        {"8/8/8/8/8/1k6/2r5/K2Q4 w - - 0 1", TB_OUTCOME_WIN},
        {"8/8/8/3k4/8/8/8/KBN5 w - - 0 1", TB_OUTCOME_WIN},                 // bishop and knight
        {"8/8/8/3k4/8/8/8/KBN5 b - - 0 1", TB_OUTCOME_LOSS},
        {"8/8/8/8/3pP3/8/8/K6k b - e3 0 1", TB_OUTCOME_WIN},                // the en passant capture wins
        {"8/8/8/8/3pP3/8/8/K6k b - - 0 1", TB_OUTCOME_DRAW},                // without it, a race
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", TB_OUTCOME_FAILED},              // castling rights
        {"4k3/8/8/8/8/8/8/R3K3 w - - 1 1", TB_OUTCOME_FAILED},              // a fifty-move count
        {"4k3/8/8/8/8/8/8/RRR1K3 w - - 0 1", TB_OUTCOME_FAILED},            // five men
    };
    for (const Row& r : rows) {
        search_root(r.fen);
        EXPECT_EQ(probe_wdl(syzygy_men(tb.probe_limit)), r.outcome) << r.fen;
    }
    load_syzygy("<empty>");
}

TEST(Tablebase, ScoresLieBetweenEvaluationAndMate) {
    tb.rule50 = true;
    EXPECT_EQ(tb_score(TB_OUTCOME_WIN, 3, tb.rule50), TB_WIN_SCORE - 3);
    EXPECT_EQ(tb_score(TB_OUTCOME_LOSS, 3, tb.rule50), 3 - TB_WIN_SCORE);
    EXPECT_EQ(tb_score(TB_OUTCOME_DRAW, 3, tb.rule50), 0);
    EXPECT_EQ(tb_score(TB_OUTCOME_CURSED_WIN, 3, tb.rule50), 0);
    EXPECT_EQ(tb_score(TB_OUTCOME_BLESSED_LOSS, 3, tb.rule50), 0);
    tb.rule50 = false;
    EXPECT_EQ(tb_score(TB_OUTCOME_CURSED_WIN, 3, tb.rule50), TB_WIN_SCORE - 3);
    EXPECT_EQ(tb_score(TB_OUTCOME_BLESSED_LOSS, 3, tb.rule50), 3 - TB_WIN_SCORE);
    tb.rule50 = true;
    // Every tablebase win, at any ply the stack allows, is no mate and beats any evaluation.
    EXPECT_GT(tb_score(TB_OUTCOME_WIN, PLY_STACK_SIZE, tb.rule50), TB_SCORE_ZONE - 1);
    EXPECT_LT(tb_score(TB_OUTCOME_WIN, 0, tb.rule50), SCORE_MATE_ZONE);
    EXPECT_GT(TB_SCORE_ZONE, 16000);
}

// The kept root moves all keep the best outcome that the child positions' WDL probes show:
// every draw is kept, of the wins and losses only the fastest and the most stubborn.
TEST(Tablebase, RootMovesKeepTheBestOutcome) {
    SKIP_WITHOUT_TABLES();
    load_test_tables();
    struct Row {
        const char* fen;
        bool rule50;
        int outcome;       // of the root, for the side to move
        bool all_of_best;  // every move of the best outcome is kept
    };
    const Row rows[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", true, TB_OUTCOME_WIN, false},
        {"8/8/8/8/8/8/1k6/R3K3 w - - 0 1", true, TB_OUTCOME_WIN, false},   // the rook must move
        {"8/8/8/8/2k5/8/1r6/3QK3 w - - 0 1", true, TB_OUTCOME_WIN, false},
        {"8/8/8/3k4/8/8/8/KBN5 w - - 0 1", true, TB_OUTCOME_WIN, false},
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", true, TB_OUTCOME_WIN, false},
        {"8/8/8/8/3pP3/8/8/K6k b - e3 0 1", true, TB_OUTCOME_WIN, true},   // only the en passant capture
        {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", true, TB_OUTCOME_DRAW, true},
        {"8/8/8/8/3k4/8/3r4/3RK3 b - - 0 1", true, TB_OUTCOME_DRAW, true},  // rook against rook
        {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", true, TB_OUTCOME_LOSS, false},
        {"8/8/8/3k4/8/8/8/KBN5 b - - 0 1", true, TB_OUTCOME_LOSS, false},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", true, TB_OUTCOME_LOSS, false},
        // A win that needs more moves than the fifty-move count leaves: cursed under the rule,
        // a win without it.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 90 80", true, TB_OUTCOME_CURSED_WIN, false},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 90 80", false, TB_OUTCOME_WIN, false},
    };
    Move out[TB_ROOT_MOVES];
    for (const Row& r : rows) {
        tb.rule50 = r.rule50;
        search_root(r.fen);
        const int n = rank(TbRoot{}, out);
        ASSERT_GT(n, 0) << r.fen;
        EXPECT_EQ(root_outcome, r.outcome) << r.fen;
        const std::vector<Move> moves = legal_moves();
        int best = -3;
        for (Move m : moves) best = std::max(best, outcome_after(m));
        int of_best = 0;
        for (Move m : moves) of_best += outcome_after(m) == best;
        for (int i = 0; i < n; ++i) EXPECT_EQ(outcome_after(out[i]), best) << r.fen << " " << name(out[i]);
        if (r.all_of_best) {
            EXPECT_EQ(n, of_best) << r.fen;
        } else {
            EXPECT_LE(n, of_best) << r.fen;
        }
    }
    tb.rule50 = true;
    // Of the fifteen winning moves of a rook against a king, only the fastest are kept.
    search_root("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_LT(rank(TbRoot{}, out), 15);
    load_syzygy("<empty>");
}

// Both sides playing the first kept move: the winner mates within the fifty-move rule, without
// a draw by repetition, whatever the loser's stubbornness; a draw stays a draw.
TEST(Tablebase, FollowingTheRankedMovesConverts) {
    SKIP_WITHOUT_TABLES();
    load_test_tables();
    struct Row {
        const char* fen;
        bool mates;
    };
    const Row rows[] = {
        {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", true},
        {"8/8/8/4k3/8/8/8/2B1KN2 w - - 0 1", true},
        {"8/8/1k6/8/8/7r/8/3QK3 w - - 0 1", true},
        {"8/8/8/8/5k2/8/2p5/R5K1 w - - 0 1", true},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", true},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 60 40", true},  // the win still fits in the count left
        {"8/8/2k5/8/8/6r1/8/R3K3 w - - 0 1", false},
    };
    Move out[TB_ROOT_MOVES];
    for (const Row& r : rows) {
        std::string moves;
        std::vector<uint64_t> seen;
        bool mated = false;
        for (int ply = 0; ply < 200; ++ply) {
            std::string command = "fen ";
            command += r.fen;
            if (!moves.empty()) command += " moves" + moves;
            position_command(command.c_str());
            if (bt.cur->fifty >= 100) break;  // drawn by the fifty-move rule
            if (legal_moves().empty()) {
                mated = (bt.board.white_to_move ? bt.cur->white_king_checkers : bt.cur->black_king_checkers) != 0;
                break;
            }
            if (r.mates) {
                EXPECT_EQ(std::count(seen.begin(), seen.end(), bt.cur->key), 0) << r.fen << moves;
            }
            seen.push_back(bt.cur->key);
            const int n = rank(TbRoot{}, out);
            if (n == 0) break;  // a draw with too little left for the tables: insufficient material
            moves += ' ';
            moves += name(out[0]);
        }
        EXPECT_EQ(mated, r.mates) << r.fen << moves;
    }
    load_syzygy("<empty>");
}

TEST(Tablebase, RootRankingFiltersTheAllowedMoves) {
    SKIP_WITHOUT_TABLES();
    load_test_tables();
    // The rook on a1 hangs to the king on b2: a king move throws the win away.
    search_root("8/8/8/8/8/8/1k6/R3K3 w - - 0 1");
    struct Row {
        std::vector<const char*> allowed;
        std::vector<const char*> kept;
        int outcome;
    };
    const Row rows[] = {
        {{"e1e2", "a1a8"}, {"a1a8"}, TB_OUTCOME_WIN},
        {{"e1e2", "e1f1"}, {"e1e2", "e1f1"}, TB_OUTCOME_DRAW},
        {{"e1e2"}, {"e1e2"}, TB_OUTCOME_DRAW},
    };
    Move out[TB_ROOT_MOVES];
    for (const Row& r : rows) {
        std::vector<Move> allowed;
        for (const char* a : r.allowed) allowed.push_back(legal_move_named(a, 4));
        const int n = rank(TbRoot{.allowed = allowed.data(), .allowed_count = int(allowed.size()), .lines = 1, .probe = {}}, out);
        std::vector<std::string> kept;
        for (int i = 0; i < n; ++i) kept.push_back(name(out[i]));
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, std::vector<std::string>(r.kept.begin(), r.kept.end())) << r.allowed[0];
        EXPECT_EQ(root_outcome, r.outcome) << r.allowed[0];
    }
    // Castling rights, a position past the tables, or no tables: nothing is ranked.
    for (const char* fen : {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "4k3/8/8/8/8/8/8/RRR1K3 w - - 0 1"}) {
        search_root(fen);
        EXPECT_EQ(rank(TbRoot{}, out), 0) << fen;
        EXPECT_EQ(root_outcome, TB_OUTCOME_FAILED) << fen;
    }
    load_syzygy("<empty>");
    search_root("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(rank(TbRoot{}, out), 0);
}

namespace {
// Sets fen up as the game's position and runs one silent go with the given line.
void silent_go(const std::string& fen, const char* go_line) {
    position_command(("fen " + fen).c_str());
    Reporter report;
    report.search_done = [](const SearchInfo& info, const GoResult&) { root_outcome = info.tb_outcome; };
    go(test_engine(), parse_go(go_line), report);
}

// The score a search's line reports for the side to move, of the right sign and range for the
// root's outcome: a tablebase win above every evaluation (or a proven mate), a loss below, a
// draw 0.
void expect_reported_score(int outcome, const std::string& fen) {
    const int s = root_report_score(st.best_score, root_outcome, tb.rule50);
    if (outcome == TB_OUTCOME_WIN) {
        EXPECT_GT(s, TB_SCORE_ZONE) << fen;
        EXPECT_LE(s, SCORE_MATE) << fen;
    } else if (outcome == TB_OUTCOME_LOSS) {
        EXPECT_LT(s, -TB_SCORE_ZONE) << fen;
        EXPECT_GE(s, -SCORE_MATE) << fen;
    } else {
        EXPECT_EQ(s, 0) << fen;
    }
    // A mate only where the search proved it: for the winner, never past the tables' say.
    if (s > SCORE_MATE_ZONE) {
        EXPECT_EQ(outcome, TB_OUTCOME_WIN) << fen;
    }
    if (s < -SCORE_MATE_ZONE) {
        EXPECT_EQ(outcome, TB_OUTCOME_LOSS) << fen;
    }
}
}  // namespace

// The searched root plays a move that keeps the tables' outcome and reports it, whatever the
// evaluation thinks of the position.
TEST(TablebaseSearch, RootMoveKeepsTheOutcome) {
    SKIP_WITHOUT_TABLES();
    load_test_tables();
    struct Row {
        const char* fen;
        bool rule50;
        int outcome;  // reported: a cursed win is a draw under the rule
    };
    const Row rows[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", true, TB_OUTCOME_WIN},
        {"8/8/8/8/8/8/1k6/R3K3 w - - 0 1", true, TB_OUTCOME_WIN},
        {"8/8/8/8/2k5/8/1r6/3QK3 w - - 0 1", true, TB_OUTCOME_WIN},
        {"8/8/8/3k4/8/8/8/KBN5 w - - 0 1", true, TB_OUTCOME_WIN},
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", true, TB_OUTCOME_WIN},
        {"8/8/8/8/3pP3/8/8/K6k b - e3 0 1", true, TB_OUTCOME_WIN},
        {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", true, TB_OUTCOME_DRAW},
        {"8/8/8/8/3k4/8/3r4/3RK3 b - - 0 1", true, TB_OUTCOME_DRAW},
        {"k7/8/8/8/8/8/P7/K7 w - - 0 1", true, TB_OUTCOME_DRAW},   // up a pawn, and still no win
        {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", true, TB_OUTCOME_LOSS},
        {"8/8/8/3k4/8/8/8/KBN5 b - - 0 1", true, TB_OUTCOME_LOSS},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", true, TB_OUTCOME_LOSS},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 90 80", true, TB_OUTCOME_DRAW},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 90 80", false, TB_OUTCOME_WIN},
    };
    for (const Row& r : rows) {
        tb.rule50 = r.rule50;
        silent_go(r.fen, "go depth 10");
        ASSERT_NE(st.best_move, 0) << r.fen;
        int best = -3;
        for (Move m : legal_moves()) best = std::max(best, outcome_after(m));
        EXPECT_EQ(outcome_after(st.best_move), best) << r.fen << " " << name(st.best_move);
        expect_reported_score(r.outcome, r.fen);
    }
    tb.rule50 = true;
    load_syzygy("<empty>");
}

// searchmoves is ranked among its own moves, and several lines all keep the outcome.
TEST(TablebaseSearch, SearchmovesAndLinesUseTheRanking) {
    SKIP_WITHOUT_TABLES();
    load_test_tables();
    const std::string fen = "8/8/8/8/8/8/1k6/R3K3 w - - 0 1";  // the rook hangs on a1
    struct Row {
        const char* go;
        int outcome;
    };
    for (const Row& r : {Row{"go depth 8 searchmoves e1e2 a1a8", TB_OUTCOME_WIN},
                         Row{"go depth 8 searchmoves e1e2 e1f1", TB_OUTCOME_DRAW}}) {
        silent_go(fen, r.go);
        EXPECT_EQ(outcome_after(st.best_move), r.outcome) << r.go;
        expect_reported_score(r.outcome, r.go);
    }
    silent_go(fen, "go depth 8 searchmoves e1e2 a1a8");
    EXPECT_EQ(name(st.best_move), "a1a8");

    // Several lines come from every move that keeps the win, not only from the fastest.
    test_engine().settings.multi_pv = 4;
    silent_go(fen, "go depth 8");
    test_engine().settings.multi_pv = 1;
    ASSERT_EQ(st.root_line_count, 4);
    for (int k = 0; k < st.root_line_count; ++k) {
        EXPECT_EQ(outcome_after(st.root_lines[k].move), TB_OUTCOME_WIN) << name(st.root_lines[k].move);
        EXPECT_GT(root_report_score(st.root_lines[k].score, root_outcome, tb.rule50), TB_SCORE_ZONE) << name(st.root_lines[k].move);
    }
    load_syzygy("<empty>");
}

// A six-man root the tables do not hold: the search finds the exchanges into a won four-man
// ending through its own probes, counts them, and reports the win as a tablebase score.
TEST(TablebaseSearch, ProbesInTheSearchFindTheSimplification) {
    SKIP_WITHOUT_TABLES();
    const std::string fen = "3rk3/8/8/3q4/8/8/3Q4/3RK3 w - - 0 1";  // Qxd5 Rxd5 Rxd5 leaves KRvK
    struct Row {
        bool tables;
        int probe_depth, probe_limit;
        bool hits;
    };
    const Row rows[] = {
        {true, 1, 7, true},
        {true, 4, 7, true},
        {true, 100, 7, false},  // no node is that deep
        {true, 1, 0, false},
        {false, 1, 7, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.tables) + " " + std::to_string(r.probe_depth) + " " +
                     std::to_string(r.probe_limit));
        load_syzygy(r.tables ? TABLES : "<empty>");
        tb.probe_depth = r.probe_depth;
        tb.probe_limit = r.probe_limit;
        new_game(test_engine().game);  // nothing learnt from the rows before
        silent_go(fen, "go depth 10");
        EXPECT_EQ(root_outcome, TB_OUTCOME_FAILED);
        EXPECT_EQ(st.tb_hits > 0, r.hits) << st.tb_hits;
        EXPECT_EQ(name(st.best_move), "d2d5");
        const int s = root_report_score(st.best_score, root_outcome, tb.rule50);
        if (r.hits) {
            EXPECT_GT(s, TB_SCORE_ZONE);
            EXPECT_LT(s, SCORE_MATE_ZONE);
        } else {
            EXPECT_LT(s, TB_SCORE_ZONE);
        }
    }
    tb.probe_depth = 1;
    tb.probe_limit = 7;
    load_syzygy("<empty>");
}

namespace {
// Sends each line, then isready; the lines that came back before readyok.
std::vector<std::string> replies(EngineProcess& engine, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) engine.send(l);
    engine.send("isready");
    std::vector<std::string> out;
    while (auto line = engine.read_line(20000)) {
        if (*line == "readyok") return out;
        out.push_back(*line);
    }
    ADD_FAILURE() << "no readyok";
    return out;
}

// The lines of one search up to its bestmove, and the last variation line among them.
struct SearchLines {
    std::vector<std::string> lines;
    std::string last_pv;
};
SearchLines search(EngineProcess& engine, const std::string& fen, const std::string& go) {
    engine.send("ucinewgame");
    engine.send("position fen " + fen);
    engine.send(go);
    SearchLines s;
    while (auto line = engine.read_line(30000)) {
        s.lines.push_back(*line);
        if (line->find(" pv ") != std::string::npos) s.last_pv = *line;
        if (line->rfind("bestmove", 0) == 0) break;
    }
    return s;
}

// The centipawns of a line's "score cp N", or a value beyond every score for a mate or none.
int cp_of(const std::string& line) {
    const size_t at = line.find(" score cp ");
    return at == std::string::npos ? 99999 : std::stoi(line.substr(at + 10));
}
bool has_tbhits(const std::string& line) { return line.find(" tbhits ") != std::string::npos; }
}  // namespace

TEST(TablebaseProtocol, PathValuesAnswerWithOneLine) {
    EngineProcess engine;
    ASSERT_FALSE(replies(engine, {"uci"}).empty());
    const std::string found = "info string Found 35 tablebases, up to 4 men";
    const std::string none = "info string Found 0 tablebases, up to 0 men";
    struct Row {
        std::string command, answer;
    };
    const Row rows[] = {
        {std::string("setoption name SyzygyPath value ") + TABLES, found},
        {std::string("setoption name syzygypath value ") + TABLES, found},  // names in any case
        {"setoption name SyzygyPath value <empty>", none},
        {std::string("setoption name SyzygyPath value ") + TABLES + ":/no/such/dir", found},
        {"setoption name SyzygyPath value /no/such/dir", none},
        {"setoption name SyzygyPath value", none},
        {"setoption name SyzygyPath", none},
        {"setoption name SyzygyPath value : : :", none},
        {"setoption name SyzygyPath value " + std::string(3000, ':'), none},
        {"setoption name SyzygyPath value " + std::string(6000, 'a'), none},
    };
    // Without the prober every value gets the same one line.
    const std::string not_built_in = "info string Syzygy tablebases are not built in: rebuild with libfathom-dev";
    for (const Row& r : rows)
        EXPECT_EQ(replies(engine, {r.command}), std::vector<std::string>{syzygy_built_in ? r.answer : not_built_in})
            << r.command.substr(0, 60);
    // Values out of range or of the wrong kind say nothing and change nothing.
    for (const char* odd : {"setoption name SyzygyProbeDepth value 0", "setoption name SyzygyProbeDepth value 101",
                            "setoption name SyzygyProbeDepth value deep", "setoption name SyzygyProbeLimit value 8",
                            "setoption name SyzygyProbeLimit value -1", "setoption name Syzygy50MoveRule value 1",
                            "setoption name Syzygy50MoveRule value"})
        EXPECT_TRUE(replies(engine, {odd}).empty()) << odd;
}

// What the searches report: the tables' score of the right sign, the hits while tables are
// loaded and nothing of them otherwise; the options change what the probes see.
TEST(TablebaseProtocol, SearchesReportTheTables) {
    SKIP_WITHOUT_TABLES();
    EngineProcess engine;
    replies(engine, {"uci", std::string("setoption name SyzygyPath value ") + TABLES});
    const std::string six = "3rk3/8/8/3q4/8/8/3Q4/3RK3 w - - 0 1";
    const std::string krk = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
    const std::string krk_late = "4k3/8/8/8/8/8/8/R3K3 w - - 90 80";
    struct Row {
        std::vector<std::string> options;
        std::string fen;
        int lo, hi;  // the last line's centipawns
        bool hits;   // tbhits above 0 in the last line
    };
    const Row rows[] = {
        {{}, krk, TB_SCORE_ZONE + 1, TB_WIN_SCORE, true},
        {{}, "4k3/8/8/8/8/8/8/R3K3 b - - 0 1", -TB_WIN_SCORE, -TB_SCORE_ZONE - 1, true},
        {{}, "8/8/8/8/3k4/8/3r4/3RK3 b - - 0 1", 0, 0, true},
        {{}, six, TB_SCORE_ZONE + 1, TB_WIN_SCORE, true},
        {{}, krk_late, 0, 0, true},  // cursed under the rule
        {{"setoption name Syzygy50MoveRule value false"}, krk_late, TB_SCORE_ZONE + 1, TB_WIN_SCORE, true},
        {{"setoption name Syzygy50MoveRule value true", "setoption name SyzygyProbeLimit value 0"}, six, 0,
         TB_SCORE_ZONE, false},
        {{"setoption name SyzygyProbeLimit value 8"}, six, 0, TB_SCORE_ZONE, false},  // still 0
        {{"setoption name SyzygyProbeLimit value 4", "setoption name SyzygyProbeDepth value 100"}, six, 0,
         TB_SCORE_ZONE, false},
        {{"setoption name SyzygyProbeDepth value 1"}, six, TB_SCORE_ZONE + 1, TB_WIN_SCORE, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fen + (r.options.empty() ? "" : " after " + r.options.back()));
        replies(engine, r.options);
        const SearchLines s = search(engine, r.fen, "go depth 10");
        ASSERT_FALSE(s.last_pv.empty());
        const int cp = cp_of(s.last_pv);
        EXPECT_GE(cp, r.lo) << s.last_pv;
        EXPECT_LE(cp, r.hi) << s.last_pv;
        // Every line with figures names the hits while tables are loaded.
        for (const std::string& l : s.lines) {
            if (l.find(" nodes ") != std::string::npos) {
                EXPECT_TRUE(has_tbhits(l)) << l;
            }
        }
        EXPECT_EQ(s.last_pv.find(" tbhits 0 ") == std::string::npos, r.hits) << s.last_pv;
    }
    // Without tables nothing of them is said.
    replies(engine, {"setoption name SyzygyPath value <empty>"});
    const SearchLines s = search(engine, six, "go depth 10");
    for (const std::string& l : s.lines) EXPECT_FALSE(has_tbhits(l)) << l;
    EXPECT_LT(cp_of(s.last_pv), TB_SCORE_ZONE) << s.last_pv;
}
