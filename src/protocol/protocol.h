// What the protocol front end offers the rest of the engine: start-up, the command loop
// and dispatcher, and the flags the other subsystems read.
#pragma once

#include <cstdint>

#include "search/control.h"  // search_running and pondering: the search's state the commands read

// The name and version, as the banner and `velkaro --version` print it.
inline constexpr char engine_name[] = "Velkaro 0085 TA 01 x64";

inline bool position_ready = false;    // the position set-up has run
inline bool new_game_pending = false;  // set by new_game, cleared when a search starts
inline bool uci_chess960 = false;      // UCI_Chess960: castling is read and written as king takes rook

// Start-up steps after the banner: every table in its order, then new_game.
void init_engine();
void print_banner();
void new_game();
// Empties what searches leave behind, as a new game does: the transposition and PV tables,
// the pawn table, the evaluation caches and the history, the helper threads' included.
void clear_search_tables();

void read_command();
void dispatch_command(char* line);
void send_id();
void send_ready();
// The SyzygyPath option: loads the tables of a ':'-separated list of directories ("<empty>"
// or nothing for none) and says in one info string line how many it found, up to how many men.
void set_syzygy_path(const char* path);
