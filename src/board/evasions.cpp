// Check evasions: king moves off the checking lines, then (single check only) captures of the
// checker and interpositions, keyed by capture_order; non-king moves to an empty square carry
// bit 15 of their key.
#include "board/attacks.h"
#include "board/keyed_moves.h"
#include "board/movegen.h"

namespace {
// A pawn's four promotions onto to, the queen first with key queen_key, the others unkeyed.
inline MoveWord* add_promotions(MoveWord* list, Square from, Square to, MoveWord queen_key) {
    *list++ = queen_key | make_move_code(from, to, MOVE_PROMO_QUEEN);
    *list++ = make_move_code(from, to, MOVE_PROMO_KNIGHT);
    *list++ = make_move_code(from, to, MOVE_PROMO_ROOK);
    *list++ = make_move_code(from, to, MOVE_PROMO_BISHOP);
    return list;
}
}  // namespace

template <Colour Us>
MoveWord* gen_evasions(MoveWord* list, Bitboard targets) {
    constexpr Colour Them = opposite(Us);
    constexpr int Up = Us == WHITE ? 8 : -8;
    constexpr int Pawn = piece_of<Us>(W_PAWN), King = piece_of<Us>(W_KING);
    constexpr int TheirPawn = piece_of<Them>(W_PAWN);
    constexpr Bitboard LastRank = Us == WHITE ? 0xFF00000000000000ull : 0xFFull;
    constexpr Bitboard DoubleRank = Us == WHITE ? 0xFF0000ull : 0xFF0000000000ull;  // after one step
    const PlyState& rec = *bt.cur;
    const Square k = king_square<Us>();
    Bitboard checkers = checkers_of<Us>(rec);
    const Bitboard their_attacks = attacks_of<Them>(rec);
    const Bitboard own = own_men<Us>();

    if (!checkers) {    // not in check: nothing here addresses a check
        *list = 0;
        return list;
    }
    const Square c = pop_lsb(checkers);
    // A pawn's check runs along no line, so it closes none of the king's squares.
    Bitboard escapes = bt.board.piece_on[c] == TheirPawn ? king_attacks[k] : king_escapes[k][c];
    escapes &= ~their_attacks & ~own & targets;
    if (checkers) {
        const Square c2 = lsb(checkers);
        if (bt.board.piece_on[c2] != TheirPawn) escapes &= king_escapes[k][c2];
        list = add_keyed_moves<Us>(list, King, k, escapes);
        *list = 0;
        return list;
    }
    list = add_keyed_moves<Us>(list, King, k, escapes);

    const Bitboard t = targets & evasion_targets[k][c];
    if (t) {
        const Bitboard pawns = bt.board.piece_bb[Pawn];
        const int pawn_base = capture_index<Us>(Pawn, 0);
        if (t & square_bit[c]) {
            // Own pawns that attack c stand where an enemy pawn on c would attack.
            Bitboard from_set = (Us == WHITE ? black_pawn_attacks[c] : white_pawn_attacks[c]) & pawns;
            const MoveWord key = MoveWord(capture_order[pawn_base + bt.board.piece_on[c]]);
            while (from_set) {
                Square from = pop_lsb(from_set);
                if (square_bit[c] & LastRank) list = add_promotions(list, from, c, key + 0x20000000u);
                else *list++ = key | make_move_code(from, c);
            }
        }
        const Square e = rec.ep_square;
        if (e && rank_of(e) == (Us == WHITE ? 5 : 2) && (t & square_bit[e - Up])) {
            Bitboard from_set = (Us == WHITE ? black_pawn_attacks[e] : white_pawn_attacks[e]) & pawns;
            const MoveWord key = MoveWord(capture_order[pawn_base + TheirPawn]);
            while (from_set) {
                Square from = pop_lsb(from_set);
                *list++ = key | make_move_code(from, e, MOVE_EN_PASSANT);
            }
        }
        const Bitboard blocks = t & ~bt.board.occupied;
        const MoveWord push_key = MoveWord(capture_order[pawn_base]);
        Bitboard to_set = (Us == WHITE ? pawns << 8 : pawns >> 8) & blocks;
        while (to_set) {
            Square to = pop_lsb(to_set);
            if (square_bit[to] & LastRank) list = add_promotions(list, to - Up, to, push_key);
            else *list++ = push_key | make_move_code(to - Up, to);
        }
        Bitboard passed = (Us == WHITE ? pawns << 8 : pawns >> 8) & DoubleRank & ~bt.board.occupied;
        to_set = (Us == WHITE ? passed << 8 : passed >> 8) & blocks;
        while (to_set) {
            Square to = pop_lsb(to_set);
            *list++ = push_key | make_move_code(to - 2 * Up, to);
        }

        list = add_piece_moves<Us>(list, t);
    }
    *list = 0;
    return list;
}

template MoveWord* gen_evasions<WHITE>(MoveWord*, Bitboard);
template MoveWord* gen_evasions<BLACK>(MoveWord*, Bitboard);
