// The search's parameters, named together. Depths are in half plies (a move costs 2), scores
// in centipawns. Each is what the search has always used: a change of any of them changes the
// tree, and so the bench's node count.
#pragma once

namespace params {

// The shallow node kinds search child depths up to this; deeper children go to the cut and all
// kinds (and their in-check forms, which a checking move always reaches).
constexpr int SHALLOW_MAX_DEPTH = 7;

// Root: an aspiration window of ASPIRATION_WINDOW around the last score from ASPIRATION_MIN_DEPTH
// on, each failing bound widened by a step that starts there and grows by half each time.
constexpr int ASPIRATION_MIN_DEPTH = 14;
constexpr int ASPIRATION_WINDOW = 8;
// Root: the table's move is played without a search after a full search of at least
// INSTANT_MIN_DEPTH, when an excluded search INSTANT_VERIFY_REDUCTION shallower finds no other
// move within INSTANT_MARGIN of it.
constexpr int INSTANT_MIN_DEPTH = 18;
constexpr int INSTANT_VERIFY_REDUCTION = 6;
constexpr int INSTANT_MARGIN = 50;
// Root: an easy move leads its first pass by at least this much (in the ordering key's score
// bits, 200 centipawns).
constexpr unsigned EASY_MOVE_LEAD = 0xC80000u;

// Deep null-window nodes: the null move searches NULL_MOVE_REDUCTION shallower, one more ply
// for every 32 centipawns the evaluation lies above beta, up to three.
constexpr int NULL_MOVE_REDUCTION = 8;
constexpr int NULL_MOVE_GAP_CAP = 96;
constexpr int NULL_MOVE_GAP_SHIFT = 5;
// Internal iterative deepening of a cut node without a hash move searches this much shallower.
constexpr int IID_REDUCTION = 4;
// The singular test runs from this depth on, with this margin below the hash move's bound.
constexpr int SINGULAR_MIN_DEPTH = 16;
constexpr int SINGULAR_MARGIN = 16;
// Below this depth a node far under beta searches tactical moves only, and the futility rules
// apply.
constexpr int SELECTIVE_MAX_DEPTH = 20;
// A node is far under beta when the gap reaches TACTICAL_GAP_PER_DEPTH per half ply, less a
// margin of its kind.
constexpr int TACTICAL_GAP_PER_DEPTH = 48;

// Quiescence: the targets dropped as the side to move stands further below the bound.
constexpr int DELTA_PAWNS = 160;
constexpr int DELTA_MINORS = 500;
constexpr int DELTA_ROOKS = 800;

}  // namespace params
