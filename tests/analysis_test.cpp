// What analysis clients ask of the engine, through the executable: node and mate limits,
// searchmoves, several principal variations, and hashfull on the report lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

constexpr const char* MIDDLEGAME = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7";

void start(EngineProcess& engine, const std::vector<std::string>& setup = {}) {
    engine.send("uci");
    ASSERT_TRUE(engine.wait_for("uciok"));
    for (const std::string& line : setup) engine.send(line);
    engine.send("isready");
    ASSERT_TRUE(engine.wait_for("readyok"));
}

// Every line up to and including bestmove, or up to a timeout (then the last entry is empty).
std::vector<std::string> search_output(EngineProcess& engine, const std::string& go, int timeout_ms = 60000) {
    engine.send(go);
    std::vector<std::string> lines;
    for (;;) {
        auto line = engine.read_line(timeout_ms);
        lines.push_back(line.value_or(""));
        if (!line || line->rfind("bestmove", 0) == 0) return lines;
    }
}

// The value after `word` in an info line, or -1.
long long field(const std::string& line, const std::string& word) {
    const size_t at = line.find(" " + word + " ");
    if (at == std::string::npos) return -1;
    return std::stoll(line.substr(at + word.size() + 2));
}
// The line without the words given and their values.
std::string without_fields(std::string line, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        const size_t at = line.find(" " + w + " ");
        if (at == std::string::npos) continue;
        const size_t end = line.find(' ', at + w.size() + 2);
        line.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return line;
}
std::string first_pv_move(const std::string& line) {
    const size_t at = line.find(" pv ");
    return at == std::string::npos ? "" : line.substr(at + 4, line.find(' ', at + 4) - at - 4);
}
std::string bestmove_of(const std::vector<std::string>& lines) {
    const std::string& last = lines.back();
    return last.rfind("bestmove ", 0) == 0 ? last.substr(9, last.find(' ', 9) - 9) : "";
}
// The variation lines of a search (those with a pv), in order.
std::vector<std::string> variation_lines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("info ", 0) == 0 && l.find(" pv ") != std::string::npos) out.push_back(l);
    return out;
}

// Whether move is legal in position: the engine refuses a list's illegal move by name.
bool is_legal(EngineProcess& engine, const std::string& position, const std::string& move) {
    const bool has_list = position.find(" moves ") != std::string::npos;
    engine.send(position + (has_list ? " " : " moves ") + move);
    engine.send("isready");
    bool refused = false;
    for (;;) {
        auto line = engine.read_line(10000);
        if (!line) return false;
        if (*line == "readyok") return !refused;
        refused |= line->rfind("info string illegal move", 0) == 0;
    }
}

}  // namespace

// The search ends by itself once about N nodes are searched, even for small N, and still
// plays a legal move; with a tighter limit of another kind, that one ends it.
TEST(Analysis, NodeLimitEndsTheSearchClosely) {
    const struct {
        const char* position;
        const char* go;
        long long at_least, at_most;
    } rows[] = {
        {"position startpos", "go nodes 1000", 1000, 1100},
        {"position startpos", "go nodes 50000", 50000, 51000},
        {"position fen 2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", "go nodes 1000", 1000, 1100},
        {"position startpos moves e2e4 e7e5", "go nodes 1", 0, 100},
        {"position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1", "go nodes 20", 0, 100},
        {"position startpos", "go depth 3 nodes 10000000", 0, 10000000},
        {"position startpos", "go nodes 3000 wtime 600000 btime 600000", 3000, 3100},
    };
    EngineProcess engine;
    start(engine);
    for (const auto& r : rows) {
        engine.send(r.position);
        const auto lines = search_output(engine, r.go, 20000);
        ASSERT_NE(lines.back(), "") << r.go << ": no bestmove";
        const auto variations = variation_lines(lines);
        ASSERT_FALSE(variations.empty()) << r.go;
        const long long nodes = field(variations.back(), "nodes");
        EXPECT_GE(nodes, r.at_least) << r.position << " " << r.go;
        EXPECT_LE(nodes, r.at_most) << r.position << " " << r.go;
        const std::string best = bestmove_of(lines);
        EXPECT_TRUE(is_legal(engine, r.position, best)) << r.position << " " << r.go << ": " << best;
    }
}

