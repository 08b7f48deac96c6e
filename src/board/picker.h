// The staged move picker: hands a node its moves one at a time, generating each stage only
// when the previous one is used up. Three modes:
//   full      (stage 0): hash move, good captures, two killers, sorted quiet moves, then the
//                        captures that failed the exchange test;
//   tactical  (stage 7): hash move, captures of `targets` best first, then checking moves;
//   gain      (stage 12): hash move, all captures best first, checking moves, then the quiet
//                        moves whose positional gain reaches `gain_threshold`.
// A node that fills move_list itself sets stage 11 and index 0 and gets that list in order.
// The stage read after a move is returned tells where the move came from: 5 for the quiet
// stage, 16 for the gain stage, 0..6 for full mode.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int PICK_FULL = 0;
constexpr int PICK_CAPTURES = 1;
constexpr int PICK_GOOD_CAPTURES = 2;
constexpr int PICK_KILLER1 = 3;
constexpr int PICK_KILLER2 = 4;
constexpr int PICK_QUIETS = 5;
constexpr int PICK_BAD_CAPTURES = 6;
constexpr int PICK_TACTICAL = 7;
constexpr int PICK_TACTICAL_GEN = 8;
constexpr int PICK_TACTICAL_CAPTURES = 9;
constexpr int PICK_TACTICAL_CHECKS_GEN = 10;
constexpr int PICK_LIST = 11;  // hand out move_list in order (tactical checks, or a prepared list)
constexpr int PICK_GAIN = 12;
constexpr int PICK_GAIN_GEN = 13;
constexpr int PICK_GAIN_CAPTURES = 14;
constexpr int PICK_GAIN_CHECKS = 15;
constexpr int PICK_GAIN_QUIETS = 16;

constexpr int PICKER_LIST_SIZE = 256;

struct MovePicker {
    int32_t stage;
    int32_t gain_threshold;  // gain mode: least positional_gain of a gain-stage move
    int32_t bad_count;       // captures set aside in bad_captures
    int32_t hash_move;       // 0 for none
    uint32_t index;          // read position in the current stage's list
    Bitboard targets;        // tactical mode: the enemy men whose captures are generated
    MoveWord move_list[PICKER_LIST_SIZE];
    MoveWord bad_captures[PICKER_LIST_SIZE];  // in the order set aside, then a 0 word
};

// The next MoveWord for the side to move, or 0 when the mode has nothing left.
template <Colour Us> MoveWord next_move(MovePicker* p);
inline MoveWord next_move_white(MovePicker* p) { return next_move<WHITE>(p); }
inline MoveWord next_move_black(MovePicker* p) { return next_move<BLACK>(p); }

// Starts a picker in each mode.
inline void picker_full(MovePicker* p, Move hash) {
    p->stage = PICK_FULL, p->hash_move = hash, p->index = 0, p->bad_count = 0;
}
inline void picker_tactical(MovePicker* p, Move hash, Bitboard targets) {
    p->stage = PICK_TACTICAL, p->hash_move = hash, p->targets = targets, p->index = 0, p->bad_count = 0;
}
inline void picker_gain(MovePicker* p, Move hash, int threshold) {
    p->stage = PICK_GAIN, p->hash_move = hash, p->gain_threshold = threshold, p->index = 0, p->bad_count = 0;
}

// Drops from [begin, end) every entry whose move is a, b or c, sorts the rest in descending
// order (equal entries keep their order) and returns the new end, where a 0 is written.
MoveWord* remove_and_sort(MoveWord* begin, MoveWord* end, Move a, Move b, Move c);
