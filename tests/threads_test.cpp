// Several search threads over one transposition table: entries torn by concurrent writes never
// reach the board, threaded searches leave the root as they found it and keep finding forced
// results, and the protocol behaves with helpers running as it does without them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "test_engine.h"
#include "board/make_move.h"
#include "board/see.h"
#include "engine_process.h"
#include "search_fixture.h"
#include "skip_without_tables.h"
#include "eval/evaluate.h"
#include "engine/fen.h"
#include "protocol/go_command.h"
#include "protocol/input.h"
#include "engine/moves.h"
#include "protocol/report.h"
#include "protocol/protocol.h"
#include "search/root.h"
#include "search/threads.h"
#include "search/tt.h"

namespace {

// Roots with castling, en passant, promotions, a check and a forced mate, so that odd table
// moves meet every special kind of move.
const char* const roots[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// The legal moves of the current position, found without the generators: every move code that
// passes the pseudo-legality test and leaves the mover's king safe.
std::vector<Move> legal_moves() {
    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
    const bool white = bt.board.white_to_move;
    std::vector<Move> moves;
    for (unsigned code = 1; code < 0x8000; ++code) {
        const Move m = Move(code);
        if (!(white ? is_pseudo_legal_white(m) : is_pseudo_legal_black(m))) continue;
        white ? make_move<WHITE>(m) : make_move<BLACK>(m);
        evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, m);
        if ((white ? bt.cur->white_king_checkers : bt.cur->black_king_checkers) == 0) moves.push_back(m);
        white ? unmake_move<WHITE>(m) : unmake_move<BLACK>(m);
    }
    return moves;
}

// The board and the incremental fields of the current record, to compare after a search.
struct RootState {
    Board b;
    PlyState rec;
    RootState() : b(bt.board), rec(*bt.cur) {}
    void expect_same(const char* fen) const {
        SCOPED_TRACE(fen);
        expect_same_position(b, rec);
    }
};

// Searches fen silently to depth as the go handler does; the position stays current.
void search_to_depth(const char* fen, int depth, const Reporter& report = uci_reporter()) {
    new_game(test_engine().game);
    read_fen(fen);
    const std::string line = "go depth " + std::to_string(depth);
    go(test_engine(), parse_go(line.c_str()), report);
}

// Runs with the developer tool's settings (no output, no input read during a search) and puts
// the engine's state back afterwards.
class QuietSearch : public testing::Test {
protected:
    void SetUp() override {
        set_output_enabled(false);
    }
    void TearDown() override {
        set_search_threads(1);
        set_hash_size(64);
        set_output_enabled(true);
        new_game(test_engine().game);
    }
};

std::mt19937_64 rng(20260121);

// An entry for lock with every other field arbitrary, as a slot written half by one thread and
// half by another may read: mostly a man of either side moving anywhere with any move kind,
// sometimes any 15 bits; any flags and ages, any depths; scores anywhere in the score range.
TransEntry torn_entry(uint32_t lock) {
    TransEntry e{};
    e.lock = lock;
    e.flags = uint8_t(rng() & 31);
    e.age = uint8_t(rng());
    // Mostly the depths the search writes near the leaves, so that the search goes on.
    e.depth_upper = uint8_t(rng() % 8 ? rng() % 24 : rng());
    e.depth_lower = uint8_t(rng() % 8 ? rng() % 24 : rng());
    if (rng() % 4 == 0) {
        e.move = uint16_t(rng() & 0x7FFF);
    } else {
        Bitboard men = bt.board.piece_bb[WHITE_PIECES] | bt.board.piece_bb[BLACK_PIECES];
        for (int skip = int(rng() % popcount(men)); skip > 0; --skip) men &= men - 1;
        e.move = uint16_t((rng() % 8) << 12 | lsb(men) << 6 | (rng() % 64));
    }
    e.score_lower = int16_t(int(rng() % 60001) - 30000);
    e.score_upper = int16_t(int(rng() % 60001) - 30000);
    return e;
}

// At every period check of the search, fills the buckets of the positions on the current
// search line with torn entries for their own locks; the next iterations probe them all again.
void tear_the_line(const SearchInfo&, int64_t) {
    for (PlyState* r = bt.ply_stack + 1; r <= bt.cur; ++r) {
        TransEntry* bucket = tt_bucket(r->key);
        for (int i = 0; i < TT_BUCKET_SIZE; ++i)
            if (rng() % 2) bucket[i] = torn_entry(tt_lock(r->key));
    }
}

}  // namespace

