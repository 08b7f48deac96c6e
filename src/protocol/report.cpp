#include "protocol/report.h"

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "board/make_move.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "eval/wdl.h"
#include "engine/moves.h"
#include "protocol/input.h"
#include "search/clock.h"
#include "search/root.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"

char* score_text(int score, char* buffer) {
    if (score > SCORE_MATE_SHOWN || score < -SCORE_MATE_SHOWN) std::snprintf(buffer, 24, "mate %d", mate_moves(score));
    else std::snprintf(buffer, 24, "cp %d", score);
    return buffer;
}

namespace {
// Nodes per second over elapsed microseconds, exact to the node; never 0 once a node is counted.
int64_t per_second(int64_t nodes, int64_t elapsed) {
    if (nodes <= 0) return 0;
    const int64_t rate = int64_t(__int128(nodes) * 1000000 / std::max<int64_t>(elapsed, 1));
    return std::max<int64_t>(rate, 1);
}

// " tbhits N" for every thread's probes while tables are loaded, else nothing.
const char* tb_hits_text(const SearchInfo& info, char* buffer) {
    buffer[0] = 0;
    if (info.tables_loaded) std::snprintf(buffer, 32, " tbhits %" PRId64, total_tb_hits());
    return buffer;
}

bool is_mate_score(int score) { return score > SCORE_MATE_SHOWN || score < -SCORE_MATE_SHOWN; }

// The move the tables hold for the current position, ply plies into the line of a root move
// that scores `score`, or 0. Any other score takes the PV table's move. A mate takes only a
// move stored with that very mate, so that its line is the mate as far as the tables hold it
// and never wanders into an older search's moves: the PV table's, else that of an exact entry
// of the transposition table (the result of another search thread).
Move table_line_move(const PvEntry* pv_table, int score, int ply) {
    const PvEntry* e = pv_find(pv_table, bt.cur->key);
    if (!is_mate_score(score)) return e ? e->move : 0;
    const int expected = ply % 2 ? -score : score;
    if (e && score_from_table(e->score, ply) == expected) return e->move;
    return tt_exact_move(bt.cur->key, expected, ply);
}

constexpr int MAX_PV_MOVES = 250;

// Whether ponder_move can be played after the best move just played. It may come from the
// line of an earlier best move, and playing a move that does not fit would corrupt the board.
bool ponder_move_fits(Move ponder_move) {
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
bool drawn_by_rule(const SearchInfo& info, const PlyState* root) {
    if (bt.cur->fifty >= 100) return true;
    // The game's positions can recur only while the walk has made no irreversible move.
    if (bt.cur->fifty < bt.cur - root) return false;
    int occurrences = 0;
    for (int i = info.game_key_count - 2, back = 1; i >= 0 && back <= root->fifty; --i, ++back)
        occurrences += info.game_keys[i] == bt.cur->key;
    return occurrences >= 2;
}

// " wdl W D L" for a reported score of the root (the current position) when the interface asked
// for the chances, else nothing: a mate or a tablebase win or loss is certain, and so is a draw
// the tables or the rules have settled; any other score goes through the model at the root's
// stage.
const char* wdl_text(const SearchInfo& info, int score, char* buffer) {
    buffer[0] = 0;
    if (!info.show_wdl) return buffer;
    Wdl w;
    if (score > TB_SCORE_ZONE) w = {1000, 0, 0};
    else if (score < -TB_SCORE_ZONE) w = {0, 0, 1000};
    else if (drawn_by_rule(info, bt.cur) || (info.tb_outcome != TB_OUTCOME_FAILED && score == 0)) w = {0, 1000, 0};
    else w = wdl_from_score(score, wdl_material(bt.board));
    std::snprintf(buffer, 32, " wdl %d %d %d", w.win, w.draw, w.loss);
    return buffer;
}
}  // namespace

namespace {
// The variation line of the root move head, walked in pv_table: number 0 for the single line,
// else the line's number among several (printed as multipv).
void send_variation(const SearchInfo& info, int64_t elapsed, Move head, int score, ScoreBound bound, int depth, int number,
                    const PvEntry* pv_table) {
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
        std::strcpy(text, move_text(head, move_buf, info.chess960));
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
            if (bt.cur - root == 2) report_state.ponder_move = m;
            bool repeated = false;
            for (int i = 0; i < seen_count; ++i) repeated |= seen[i] == bt.cur->key;
            // Nothing follows a position that the line reached before or that ends the game.
            if (repeated || drawn_by_rule(info, root)) break;
            seen[seen_count++] = bt.cur->key;
            m = table_line_move(pv_table, score, int(bt.cur - root));
            if (m == 0) break;
            bool legal = bt.board.white_to_move ? is_pseudo_legal_white(m) : is_pseudo_legal_black(m);
            if (!legal || moves >= MAX_PV_MOVES) break;
            // Keep the walk inside the record stack whatever the table holds.
            if (bt.cur + 2 >= bt.ply_stack + PLY_STACK_SIZE || bt.rep_top + 2 >= REP_LIST_SIZE) break;
            before_last = len;
            move_text(m, move_buf, info.chess960);
            std::memcpy(text + len, move_buf, std::strlen(move_buf));
            len += std::strlen(move_buf);
            text[len++] = ' ';
            text[len] = 0;
            ++moves;
        }
        while (bt.cur > root) unmake_move(bt.cur->move);
    }
    text[std::strlen(text) - 1] = 0;

