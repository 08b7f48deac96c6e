#include "protocol/input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Our own buffer over fd 0, so that the pending-input test sees everything already read
// from the pipe as well as what the pipe still holds.
char in_buf[LINE_BUFFER_SIZE];
int in_start = 0;
int in_end = 0;
bool in_eof = false;

// Input from memory instead of fd 0 (the fuzzer's): what remains of it.
const char* mem_data = nullptr;
size_t mem_left = 0;
bool from_memory = false;

// Reads more bytes from fd 0 into the buffer; false when none came (end of input or error).
bool fill() {
    if (in_start > 0) {
        std::memmove(in_buf, in_buf + in_start, in_end - in_start);
        in_end -= in_start;
        in_start = 0;
    }
    if (in_end == LINE_BUFFER_SIZE) return true;
    if (from_memory) {
        // The end of memory input is no end of the program: it just has nothing more.
        size_t n = std::min(mem_left, size_t(LINE_BUFFER_SIZE - in_end));
        std::memcpy(in_buf + in_end, mem_data, n);
        mem_data += n;
        mem_left -= n;
        in_end += int(n);
        return n > 0;
    }
    for (;;) {
        ssize_t n = ::read(0, in_buf + in_end, LINE_BUFFER_SIZE - in_end);
        if (n > 0) {
            in_end += int(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        in_eof = true;
        return false;
    }
}

// One line as it came, without its newline and carriage returns.
bool read_raw_line(char* buffer) {
    int len = 0;
    for (;;) {
        while (in_start < in_end) {
            char c = in_buf[in_start++];
            if (c == '\n') {
                buffer[len] = 0;
                return true;
            }
            // A line of more than 65,535 characters is cut there: its 65,535th character gives
            // way to the terminator and the remainder arrives as the next line.
            if (len == LINE_BUFFER_SIZE - 2) {
                buffer[len] = 0;
                return true;
            }
            if (c != '\r') buffer[len++] = c;
        }
        if (in_eof || !fill()) {
            if (from_memory && len == 0) return false;
            // A last line without a newline still counts; after it, the input has ended.
            buffer[len] = 0;
            return len > 0;
        }
    }
}
}  // namespace

void normalise_spaces(char* line) {
    char* out = line;
    for (const char* p = line; *p; ++p) {
        if (*p != ' ' && *p != '\t') *out++ = *p;
        else if (out != line && out[-1] != ' ') *out++ = ' ';
    }
    if (out != line && out[-1] == ' ') --out;
    *out = 0;
}

bool read_line(char* buffer) {
    if (!read_raw_line(buffer)) return false;
    normalise_spaces(buffer);
    return true;
}

bool input_waiting() {
    // A complete line (or the end of input) is waiting; a partial line is not, so that the
    // search never blocks on a line still being written.
    auto line_buffered = [] {
        return in_eof || in_end - in_start >= LINE_BUFFER_SIZE - 1 ||
               std::memchr(in_buf + in_start, '\n', in_end - in_start) != nullptr;
    };
    if (line_buffered()) return true;
    if (from_memory) return mem_left > 0 && fill() && line_buffered();
    pollfd p{0, POLLIN, 0};
    // Nothing pending, or the poll itself failed (a signal): ask again at the next call.
    if (::poll(&p, 1, 0) <= 0) return false;
    // Readable (or hung up): one read cannot block now.
    fill();
    return line_buffered();
}

bool wait_for_input(int timeout_ms) {
    if (input_waiting()) return true;
    if (from_memory) return false;  // memory input never grows
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    return input_waiting();
}

bool input_may_arrive() { return !from_memory || input_waiting(); }

void set_input_memory(const char* data, size_t size) {
    from_memory = true;
    mem_data = data;
    mem_left = size;
    in_start = in_end = 0;
    in_eof = false;
}

void send_text(const char* text) {
    if (!output_enabled) return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}
