// Making and unmaking moves and null moves on the one global position. Each make pushes a
// new PlyState with every incremental field updated (keys, material, piece-square total,
// rights, en passant square, fifty-move count) and appends its key to the repetition list;
// each unmake only steps back, since the previous record still holds everything.
// Moves are trusted to be pseudo-legal; nothing here checks them.
#pragma once

#include <cstdint>
#include <cstring>

#include "board/attacks.h"
#include "board/castling.h"
#include "board/types.h"
#include "board/shared_tables.h"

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

// Flips the squares of `bits` (sums of occupancy_bits) in the four occupancy layouts at once.
inline void flip_occupancy(const Lanes& bits) {
    Lanes o;
    std::memcpy(&o, &bt.board.occupied, sizeof o);
    o ^= bits;
    std::memcpy(&bt.board.occupied, &o, sizeof o);
}

// Carries Us's king from ka to kb and its rook from ra to rb on the board; keys and scores are
// the caller's. Castling may leave either man where it stands or land one on the other's first
// square: both squares are lifted before both are put down, and the masks toggle the four
// squares, which comes out right because only ka and ra are occupied before and only kb and rb
// after.
template <Colour Us> inline void carry_castling_men(Square ka, Square kb, Square ra, Square rb) {
    constexpr int King = piece_of<Us>(W_KING), Rook = piece_of<Us>(W_ROOK);
    constexpr int Own = men_index<Us>;
    bt.board.piece_bb[Own] ^= square_bit[ka] ^ square_bit[kb] ^ square_bit[ra] ^ square_bit[rb];
    bt.board.piece_bb[King] ^= square_bit[ka] ^ square_bit[kb];
    bt.board.piece_bb[Rook] ^= square_bit[ra] ^ square_bit[rb];
    flip_occupancy(occupancy_bits[ka] ^ occupancy_bits[kb] ^ occupancy_bits[ra] ^ occupancy_bits[rb]);
    bt.board.piece_on[ka] = EMPTY;
    bt.board.piece_on[ra] = EMPTY;
    bt.board.piece_on[kb] = King;
    bt.board.piece_on[rb] = Rook;
    if constexpr (Us == WHITE) bt.board.white_king_sq = uint8_t(kb);
    else bt.board.black_king_sq = uint8_t(kb);
}

// Writes the new record's fields and pushes its key.
inline void push_record(PlyState* n, Move m, uint64_t key, uint64_t pawn_key, uint32_t material, PhaseScore psq,
                        uint8_t castling, uint8_t fifty, uint8_t ep_square, int captured) {
    n->key = key;
    n->pawn_key = pawn_key;
    n->material = material;
    n->psq = psq;
    n->castling = castling;
    n->fifty = fifty;
    n->ep_square = ep_square;
    n->captured = uint8_t(captured);
    n->move = m;
    bt.rep_list[++bt.rep_top] = key;
}

// The board's only link upward: called every 4096 white moves made by the search (start-up
// installs the search supervisor, each helper search thread its own check). It may leave the
// search, so make calls it before the board is touched.
inline thread_local void (*st.move_period_hook)() = [] {};
// The hook runs when the white-move count has all these bits clear: every 4096 moves, or
// more often for a search with a short time budget or a node limit (the go handler sets it),
// or in a helper search thread, which leaves its search soon after the main thread's ends.
inline thread_local uint32_t st.move_period_mask = 4095;