    char score_buf[24], number_buf[24] = "", hits_buf[32], wdl_buf[32];
    const int shown_score = root_report_score(score, info.tb_outcome, info.tb_rule50);
    if (number) std::snprintf(number_buf, sizeof number_buf, " multipv %d", number);
    const char* bound_text = bound == BOUND_LOWER ? " lowerbound" : bound == BOUND_UPPER ? " upperbound" : "";
    char line[sizeof text + 200];
    std::snprintf(line, sizeof line,
                  "info%s time %" PRId64 " nodes %" PRId64 " nps %" PRId64
                  " hashfull %d%s score %s%s%s depth %d seldepth %d pv %s\n",
                  number_buf, time_ms, nodes, per_second(nodes, elapsed), tt_hashfull(), tb_hits_text(info, hits_buf),
                  score_text(shown_score, score_buf), wdl_text(info, shown_score, wdl_buf), bound_text, depth / 2, seldepth, text);
    send_text(line);
}
}  // namespace

void send_pv_info(const SearchInfo& info, int64_t elapsed, int score, const PvEntry* pv_table) {
    send_variation(info, elapsed, st.best_move, score, st.best_bound, st.best_depth, 0, pv_table);
}

void send_lines(const SearchInfo& info, int64_t elapsed, int shown) {
    Move first_ponder = report_state.ponder_move;
    shown = std::min(shown, st.root_line_count);
    for (int k = 0; k < shown; ++k) {
        send_variation(info, elapsed, st.root_lines[k].move, st.root_lines[k].score, BOUND_EXACT, st.root_lines_depth,
                       k + 1, st.pv_table);
        // The move to ponder on is the first line's.
        if (k == 0) first_ponder = report_state.ponder_move;
    }
    report_state.ponder_move = first_ponder;
}