TEST_F(QuietSearch, TornTableEntriesNeverReachTheBoard) {
    Reporter tearing;
    tearing.still_searching = tear_the_line;
    for (const char* fen : roots) {
        new_game(test_engine().game);
        read_fen(fen);
        const std::vector<Move> legal = legal_moves();
        const RootState before;
        search_to_depth(fen, 14, tearing);
        before.expect_same(fen);
        EXPECT_NE(std::find(legal.begin(), legal.end(), st.best_move), legal.end()) << fen << " " << st.best_move;
    }
}

TEST_F(QuietSearch, ThreadedSearchesLeaveTheRootAndPlayALegalMove) {
    // A small table, so that the threads keep writing into each other's buckets.
    set_hash_size(4);
    for (int threads : {4, 2, 8}) {
        set_search_threads(threads);
        ASSERT_EQ(search_threads(), threads);
        for (const char* fen : roots) {
            SCOPED_TRACE(threads);
            new_game(test_engine().game);
            read_fen(fen);
            const std::vector<Move> legal = legal_moves();
            const RootState before;
            search_to_depth(fen, 9);
            before.expect_same(fen);
            EXPECT_NE(std::find(legal.begin(), legal.end(), st.best_move), legal.end()) << fen << " " << st.best_move;
            EXPECT_GE(total_node_count(), node_count());
        }
    }
}

TEST_F(QuietSearch, ThreadedSearchesFindForcedMates) {
    struct Row {
        const char* fen;
        const char* move;  // the only mating first move, or null when there are several
        int plies;         // mate in this many plies
    };
    const Row rows[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 1},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 4", "f3f7", 1},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", nullptr, 3},
    };
    set_search_threads(4);
    for (const Row& r : rows) {
        search_to_depth(r.fen, 8);
        char text[8];
        const Square from = move_from(st.best_move), to = move_to(st.best_move);
        std::snprintf(text, sizeof text, "%c%c%c%c", 'a' + (from & 7), '1' + (from >> 3), 'a' + (to & 7), '1' + (to >> 3));
        if (r.move) {
            EXPECT_STREQ(text, r.move) << r.fen;
        }
        EXPECT_EQ(st.best_score, SCORE_MATE - r.plies) << r.fen;
    }
}

namespace {
// A started engine with its identification read, the given number of threads and position.
void start(EngineProcess& engine, int threads, const std::string& position = "position startpos") {
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("uciok"));
    engine.send("setoption name Threads value " + std::to_string(threads));
    engine.send(position);
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok"));
}

// The lines up to and including the next bestmove, or what came before a timeout.
std::vector<std::string> lines_to_bestmove(EngineProcess& engine, int timeout_ms = 30000) {
    std::vector<std::string> lines;
    while (auto line = engine.read_line(timeout_ms)) {
        lines.push_back(*line);
        if (line->rfind("bestmove", 0) == 0) break;
    }
    return lines;
}

// A search's lines without what depends on the clock: the load lines, and the time and speed
// figures of the others.
std::vector<std::string> timeless(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (std::string l : lines) {
        if (l.find(" cpuload ") != std::string::npos) continue;
        for (const char* word : {" time ", " nps "}) {
            const size_t at = l.find(word);
            if (at != std::string::npos) l.erase(at, l.find(' ', at + std::strlen(word)) - at);
        }
        out.push_back(l);
    }
    return out;
}
}  // namespace

