// Making and unmaking moves and null moves on the one global position. Each make pushes a
// new PlyState with every incremental field updated (keys, material, piece-square total,
// rights, en passant square, fifty-move count) and appends its key to the repetition list;
// each unmake only steps back, since the previous record still holds everything.
// Moves are trusted to be pseudo-legal; nothing here checks them.
#pragma once

#include <cstdint>

#include "board/attacks.h"
#include "board/types.h"
#include "eval/tables.h"
#include "protocol/supervisor.h"

namespace detail {
struct CastleMask {
    uint8_t mask[64];
    constexpr CastleMask() : mask{} {
        for (int s = 0; s < 64; ++s) mask[s] = 15;
        mask[A1] = 15 & ~CASTLE_WQ;
        mask[E1] = 15 & ~(CASTLE_WK | CASTLE_WQ);
        mask[H1] = 15 & ~CASTLE_WK;
        mask[A8] = 15 & ~CASTLE_BQ;
        mask[E8] = 15 & ~(CASTLE_BK | CASTLE_BQ);
        mask[H8] = 15 & ~CASTLE_BK;
    }
};
}  // namespace detail
inline constexpr detail::CastleMask castle_mask_table{};
// Rights that survive a move from or to each square.
inline constexpr const uint8_t (&castle_mask)[64] = castle_mask_table.mask;

// Promoted man by move kind (4-7); a bishop becomes the dark kind on a dark square.
inline constexpr uint8_t promo_piece_white[8] = {0, 0, 0, 0, W_KNIGHT, W_LIGHT_BISHOP, W_ROOK, W_QUEEN};
inline constexpr uint8_t promo_piece_black[8] = {0, 0, 0, 0, B_KNIGHT, B_LIGHT_BISHOP, B_ROOK, B_QUEEN};

// By file of a double step's destination: the squares beside it from which an enemy pawn
// could take en passant (rank 4 for a white double step, rank 5 for a black one).
namespace detail {
constexpr Bitboard beside(int file, int rank) {
    Bitboard b = 0;
    if (file > 0) b |= 1ull << (rank * 8 + file - 1);
    if (file < 7) b |= 1ull << (rank * 8 + file + 1);
    return b;
}
}  // namespace detail
inline constexpr Bitboard ep_neighbours_white[8] = {
    detail::beside(0, 3), detail::beside(1, 3), detail::beside(2, 3), detail::beside(3, 3),
    detail::beside(4, 3), detail::beside(5, 3), detail::beside(6, 3), detail::beside(7, 3)};
inline constexpr Bitboard ep_neighbours_black[8] = {
    detail::beside(0, 4), detail::beside(1, 4), detail::beside(2, 4), detail::beside(3, 4),
    detail::beside(4, 4), detail::beside(5, 4), detail::beside(6, 4), detail::beside(7, 4)};

// Occupancy updates of one square in the plain and the three rotated layouts.
inline void set_square(Square s) {
    board.occupied |= square_bit[s];
    board.occ_files |= files_bit[s];
    board.occ_diag_a8h1 |= diag_a8h1_bit[s];
    board.occ_diag_a1h8 |= diag_a1h8_bit[s];
}
inline void clear_square(Square s) {
    board.occupied &= square_clear[s];
    board.occ_files &= files_clear[s];
    board.occ_diag_a8h1 &= diag_a8h1_clear[s];
    board.occ_diag_a1h8 &= diag_a1h8_clear[s];
}
inline void toggle_square(Square s) {
    board.occupied ^= square_bit[s];
    board.occ_files ^= files_bit[s];
    board.occ_diag_a8h1 ^= diag_a8h1_bit[s];
    board.occ_diag_a1h8 ^= diag_a1h8_bit[s];
}

// Moves the castling rook for a king arriving on king_to (g- or c-file of Us's first rank);
// any other square does nothing.
template <Colour Us> inline void castle_rook_make(Square king_to) {
    constexpr int Rook = piece_of<Us>(W_ROOK);
    constexpr int Own = Us == WHITE ? WHITE_PIECES : BLACK_PIECES;
    Square from, to;
    if (king_to == relative<Us>(G1)) from = relative<Us>(H1), to = relative<Us>(F1);
    else if (king_to == relative<Us>(C1)) from = relative<Us>(A1), to = relative<Us>(D1);
    else return;
    const Bitboard both = square_bit[from] | square_bit[to];
    board.piece_bb[Own] ^= both;
    board.piece_bb[Rook] ^= both;
    toggle_square(from);
    toggle_square(to);
    board.piece_on[from] = EMPTY;
    board.piece_on[to] = Rook;
    cur->psq += psq_table[Rook][to] - psq_table[Rook][from];
    cur->key ^= zobrist_piece[Rook][from] ^ zobrist_piece[Rook][to];
}

