// Every option's current value in one place. The option table changes it; each go copies it
// once and hands the copy down, so nothing changes under a running search.
#pragma once

#include <string>

// The strength levels' scale, from the lowest level up to full strength's own rating (on the
// scale of Stockfish's limited levels at 10 s + 0.1 s a game), where the search is unlimited.
constexpr int LEVEL_ELO_MIN = 600;
constexpr int LEVEL_ELO_MAX = 2300;
constexpr int SKILL_LEVEL_FULL = 20;

struct SyzygySettings {
    std::string path;       // the directories loaded, ':'-separated; empty for none
    int probe_depth = 1;    // plies: shallower nodes do not probe
    bool rule50 = true;     // a win or loss the fifty-move rule spoils counts as a draw
    int probe_limit = 7;    // most men a probe is tried for
};

// With limit_strength the Elo decides and the skill level is ignored; otherwise the skill
// level decides, 20 being full strength.
struct LevelSettings {
    int skill = SKILL_LEVEL_FULL;
    bool limit_strength = false;
    int elo = LEVEL_ELO_MAX;
};

struct Settings {
    int hash_mb = 64;
    int threads = 1;
    int multi_pv = 1;          // lines the root reports, best first (1..256)
    int move_overhead_ms = 0;  // lag between the engine and the clock, taken off clock budgets
    bool chess960 = false;     // castling read and written as the king taking its own rook
    bool show_wdl = false;     // info lines with a score carry its win, draw and loss chances
    SyzygySettings syzygy;
    LevelSettings level;
};