TEST(ThreadsProtocol, OneThreadAfterManyIsTheSingleThreadedEngine) {
    EngineProcess plain, resized;
    start(plain, 1);
    start(resized, 8);
    resized.send("go depth 6");
    ASSERT_FALSE(lines_to_bestmove(resized).empty());
    resized.send("setoption name Threads value 1");
    for (EngineProcess* e : {&plain, &resized}) {
        e->send("ucinewgame");
        e->send("position startpos moves e2e4 c7c5");
        e->send("go depth 9");
    }
    const auto a = timeless(lines_to_bestmove(plain)), b = timeless(lines_to_bestmove(resized));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST(ThreadsProtocol, CommandsDuringAThreadedSearch) {
    // Each row: what is sent once the search runs, and whether a bestmove must follow.
    struct Row {
        const char* go;
        std::vector<std::string> during;
        bool bestmove;
    };
    const Row rows[] = {
        {"go infinite", {"isready", "stop"}, true},
        {"go ponder wtime 2000 btime 2000", {"isready", "ponderhit"}, true},
        {"go ponder wtime 100000 btime 100000", {"ponderhit", "isready", "stop"}, true},
        {"go infinite", {"setoption name Threads value 1", "ucinewgame", "stop"}, true},
        {"go infinite", {"isready", "quit"}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.go + (" then " + r.during.back()));
        EngineProcess engine;
        start(engine, 4, "position startpos moves d2d4 g8f6");
        engine.send(r.go);
        engine.send("isready");
        ASSERT_TRUE(engine.wait_for("readyok", 5000));
        for (const std::string& line : r.during) engine.send(line);
        if (r.bestmove) {
            const auto lines = lines_to_bestmove(engine, 10000);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << lines.back();
            // Still searching with every thread afterwards, and still answering.
            engine.send("go depth 8");
            const auto next = lines_to_bestmove(engine, 30000);
            ASSERT_FALSE(next.empty());
            EXPECT_EQ(next.back().rfind("bestmove ", 0), 0u);
            engine.send("quit");
        }
        EXPECT_EQ(engine.wait_exit(10000), 0);
    }
}

namespace {
// The value after `word` in a line, or -1.
long long field(const std::string& line, const std::string& word) {
    const size_t at = line.find(" " + word + " ");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + word.size() + 2));
}
std::string first_pv_move(const std::string& line) {
    const size_t at = line.find(" pv ");
    return at == std::string::npos ? "" : line.substr(at + 4, line.find(' ', at + 4) - at - 4);
}
}  // namespace

// The analysis limits with helpers running: the node limit counts every thread's nodes, a
// proven mate ends the search, the helpers search only the listed root moves, and several
// lines come in score order; the move played heads the first line reported.
TEST(ThreadsProtocol, AnalysisLimitsCountEveryThread) {
    struct Row {
        std::string multipv, position, go;
        long long nodes_at_least, nodes_at_most;  // of the last variation line; -1: not checked
        std::vector<std::string> allowed;         // bestmove and every line's first move
        const char* score;                        // of the last line, or null
        size_t lines;                             // lines of the final report
    };
    const Row rows[] = {
        {"1", "position startpos", "go nodes 50000", 50000, 55000, {}, nullptr, 1},
        {"1", "position startpos moves e2e4", "go nodes 2000", 2000, 3000, {}, nullptr, 1},
        {"1", "position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", "go mate 2", -1, -1,
         {"d5f6"}, "mate 2", 1},
        {"1", "position startpos", "go depth 8 searchmoves a2a3 h2h3", -1, -1, {"a2a3", "h2h3"}, nullptr, 1},
        {"3", "position startpos moves e2e4 e7e5 g1f3 b8c6", "go depth 8", -1, -1, {}, nullptr, 3},
        {"2", "position startpos", "go depth 8 searchmoves a2a3 h2h3 g1f3", -1, -1, {"a2a3", "h2h3", "g1f3"}, nullptr, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.position + " " + r.go);
        EngineProcess engine;
        start(engine, 4, r.position);
        engine.send("setoption name MultiPV value " + r.multipv);
        engine.send(r.go);
        const auto out = lines_to_bestmove(engine, 30000);
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(out.back().rfind("bestmove ", 0), 0u) << out.back();
        const std::string best = out.back().substr(9, out.back().find(' ', 9) - 9);
        // The final report: the variation lines after the last "info depth" line.
        std::vector<std::string> final_lines;
        for (const std::string& l : out) {
            if (l.rfind("info depth ", 0) == 0) final_lines.clear();
            if (l.find(" pv ") != std::string::npos) final_lines.push_back(l);
        }
        ASSERT_GE(final_lines.size(), r.lines);
        final_lines.erase(final_lines.begin(), final_lines.end() - long(r.lines));
        const std::string& last = final_lines.back();
        if (r.nodes_at_least >= 0) {
            EXPECT_GE(field(last, "nodes"), r.nodes_at_least) << last;
            EXPECT_LE(field(last, "nodes"), r.nodes_at_most) << last;
        }
        if (r.score) {
            EXPECT_NE(last.find(std::string(" score ") + r.score + " "), std::string::npos) << last;
        }
        EXPECT_EQ(first_pv_move(final_lines.front()), best);
        std::vector<std::string> firsts;
        for (size_t i = 0; i < final_lines.size(); ++i) {
            const std::string move = first_pv_move(final_lines[i]);
            EXPECT_EQ(std::count(firsts.begin(), firsts.end(), move), 0) << final_lines[i];
            firsts.push_back(move);
            if (!r.allowed.empty()) {
                EXPECT_NE(std::find(r.allowed.begin(), r.allowed.end(), move), r.allowed.end()) << final_lines[i];
            }
            if (r.lines > 1) {
                EXPECT_EQ(field(final_lines[i], "multipv"), long(i + 1)) << final_lines[i];
                if (i > 0 && field(final_lines[i], "cp") != -1 && field(final_lines[i - 1], "cp") != -1) {
                    EXPECT_LE(field(final_lines[i], "cp"), field(final_lines[i - 1], "cp")) << final_lines[i];
                }
            }
        }
    }
}

