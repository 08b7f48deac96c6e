#include "engine/level.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "board/types.h"

namespace {
// The levels' parameters at anchor Elos; between two anchors the node budget is interpolated
// geometrically and the spread linearly. Fitted by tests/games/calibrate.mjs at 10 s + 0.1 s a
// game: from 1500 up against Stockfish 15.1's limited levels, below that by games between the
// levels. The last anchor is full strength's own rating, where the levels end: just below it a
// level's budget is about what full strength searches a move at that clock. Up to about 1000 a
// budget covers one ply in the middlegame, and the spread and the number of lines make the
// difference.
struct Anchor {
    int elo;
    double nodes;
    int lines;
    int spread;
};
constexpr Anchor anchors[] = {
    {600, 108, 5, 144},   {800, 320, 4, 110},      {1000, 940, 4, 82},    {1200, 2186, 4, 59},
    {1350, 3498, 4, 50},  {1500, 6180, 4, 39},     {1800, 36458, 3, 18},  {2000, 147554, 3, 6},
    {LEVEL_ELO_MAX, 1200000, 1, 0},
};
}  // namespace

int skill_level_elo(int level) {
    level = std::clamp(level, 0, SKILL_LEVEL_FULL);
    return LEVEL_ELO_MIN + level * (LEVEL_ELO_MAX - LEVEL_ELO_MIN) / SKILL_LEVEL_FULL;
}

LevelPlan level_plan_at(int elo) {
    if (elo >= LEVEL_ELO_MAX) return {};
    elo = std::max(elo, LEVEL_ELO_MIN);
    int i = 0;
    while (anchors[i + 1].elo < elo) ++i;
    const Anchor& a = anchors[i];
    const Anchor& b = anchors[i + 1];
    const double t = double(elo - a.elo) / double(b.elo - a.elo);
    LevelPlan plan;
    plan.full = false;
    plan.nodes = int64_t(a.nodes * std::pow(b.nodes / a.nodes, t));
    plan.lines = t < 0.5 ? a.lines : b.lines;
    plan.spread = int(std::lround(a.spread + (b.spread - a.spread) * t));
    return plan;
}

LevelPlan level_plan(const LevelSettings& level) {
    return level_plan_at(level.limit_strength ? level.elo : skill_level_elo(level.skill));
}

void seed_level_choice(LevelRandom& random, uint64_t seed) {
    if (seed) {
        random.seed(seed);
        return;
    }
    std::random_device entropy;
    random.seed((uint64_t(entropy()) << 32) ^ entropy());
}

int choose_root_line(const RootLine* lines, int count, const LevelPlan& plan, LevelRandom& random) {
    // A mate found is played: every level sees the mates its budget finds.
    if (count <= 1 || plan.spread <= 0 || lines[0].score > SCORE_MATE_ZONE) return 0;
    double weight[MAX_ROOT_LINES];
    double total = 0;
    for (int k = 0; k < count; ++k) {
        const double deficit = double(lines[0].score - lines[k].score);
        weight[k] = std::exp(-deficit / plan.spread);
        total += weight[k];
    }
    double pick = std::uniform_real_distribution<double>(0, total)(random);
    for (int k = 0; k < count; ++k) {
        pick -= weight[k];
        if (pick < 0) return k;
    }
    return 0;
}
