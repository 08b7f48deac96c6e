// The position command and coordinate move text in both directions.
#pragma once

#include "board/types.h"

// text: the command line after "position" and one separator.
void position_command(const char* text);
// Plays the space-separated coordinate moves of text on the current position.
void apply_moves(const char* text);
// Adds the castling or en passant kind to a code built from text.
Move complete_move_code(int code);
// Writes the text of move (at most five characters) into buffer and returns it.
char* move_text(Move move, char* buffer);
// Makes move for the side to move without counting it towards a supervisor call.
void play_move(Move move);
