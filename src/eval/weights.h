// The weights of the pawn-structure and piece terms, named for what they score. Each is an
// opening and an endgame value packed into one PhaseScore (S(opening, endgame)); a bonus is
// added for the side that has the feature, a penalty subtracted. Shelter and distance terms
// outside this list are whole formulas in pawns.cpp and pieces.cpp.
#pragma once

#include <initializer_list>

#include "board/types.h"

constexpr PhaseScore phase_score(int opening, int endgame) { return opening * 65536 + endgame; }

namespace weights {

constexpr PhaseScore S(int opening, int endgame) { return phase_score(opening, endgame); }

// ---- Pawn structure (pawns.cpp), per pawn unless said otherwise

constexpr PhaseScore PAWN_ISLAND = S(0, 3);  // penalty per group of pawns on neighbouring files
// A pawn two files from another on its rank, with no pawn of ours between them from here on.
constexpr PhaseScore PAWN_GAP = S(1, 2);

// Penalties for a pawn with a pawn of either side ahead on its file (closed), and for one
// without (open, which can still become passed).
constexpr PhaseScore DOUBLED_CLOSED = S(2, 4);
constexpr PhaseScore DOUBLED_ISOLATED_CLOSED = S(4, 8);
constexpr PhaseScore BACKWARD_CLOSED = S(5, 5);
constexpr PhaseScore ISOLATED_CLOSED = S(5, 8);
constexpr PhaseScore DOUBLED_OPEN = S(4, 8);
constexpr PhaseScore DOUBLED_ISOLATED_OPEN = S(10, 18);
constexpr PhaseScore BACKWARD_OPEN = S(10, 15);
constexpr PhaseScore ISOLATED_OPEN = S(15, 20);

// A king beside an enemy pawn that no enemy pawn guards.
constexpr PhaseScore KING_BESIDE_PAWN_UNGUARDED_BY_PAWNS = S(0, 5);
constexpr PhaseScore CASTLING_RIGHT = S(5, 0);  // per right still held
// Shelter penalty added to a castled king's square for a king that has yet to castle there.
constexpr int SHELTER_BEFORE_CASTLING = 5;

// Passed and candidate pawns by the pawn's rank seen from its own side (0..7).
inline constexpr PhaseScore passer_base[8] = {0, 0, 0, S(10, 10), S(20, 25), S(40, 50), S(60, 75), 0};
// No enemy pawn on one side of the passer's file.
inline constexpr PhaseScore passer_outside[8] = {0, 0, 0, 0, S(2, 5), S(5, 10), S(10, 20), 0};
inline constexpr PhaseScore passer_protected[8] = {0, 0, 0, 0, S(5, 10), S(10, 15), S(15, 25), 0};
// Per passer beside it on a neighbouring file, counted for both, at most two partners.
inline constexpr PhaseScore passer_connected[8] = {0, 0, 0, 0, S(5, 10), S(10, 15), S(20, 30), 0};
// Distance of each king to the square in front of the passer: the enemy's counts for it,
// our own against it.
inline constexpr int passer_own_king_distance[8] = {0, 0, 0, 1, 2, 3, 5, 0};
inline constexpr int passer_enemy_king_distance[8] = {0, 0, 0, 2, 4, 6, 10, 0};
// A pawn with enemy pawns ahead that its own pawns outnumber or that cannot all stop it.
inline constexpr PhaseScore candidate[8] = {0, 0, 0, S(5, 5), S(10, 12), S(20, 25), 0, 0};

// ---- Pieces (pieces.cpp)

constexpr PhaseScore PAWN_BLOCKED = S(3, 10);  // any man straight in front of the pawn

// Weight each piece attacking the enemy king's zone adds to the king-danger sum.
constexpr int KING_ZONE_QUEEN = 40;
constexpr int KING_ZONE_ROOK = 25;
constexpr int KING_ZONE_BISHOP = 15;
constexpr int KING_ZONE_KNIGHT = 15;
// King danger by the number of pieces (and the pawn group) attacking the king's zone.
inline constexpr int king_danger[16] = {0, 1, 4, 9, 16, 25, 36, 49, 50, 50, 50, 50, 50, 50, 50, 50};

// Queens.
constexpr PhaseScore QUEEN_DEFENDS_KING_ZONE = S(5, 2);
constexpr PhaseScore QUEEN_MOBILITY = S(2, 2);  // per square not ours and not guarded by an enemy pawn
constexpr PhaseScore QUEEN_HITS_UNDEFENDED = S(4, 4);  // an enemy man no enemy pawn guards
constexpr PhaseScore QUEEN_HIT_BY_PAWN = S(8, 12);
// On the seventh with enemy pawns or king on the last two ranks; and beside a rook there
// with the king on the last.
constexpr PhaseScore QUEEN_ON_SEVENTH = S(5, 25);
constexpr PhaseScore QUEEN_AND_ROOK_ON_SEVENTH = S(10, 15);

// Rooks.
constexpr PhaseScore ROOK_DEFENDS_KING_ZONE = S(3, 1);
constexpr PhaseScore ROOK_MOBILITY = S(2, 3);  // per square free of our pawns and enemy pawn guard
constexpr PhaseScore ROOK_HITS_UNDEFENDED_PAWN = S(2, 3);
constexpr PhaseScore ROOK_HITS_UNDEFENDED_MINOR = S(4, 5);
constexpr PhaseScore ROOK_HITS_QUEEN = S(5, 5);
constexpr PhaseScore ROOK_HIT_BY_PAWN = S(7, 10);
// Files with no pawn of ours ahead: against the nearest enemy pawn, with or without an enemy
// pawn further up a neighbouring file to guard it; against a pawn-guarded minor that pawns of
// ours on the neighbouring files behind it can or cannot chase; or wholly open. And the enemy
// king on that file.
constexpr PhaseScore ROOK_HALF_OPEN_FILE_GUARDED_PAWN = S(3, 6);
constexpr PhaseScore ROOK_HALF_OPEN_FILE_WEAK_PAWN = S(8, 11);
constexpr PhaseScore ROOK_FILE_MINOR_CHASEABLE = S(18, 11);
constexpr PhaseScore ROOK_FILE_MINOR_SETTLED = S(13, 6);
constexpr PhaseScore ROOK_OPEN_FILE = S(23, 16);
constexpr PhaseScore ROOK_FILE_TO_KING = S(15, 0);
// On a pawn-guarded outpost, with or without enemy targets along its rank.
constexpr PhaseScore ROOK_OUTPOST_WITH_TARGETS = S(4, 6);
constexpr PhaseScore ROOK_OUTPOST = S(1, 2);
// On the last rank with the enemy king there; on the seventh with enemy pawns or king on the
// last two ranks, more beside a rook or queen with the king on the last; on the sixth with
// enemy men on the last three.
constexpr PhaseScore ROOK_ON_EIGHTH = S(5, 10);
constexpr PhaseScore ROOK_ON_SEVENTH = S(10, 30);
constexpr PhaseScore ROOK_ON_SEVENTH_DOUBLED = S(10, 20);
constexpr PhaseScore ROOK_ON_SIXTH = S(5, 15);
// Trapped by its uncastled king on the first rank: TRAPPED_ROOK_STEP per rank the pawn in
// front of it has advanced, less TRAPPED_ROOK, in the opening.
constexpr int TRAPPED_ROOK = 60;
constexpr int TRAPPED_ROOK_STEP = 10;

// Bishops and knights: threats and the enemy pawns' pressure.
constexpr PhaseScore MINOR_HITS_UNDEFENDED_PAWN = S(3, 4);
constexpr PhaseScore MINOR_HITS_UNDEFENDED_MINOR = S(5, 5);  // the enemy's minor of the other kind
constexpr PhaseScore MINOR_HITS_MAJOR = S(7, 10);
constexpr PhaseScore MINOR_HIT_BY_PAWN = S(5, 7);

// Bishops.
constexpr PhaseScore BISHOP_FORWARD_MOBILITY = S(5, 5);  // per square ahead worth reaching
constexpr PhaseScore BISHOP_DEFENDS_KING_ZONE = S(2, 1);
constexpr PhaseScore BISHOP_TARGET_BEHIND = S(0, 2);  // per loose enemy pawn on its colour behind it
constexpr PhaseScore BISHOP_PAWNS_ON_COLOUR = S(1, 1);  // per unit of own, and half unit of enemy, pawn weight
constexpr PhaseScore BISHOP_OUTPOST_WITH_TARGETS = S(4, 6);
constexpr PhaseScore BISHOP_OUTPOST = S(1, 2);
// An enemy pawn on the square that shuts the bishop in, and again for a second pawn behind it.
constexpr PhaseScore BISHOP_TRAPPED = S(40, 40);
constexpr PhaseScore BISHOP_TRAPPED_FIRMLY = S(40, 40);

// Knights.
constexpr PhaseScore KNIGHT_FORWARD_MOBILITY = S(6, 8);
constexpr PhaseScore KNIGHT_DEFENDS_KING = S(4, 2);  // attacks our king's zone or square
// Outposts guarded by a pawn and with targets in reach, on the fifth rank or the sixth, and
// more on the d and e files; guarded without targets; not guarded.
constexpr PhaseScore KNIGHT_OUTPOST_FIFTH = S(11, 13);
constexpr PhaseScore KNIGHT_OUTPOST_SIXTH = S(9, 11);
constexpr PhaseScore KNIGHT_OUTPOST_CENTRE = S(3, 3);
constexpr PhaseScore KNIGHT_OUTPOST_NO_TARGETS = S(4, 6);
constexpr PhaseScore KNIGHT_OUTPOST_UNGUARDED = S(2, 3);

// Kings and threats, after both piece passes.
constexpr PhaseScore KING_BESIDE_UNDEFENDED_PAWN = S(0, 5);  // an enemy pawn nothing of theirs guards
constexpr PhaseScore MULTIPLE_THREATS = S(15, 25);
// Enemy king on an edge file with our rook or queen on the next file, more with that file pawnless.
constexpr PhaseScore KING_CUT_ON_EDGE = S(0, 5);
constexpr PhaseScore KING_CUT_ON_EDGE_OPEN = S(5, 15);

// Passed pawns, from the fourth rank on: in rook endings a rook of ours in front of a passer
// on the seventh or sixth; in queen endings a queen in front of one on the seventh.
constexpr PhaseScore ROOK_BEFORE_PASSER_SEVENTH = S(100, 100);
constexpr PhaseScore ROOK_BEFORE_PASSER_SIXTH = S(25, 25);
constexpr PhaseScore QUEEN_BEFORE_PASSER_SEVENTH = S(10, 10);
// In rook endings our king in front of the passer on an edge file, cut off there by an enemy
// rook on the next file, by the passer's rank.
inline constexpr PhaseScore king_before_edge_passer[8] = {0, 0, 0, S(0, 4), S(0, 8), S(0, 16), S(0, 32), 0};
// By the passer's rank seen from its own side: the square in front is empty; no man of ours,
// no enemy man, no square the enemy holds and we do not, ahead on its file; in queen endings.
inline constexpr PhaseScore passer_free[8] = {0, 0, 0, S(1, 2), S(2, 3), S(3, 5), S(5, 10), 0};
inline constexpr PhaseScore passer_own_clear[8] = {0, 0, 0, 0, 0, S(3, 5), S(5, 10), 0};
inline constexpr PhaseScore passer_enemy_clear[8] = {0, 0, 0, 0, S(5, 10), S(15, 30), S(25, 50), 0};
inline constexpr PhaseScore passer_safe[8] = {0, 0, 0, 0, S(5, 10), S(10, 20), S(20, 40), 0};
inline constexpr PhaseScore passer_queens[8] = {0, 0, 0, S(5, 5), S(10, 10), S(20, 20), S(40, 40), 0};

// Bonus for the man standing alone between a slider and the enemy king, by the man's code.
// Rows: 0/1 white/black bishop, 2/3 white/black rook, 4/5 white/black queen on a diagonal,
// 6/7 white/black queen on a rank or file. Black rows are subtracted.
struct PinTable {
    PhaseScore row[8][16];
    constexpr PinTable() : row{} {
        auto set = [&](int r, int code, int o, int e) { row[r][code] = S(o, e); };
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
inline constexpr PinTable pin_table_rows{};
inline constexpr const PhaseScore (&pin_table)[8][16] = pin_table_rows.row;

}  // namespace weights
