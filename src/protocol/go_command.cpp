#include "protocol/go_command.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/types.h"
#include "engine/fen.h"
#include "engine/moves.h"

namespace {
// Tokens are cut at spaces only; a run of spaces is one separator.
const char* next_token(const char* p, char* token, size_t size) {
    while (*p == ' ') ++p;
    size_t n = 0;
    while (*p && *p != ' ') {
        if (n + 1 < size) token[n++] = *p;
        ++p;
    }
    token[n] = 0;
    return p;
}

// A number that does not parse reads as 0; a sign and leading blanks are accepted.
// Millisecond values are held within a century either way, so that the budget
// arithmetic in microseconds cannot overflow on hostile input.
constexpr int64_t MS_BOUND = 3'000'000'000'000ll;
int64_t read_int64(const char* token) { return std::clamp<int64_t>(std::strtoll(token, nullptr, 10), -MS_BOUND, MS_BOUND); }
int32_t read_int32(const char* token) { return int32_t(std::strtol(token, nullptr, 10)); }

// The words of a go line; a searchmoves list runs until the next of them.
bool is_go_keyword(const char* token) {
    static constexpr const char* words[] = {"depth", "movetime", "wtime", "btime",    "winc",   "binc",
                                            "movestogo", "ponder", "infinite", "nodes", "mate", "searchmoves"};
    for (const char* w : words)
        if (!std::strcmp(token, w)) return true;
    return false;
}
}  // namespace

GoLimits parse_go(const char* line, bool chess960) {
    GoLimits go;
    char token[64], value[64];
    const char* p = next_token(line, token, sizeof token);  // the command word
    for (;;) {
        p = next_token(p, token, sizeof token);
        if (!token[0]) break;
        auto take_value = [&]() -> bool {
            p = next_token(p, value, sizeof value);
            return value[0] != 0;  // a keyword at the end of the line has no value
        };
        if (!std::strcmp(token, "depth")) {
            if (!take_value()) break;
            int32_t d = read_int32(value);
            go.depth = d < 2 ? 1 : d;
        } else if (!std::strcmp(token, "movetime")) {
            if (!take_value()) break;
            go.movetime = read_int64(value) * 1000;
        } else if (!std::strcmp(token, "wtime")) {
            if (!take_value()) break;
            go.clock[WHITE] = read_int64(value) * 1000;
        } else if (!std::strcmp(token, "btime")) {
            if (!take_value()) break;
            go.clock[BLACK] = read_int64(value) * 1000;
        } else if (!std::strcmp(token, "winc")) {
            if (!take_value()) break;
            go.inc[WHITE] = int32_t(uint32_t(read_int32(value)) * 1000u);
        } else if (!std::strcmp(token, "binc")) {
            if (!take_value()) break;
            go.inc[BLACK] = int32_t(uint32_t(read_int32(value)) * 1000u);
        } else if (!std::strcmp(token, "movestogo")) {
            if (!take_value()) break;
            go.moves_to_go = read_int64(value);
        } else if (!std::strcmp(token, "ponder")) {
            go.ponder = true;
        } else if (!std::strcmp(token, "infinite")) {
            go.infinite = true;
        } else if (!std::strcmp(token, "nodes")) {
            if (!take_value()) break;
            int64_t n = read_int64(value);
            go.nodes = n < 1 ? 1 : n;
        } else if (!std::strcmp(token, "mate")) {
            if (!take_value()) break;
            int32_t n = read_int32(value);
            go.mate = n < 1 ? 0 : n;
        } else if (!std::strcmp(token, "searchmoves")) {
            // Moves until the next keyword; only the legal ones of a sound position are kept.
            for (;;) {
                const char* before = p;
                p = next_token(p, value, sizeof value);
                if (!value[0] || is_go_keyword(value)) {
                    p = before;
                    break;
                }
                if (!last_setup.sound || go.search_move_count == MAX_SEARCH_MOVES) continue;
                const Move m = legal_move_named(value, std::strlen(value), chess960);
                bool listed = m == 0;
                for (int k = 0; k < go.search_move_count; ++k) listed |= go.search_moves[k] == m;
                if (!listed) go.search_moves[go.search_move_count++] = m;
            }
        }
    }
    return go;
}
