#include "protocol/input.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
// Our own buffer over fd 0: read() hands over what the pipe holds, lines or not.
char in_buf[65536];
size_t in_start = 0;
size_t in_end = 0;
bool in_eof = false;

std::atomic<bool> output_enabled{true};
std::mutex output_mutex;  // one line at a time, to standard output and to the log
std::FILE* debug_log = nullptr;

// Appends each line of text to the log with its direction; the output mutex is held.
void log_lines(const char* direction, const char* text) {
    if (!debug_log) return;
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, '\n');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        std::fprintf(debug_log, "%s %.*s\n", direction, int(n), p);
        p += n + (end ? 1 : 0);
    }
    std::fflush(debug_log);
}

// Reads more bytes from fd 0; false at the end of input or on an error.
bool fill() {
    in_start = in_end = 0;
    for (;;) {
        const ssize_t n = ::read(0, in_buf, sizeof in_buf);
        if (n > 0) {
            in_end = size_t(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        in_eof = true;
        return false;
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

bool read_line(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (in_start == in_end && (in_eof || !fill())) {
            // A last line without a newline still counts; after it, the input has ended.
            if (!any) return false;
            break;
        }
        any = true;
        const char* begin = in_buf + in_start;
        const void* nl = std::memchr(begin, '\n', in_end - in_start);
        const size_t n = nl ? size_t(static_cast<const char*>(nl) - begin) : in_end - in_start;
        line.append(begin, n);
        in_start += n;
        if (nl) {
            ++in_start;
            break;
        }
    }
    std::erase(line, '\r');
    // A NUL byte ends the command, as it would for any C string reader.
    line.resize(std::strlen(line.c_str()));
    normalise_spaces(line.data());
    line.resize(std::strlen(line.c_str()));
    {
        std::lock_guard lock(output_mutex);
        log_lines(">>", line.empty() ? " " : line.c_str());
    }
    return true;
}

void send_text(const char* text) {
    if (!output_enabled.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(output_mutex);
    std::fputs(text, stdout);
    std::fflush(stdout);
    log_lines("<<", text);
}

void set_output_enabled(bool on) { output_enabled.store(on, std::memory_order_relaxed); }

void set_debug_log(const char* path) {
    bool failed = false;
    {
        std::lock_guard lock(output_mutex);
        if (debug_log) std::fclose(debug_log);
        debug_log = *path ? std::fopen(path, "a") : nullptr;
        failed = *path && !debug_log;
    }
    if (failed) send_text("info string Debug Log File: cannot open the file\n");
}
