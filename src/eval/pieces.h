// Piece activity, king safety and the piece-dependent passed-pawn terms: the body of the
// full evaluation. One pass over every piece also fills the attack, blocker and checker
// sets of the current record and the two pinner tables.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "board/types.h"

struct PawnEntry;

// Returns the piece-square total, the pawn-structure score and every piece and king term,
// white's view; fills the six attack, blocker and checker sets of *cur and the pinner tables.
PhaseScore eval_pieces(const PawnEntry& entry);

constexpr PhaseScore phase_score(int opening, int endgame) { return opening * 65536 + endgame; }

// Bonus for the man standing alone between a slider and the enemy king, by the man's code.
// Rows: 0/1 white/black bishop, 2/3 white/black rook, 4/5 white/black queen on a diagonal,
// 6/7 white/black queen on a rank or file. Black rows are subtracted.
namespace detail {
struct PinTable {
    PhaseScore row[8][16];
    constexpr PinTable() : row{} {
        auto set = [&](int r, int code, int o, int e) { row[r][code] = phase_score(o, e); };
        for (int c : {W_PAWN, W_KNIGHT, W_KING, W_ROOK}) set(0, c, 3, 5);
        for (int c : {B_PAWN, B_KNIGHT}) set(0, c, 2, 5);
        set(0, B_ROOK, 15, 25);
        set(0, B_QUEEN, 10, 20);
        for (int c : {W_PAWN, W_KNIGHT}) set(1, c, 2, 5);
        set(1, W_ROOK, 15, 25);
        set(1, W_QUEEN, 10, 20);
        for (int c : {B_PAWN, B_KNIGHT, B_KING, B_ROOK}) set(1, c, 3, 5);
        for (int c : {W_KNIGHT, W_KING, W_LIGHT_BISHOP, W_DARK_BISHOP}) set(2, c, 3, 5);
        for (int c : {B_PAWN, B_KNIGHT, B_LIGHT_BISHOP, B_DARK_BISHOP}) set(2, c, 2, 5);
        set(2, B_QUEEN, 10, 20);
        for (int c : {W_PAWN, W_KNIGHT, W_LIGHT_BISHOP, W_DARK_BISHOP}) set(3, c, 2, 5);
        set(3, W_QUEEN, 10, 20);
        for (int c : {B_KNIGHT, B_KING, B_LIGHT_BISHOP, B_DARK_BISHOP}) set(3, c, 3, 5);
        set(4, W_PAWN, 1, 2);
        for (int c : {W_KNIGHT, W_KING, W_ROOK}) set(4, c, 2, 4);
        for (int c : {B_KNIGHT, B_ROOK}) set(4, c, 2, 5);
        for (int c : {W_KNIGHT, W_ROOK}) set(5, c, 2, 5);
        set(5, B_PAWN, 1, 2);
        for (int c : {B_KNIGHT, B_KING, B_ROOK}) set(5, c, 2, 4);
        for (int c : {W_KNIGHT, W_KING, W_LIGHT_BISHOP, W_DARK_BISHOP}) set(6, c, 2, 4);
        for (int c : {B_KNIGHT, B_LIGHT_BISHOP, B_DARK_BISHOP}) set(6, c, 2, 5);
        for (int c : {W_KNIGHT, W_LIGHT_BISHOP, W_DARK_BISHOP}) set(7, c, 2, 5);
        for (int c : {B_KNIGHT, B_KING, B_LIGHT_BISHOP, B_DARK_BISHOP}) set(7, c, 2, 4);
    }
};
}  // namespace detail
inline constexpr detail::PinTable pin_table_rows{};
inline constexpr const PhaseScore (&pin_table)[8][16] = pin_table_rows.row;

// King danger by the number of pieces (and the pawn group) attacking the king's zone.
inline constexpr int king_danger[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

// Passed-pawn terms by the pawn's rank seen from its own side (0..7).
inline constexpr PhaseScore passer_free[8] = {
    0, 0, 0, phase_score(1, 2), phase_score(2, 3), phase_score(3, 5), phase_score(5, 10), 0};
inline constexpr PhaseScore passer_own_clear[8] = {
    0, 0, 0, 0, 0, phase_score(3, 5), phase_score(5, 10), 0};
inline constexpr PhaseScore passer_enemy_clear[8] = {
    0, 0, 0, 0, phase_score(5, 10), phase_score(15, 30), phase_score(25, 50), 0};
inline constexpr PhaseScore passer_safe[8] = {
    0, 0, 0, 0, phase_score(5, 10), phase_score(10, 20), phase_score(20, 40), 0};
inline constexpr PhaseScore passer_queens[8] = {
    0, 0, 0, phase_score(5, 5), phase_score(10, 10), phase_score(20, 20), phase_score(40, 40), 0};
