// Standard input and output for the protocol: the line reader, the non-blocking
// test for waiting input and the bounded wait for it. The clock is the search's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "search/clock.h"

constexpr int LINE_BUFFER_SIZE = 65536;

// Reads one line of at most 65,535 characters into buffer (without the newline, its white space
// normalised) and returns true; returns false at the end of input.
bool read_line(char* buffer);

// Makes every run of spaces and tabs in line one space and drops those at its ends, in place:
// commands may have any amount of white space around and between their tokens.
void normalise_spaces(char* line);

// True when input bytes are pending, without waiting; also true at the end of input, so
// that the reader is called and finds it.
bool input_waiting();

// Waits at most timeout_ms (without spinning) until input_waiting would report input; returns
// what it reports then.
bool wait_for_input(int timeout_ms);

// False once no further command can arrive: memory input without another complete line.
// Standard input can always bring more, or its end, which input_waiting reports.
bool input_may_arrive();

// Reads input from memory from now on instead of standard input (for the fuzzer); its end
// means no more input rather than the end of the program.
void set_input_memory(const char* data, size_t size);


// Writes text to standard output and flushes, unless output is switched off (the
// developer tool's benchmarks search silently).
inline bool output_enabled = true;
void send_text(const char* text);