// Plays m for Us and pushes the new record. Counted moves (the search's) count into the node
// counters and drive the period hook; uncounted ones (playing the game's moves, walking a
// variation, perft) leave both alone.
template <Colour Us, bool Counted = true> inline void make_move(Move m) {
    constexpr Colour Them = opposite(Us);
    constexpr int Own = men_index<Us>;
    constexpr int Opp = men_index<Them>;
    constexpr int Pawn = piece_of<Us>(W_PAWN);
    constexpr int King = piece_of<Us>(W_KING);
    constexpr int TheirPawn = piece_of<Them>(W_PAWN);

    // Only white moves drive the hook's period.
    if constexpr (!Counted) {
    } else if constexpr (Us == WHITE) {
        if ((uint32_t(++st.node_count_white) & st.move_period_mask) == 0) st.move_period_hook();
    } else {
        ++st.node_count_black;
    }

    const unsigned from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    PlyState* const p = bt.cur;
    PlyState* const n = p + 1;
    bt.cur = n;
    // The record's sums are kept in locals and stored once at the end: the board's bitboard
    // stores below could otherwise alias them and force a reload after each.
    uint64_t key = p->key ^ zobrist_side;
    uint64_t pawn_key = p->pawn_key;
    uint32_t material = p->material;
    PhaseScore psq = p->psq;
    // The count stops at 255 instead of wrapping: a game past it stays a fifty-move draw.
    uint8_t fifty = uint8_t(p->fifty + (p->fifty != 255));
    uint8_t ep_square = 0;

    const uint8_t rights = uint8_t(p->castling & castle_mask[from] & castle_mask[to]);
    key ^= castle_key[p->castling ^ rights];
    pawn_key ^= castle_key[p->castling ^ rights];
    if (p->ep_square) key ^= zobrist_ep[p->ep_square & 7];

    if (kind == MOVE_CASTLE) [[unlikely]] {
        // The king and its rook move together; the move is written as the king's, to its g- or
        // c-file square, and never captures.
        constexpr int Rook = piece_of<Us>(W_ROOK);
        const int i = castle_index<Us>(to);
        const Square home = castle_rook_home[i], dest = castle_rook_dest(i);
        carry_castling_men<Us>(from, to, home, dest);
        bt.board.white_to_move = Us == WHITE ? 0 : 1;
        const uint64_t king_keys = zobrist_piece[King][from] ^ zobrist_piece[King][to];
        key ^= king_keys ^ zobrist_piece[Rook][home] ^ zobrist_piece[Rook][dest];
        pawn_key ^= king_keys;
        psq += psq_table[King][to] - psq_table[King][from] + psq_table[Rook][dest] - psq_table[Rook][home];
        push_record(n, m, key, pawn_key, material, psq, rights, 0, 0, EMPTY);
        return;
    }

    const int piece = bt.board.piece_on[from];
    bt.board.piece_on[from] = EMPTY;
    bt.board.piece_bb[Own] &= square_clear[from];
    bt.board.piece_bb[piece] &= square_clear[from];
    psq += psq_table[piece][to] - psq_table[piece][from];
    const uint64_t d = zobrist_piece[piece][from] ^ zobrist_piece[piece][to];
    key ^= d;
    // The pawn key follows pawns and kings.
    if (piece == Pawn || piece == King) pawn_key ^= d;

    const int victim = bt.board.piece_on[to];
    bt.board.white_to_move = Us == WHITE ? 0 : 1;

    if (piece == King) {
        if constexpr (Us == WHITE) bt.board.white_king_sq = uint8_t(to);
        else bt.board.black_king_sq = uint8_t(to);
    }

    if (victim) {
        bt.board.piece_bb[Opp] &= square_clear[to];
        bt.board.piece_bb[victim] &= square_clear[to];
        material -= material_delta[victim];
        psq -= psq_table[victim][to];
        if (victim == TheirPawn) pawn_key ^= zobrist_piece[TheirPawn][to];
        fifty = 0;
        key ^= zobrist_piece[victim][to];
        flip_occupancy(occupancy_bits[from]);
    } else {
        flip_occupancy(occupancy_bits[from] ^ occupancy_bits[to]);
    }

    bt.board.piece_on[to] = uint8_t(piece);
    bt.board.piece_bb[Own] |= square_bit[to];
    bt.board.piece_bb[piece] |= square_bit[to];

    if (piece == Pawn) {
        fifty = 0;
        if (kind == MOVE_EN_PASSANT) {
            // The taken pawn stands behind the destination, seen from the capturer.
            const Square c = to ^ 8;
            bt.board.piece_bb[Opp] &= square_clear[c];
            bt.board.piece_bb[TheirPawn] &= square_clear[c];
            flip_occupancy(occupancy_bits[c]);
            material -= material_delta[TheirPawn];
            psq -= psq_table[TheirPawn][c];
            bt.board.piece_on[c] = EMPTY;
            key ^= zobrist_piece[TheirPawn][c];
            pawn_key ^= zobrist_piece[TheirPawn][c];
        } else if (is_promotion(m)) {
            int q = Us == WHITE ? promo_piece_white[kind] : promo_piece_black[kind];
            if (q == piece_of<Us>(W_LIGHT_BISHOP) && (DARK_SQUARES & square_bit[to])) q = piece_of<Us>(W_DARK_BISHOP);
            bt.board.piece_on[to] = uint8_t(q);
            // A second man of a kind is beyond what the material signature can count.
            if (bt.board.piece_bb[q]) material |= MATERIAL_OVERFLOW;
            bt.board.piece_bb[Pawn] &= square_clear[to];
            bt.board.piece_bb[q] |= square_bit[to];
            material += material_delta[q] - material_delta[Pawn];
            psq += psq_table[q][to] - psq_table[Pawn][to];
            key ^= zobrist_piece[q][to] ^ zobrist_piece[Pawn][to];
            pawn_key ^= zobrist_piece[Pawn][to];
        } else if ((to ^ from) == 16) {
            // Record the en passant square only when an enemy pawn could use it.
            const Bitboard beside = Us == WHITE ? ep_neighbours_white[to & 7] : ep_neighbours_black[to & 7];
            if (beside & bt.board.piece_bb[TheirPawn]) {
                ep_square = uint8_t((from + to) / 2);
                key ^= zobrist_ep[ep_square & 7];
            }
        }
    }

    push_record(n, m, key, pawn_key, material, psq, rights, fifty, ep_square, victim);
}