// Tablebase probes from every thread at once: the helpers probe in the search beside the main
// thread, their hits count in the report, and they search only the root moves the tables keep.
TEST(ThreadsProtocol, TablebaseProbesFromEveryThread) {
    SKIP_WITHOUT_TABLES();
    struct Row {
        std::string position, multipv;
        const char* move_prefix;  // of every line's first move
    };
    const Row rows[] = {
        {"position fen 3rk3/8/8/3q4/8/8/3Q4/3RK3 w - - 0 1", "1", "d2d5"},  // simplifies into KRvK
        {"position fen 8/8/8/8/8/8/1k6/R3K3 w - - 0 1", "4", "a1"},         // only rook moves keep the win
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.position);
        EngineProcess engine;
        start(engine, 4, r.position);
        engine.send(std::string("setoption name SyzygyPath value ") + VELKARO_SYZYGY_DIR);
        ASSERT_TRUE(engine.wait_for("info string Found 35 tablebases"));
        engine.send("setoption name MultiPV value " + r.multipv);
        engine.send("go depth 12");
        const auto out = lines_to_bestmove(engine, 60000);
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(out.back().rfind("bestmove ", 0), 0u) << out.back();
        EXPECT_EQ(out.back().rfind(std::string("bestmove ") + r.move_prefix, 0), 0u) << out.back();
        std::vector<std::string> final_lines;
        for (const std::string& l : out) {
            if (l.rfind("info depth ", 0) == 0) final_lines.clear();
            if (l.find(" pv ") != std::string::npos) final_lines.push_back(l);
        }
        ASSERT_FALSE(final_lines.empty());
        for (const std::string& l : final_lines) {
            EXPECT_EQ(first_pv_move(l).rfind(r.move_prefix, 0), 0u) << l;
            EXPECT_GT(field(l, "tbhits"), 0) << l;
            EXPECT_GT(field(l, "cp"), 18976) << l;  // a tablebase win
        }
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(10000), 0);
    }
}
// The rule between two threads' results: a proven mate for the side to move first (the shorter
// the better), then the deeper iteration, then the better score; a tie keeps the other.
TEST(BestThread, ResultsPlayInOrderOfMateDepthAndScore) {
    constexpr int MATE_IN_3 = SCORE_MATE - 5, MATE_IN_5 = SCORE_MATE - 9, MATED_IN_2 = -SCORE_MATE + 4;
    struct Row {
        ThreadResult a, b;
        bool a_first;
    };
    const Row rows[] = {
        {{1, 10, 20}, {2, 90, 18}, true},              // deeper beats a better score
        {{1, 10, 18}, {2, 90, 20}, false},
        {{1, 30, 20}, {2, 10, 20}, true},              // equal depth: the better score
        {{1, 10, 20}, {2, 10, 20}, false},             // a tie keeps the other
        {{1, MATE_IN_5, 14}, {2, 300, 22}, true},      // a proven mate beats any depth
        {{1, 300, 22}, {2, MATE_IN_5, 14}, false},
        {{1, MATE_IN_3, 12}, {2, MATE_IN_5, 20}, true},  // the shorter mate
        {{1, MATE_IN_5, 20}, {2, MATE_IN_3, 12}, false},
        {{1, MATED_IN_2, 22}, {2, -40, 20}, true},     // being mated is no mate found: depth decides
        {{1, SCORE_MATE_ZONE, 22}, {2, 0, 24}, false},  // the zone's edge is no proven mate
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.a.score << "/" << r.a.depth << " against " << r.b.score << "/" << r.b.depth);
        EXPECT_EQ(plays_before(r.a, r.b), r.a_first);
    }
}