// Puts the castling rook back; keys and scores live in the record being dropped.
template <Colour Us> inline void castle_rook_unmake(Square king_to) {
    constexpr int Rook = piece_of<Us>(W_ROOK);
    constexpr int Own = Us == WHITE ? WHITE_PIECES : BLACK_PIECES;
    Square from, to;
    if (king_to == relative<Us>(G1)) from = relative<Us>(H1), to = relative<Us>(F1);
    else if (king_to == relative<Us>(C1)) from = relative<Us>(A1), to = relative<Us>(D1);
    else return;
    const Bitboard both = square_bit[from] | square_bit[to];
    board.piece_bb[Own] ^= both;
    board.piece_bb[Rook] ^= both;
    toggle_square(from);
    toggle_square(to);
    board.piece_on[to] = EMPTY;
    board.piece_on[from] = Rook;
}

// Plays m for Us and pushes the new record.
template <Colour Us> inline void make_move(Move m) {
    constexpr Colour Them = opposite(Us);
    constexpr int Own = Us == WHITE ? WHITE_PIECES : BLACK_PIECES;
    constexpr int Opp = Us == WHITE ? BLACK_PIECES : WHITE_PIECES;
    constexpr int Pawn = piece_of<Us>(W_PAWN);
    constexpr int King = piece_of<Us>(W_KING);
    constexpr int TheirPawn = piece_of<Them>(W_PAWN);

    // Only white moves drive the supervisor's period; it may leave the search from here,
    // so it runs before the board is touched.
    if constexpr (Us == WHITE) {
        if ((++node_count_white & 4095) == 0) search_supervisor(0);
    } else {
        ++node_count_black;
    }

    const Square from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    PlyState* const p = cur;
    PlyState* const n = p + 1;
    n->key = p->key;
    n->pawn_key = p->pawn_key;
    n->material = p->material;
    n->psq = p->psq;
    n->castling = p->castling;
    n->fifty = uint8_t(p->fifty + 1);
    n->ep_square = p->ep_square;
    n->move = m;
    cur = n;

    const uint8_t rights = uint8_t(n->castling & castle_mask[from] & castle_mask[to]);
    n->key ^= zobrist_castle[n->castling ^ rights];
    n->pawn_key ^= zobrist_castle[n->castling ^ rights];
    n->castling = rights;

    if (n->ep_square) {
        n->key ^= zobrist_ep[n->ep_square & 7];
        n->ep_square = 0;
    }

    const int piece = board.piece_on[from];
    board.piece_on[from] = EMPTY;
    board.piece_bb[Own] &= square_clear[from];
    board.piece_bb[piece] &= square_clear[from];
    clear_square(from);
    n->psq += psq_table[piece][to] - psq_table[piece][from];
    const uint64_t d = zobrist_piece[piece][from] ^ zobrist_piece[piece][to];
    n->key ^= d;
    if (piece == Pawn) n->pawn_key ^= d;

    const int victim = board.piece_on[to];
    n->captured = uint8_t(victim);

    n->key ^= zobrist_side;
    board.white_to_move = Us == WHITE ? 0 : 1;

    if (piece == King) {
        n->pawn_key ^= d;
        if constexpr (Us == WHITE) board.white_king_sq = uint8_t(to);
        else board.black_king_sq = uint8_t(to);
    }

    if (victim) {
        board.piece_bb[Opp] &= square_clear[to];
        board.piece_bb[victim] &= square_clear[to];
        n->material -= material_delta[victim];
        n->psq -= psq_table[victim][to];
        if (victim == TheirPawn) n->pawn_key ^= zobrist_piece[TheirPawn][to];
        n->fifty = 0;
        n->key ^= zobrist_piece[victim][to];
    } else {
        set_square(to);
        if (kind == MOVE_CASTLE) {
            n->fifty = 0;
            castle_rook_make<Us>(to);
        }
    }

    board.piece_on[to] = uint8_t(piece);
    board.piece_bb[Own] |= square_bit[to];
    board.piece_bb[piece] |= square_bit[to];

    if (piece == Pawn) {
        n->fifty = 0;
        if (kind == MOVE_EN_PASSANT) {
            // The taken pawn stands behind the destination, seen from the capturer.
            const Square c = to ^ 8;
            board.piece_bb[Opp] &= square_clear[c];
            board.piece_bb[TheirPawn] &= square_clear[c];
            clear_square(c);
            n->material -= material_delta[TheirPawn];
            n->psq -= psq_table[TheirPawn][c];
            board.piece_on[c] = EMPTY;
            n->key ^= zobrist_piece[TheirPawn][c];
            n->pawn_key ^= zobrist_piece[TheirPawn][c];
        } else if (is_promotion(m)) {
            int q = Us == WHITE ? promo_piece_white[kind] : promo_piece_black[kind];
            if (q == piece_of<Us>(W_LIGHT_BISHOP) && (DARK_SQUARES & square_bit[to])) q = piece_of<Us>(W_DARK_BISHOP);
            board.piece_on[to] = uint8_t(q);
            // A second man of a kind is beyond what the material signature can count.
            if (board.piece_bb[q]) n->material |= MATERIAL_OVERFLOW;
            board.piece_bb[Pawn] &= square_clear[to];
            board.piece_bb[q] |= square_bit[to];
            n->material += material_delta[q] - material_delta[Pawn];
            n->psq += psq_table[q][to] - psq_table[Pawn][to];
            n->key ^= zobrist_piece[q][to] ^ zobrist_piece[Pawn][to];
            n->pawn_key ^= zobrist_piece[Pawn][to];
        } else if ((to ^ from) == 16) {
            // Record the en passant square only when an enemy pawn could use it.
            const Bitboard beside = Us == WHITE ? ep_neighbours_white[to & 7] : ep_neighbours_black[to & 7];
            if (beside & board.piece_bb[TheirPawn]) {
                n->ep_square = uint8_t((from + to) / 2);
                n->key ^= zobrist_ep[n->ep_square & 7];
            }
        }
    }

    rep_list[++rep_top] = n->key;
}

