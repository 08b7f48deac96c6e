// Standard input and output for the protocol: the line reader and the line writer.
#pragma once

#include <string>

// Reads one line of any length into line (without the newline and carriage returns, its white
// space normalised) and returns true; returns false at the end of input. Blocks until a whole
// line or the end has arrived.
bool read_line(std::string& line);

// Makes every run of spaces and tabs in line one space and drops those at its ends, in place:
// commands may have any amount of white space around and between their tokens.
void normalise_spaces(char* line);

// Writes text to standard output and flushes, unless output is switched off. One text is one
// write, so that lines written by two threads never mix.
void send_text(const char* text);
// Switches the writer on or off (the fuzzer searches silently).
void set_output_enabled(bool on);

// Appends every line read (">> line") and written ("<< line") from now on to the file at path,
// or to none for an empty path. A file that cannot be opened is said in one info string line.
void set_debug_log(const char* path);