// A proven mate within the limit ends the search with its score and the mating move.
TEST(Analysis, MateLimitEndsOnAProvenMate) {
    const struct {
        const char* fen;
        const char* go;
        const char* score;
        const char* mating_move;
    } rows[] = {
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", "go mate 2", "mate 2", "d5f6"},
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "go mate 2", "mate 2", "g2g1"},
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "go mate 5", "mate 2", "g2g1"},
        {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", "go mate 3 wtime 600000 btime 600000", "mate 3", "b1g6"},
    };
    EngineProcess engine;
    start(engine);
    for (const auto& r : rows) {
        engine.send(std::string("position fen ") + r.fen);
        const auto lines = search_output(engine, r.go, 30000);
        ASSERT_NE(lines.back(), "") << r.fen << ": no bestmove";
        const auto variations = variation_lines(lines);
        ASSERT_FALSE(variations.empty()) << r.fen;
        EXPECT_NE(variations.back().find(std::string(" score ") + r.score + " "), std::string::npos) << variations.back();
        EXPECT_EQ(bestmove_of(lines), r.mating_move) << r.fen;
    }
}

// Without such a mate the search runs until stop, as an infinite one, unless another limit
// ends it first.
TEST(Analysis, MateLimitWithoutTheMateWaitsForStop) {
    const struct {
        const char* fen;
        const char* go;
        bool ends_alone;
    } rows[] = {
        {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10", "go mate 1", false},
        {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", "go mate 3", false},  // every depth is reached at once
        {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", "go mate 3 depth 6", true},
        {"startpos", "go mate 3 movetime 200", true},
        // Told to search until stop, a found mate does not end it either.
        {"6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "go infinite mate 2", false},
    };
    EngineProcess engine;
    start(engine);
    for (const auto& r : rows) {
        engine.send(std::string(r.fen) == "startpos" ? "position startpos" : std::string("position fen ") + r.fen);
        engine.send(r.go);
        auto early = engine.wait_for("bestmove", 1500);
        EXPECT_EQ(early.has_value(), r.ends_alone) << r.fen << " " << r.go;
        if (early) continue;
        engine.send("stop");
        EXPECT_TRUE(engine.wait_for("bestmove", 5000)) << r.fen << " " << r.go;
    }
}

// Only the listed legal moves are searched at the root; a list naming no legal move leaves
// every move in. The first position's mate in one is left out on purpose.
TEST(Analysis, SearchmovesRestrictTheRoot) {
    const struct {
        const char* position;
        const char* go;
        std::set<std::string> allowed;
    } rows[] = {
        {"position startpos", "go depth 6 searchmoves a2a3 h2h3", {"a2a3", "h2h3"}},
        {"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 6 searchmoves g1f1 h2h3", {"g1f1", "h2h3"}},
        {"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go searchmoves d1d5 e1e8 depth 6", {"d1d5"}},
        {"position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "go depth 6 searchmoves e2e4 a1a8", {"d1d8"}},
        {"position startpos moves e2e4", "go nodes 5000 searchmoves g8f6", {"g8f6"}},
    };
    EngineProcess engine;
    start(engine);
    for (const auto& r : rows) {
        engine.send(r.position);
        const auto lines = search_output(engine, r.go);
        const std::string best = bestmove_of(lines);
        EXPECT_TRUE(r.allowed.count(best)) << r.position << " " << r.go << ": " << best;
        for (const std::string& v : variation_lines(lines))
            EXPECT_TRUE(r.allowed.count(first_pv_move(v))) << r.go << ": " << v;
    }
}

// With MultiPV K each reported depth brings K lines numbered 1..K, distinct first moves, best
// first; the final report repeats them and bestmove is the first line's move. K above the
// number of legal moves reports them all.
TEST(Analysis, MultiPvLinesInScoreOrder) {
    const struct {
        const char* position;
        int multipv;
        size_t lines;
    } rows[] = {
        {"position fen r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7", 3, 3},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6", 3, 3},
        {"position fen 7k/8/8/8/8/8/6q1/7K w - - 0 1", 4, 1},
        {"position fen k7/8/8/8/8/p7/P6P/K7 w - - 0 1", 5, 3},
        // Lines whose scores move by hundreds from one depth to the next, and moves that
        // enter the lines from below: each line's window has to widen until it holds.
        {"position fen 7k/6R1/7P/3n1K2/8/8/8/8 w - - 29 103", 3, 3},
        {"position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 3},
    };
    for (const auto& r : rows) {
        const std::string position = r.position;
        EngineProcess engine;
        // The option's name in lower case, as some interfaces send it.
        start(engine, {"setoption name multipv value " + std::to_string(r.multipv), position});
        const auto lines = search_output(engine, "go depth 8");
        ASSERT_NE(lines.back(), "") << position << ": no bestmove";
        // Group the variation lines of each depth; the final report is the last group.
        std::vector<std::vector<std::string>> groups;
        for (const std::string& v : variation_lines(lines)) {
            const long long k = field(v, "multipv");
            if (r.lines == 1 && k == -1) {
                groups.push_back({v});
                continue;
            }
            ASSERT_GE(k, 1) << v;
            if (k == 1) groups.emplace_back();
            ASSERT_FALSE(groups.empty()) << v;
            ASSERT_EQ(size_t(k), groups.back().size() + 1) << v;
            groups.back().push_back(v);
        }
        ASSERT_GE(groups.size(), 2u) << position;
        for (const auto& g : groups) {
            ASSERT_EQ(g.size(), r.lines) << position << "\n" << g.front();
            std::set<std::string> firsts;
            for (size_t i = 0; i < g.size(); ++i) {
                firsts.insert(first_pv_move(g[i]));
                EXPECT_EQ(field(g[i], "depth"), field(g[0], "depth")) << g[i];
                if (i > 0 && field(g[i], "cp") != -1 && field(g[i - 1], "cp") != -1) {
                    EXPECT_LE(field(g[i], "cp"), field(g[i - 1], "cp")) << g[i - 1] << "\n" << g[i];
                }
            }
            EXPECT_EQ(firsts.size(), g.size()) << position;
        }
        EXPECT_EQ(bestmove_of(lines), first_pv_move(groups.back().front())) << position;
    }
}

// MultiPV 1, set explicitly or after another value, searches and reports exactly as the
// default does: the same lines but for the clock's fields.
TEST(Analysis, MultiPvOneIsTheDefaultSearch) {
    auto without_clock = [](std::vector<std::string> lines) {
        std::vector<std::string> kept;
        for (std::string& l : lines) {
            if (l.find(" cpuload ") != std::string::npos || l.rfind("info currmove", 0) == 0) continue;
            kept.push_back(without_fields(l, {"time", "nps"}));
        }
        return kept;
    };
    const std::vector<std::vector<std::string>> setups = {
        {},
        {"setoption name MultiPV value 1"},
        {"setoption name MultiPV value 4", "setoption name MultiPV value 1"},
    };
    std::vector<std::string> reference;
    for (const auto& setup : setups) {
        EngineProcess engine;
        start(engine, setup);
        engine.send(std::string("position fen ") + MIDDLEGAME);
        const auto lines = without_clock(search_output(engine, "go depth 9"));
        ASSERT_NE(lines.back(), "") << "no bestmove";
        for (const std::string& l : lines) EXPECT_EQ(l.find("multipv"), std::string::npos) << l;
        if (reference.empty()) reference = lines;
        else EXPECT_EQ(lines, reference) << (setup.empty() ? "" : setup.back());
    }
}

// The variation and load lines carry hashfull, per mille; a search that has filled a small
// table shows it.
TEST(Analysis, HashfullOnVariationAndLoadLines) {
    EngineProcess engine;
    start(engine, {"setoption name Hash value 4", std::string("position fen ") + MIDDLEGAME});
    engine.send("go infinite");
    auto load = engine.wait_for("info time", 20000);
    while (load && load->find(" cpuload ") == std::string::npos) load = engine.wait_for("info time", 20000);
    ASSERT_TRUE(load) << "no load line";
    engine.send("stop");
    std::vector<std::string> rest;
    for (auto line = engine.read_line(10000); line; line = engine.read_line(10000)) {
        rest.push_back(*line);
        if (line->rfind("bestmove", 0) == 0) break;
    }
    const auto variations = variation_lines(rest);
    ASSERT_FALSE(variations.empty());
    const std::string load_line = *load;
    for (const std::string* l : {&load_line, &variations.back()}) {
        const long long h = field(*l, "hashfull");
        EXPECT_GT(h, 0) << *l;
        EXPECT_LE(h, 1000) << *l;
    }
}

// Mates met in the table keep their true distance. The positions four and two plies down a
// mate in 7 are searched first, so that the later searches find their mates stored where they
// lie two and four plies deeper than at the first search's root; with three threads, searches
// of one position in turn meet the helpers' entries too. Every mate a search reports is the
// true distance (Stockfish agrees on all three), and the last line of each is the mate as far
// as it goes: never longer than the distance, and ending in checkmate when it is that long.
TEST(Analysis, MatesFoundThroughTheTableKeepTheirDistance) {
    const std::string root = "position fen 7k/6R1/7P/3n1K2/8/8/8/8 w - - 29 103";
    struct Search { std::string moves; int mate; };
    const struct {
        const char* threads;
        std::vector<Search> searches;
    } rows[] = {
        {"1", {{" moves g7f7 d5f4 f5f4 h8g8", 5}, {" moves g7f7 d5f4", 6}, {"", 7}}},
        {"3", {{"", 7}, {"", 7}, {"", 7}, {" moves g7f7 d5f4", 6}, {"", 7}}},
    };
    for (const auto& row : rows) {
        EngineProcess engine;
        start(engine, {std::string("setoption name Threads value ") + row.threads});
        for (const Search& s : row.searches) {
            SCOPED_TRACE(std::string("threads ") + row.threads + ", position" + s.moves);
            engine.send(root + s.moves);
            const auto lines = search_output(engine, "go depth 18");
            ASSERT_FALSE(lines.back().empty()) << "no bestmove";
            const auto variations = variation_lines(lines);
            ASSERT_FALSE(variations.empty());
            // Shallow iterations may not see the mate, or only a longer one; none sees a shorter
            // one, and the last sees the shortest.
            for (const std::string& l : variations) {
                const size_t at = l.find(" score mate ");
                if (at == std::string::npos) continue;
                const int mate = std::stoi(l.substr(at + 12));
                EXPECT_GE(mate, s.mate) << l;
                if (&l == &variations.back()) {
                    EXPECT_EQ(mate, s.mate) << l;
                }
            }
            ASSERT_NE(variations.back().find(" score mate "), std::string::npos) << variations.back();
            // The last line played out in the engine: legal, and no longer than the mate.
            const std::string& last = variations.back();
            const std::string pv = last.substr(last.find(" pv ") + 4);
            const int plies = int(std::count(pv.begin(), pv.end(), ' ')) + 1;
            EXPECT_LE(plies, 2 * s.mate - 1) << last;
            engine.send(root + (s.moves.empty() ? " moves" : s.moves) + " " + pv);
            const auto after = search_output(engine, "go depth 1");
            for (const std::string& l : after) EXPECT_EQ(l.rfind("info string", 0), std::string::npos) << l;
            if (plies == 2 * s.mate - 1) {
                EXPECT_EQ(after.back(), "bestmove NULL") << last;
                EXPECT_NE(after.front().find(" score mate 0 "), std::string::npos) << after.front();
            }
        }
    }
}

// An infinite search that has reached its depth holds until stop without working: its load
// lines read the idle process (the figure was once the wall time over itself, 999). Every
// line that counts nodes shows a rate above 0, however short the search.
TEST(Analysis, LoadAndRateWhileASearchHolds) {
    EngineProcess engine;
    start(engine, {"position startpos"});
    engine.send("go infinite depth 6");
    auto load = engine.wait_for("info time", 20000);
    while (load && load->find(" cpuload ") == std::string::npos) load = engine.wait_for("info time", 20000);
    ASSERT_TRUE(load) << "no load line";
    EXPECT_LT(field(*load, "cpuload"), 500) << *load;
    const auto lines = search_output(engine, "stop");
    ASSERT_FALSE(lines.back().empty()) << "no bestmove";
    for (const std::string& l : lines) {
        if (field(l, "nodes") > 0) {
            EXPECT_GT(field(l, "nps"), 0) << l;
        }
    }
}
