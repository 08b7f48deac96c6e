// go: the limits, the settings and the game in, one search run, the move to play out. The
// engine decides everything between (the budget and the stop rules, the levels' budget and
// choice, the best thread's result, the tablebase root); the protocol only hears of it through
// the reporter it hands in, and stops it through the engine's signal.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "search/tablebase.h"
#include "search/threads.h"

// What a report may read of the search it reports: fixed at its go.
struct SearchInfo {
    bool searched = false;   // false: the position failed its checks, nothing was searched
    int64_t start_time = 0;  // microseconds: the base of every elapsed time
    int multi_pv = 1;        // lines the interface asked for
    bool chess960 = false;   // the notation of the moves
    bool tables_loaded = false;
    int tb_outcome = TB_OUTCOME_FAILED;  // the root's tablebase outcome, when it was ranked
    bool tb_rule50 = true;
    bool show_wdl = false;      // scores carry their win, draw and loss chances
    // The game's keys, the set-up position first and the root last: a line walked to its end
    // counts repetitions of the game against them.
    const uint64_t* game_keys = nullptr;
    int game_key_count = 0;
};

// The move a search settled on: a thread's result (move 0: no legal move; its line walked in
// the PV table of the thread that found it), and whether a strength level drew it among the
// root lines.
struct GoResult : ThreadResult {
    bool drawn = false;
};

// How a search is reported (depths in half plies). The engine calls these on the searching
// thread; every one may be left at its default, which says nothing.
struct Reporter {
    void (*search_started)(const SearchInfo&) = [](const SearchInfo&) {};
    void (*depth_started)(const SearchInfo&, int depth) = [](const SearchInfo&, int) {};
    void (*root_move_started)(const SearchInfo&, int depth, Move m, int number) = [](const SearchInfo&, int, Move, int) {};
    // The main thread's best move heads a new line scoring score, at depth.
    void (*new_best_line)(const SearchInfo&, int depth, int score) = [](const SearchInfo&, int, int) {};
    // With several lines: a pass is complete and the thread's root_lines hold its lines.
    void (*lines_done)(const SearchInfo&, int depth) = [](const SearchInfo&, int) {};
    // The main thread has completed the iteration of depth (before the stop rules look at it).
    void (*iteration_done)(const SearchInfo&, int depth) = [](const SearchInfo&, int) {};
    // At every period check: elapsed microseconds since the go.
    void (*still_searching)(const SearchInfo&, int64_t elapsed) = [](const SearchInfo&, int64_t) {};
    // The search has ended with result, the board at its root: the final lines and bestmove.
    void (*search_done)(const SearchInfo&, const GoResult& result) = [](const SearchInfo&, const GoResult&) {};
};

// Searches the game's current position under limits with a copy of the engine's settings, and
// reports it through report, search_done included; a position that failed its checks is not
// searched and reports no move. Returns with the position as the position command left it
// and the helpers stopped.
GoResult go(Engine& engine, const GoLimits& limits, const Reporter& report);
