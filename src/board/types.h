// The shared data model: squares, bitboards, piece codes, moves, the one global position,
// the per-ply records and the repetition list. Every subsystem reads these directly.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

using Square = int;           // 0..63, a1 = 0, h1 = 7, a8 = 56
using Bitboard = uint64_t;    // bit i = square i
using Move = uint16_t;        // to in bits 0-5, from in 6-11, kind in 12-14; 0 = no move
using MoveWord = uint32_t;    // Move in bits 0-14, ordering key above; lists end with 0
using PhaseScore = int32_t;   // opening * 65536 + endgame
// Four bitboards worked on at once: four directions of a flood, or the four occupancy layouts.
using Lanes = Bitboard __attribute__((vector_size(32)));

enum Colour : int { WHITE, BLACK };
constexpr Colour opposite(Colour c) { return Colour(c ^ 1); }

enum PieceCode : uint8_t {
    EMPTY = 0,
    W_PAWN = 1, W_KNIGHT = 2, W_KING = 3, W_LIGHT_BISHOP = 4, W_DARK_BISHOP = 5, W_ROOK = 6, W_QUEEN = 7,
    B_PAWN = 9, B_KNIGHT = 10, B_KING = 11, B_LIGHT_BISHOP = 12, B_DARK_BISHOP = 13, B_ROOK = 14, B_QUEEN = 15,
};
// As bitboard indexes, codes 0 and 8 stand for all men of a colour.
constexpr int WHITE_PIECES = 0;
constexpr int BLACK_PIECES = 8;

// The code of a kind for colour Us (white code + 8 for black).
template <Colour Us> constexpr int piece_of(int white_code) { return Us == WHITE ? white_code : white_code + 8; }
constexpr Colour colour_of(int code) { return Colour(code >> 3); }

enum SquareName : int {
    A1, B1, C1, D1, E1, F1, G1, H1,
    A2, B2, C2, D2, E2, F2, G2, H2,
    A3, B3, C3, D3, E3, F3, G3, H3,
    A4, B4, C4, D4, E4, F4, G4, H4,
    A5, B5, C5, D5, E5, F5, G5, H5,
    A6, B6, C6, D6, E6, F6, G6, H6,
    A7, B7, C7, D7, E7, F7, G7, H7,
    A8, B8, C8, D8, E8, F8, G8, H8,
};

constexpr int file_of(Square s) { return s & 7; }
constexpr int rank_of(Square s) { return s >> 3; }
constexpr Square make_square(int file, int rank) { return rank * 8 + file; }
// Square seen from Us: a rank mirror for black, the identity for white.
template <Colour Us> constexpr Square relative(Square s) { return Us == WHITE ? s : (s ^ 56); }
// The squares of rank r (0 = rank 1).
constexpr Bitboard rank_mask(int r) { return 0xFFull << (8 * r); }
// Rank of s counted from Us's side (0 = Us's first rank), and the squares of Us's r-th rank.
template <Colour Us> constexpr int relative_rank(Square s) { return Us == WHITE ? rank_of(s) : 7 - rank_of(s); }
template <Colour Us> constexpr Bitboard relative_rank_mask(int r) { return rank_mask(Us == WHITE ? r : 7 - r); }

constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ull;

inline int popcount(Bitboard b) { return std::popcount(b); }
inline Square lsb(Bitboard b) { return std::countr_zero(b); }
inline Square pop_lsb(Bitboard& b) {
    Square s = std::countr_zero(b);
    b &= b - 1;
    return s;
}

// Move encoding.
enum MoveKind : int {
    MOVE_NORMAL = 0,
    MOVE_CASTLE = 1,
    MOVE_EN_PASSANT = 3,
    MOVE_PROMO_KNIGHT = 4,
    MOVE_PROMO_BISHOP = 5,
    MOVE_PROMO_ROOK = 6,
    MOVE_PROMO_QUEEN = 7,
};
constexpr Square move_to(unsigned m) { return m & 63; }
constexpr Square move_from(unsigned m) { return (m >> 6) & 63; }
constexpr int move_kind(unsigned m) { return (m >> 12) & 7; }
constexpr bool is_promotion(unsigned m) { return (m & 0x4000) != 0; }
constexpr Move make_move_code(Square from, Square to, int kind = MOVE_NORMAL) {
    return Move((kind << 12) | (from << 6) | to);
}

// Castling rights.
constexpr uint8_t CASTLE_WK = 1, CASTLE_WQ = 2, CASTLE_BK = 4, CASTLE_BQ = 8;

// Material word: phase in bits 0-7, signature in 8-26, overflow flag in bit 31.
constexpr uint32_t MATERIAL_OVERFLOW = 0x80000000u;
constexpr uint32_t material_signature(uint32_t material) { return (material >> 8) & 0x7FFFF; }
constexpr int material_phase(uint32_t material) { return material & 0xFF; }

// Increment of the material word for one man of each code (kings and empty codes add nothing).
constexpr uint32_t material_delta[16] = {
    0,        0x144000, 0x24001, 0, 0x2401, 0x4801, 0x403, 0x106,
    0,        0xB64000, 0x6C001, 0, 0x9001, 0x12001, 0xC03, 0x206,
};