int64_t process_cpu_us() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void send_cpu_info(const SearchInfo& info, int64_t elapsed) {
    const int64_t nodes = total_node_count();
    // The load since the last load line (or the search start), per mille of the cores the
    // search threads may use: a search that holds after its last iteration shows its idle
    // wait at once rather than averaged into its busy time.
    ReportState& rs = report_state;
    const int64_t cpu = process_cpu_us();
    const int64_t wall = (elapsed - rs.last_cpu_info_time) * search_threads();
    const int64_t cpuload =
        wall > 0 ? std::min<int64_t>(std::max<int64_t>(cpu - rs.cpu_start_time, 0) * 1000 / wall, 1000) : 0;
    rs.cpu_start_time = cpu;
    rs.last_cpu_info_time = elapsed;
    char line[160], hits_buf[32];
    std::snprintf(line, sizeof line,
                  "info time %" PRId64 " nodes %" PRId64 " nps %" PRId64 " hashfull %d%s cpuload %" PRId64 "\n",
                  elapsed / 1000, nodes, per_second(nodes, elapsed), tt_hashfull(), tb_hits_text(info, hits_buf), cpuload);
    send_text(line);
}

void send_bestmove(const SearchInfo& info) {
    char a[8], b[8], line[40];
    if (st.best_move == 0) {
        send_text("bestmove NULL\n");
        return;
    }
    // The ponder move is tested in the position after the best move, which is then taken back:
    // the position stays the one the search had.
    const Move ponder = report_state.ponder_move;
    play_move(st.best_move);
    move_text(st.best_move, a, info.chess960);
    if (ponder == 0 || !ponder_move_fits(ponder)) std::snprintf(line, sizeof line, "bestmove %s\n", a);
    else std::snprintf(line, sizeof line, "bestmove %s ponder %s\n", a, move_text(ponder, b, info.chess960));
    unmake_move(st.best_move);
    send_text(line);
}

namespace {
int64_t since_start(const SearchInfo& info) { return tick_us() - info.start_time; }

// The search's events as lines: "info depth" from the fourth ply on, "info currmove" once a
// deep iteration runs past four seconds, the variation of a new best line from depth 5 on, and
// as many lines at the end of each pass from depth 5 on (as many as the interface asked for:
// a level may search more), a load line a second; at the end the last lines and bestmove.
const Reporter UCI_REPORTER = {
    .search_started =
        [](const SearchInfo&) {
            report_state = {.ponder_move = 0, .cpu_start_time = process_cpu_us(), .last_cpu_info_time = 0};
        },
    .depth_started =
        [](const SearchInfo&, int depth) {
            if (depth <= 7) return;
            char line[32];
            std::snprintf(line, sizeof line, "info depth %d\n", depth / 2);
            send_text(line);
        },
    .root_move_started =
        [](const SearchInfo& info, int depth, Move m, int number) {
            if (depth <= 12 || since_start(info) <= 4000000) return;
            char text[8], line[64];
            std::snprintf(line, sizeof line, "info currmove %s currmovenumber %d\n", move_text(m, text, info.chess960),
                          number);
            send_text(line);
        },
    .new_best_line =
        [](const SearchInfo& info, int depth, int score) {
            if (depth > 8) send_pv_info(info, since_start(info), score);
        },
    .lines_done =
        [](const SearchInfo& info, int depth) {
            if (depth > 8) send_lines(info, since_start(info), info.multi_pv);
        },
    .still_searching =
        [](const SearchInfo& info, int64_t elapsed) {
            if (elapsed - report_state.last_cpu_info_time > 1000000) send_cpu_info(info, elapsed);
        },
    .search_done =
        [](const SearchInfo& info, const GoResult& played) {
            // No search (a position that failed its checks): the answer alone.
            if (!info.searched) {
                send_text("bestmove NULL\n");
                return;
            }
            // The report counts the helpers' nodes as far as they have shown them. Several lines
            // are shown as many as the interface asked for; a strength level that drew its move
            // among them ends with the line it plays.
            const int64_t elapsed = since_start(info);
            const bool several = st.root_line_count > 1;
            if (several && info.multi_pv > 1) send_lines(info, elapsed, info.multi_pv);
            if (!several || played.drawn) send_pv_info(info, elapsed, st.best_score, played.pv_table);
            send_bestmove(info);
        },
};
}  // namespace

const Reporter& uci_reporter() { return UCI_REPORTER; }
