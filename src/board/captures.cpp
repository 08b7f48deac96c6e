// Capture generator: en passant, captures by every man, queen promotions and checking knight
// promotions, keyed most valuable victim first, least valuable attacker first.
#include "board/attacks.h"
#include "board/keyed_moves.h"
#include "board/movegen.h"

void reset_history() {
    for (auto& row : bt.history)
        for (auto& h : row) h = 2048;
}

template <Colour Us>
MoveWord* gen_captures(MoveWord* list, Bitboard targets) {
    constexpr int Pawn = piece_of<Us>(W_PAWN);
    constexpr int Up = Us == WHITE ? 8 : -8;
    constexpr int Left = Us == WHITE ? 7 : -9;    // capture towards the a-file
    constexpr int Right = Us == WHITE ? 9 : -7;   // capture towards the h-file
    constexpr Bitboard FileA = 0x0101010101010101ull;
    constexpr Bitboard FileH = FileA << 7;
    constexpr Bitboard Rank7 = Us == WHITE ? 0x00FF000000000000ull : 0x000000000000FF00ull;
    const PlyState& rec = *bt.cur;
    const Bitboard pawns = bt.board.piece_bb[Pawn];

    // The rank test keeps a stray en passant square from indexing off the board.
    if (rec.ep_square && rank_of(rec.ep_square) == (Us == WHITE ? 5 : 2)) {
        Square e = rec.ep_square;
        const MoveWord key = MoveWord(capture_order[capture_index<Us>(Pawn, piece_of<opposite(Us)>(W_PAWN))]);
        Square from = e - Left;
        if (bt.board.piece_on[from] == Pawn && file_of(from) != 0)
            *list++ = key | make_move_code(from, e, MOVE_EN_PASSANT);
        from = e - Right;
        if (bt.board.piece_on[from] == Pawn && file_of(from) != 7)
            *list++ = key | make_move_code(from, e, MOVE_EN_PASSANT);
    }

    const Bitboard own_attacks = attacks_of<Us>(rec);
    if (targets & own_attacks) {
        const Bitboard capturers = pawns & ~Rank7;
        auto shift = [](Bitboard b, int d) { return d > 0 ? b << d : b >> -d; };
        const int pawn_base = capture_index<Us>(Pawn, 0);
        auto pawn_captures = [&](int d, Bitboard from_files) {
            for (Bitboard to_set = shift(capturers & from_files, d) & targets; to_set;) {
                Square to = pop_lsb(to_set);
                *list++ = MoveWord(capture_order[pawn_base + bt.board.piece_on[to]]) | make_move_code(to - d, to);
            }
        };
        pawn_captures(Left, ~FileA);
        pawn_captures(Right, ~FileH);

        list = add_piece_moves<Us>(list, targets);
        const Square k = king_square<Us>();
        list = add_keyed_moves<Us>(list, piece_of<Us>(W_KING), k, king_attacks[k] & targets);
    }

    // Promotions: the queen, and the knight only when it checks from its new square.
    const Bitboard enemy_king = square_bit[king_square<opposite(Us)>()];
    const int pawn_base = capture_index<Us>(Pawn, 0);
    for (Bitboard b = pawns & Rank7; b;) {
        Square from = pop_lsb(b);
        Square to = from + Up;
        if (!bt.board.piece_on[to]) {
            *list++ = 0xD8000000u | make_move_code(from, to, MOVE_PROMO_QUEEN);
            if (knight_attacks[to] & enemy_king)
                *list++ = 0xC2000000u | make_move_code(from, to, MOVE_PROMO_KNIGHT);
        }
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? file_of(from) == 0 : file_of(from) == 7) continue;
            to = from + (side == 0 ? Left : Right);
            if (!(targets & square_bit[to])) continue;
            const MoveWord key = MoveWord(capture_order[pawn_base + bt.board.piece_on[to]]);
            *list++ = (key + 0x28000000u) | make_move_code(from, to, MOVE_PROMO_QUEEN);
            if (knight_attacks[to] & enemy_king)
                *list++ = (key + 0x1A000000u) | make_move_code(from, to, MOVE_PROMO_KNIGHT);
        }
    }
    *list = 0;
    return list;
}

// The template's body is in a .cpp file, so both colours are instantiated here for other files to
// link against.
template MoveWord* gen_captures<WHITE>(MoveWord*, Bitboard);
template MoveWord* gen_captures<BLACK>(MoveWord*, Bitboard);