// Takes back m, the move that led to the current record.
template <Colour Us> inline void unmake_move(Move m) {
    constexpr int Own = Us == WHITE ? WHITE_PIECES : BLACK_PIECES;
    constexpr int Opp = Us == WHITE ? BLACK_PIECES : WHITE_PIECES;
    constexpr int Pawn = piece_of<Us>(W_PAWN);
    constexpr int King = piece_of<Us>(W_KING);
    constexpr int TheirPawn = piece_of<opposite(Us)>(W_PAWN);

    const Square from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    board.white_to_move = Us == WHITE ? 1 : 0;
    int piece = board.piece_on[to];
    if (is_promotion(m)) {
        board.piece_bb[piece] &= square_clear[to];
        piece = Pawn;
    }
    const int victim = cur->captured;
    board.piece_on[from] = uint8_t(piece);
    board.piece_on[to] = uint8_t(victim);
    if (piece == King) {
        if constexpr (Us == WHITE) board.white_king_sq = uint8_t(from);
        else board.black_king_sq = uint8_t(from);
    }
    board.piece_bb[Own] = (board.piece_bb[Own] | square_bit[from]) & square_clear[to];
    board.piece_bb[piece] = (board.piece_bb[piece] | square_bit[from]) & square_clear[to];
    set_square(from);
    if (victim) {
        board.piece_bb[Opp] |= square_bit[to];
        board.piece_bb[victim] |= square_bit[to];
    } else {
        clear_square(to);
        if (kind == MOVE_CASTLE) {
            castle_rook_unmake<Us>(to);
        } else if (kind == MOVE_EN_PASSANT) {
            const Square c = to ^ 8;
            board.piece_on[c] = TheirPawn;
            board.piece_bb[Opp] |= square_bit[c];
            board.piece_bb[TheirPawn] |= square_bit[c];
            set_square(c);
        }
    }
    --rep_top;
    --cur;
}

inline void make_move_white(Move m) { make_move<WHITE>(m); }
inline void make_move_black(Move m) { make_move<BLACK>(m); }
inline void unmake_move_white(Move m) { unmake_move<WHITE>(m); }
inline void unmake_move_black(Move m) { unmake_move<BLACK>(m); }
inline void castle_rook_make_white(Square king_to) { castle_rook_make<WHITE>(king_to); }
inline void castle_rook_make_black(Square king_to) { castle_rook_make<BLACK>(king_to); }
inline void castle_rook_unmake_white(Square king_to) { castle_rook_unmake<WHITE>(king_to); }
inline void castle_rook_unmake_black(Square king_to) { castle_rook_unmake<BLACK>(king_to); }

// Takes back the last move of either side: with white to move, black made it.
inline void unmake_move(Move m) {
    if (board.white_to_move) unmake_move_black(m);
    else unmake_move_white(m);
}

// Passes the turn. The child keeps the parent's attack sets and takes its evaluation from
// the parent's with the sign turned and a small tempo loss.
inline void make_null_move() {
    ++node_count_null;
    board.white_to_move ^= 1;
    PlyState* const p = cur;
    PlyState* const n = p + 1;
    p->saved_flags = p->eval_flags;
    n->key = p->key;
    n->pawn_key = p->pawn_key;
    n->material = p->material;
    n->psq = p->psq;
    n->castling = p->castling;
    n->fifty = uint8_t(p->fifty + 1);
    n->ep_square = p->ep_square;
    n->captured = p->captured;
    n->white_attacks = p->white_attacks;
    n->black_attacks = p->black_attacks;
    n->black_king_blockers = p->black_king_blockers;
    n->white_king_blockers = p->white_king_blockers;
    cur = n;
    n->key ^= zobrist_side;
    if (n->ep_square) {
        n->key ^= zobrist_ep[n->ep_square & 7];
        n->ep_square = 0;
    }
    // No second null move in a row: clear the two bits that permit one.
    n->eval_flags &= uint8_t(~3u);
    n->static_eval = -p->static_eval - 5;
    n->positional = p->positional;
    n->lazy_depth = p->lazy_depth;
    n->move = 0;
    rep_list[++rep_top] = n->key;
}

// Takes back the null move and restores the flags it found.
inline void unmake_null_move() {
    --rep_top;
    board.white_to_move ^= 1;
    --cur;
    cur->eval_flags = cur->saved_flags;
}
