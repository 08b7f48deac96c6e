// Setting up a position: the FEN reader, the from-scratch derivation of the board and the
// first record, and the checks that report an unusable position.
#pragma once

// What the last set-up found: the "error positional: " lines it printed, and whether the
// position is sound enough to search (a refused castling right alone leaves it so).
struct SetupReport {
    int errors = 0;
    bool sound = false;
};
inline SetupReport last_setup;

// Reads the six FEN fields at the start of text, sets the position up and returns the
// place just after the last field read (never past the end of text).
const char* read_fen(const char* text);
inline char* read_fen(char* text) { return const_cast<char*>(read_fen(static_cast<const char*>(text))); }

// Fills piece_on from a FEN placement field; anything past the 64 squares is ignored.
void read_placement(const char* field);

// Derives bitboards, occupancies, king squares, keys, material, piece-square total and the
// evaluation's attack data from piece_on, the side to move and the current record's rights,
// fifty count and en passant square; reports what is wrong with the position.
void setup_position();

// Prints "error positional: " and text as one line.
void report_position_error(const char* text);

// Where the set-up's and the move list's lines go: standard output, until start-up installs the
// protocol's writer (which also logs them, and can be switched off).
void print_to_stdout(const char* text);
inline void (*send_message)(const char* text) = print_to_stdout;
