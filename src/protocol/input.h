// Standard input and output for the protocol: the line reader, the non-blocking
// test for waiting input, and the millisecond clock.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int LINE_BUFFER_SIZE = 65536;

// Reads one line of at most 65,535 characters into buffer (without the newline) and returns
// true; returns false at the end of input.
bool read_line(char* buffer);

// True when input bytes are pending, without waiting; also true at the end of input, so
// that the reader is called and finds it.
bool input_waiting();

// Reads input from memory from now on instead of standard input (for the fuzzer); its end
// means no more input rather than the end of the program.
void set_input_memory(const char* data, size_t size);

// Milliseconds from a monotonic clock.
int64_t tick_ms();

// Writes text to standard output and flushes, unless output is switched off (the
// developer tool's benchmarks search silently).
inline bool output_enabled = true;
void send_text(const char* text);
