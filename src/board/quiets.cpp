// Quiet move generators: every non-capture (castling and under-promotions included) keyed by
// history, and the quiet moves whose learned positional gain reaches a threshold.
#include <cstddef>

#include "board/attacks.h"
#include "board/castling.h"
#include "board/movegen.h"
#include "board/shared_tables.h"

namespace {
// Bits pushed past the last rank fall off the 64-bit board, so no wrap-around mask is needed; a
// shift by 8 keeps every pawn on its file.
template <Colour Us> constexpr Bitboard forward(Bitboard b) { return Us == WHITE ? b << 8 : b >> 8; }

// Quiet moves of one man to the squares of to_set, keyed by history, CHECK_BIT where the
// destination is in check_squares.
inline MoveWord* add_quiets(MoveWord* list, int piece, Square from, Bitboard to_set, Bitboard check_squares) {
    while (to_set) {
        Square to = pop_lsb(to_set);
        // The history value fills the bits above the move code, so comparing whole words ranks
        // moves by history first and lets the remaining bits settle ties. The cast comes before
        // the shift so that the shift is done in MoveWord, not int.
        MoveWord w = MoveWord(bt.history[piece][to]) << 16 | make_move_code(from, to);
        if (check_squares & square_bit[to]) w |= CHECK_BIT;
        *list++ = w;
    }
    return list;
}

// Quiet moves of one man keyed by their positional gain, kept only when it reaches threshold.
inline MoveWord* add_gain(MoveWord* list, int piece, Square from, Bitboard to_set, int threshold) {
    // The row plus the destination gives piece * 4095 + from * 64 + to, the index the table is
    // declared with: piece 2 from 1 to 18 is 8190 + 64 + 18 = 8272. A stride of 4095 instead of
    // 4096 is enough because the one shared slot, 63 to 63 of one piece and 0 to 0 of the next,
    // belongs to no real move.
    const int16_t* row = bt.positional_gain + piece * 4095 + from * 64;
    while (to_set) {
        Square to = pop_lsb(to_set);
        int g = row[to];
        if (g >= threshold) *list++ = MoveWord(uint32_t(g) << 16) | make_move_code(from, to);
    }
    return list;
}
}  // namespace

// Castling moves keyed by history, king side first; the side is not in check here.
template <Colour Us>
MoveWord* gen_castles(MoveWord* list) {
    constexpr int King = piece_of<Us>(W_KING);
    const PlyState& rec = *bt.cur;
    const Bitboard their_attacks = Us == WHITE ? rec.black_attacks : rec.white_attacks;
    const Square k = Us == WHITE ? bt.board.white_king_sq : bt.board.black_king_sq;
    constexpr int KingSide = Us == WHITE ? 0 : 2, QueenSide = KingSide + 1;
    if (rec.castling & (3 << KingSide)) {
        if (can_castle(KingSide, rec.castling, their_attacks))
            *list++ = MoveWord(bt.history[King][relative<Us>(G1)]) << 16 | make_move_code(k, relative<Us>(G1), MOVE_CASTLE);
        if (can_castle(QueenSide, rec.castling, their_attacks))
            *list++ = MoveWord(bt.history[King][relative<Us>(C1)]) << 16 | make_move_code(k, relative<Us>(C1), MOVE_CASTLE);
    }
    *list = 0;
    return list;
}

