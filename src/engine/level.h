// Strength levels. A weaker level searches a node budget that grows with the level, asks the
// root for several lines and plays one of them at random, the better lines the likelier, so
// that it errs by about the margin a player of that strength misses. Full strength changes
// nothing in the search.
#pragma once

#include <cstdint>
#include <random>

#include "engine/settings.h"
#include "search/thread_state.h"

// What a level changes in one search.
struct LevelPlan {
    bool full = true;   // full strength: the search and its move as without a level
    int64_t nodes = 0;  // nodes the search may use at most (every thread's)
    int lines = 1;      // root lines the move is chosen from
    int spread = 0;     // centipawns a line may trail the best one and still stand a fair chance
};

// The Elo a skill level stands for on the levels' scale; the top level is full strength.
int skill_level_elo(int level);
// The plan of the level the settings ask for.
LevelPlan level_plan(const LevelSettings& level);
// The plan of a level at the given Elo.
LevelPlan level_plan_at(int elo);

// The move choice's random generator: seeded once per game, from seed when it is not 0 (for
// reproducible games and tests), else from the system's entropy.
using LevelRandom = std::mt19937_64;
void seed_level_choice(LevelRandom& random, uint64_t seed);

// Index of the line to play among count lines, best first, for plan: at random with weights
// falling off with a line's deficit to the best one; the best line when it mates.
int choose_root_line(const RootLine* lines, int count, const LevelPlan& plan, LevelRandom& random);