// Takes back m, the move that led to the current record.
template <Colour Us> inline void unmake_move(Move m) {
    constexpr int Own = men_index<Us>;
    constexpr int Opp = men_index<opposite(Us)>;
    constexpr int Pawn = piece_of<Us>(W_PAWN);
    constexpr int King = piece_of<Us>(W_KING);
    constexpr int TheirPawn = piece_of<opposite(Us)>(W_PAWN);

    const Square from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    bt.board.white_to_move = Us == WHITE ? 1 : 0;
    if (kind == MOVE_CASTLE) [[unlikely]] {
        const int i = castle_index<Us>(to);
        carry_castling_men<Us>(to, from, castle_rook_dest(i), castle_rook_home[i]);
        --bt.rep_top;
        --bt.cur;
        return;
    }
    int piece = bt.board.piece_on[to];
    if (is_promotion(m)) {
        bt.board.piece_bb[piece] &= square_clear[to];
        piece = Pawn;
    }
    const int victim = bt.cur->captured;
    bt.board.piece_on[from] = uint8_t(piece);
    bt.board.piece_on[to] = uint8_t(victim);
    if (piece == King) {
        if constexpr (Us == WHITE) bt.board.white_king_sq = uint8_t(from);
        else bt.board.black_king_sq = uint8_t(from);
    }
    bt.board.piece_bb[Own] = (bt.board.piece_bb[Own] | square_bit[from]) & square_clear[to];
    bt.board.piece_bb[piece] = (bt.board.piece_bb[piece] | square_bit[from]) & square_clear[to];
    if (victim) {
        bt.board.piece_bb[Opp] |= square_bit[to];
        bt.board.piece_bb[victim] |= square_bit[to];
        flip_occupancy(occupancy_bits[from]);
    } else {
        flip_occupancy(occupancy_bits[from] ^ occupancy_bits[to]);
        if (kind == MOVE_EN_PASSANT) {
            const Square c = to ^ 8;
            bt.board.piece_on[c] = TheirPawn;
            bt.board.piece_bb[Opp] |= square_bit[c];
            bt.board.piece_bb[TheirPawn] |= square_bit[c];
            flip_occupancy(occupancy_bits[c]);
        }
    }
    --bt.rep_top;
    --bt.cur;
}

inline void make_move_white(Move m) { make_move<WHITE>(m); }
inline void make_move_black(Move m) { make_move<BLACK>(m); }
inline void unmake_move_white(Move m) { unmake_move<WHITE>(m); }
inline void unmake_move_black(Move m) { unmake_move<BLACK>(m); }

// Takes back the last move of either side: with white to move, black made it.
inline void unmake_move(Move m) {
    if (bt.board.white_to_move) unmake_move_black(m);
    else unmake_move_white(m);
}

// Passes the turn. The child keeps the parent's attack sets and takes its evaluation from
// the parent's with the sign turned and a small tempo loss.
inline void make_null_move() {
    ++st.node_count_null;
    bt.board.white_to_move ^= 1;
    PlyState* const p = bt.cur;
    PlyState* const n = p + 1;
    p->saved_flags = p->eval_flags;
    n->key = p->key;
    n->pawn_key = p->pawn_key;
    n->material = p->material;
    n->psq = p->psq;
    n->castling = p->castling;
    n->fifty = uint8_t(p->fifty + (p->fifty != 255));
    n->ep_square = p->ep_square;
    n->captured = p->captured;
    n->white_attacks = p->white_attacks;
    n->black_attacks = p->black_attacks;
    n->black_king_blockers = p->black_king_blockers;
    n->white_king_blockers = p->white_king_blockers;
    bt.cur = n;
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
    bt.rep_list[++bt.rep_top] = n->key;
}

// Takes back the null move and restores the flags it found.
inline void unmake_null_move() {
    --bt.rep_top;
    bt.board.white_to_move ^= 1;
    --bt.cur;
    bt.cur->eval_flags = bt.cur->saved_flags;
}
