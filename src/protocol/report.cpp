#include "protocol/report.h"

#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/make_move.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "protocol/go.h"
#include "protocol/input.h"
#include "protocol/moves.h"
#include "search/root.h"
#include "search/threads.h"
#include "search/tt.h"

char* score_text(int score, char* buffer) {
    if (score > 28976) std::snprintf(buffer, 24, "mate %d", (30001 - score) / 2);
    else if (score < -28976) std::snprintf(buffer, 24, "mate %d", (-30000 - score) / 2);
    else std::snprintf(buffer, 24, "cp %d", score);
    return buffer;
}

namespace {
int64_t per_second(int64_t nodes, int64_t time_ms) { return time_ms ? nodes / time_ms * 1000 : 0; }

// The stored best move of the current position in pv_table, or 0.
Move pv_table_move(const PvEntry* pv_table) {
    const PvEntry* e = pv_find(pv_table, bt.cur->key);
    return e ? e->move : 0;
}

constexpr int MAX_PV_MOVES = 250;

// Whether ponder_move can be played after the best move just played. It may come from the
// line of an earlier best move, and playing a move that does not fit would corrupt the board.
bool ponder_move_fits() {
    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
    if (!(bt.board.white_to_move ? is_pseudo_legal_white(ponder_move) : is_pseudo_legal_black(ponder_move))) return false;
    play_move(ponder_move);
    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
    const Bitboard mover_checkers = bt.board.white_to_move ? bt.cur->black_king_checkers : bt.cur->white_king_checkers;
    unmake_move(ponder_move);
    return mover_checkers == 0;
}

// Whether the game is drawn in the position the walk from root has reached, by the fifty-move
// rule or by a third occurrence of the position, counting the game's positions before the root.
// (A second occurrence within the walk ends the walk anyway.)
bool drawn_by_rule(const PlyState* root) {
    if (bt.cur->fifty >= 100) return true;
    // The game's positions can recur only while the walk has made no irreversible move.
    if (bt.cur->fifty < bt.cur - root) return false;
    int occurrences = 0;
    for (int i = game_key_count - 2, back = 1; i >= 0 && back <= root->fifty; --i, ++back)
        occurrences += game_keys[i] == bt.cur->key;
    return occurrences >= 2;
}
}  // namespace

namespace {
// The variation line of the root move head, walked in pv_table: number 0 for the single line,
// else the line's number among several (printed as multipv).
void send_variation(int64_t elapsed, Move head, int score, int depth, int number, const PvEntry* pv_table) {
    assert(score >= -SCORE_MATE && score <= SCORE_MATE);  // beyond, the mate text would turn its sign
    int64_t nodes = total_node_count();
    int seldepth = 0;
    for (const PlyState* r = bt.cur; r < bt.ply_stack + PLY_STACK_SIZE && r->key != 0; ++r) ++seldepth;
    int64_t time_ms = elapsed / 1000;

    // Rebuild the variation by walking the PV table from the root, then take it back.
    static char text[MAX_PV_MOVES * 6 + 8];
    char move_buf[8];
    PlyState* root = bt.cur;
    if (head == 0) {
        std::strcpy(text, "NULL ");
    } else {
        uint64_t seen[MAX_PV_MOVES + 1];
        int seen_count = 0, moves = 1;
        seen[seen_count++] = bt.cur->key;
        std::strcpy(text, move_text(head, move_buf));
        std::strcat(text, " ");
        size_t len = std::strlen(text);
        size_t before_last = 0;
        Move m = head;
        for (;;) {
            play_move(m);
            evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
            // A stored move that leaves its own king attacked (a key collision) ends the line, and
            // so does any stored move of a mated or stalemated position, which has no legal move.
            Bitboard mover_checkers = bt.board.white_to_move ? bt.cur->black_king_checkers : bt.cur->white_king_checkers;
            if (mover_checkers && bt.cur - root > 1) {
                unmake_move(m);
                len = before_last;
                text[len] = 0;
                break;
            }
            if (bt.cur - root == 2) ponder_move = m;
            bool repeated = false;
            for (int i = 0; i < seen_count; ++i) repeated |= seen[i] == bt.cur->key;
            // Nothing follows a position that the line reached before or that ends the game.
            if (repeated || drawn_by_rule(root)) break;
            seen[seen_count++] = bt.cur->key;
            m = pv_table_move(pv_table);
            if (m == 0) break;
            bool legal = bt.board.white_to_move ? is_pseudo_legal_white(m) : is_pseudo_legal_black(m);
            if (!legal || moves >= MAX_PV_MOVES) break;
            // Keep the walk inside the record stack whatever the table holds.
            if (bt.cur + 2 >= bt.ply_stack + PLY_STACK_SIZE || bt.rep_top + 2 >= REP_LIST_SIZE) break;
            before_last = len;
            move_text(m, move_buf);
            std::memcpy(text + len, move_buf, std::strlen(move_buf));
            len += std::strlen(move_buf);
            text[len++] = ' ';
            text[len] = 0;
            ++moves;
        }
        while (bt.cur > root) unmake_move(bt.cur->move);
    }
    text[std::strlen(text) - 1] = 0;

    char score_buf[24], number_buf[24] = "";
    if (number) std::snprintf(number_buf, sizeof number_buf, " multipv %d", number);
    char line[sizeof text + 200];
    std::snprintf(line, sizeof line,
                  "info%s time %" PRId64 " nodes %" PRId64 " nps %" PRId64
                  " hashfull %d score %s depth %d seldepth %d pv %s\n",
                  number_buf, time_ms, nodes, per_second(nodes, time_ms), tt_hashfull(), score_text(score, score_buf),
                  depth / 2, seldepth, text);
    send_text(line);
}
}  // namespace

