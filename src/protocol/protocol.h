// What the protocol front end offers the rest of the engine: start-up, the command loop
// and dispatcher, and the flags the other subsystems read.
#pragma once

#include <cstdint>

inline bool search_running = false;    // a search is in progress
inline bool position_ready = false;    // the position set-up has run
inline bool pondering = false;         // searching on the opponent's time
inline bool new_game_pending = false;  // set by new_game, cleared when a search starts
inline bool uci_chess960 = false;      // UCI_Chess960: castling is read and written as king takes rook

// Start-up steps after the banner: every table in its order, then new_game.
void init_engine();
void print_banner();
void new_game();

void read_command();
void dispatch_command(char* line);
void send_id();
void send_ready();
// The SyzygyPath option: loads the tables of a ':'-separated list of directories ("<empty>"
// or nothing for none) and says in one info string line how many it found, up to how many men.
void set_syzygy_path(const char* path);
