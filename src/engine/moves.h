// The position command and coordinate move text in both directions.
#pragma once

#include <cstddef>

#include "board/types.h"

// Records a position command may fill above record 0. The rest of the ply stack and of the
// repetition list (both 1024 entries) stays free for the search; a longer game drops the
// records older than its last capture or pawn move.
constexpr int MAX_GAME_PLIES = 800;

// Coordinate moves are read and written in one of two notations: with chess960 castling is the
// king taking its own rook, otherwise the king's move to its castling square.

// text: the command line after "position" and one separator.
void position_command(const char* text, bool chess960 = false);
// Plays the space-separated coordinate moves of text on the current position. A move that is
// not legal there ends the list with one info string line naming it; the game's history never
// grows past MAX_GAME_PLIES.
void apply_moves(const char* text, bool chess960 = false);
// The legal move of the current position that the coordinate text (length characters) names,
// or 0. The position must be sound: one king each, the side not to move not in check.
Move legal_move_named(const char* text, size_t length, bool chess960 = false);
// Adds the castling or en passant kind to a code built from text. With chess960 a king taking
// its own rook becomes the castling with that rook.
Move complete_move_code(int code, bool chess960 = false);
// Writes the text of move (at most five characters) into buffer and returns it.
char* move_text(Move move, char* buffer, bool chess960 = false);
// Makes move for the side to move without counting it towards a supervisor call.
void play_move(Move move);