namespace {
// The words of a line after " pv ".
std::vector<std::string> pv_words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = line.find(" pv ");
    if (at == std::string::npos) return words;
    for (at += 4; at < line.size();) {
        const size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}
}  // namespace

// What is played and reported is one thread's completed iteration, the one that plays before
// every other thread's: its move, score and depth in the last line and the bestmove, and its
// line the walk of that thread's own PV table. After its last iteration the main thread waits
// until the helpers have searched ten times its nodes, so that they complete deeper iterations
// and their results get played too.
TEST_F(QuietSearch, PlayedAndReportedResultIsOneThreadsCompletedIteration) {
    Reporter waiting = uci_reporter();
    waiting.iteration_done = [](const SearchInfo&, int depth) {
        for (int waited = 0; depth == 20 && helper_node_count() < 10 * node_count() && waited < 20000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    set_search_threads(4);
    int from_helpers = 0;
    for (const char* fen : roots) {
        SCOPED_TRACE(fen);
        new_game(test_engine().game);
        read_fen(fen);
        set_output_enabled(true);
        testing::internal::CaptureStdout();
        go(test_engine(), parse_go("go depth 10"), waiting);
        const std::string out = testing::internal::GetCapturedStdout();
        set_output_enabled(false);

        std::vector<ThreadResult> done(static_cast<size_t>(search_threads()));
        completed_iterations(done.data());
        size_t k = 0;
        while (k < done.size() && !(done[k].move == st.best_move && done[k].score == st.best_score &&
                                    done[k].depth == st.best_depth))
            ++k;
        ASSERT_LT(k, done.size()) << "played: " << st.best_move << " " << st.best_score << " " << st.best_depth;
        for (const ThreadResult& other : done) EXPECT_FALSE(plays_before(other, done[k]));
        from_helpers += k > 0;

        std::string last, bestmove;
        for (size_t at = 0; at < out.size();) {
            const size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end - at);
            if (line.find(" pv ") != std::string::npos) last = line;
            if (line.rfind("bestmove ", 0) == 0) bestmove = line;
            at = end == std::string::npos ? out.size() : end + 1;
        }
        char score[24];
        EXPECT_NE(last.find(std::string(" score ") + score_text(done[k].score, score) + " depth " +
                            std::to_string(done[k].depth / 2) + " "),
                  std::string::npos)
            << last;
        const std::vector<std::string> pv = pv_words(last);
        ASSERT_FALSE(pv.empty()) << last;
        EXPECT_EQ(bestmove.substr(9, bestmove.find(' ', 9) - 9), pv[0]);

        // Every move after the first is the one that thread's table holds for the position.
        read_fen(fen);
        for (size_t i = 0; i < pv.size(); ++i) {
            const Move m = legal_move_named(pv[i].c_str(), pv[i].size());
            ASSERT_NE(m, 0) << pv[i];
            if (i == 0) {
                EXPECT_EQ(m, done[k].move);
            } else {
                const PvEntry* e = pv_find(done[k].pv_table, bt.cur->key);
                ASSERT_NE(e, nullptr) << pv[i];
                EXPECT_EQ(e->move, m & 0x7FFF) << pv[i];
            }
            play_move(m);
        }
    }
    EXPECT_GT(from_helpers, 0);
}