void send_pv_info(int64_t elapsed, int score, const PvEntry* pv_table) {
    send_variation(elapsed, st.best_move, score, st.best_depth, 0, pv_table);
}

void send_lines(int64_t elapsed) {
    Move first_ponder = ponder_move;
    for (int k = 0; k < st.root_line_count; ++k) {
        send_variation(elapsed, st.root_lines[k].move, st.root_lines[k].score, st.root_lines_depth, k + 1, st.pv_table);
        // The move to ponder on is the first line's.
        if (k == 0) first_ponder = ponder_move;
    }
    ponder_move = first_ponder;
}

void report_lines(int depth) {
    if (depth > 8) send_lines(tick_us() - search_start_time);
}

void report_depth_started(int depth) {
    if (depth <= 7) return;
    char line[32];
    std::snprintf(line, sizeof line, "info depth %d\n", depth / 2);
    send_text(line);
}

void report_root_move(int depth, Move m, int number) {
    if (depth <= 12 || tick_us() - search_start_time <= 4000000) return;
    char text[8], line[64];
    std::snprintf(line, sizeof line, "info currmove %s currmovenumber %d\n", move_text(m, text), number);
    send_text(line);
}

void report_best_line(int depth, int score) {
    if (depth > 8) send_pv_info(tick_us() - search_start_time, score);
}

void send_cpu_info(int64_t elapsed) {
    int64_t nodes = total_node_count();
    last_cpu_info_time = elapsed;
    int64_t time_ms = elapsed / 1000;
    int32_t nps = int32_t(per_second(nodes, time_ms));
    int32_t busy = int32_t(uint32_t(uint64_t(tick_us() - cpu_start_time)));
    int cpuload = elapsed ? int(double(busy) / double(elapsed) * 1000) : 1000;
    char line[160];
    std::snprintf(line, sizeof line, "info time %" PRId64 " nodes %" PRId64 " nps %d hashfull %d cpuload %d\n",
                  time_ms, nodes, nps, tt_hashfull(), cpuload);
    send_text(line);
}

void send_bestmove() {
    char a[8], b[8], line[40];
    if (st.best_move == 0) {
        send_text("bestmove NULL\n");
        return;
    }
    play_move(st.best_move);
    move_text(st.best_move, a);
    if (ponder_move == 0 || !ponder_move_fits()) {
        std::snprintf(line, sizeof line, "bestmove %s\n", a);
    } else {
        play_move(ponder_move);
        std::snprintf(line, sizeof line, "bestmove %s ponder %s\n", a, move_text(ponder_move, b));
    }
    send_text(line);
}
