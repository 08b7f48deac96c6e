#include "protocol/go.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/types.h"
#include "protocol/moves.h"
#include "protocol/protocol.h"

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

int64_t clock_reserve() { return CLOCK_SAFETY_MARGIN + int64_t(move_overhead_ms) * 1000; }

void parse_go(const char* line) {
    depth_limit = 255;
    time_hard_limit = TIME_UNLIMITED;
    time_target = TIME_UNLIMITED;
    time_target_quarter = TIME_UNLIMITED;
    time_target_three_quarters = TIME_UNLIMITED;
    pondering = false;
    last_cpu_info_time = 0;
    node_limit = 0;
    mate_limit = 0;
    search_move_count = 0;

    int64_t clock[2] = {TIME_UNLIMITED, TIME_UNLIMITED};
    int32_t inc[2] = {0, 0};
    int64_t moves_to_go = 0;
    bool ponder_seen = false, infinite_seen = false;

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
            depth_limit = d < 2 ? 1 : d;
        } else if (!std::strcmp(token, "movetime")) {
            if (!take_value()) break;
            int64_t t = read_int64(value);
            time_hard_limit = t < 2 ? 1000 : t * 1000;
        } else if (!std::strcmp(token, "wtime")) {
            if (!take_value()) break;
            clock[WHITE] = read_int64(value) * 1000;
        } else if (!std::strcmp(token, "btime")) {
            if (!take_value()) break;
            clock[BLACK] = read_int64(value) * 1000;
        } else if (!std::strcmp(token, "winc")) {
            if (!take_value()) break;
            inc[WHITE] = int32_t(uint32_t(read_int32(value)) * 1000u);
        } else if (!std::strcmp(token, "binc")) {
            if (!take_value()) break;
            inc[BLACK] = int32_t(uint32_t(read_int32(value)) * 1000u);
        } else if (!std::strcmp(token, "movestogo")) {
            if (!take_value()) break;
            moves_to_go = read_int64(value);
        } else if (!std::strcmp(token, "ponder")) {
            pondering = true;
            ponder_seen = true;
        } else if (!std::strcmp(token, "infinite")) {
            infinite_seen = true;
        } else if (!std::strcmp(token, "nodes")) {
            if (!take_value()) break;
            int64_t n = read_int64(value);
            node_limit = n < 1 ? 1 : n;
        } else if (!std::strcmp(token, "mate")) {
            if (!take_value()) break;
            int32_t n = read_int32(value);
            mate_limit = n < 1 ? 0 : n;
        } else if (!std::strcmp(token, "searchmoves")) {
            // Moves until the next keyword; only the legal ones of a sound position are kept.
            for (;;) {
                const char* before = p;
                p = next_token(p, value, sizeof value);
                if (!value[0] || is_go_keyword(value)) {
                    p = before;
                    break;
                }
                if (!position_ready || search_move_count == MAX_SEARCH_MOVES) continue;
                const Move m = legal_move_named(value, std::strlen(value));
                bool listed = m == 0;
                for (int k = 0; k < search_move_count; ++k) listed |= search_moves[k] == m;
                if (!listed) search_moves[search_move_count++] = m;
            }
        }
    }

    Colour us = bt.board.white_to_move ? WHITE : BLACK;
    int64_t t = clock[us];
    int64_t i = inc[us];
    bool clock_given = t != TIME_UNLIMITED;
    if (clock_given && (ponder_seen || !infinite_seen)) {
        int64_t hard, target;
        if (moves_to_go != 0) {
            int64_t m = std::min<int64_t>(moves_to_go, 25);
            target = i + t / m;
            // A hostile negative moves-to-go must not overflow the product.
            hard = int64_t(__int128(t) * m / (2 * m - 1)) - std::min<int64_t>(t / 10, 1000000);
            if (hard < 5000) hard = 5000;
        } else {
            hard = t / 2 - 10000;
            if (hard < 5000) hard = 5000;
            target = i + hard / 22;
        }
        target = std::min(target, hard);
        if (target < 5000) target = 5000;
        // The lag to the interface's clock comes off every budget the clock gives.
        hard = std::max<int64_t>(hard - int64_t(move_overhead_ms) * 1000, 5000);
        target = std::max<int64_t>(std::min(target - int64_t(move_overhead_ms) * 1000, hard), 5000);
        // Never plan past the clock less the reserve: the 5 ms floors give way to a shorter
        // clock, and a clock already spent leaves the first iteration only.
        hard = std::min(hard, std::max<int64_t>(t - clock_reserve(), 0));
        target = std::min(target, hard);
        time_hard_limit = hard;
        time_target = target;
        time_target_quarter = target / 4;
        time_target_three_quarters = target * 3 / 4;
    }
    untimed_search = !(clock_given && !ponder_seen && !infinite_seen);
    // A mate search with nothing else to end it runs until it is told, as an infinite one.
    const bool only_mate = mate_limit && depth_limit == 255 && time_hard_limit == TIME_UNLIMITED && !node_limit;
    infinite_search = infinite_seen || only_mate;
    // go infinite is told when to end: not even a proven mate ends it.
    if (infinite_seen) mate_limit = 0;
}