template <Colour Us>
MoveWord* gen_quiets(MoveWord* list) {
    constexpr Colour Them = opposite(Us);
    constexpr int Up = Us == WHITE ? 8 : -8;
    constexpr int Pawn = piece_of<Us>(W_PAWN), Knight = piece_of<Us>(W_KNIGHT), King = piece_of<Us>(W_KING);
    constexpr int Rook = piece_of<Us>(W_ROOK), Queen = piece_of<Us>(W_QUEEN);
    const PlyState& rec = *bt.cur;
    const Bitboard empty = ~bt.board.occupied;
    const Bitboard their_attacks = Us == WHITE ? rec.black_attacks : rec.white_attacks;
    const Square ek = Us == WHITE ? bt.board.black_king_sq : bt.board.white_king_sq;
    const Square k = Us == WHITE ? bt.board.white_king_sq : bt.board.black_king_sq;

    list = gen_castles<Us>(list);

    // Pawn pushes, the double step just before the single step it passes over.
    const Bitboard pawns = bt.board.piece_bb[Pawn];
    const Bitboard pawn_checks = Us == WHITE ? black_pawn_attacks[ek] : white_pawn_attacks[ek];
    {
        Bitboard single = forward<Us>(pawns & ~relative_rank_mask<Us>(6)) & empty;
        const uint16_t* hist = bt.history[Pawn];
        while (single) {
            Square to = pop_lsb(single);
            if (square_bit[to] & relative_rank_mask<Us>(2)) {
                Square to2 = to + Up;
                if (!bt.board.piece_on[to2]) {
                    MoveWord w = MoveWord(hist[to2]) << 16 | make_move_code(to - Up, to2);
                    if (pawn_checks & square_bit[to2]) w |= CHECK_BIT;
                    *list++ = w;
                }
            }
            MoveWord w = MoveWord(hist[to]) << 16 | make_move_code(to - Up, to);
            if (pawn_checks & square_bit[to]) w |= CHECK_BIT;
            *list++ = w;
        }
    }

    const Bitboard rook_checks = rook_attacks(ek), bishop_checks = bishop_attacks(ek);
    for (Bitboard b = bt.board.piece_bb[Queen]; b;) {
        Square s = pop_lsb(b);
        list = add_quiets(list, Queen, s, (rook_attacks(s) | bishop_attacks(s)) & empty, rook_checks | bishop_checks);
    }
    for (Bitboard b = bt.board.piece_bb[Rook]; b;) {
        Square s = pop_lsb(b);
        list = add_quiets(list, Rook, s, rook_attacks(s) & empty, rook_checks);
    }
    for (Bitboard b = bt.board.piece_bb[piece_of<Us>(W_LIGHT_BISHOP)] | bt.board.piece_bb[piece_of<Us>(W_DARK_BISHOP)]; b;) {
        Square s = pop_lsb(b);
        list = add_quiets(list, bt.board.piece_on[s], s, bishop_attacks(s) & empty, bishop_checks);
    }
    list = add_quiets(list, King, k, king_attacks[k] & empty & ~their_attacks, 0);
    const Bitboard knight_checks = knight_attacks[ek];
    for (Bitboard b = bt.board.piece_bb[Knight]; b;) {
        Square s = pop_lsb(b);
        list = add_quiets(list, Knight, s, knight_attacks[s] & empty, knight_checks);
    }

    // Under-promotions; a knight promotion that checks belongs to the capture generator.
    constexpr int Left = Us == WHITE ? 7 : -9, Right = Us == WHITE ? 9 : -7;
    const Bitboard enemies = bt.board.piece_bb[Them == WHITE ? WHITE_PIECES : BLACK_PIECES];
    for (Bitboard b = pawns & relative_rank_mask<Us>(6); b;) {
        Square from = pop_lsb(b);
        auto promote = [&](Square to) {
            const MoveWord key = MoveWord(bt.history[Pawn][to]) << 16;
            if (!(knight_checks & square_bit[to])) *list++ = key | make_move_code(from, to, MOVE_PROMO_KNIGHT);
            *list++ = key | make_move_code(from, to, MOVE_PROMO_ROOK);
            *list++ = key | make_move_code(from, to, MOVE_PROMO_BISHOP);
        };
        if (!bt.board.piece_on[from + Up]) promote(from + Up);
        if (file_of(from) != 0 && (enemies & square_bit[from + Left])) promote(from + Left);
        if (file_of(from) != 7 && (enemies & square_bit[from + Right])) promote(from + Right);
    }
    *list = 0;
    return list;
}