// Square-to-bit maps of the three rotated occupancies: files, a8-h1 diagonals, a1-h8 diagonals.
namespace detail {
constexpr int diagonal_start(int d) { return d <= 7 ? d * (d + 1) / 2 : 64 - (15 - d) * (16 - d) / 2; }
struct RotationMap {
    uint8_t map[3][64];
    constexpr RotationMap() : map{} {
        for (int s = 0; s < 64; ++s) {
            int f = s & 7, r = s >> 3;
            map[0][s] = uint8_t(8 * f + 7 - r);
            // a8-h1 diagonals (file + rank constant) are walked by rising file; the start of a
            // long diagonal's run is fixed by where its first square sits.
            int d = f + r;
            int first_file = d <= 7 ? 0 : d - 7;
            map[1][s] = uint8_t(diagonal_start(d) + f - first_file);
            int k = r - f + 7;
            int first_file_k = k >= 7 ? 0 : 7 - k;
            map[2][s] = uint8_t(diagonal_start(k) + f - first_file_k);
        }
    }
};
}  // namespace detail
inline constexpr detail::RotationMap rotation_map_table{};
inline constexpr const uint8_t (&rotation_map)[3][64] = rotation_map_table.map;

// The position a search thread works on (each search thread has its own).
struct Board {
    uint8_t piece_on[64];
    Bitboard piece_bb[16];    // [0] all white men, [8] all black men
    Bitboard occupied;
    Bitboard occ_files;
    Bitboard occ_diag_a8h1;
    Bitboard occ_diag_a1h8;
    uint8_t white_to_move;
    uint8_t white_king_sq;
    uint8_t black_king_sq;
};
// make and unmake update the four occupancy layouts as one Lanes value.
static_assert(offsetof(Board, occ_files) == offsetof(Board, occupied) + 8
              && offsetof(Board, occ_diag_a8h1) == offsetof(Board, occupied) + 16
              && offsetof(Board, occ_diag_a1h8) == offsetof(Board, occupied) + 24);

// The per-ply record of incremental and derived state.
struct PlyState {
    uint64_t key;
    uint64_t pawn_key;
    uint32_t material;
    PhaseScore psq;
    uint8_t castling;
    uint8_t fifty;
    uint8_t ep_square;
    uint8_t captured;
    Bitboard white_attacks;
    Bitboard black_attacks;
    Bitboard black_king_blockers;
    Bitboard white_king_blockers;
    int32_t static_eval;
    int32_t positional;
    uint16_t killer1;
    uint16_t killer2;
    uint16_t move;
    uint8_t lazy_depth;
    uint8_t saved_flags;
    uint8_t eval_flags;
    Bitboard white_king_checkers;
    Bitboard black_king_checkers;
};

constexpr int PLY_STACK_SIZE = 1024;
constexpr int REP_LIST_SIZE = 1024;

// The records a search may push above its root: the deepest line it searches plus room for
// the quiescence search below it.
constexpr int SEARCH_RECORDS = 254;

// What one search thread keeps at the board floor: its position, the per-ply record stack, the
// keys of the positions before it, the quiet-move history the picker orders by, and the tables
// the evaluation writes and the board reads (learned gains, king pinners). Every member is
// zero-initialised, so each thread's copy needs no start-up code; cur is pointed at the stack by
// new_game and by start_at_root. A new per-thread field of this floor goes here.
struct BoardThread {
    Board board;
    PlyState ply_stack[PLY_STACK_SIZE];
    PlyState* cur;
    uint64_t rep_list[REP_LIST_SIZE];
    int rep_top;
    // Quiet-move ordering counters by piece code and destination; the searches adjust them.
    uint16_t history[16][64];
    // Learned positional gain of a quiet move, indexed by piece code * 4095 + (move & 0xFFF).
    int16_t positional_gain[16 * 4095];
    // For a man in a king's blocker set: the square of the enemy slider behind it.
    uint8_t black_king_pinner[64];
    uint8_t white_king_pinner[64];

    // Sets the thread on a root: the position, its record at ply 1 over a zero record at ply 0,
    // zeroed records above it, and the repetition keys keys[0..key_top].
    void start_at_root(const Board& root_board, const PlyState& root, const uint64_t* keys, int key_top) {
        board = root_board;
        // root may be one of the stack's own records: it is copied before any is cleared.
        ply_stack[1] = root;
        std::memset(ply_stack + 2, 0, SEARCH_RECORDS * sizeof(PlyState));
        std::memset(ply_stack, 0, sizeof(PlyState));
        cur = ply_stack + 1;
        if (keys != rep_list) std::memcpy(rep_list, keys, sizeof(uint64_t) * (key_top + 1));
        rep_top = key_top;
    }
};
inline thread_local BoardThread bt;

// Colour helpers: which of the white and black fields belongs to Us, said once.
// Index of all men of Us in piece_bb.
template <Colour Us> constexpr int men_index = Us == WHITE ? WHITE_PIECES : BLACK_PIECES;
template <Colour Us> inline Bitboard own_men() { return bt.board.piece_bb[men_index<Us>]; }
template <Colour Us> inline Bitboard enemy_men() { return bt.board.piece_bb[men_index<opposite(Us)>]; }
template <Colour Us> inline Square king_square() { return Us == WHITE ? bt.board.white_king_sq : bt.board.black_king_sq; }
// Of a record: the squares Us's men attack, the men giving check to Us's king, and the men
// (of either colour) standing between Us's king and an enemy slider.
template <Colour Us> inline Bitboard attacks_of(const PlyState& rec) { return Us == WHITE ? rec.white_attacks : rec.black_attacks; }
template <Colour Us> inline Bitboard checkers_of(const PlyState& rec) {
    return Us == WHITE ? rec.white_king_checkers : rec.black_king_checkers;
}
template <Colour Us> inline Bitboard blockers_of(const PlyState& rec) {
    return Us == WHITE ? rec.white_king_blockers : rec.black_king_blockers;
}

