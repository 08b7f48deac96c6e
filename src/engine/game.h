// The game: its position (the calling thread's board and records, which the position command
// sets), the memory its searches keep from one to the next, and the tables a new game clears.
// A game lives on one thread, the one that sets its positions and runs its searches.
#pragma once

#include <cstdint>

#include "engine/level.h"

struct Game {
    bool new_game_pending = false;  // set by new_game, cleared when a search starts
    // The last search: the depth it reached and whether it searched its moves fully, which
    // together let the next one play the table's move at once.
    int previous_depth = 1000;
    bool previous_full = false;
    // The levels' move choice, seeded every game (from level_seed when it is not 0).
    LevelRandom level_random;
    uint64_t level_seed = 0;
};

// The start position, an empty history and cleared tables.
void new_game(Game& game);
// Empties what searches leave behind, as a new game does: the transposition and PV tables,
// the pawn table, the evaluation caches and the history, the helper threads' included; and
// reseeds the levels' choice.
void clear_search_tables(Game& game);
// The position command's arguments ("startpos" or "fen <FEN>", then "moves ..."), text after
// the command word and one separator.
void set_position(Game& game, const char* text, bool chess960);
