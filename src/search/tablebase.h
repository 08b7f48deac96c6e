// Syzygy endgame tablebases: loading them, the win/draw/loss probe of a search node, and the
// ranking of the root moves by distance to zeroing. The prober itself (Fathom) stays inside
// tablebase.cpp.
#pragma once

#include <cstdint>

#include "board/types.h"

// Whether the engine was built with the prober (libfathom): without it no table ever loads,
// every probe fails and the root is never ranked.
#ifdef VELKARO_HAS_SYZYGY
constexpr bool syzygy_built_in = true;
#else
constexpr bool syzygy_built_in = false;
#endif

// What one search's probes go by, fixed at its start (each search thread keeps a copy).
struct TbProbe {
    int men = 0;            // most men a probe is tried for; 0 without tables: no probe at all
    int probe_depth = 1;    // plies: shallower nodes do not probe
    bool rule50 = true;     // a win or loss the fifty-move rule spoils counts as a draw
};

// Probes that found their position in the tables are counted per thread, in st.tb_hits.

// Loads the tables of a ':'-separated list of directories, replacing those loaded before.
// "<empty>" or an empty path unloads them. A path that does not exist or holds no table leaves
// none loaded. Only while no search runs. Returns the number of tables found.
int load_syzygy(const char* path);
// The tables found by the last load (WDL files), and the most men they cover (0 for none).
int syzygy_table_count();
int syzygy_largest();
// The most men a search probes for under a probe limit: the tables' largest within it.
int syzygy_men(int probe_limit);

// A probe's outcome, from the side to move's view.
enum TbOutcome : int {
    TB_OUTCOME_LOSS = -2,
    TB_OUTCOME_BLESSED_LOSS = -1,  // lost, but the fifty-move rule saves it
    TB_OUTCOME_DRAW = 0,
    TB_OUTCOME_CURSED_WIN = 1,     // won, but the fifty-move rule spoils it
    TB_OUTCOME_WIN = 2,
    TB_OUTCOME_FAILED = 3,         // not in the tables
};

// Whether the current thread's board may be looked up at all: the tables know nothing of
// castling, and a search probes for no more than men.
inline bool tb_may_probe(int men) { return popcount(bt.board.occupied) <= men && bt.cur->castling == 0; }
// The outcome of the current thread's board with the record at cur, for a search that probes
// up to men. The tables assume a fresh fifty-move count: with castling rights, a count above 0
// or more men the probe fails. Safe from every search thread.
int probe_wdl(int men);

// A tablebase win scores above every evaluation and below every mate: TB_WIN_SCORE less the
// plies from the root, a loss its negative.
constexpr int TB_WIN_SCORE = 20000;
constexpr int TB_SCORE_ZONE = TB_WIN_SCORE - PLY_STACK_SIZE;  // every tablebase win scores above
// The score of outcome at ply; a cursed win or blessed loss is a draw under the fifty-move rule.
int tb_score(int outcome, int ply, bool rule50);

// The root moves a ranking may keep, and the lines the search is asked for.
struct TbRoot {
    const Move* allowed = nullptr;  // the moves searchmoves allows (none: every move)
    int allowed_count = 0;
    int lines = 1;
    TbProbe probe;
};
// What the ranking kept: the number of moves written, and the root's outcome
// (TB_OUTCOME_FAILED when it was not ranked).
struct TbRanking {
    int count = 0;
    int outcome = TB_OUTCOME_FAILED;
};

constexpr int TB_ROOT_MOVES = 256;  // room rank_root_moves needs for its moves

// Ranks the root moves of the current board with the DTZ tables (the WDL tables where those
// fail) and writes the moves that keep the best outcome to out, best first (room for
// TB_ROOT_MOVES): for one line only those of the best rank (the fastest wins, the most
// stubborn losses), for several every one of them. With allowed moves only those are ranked.
// Keeps none when the root has castling rights, more men than the probe allows, or a probe
// failed: then nothing is filtered. Main thread only: the root probe of the tables is not
// thread-safe.
TbRanking rank_root_moves(const TbRoot& root, Move* out);

// The score a root line reports: a search score that is no mate becomes the root's tablebase
// score when the root was ranked (outcome), since the tables know better than the evaluation.
int root_report_score(int score, int outcome, bool rule50);