// Unlike gen_quiets, this leaves out castling and promotions, sets no CHECK_BIT and sorts its own
// output, since next_move hands the list out as it stands.
template <Colour Us>
MoveWord* gen_gain_quiets(MoveWord* list, int threshold) {
    constexpr int Up = Us == WHITE ? 8 : -8;
    constexpr int Pawn = piece_of<Us>(W_PAWN);
    const Bitboard empty = ~bt.board.occupied;
    MoveWord* const begin = list;

    {
        const int16_t* gain = bt.positional_gain + Pawn * 4095;
        Bitboard single = forward<Us>(bt.board.piece_bb[Pawn] & ~relative_rank_mask<Us>(6)) & empty;
        while (single) {
            Square to = pop_lsb(single);
            Square from = to - Up;
            if ((square_bit[to] & relative_rank_mask<Us>(2)) && !bt.board.piece_on[to + Up]) {
                // The double step is looked up and tested against threshold apart from the single
                // step, so either may be kept without the other. From 12 to 28 the offset is 12 *
                // 64 + 28 = 796.
                int g = gain[from * 64 + to + Up];
                if (g >= threshold) *list++ = MoveWord(uint32_t(g) << 16) | make_move_code(from, to + Up);
            }
            int g = gain[from * 64 + to];
            if (g >= threshold) *list++ = MoveWord(uint32_t(g) << 16) | make_move_code(from, to);
        }
    }
    constexpr int Knight = piece_of<Us>(W_KNIGHT);
    for (Bitboard b = bt.board.piece_bb[Knight]; b;) {
        Square s = pop_lsb(b);
        list = add_gain(list, Knight, s, knight_attacks[s] & empty, threshold);
    }
    constexpr int Light = piece_of<Us>(W_LIGHT_BISHOP), Dark = piece_of<Us>(W_DARK_BISHOP);
    for (Bitboard b = bt.board.piece_bb[Light]; b;) {
        Square s = pop_lsb(b);
        list = add_gain(list, Light, s, bishop_attacks(s) & empty, threshold);
    }
    for (Bitboard b = bt.board.piece_bb[Dark]; b;) {
        Square s = pop_lsb(b);
        list = add_gain(list, Dark, s, bishop_attacks(s) & empty, threshold);
    }
    constexpr int Rook = piece_of<Us>(W_ROOK);
    for (Bitboard b = bt.board.piece_bb[Rook]; b;) {
        Square s = pop_lsb(b);
        list = add_gain(list, Rook, s, rook_attacks(s) & empty, threshold);
    }
    constexpr int Queen = piece_of<Us>(W_QUEEN);
    for (Bitboard b = bt.board.piece_bb[Queen]; b;) {
        Square s = pop_lsb(b);
        list = add_gain(list, Queen, s, (rook_attacks(s) | bishop_attacks(s)) & empty, threshold);
    }
    const Square k = Us == WHITE ? bt.board.white_king_sq : bt.board.black_king_sq;
    const Bitboard their_attacks = Us == WHITE ? bt.cur->black_attacks : bt.cur->white_attacks;
    list = add_gain(list, piece_of<Us>(W_KING), k, king_attacks[k] & empty & ~their_attacks, threshold);
    *list = 0;

    // Insertion sort from the back, descending; equal words keep their generation order.
    for (std::ptrdiff_t i = list - begin - 1; i >= 0; --i) {
        MoveWord w = begin[i];
        MoveWord* q = begin + i;
        // Everything after i is already sorted, so w sinks past the larger words. The 0 written at
        // *list must be there first: it ends this loop in place of a bound test, which relies on
        // no entry comparing below 0. For 5, 9, 7, 0 the last pass moves 9 and 7 forward and gives
        // 9, 7, 5, 0. An empty list starts with i = -1 and skips the sort.
        while (q[1] > w) {
            q[0] = q[1];
            ++q;
        }
        *q = w;
    }
    return list;
}

// The template bodies are in this source file, so other units can link only to the instantiations
// named here.
template MoveWord* gen_castles<WHITE>(MoveWord*);
template MoveWord* gen_castles<BLACK>(MoveWord*);
template MoveWord* gen_quiets<WHITE>(MoveWord*);
template MoveWord* gen_quiets<BLACK>(MoveWord*);
template MoveWord* gen_gain_quiets<WHITE>(MoveWord*, int);
template MoveWord* gen_gain_quiets<BLACK>(MoveWord*, int);
