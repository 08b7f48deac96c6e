// Strength levels. A weaker level searches a node budget that grows with the level, asks the
// root for several lines and plays one of them at random, the better lines the likelier, so
// that it errs by about the margin a player of that strength misses. Full strength changes
// nothing in the search.
#pragma once

#include <cstdint>

#include "search/root.h"

// The Elo scale of the levels: the lowest level and the strongest one below full strength.
constexpr int LEVEL_ELO_MIN = 600;
constexpr int LEVEL_ELO_MAX = 2400;
constexpr int SKILL_LEVEL_FULL = 20;

// The options that choose the level. With limit_strength the Elo decides and the skill level
// is ignored; otherwise the skill level decides, 20 being full strength.
inline int skill_level = SKILL_LEVEL_FULL;
inline bool limit_strength = false;
inline int level_elo = LEVEL_ELO_MAX;

// What a level changes in one search.
struct LevelPlan {
    bool full = true;      // full strength: the search and its move as without a level
    int64_t nodes = 0;     // nodes the search may use at most (every thread's)
    int lines = 1;         // root lines the move is chosen from
    int spread = 0;        // centipawns a line may trail the best one and still stand a fair chance
};

// The Elo a skill level stands for on the levels' scale (full strength above the scale).
int skill_level_elo(int level);
// The options' actions: a value outside its range changes nothing.
void set_skill_level(int level);
void set_limit_strength(bool on);
void set_level_elo(int elo);

// The plan of the level the options ask for.
LevelPlan level_plan();
// The plan of a level at the given Elo.
LevelPlan level_plan_at(int elo);

// The move choice's random generator: seeded once per game, from the fixed seed when one is set
// (for reproducible games and tests), else from the system's entropy.
inline uint64_t fixed_level_seed = 0;  // 0: no fixed seed
void seed_level_choice();

// Index of the line to play among count lines, best first, for plan: at random with weights
// falling off with a line's deficit to the best one; the best line when it mates.
int choose_root_line(const RootLine* lines, int count, const LevelPlan& plan);
