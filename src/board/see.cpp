// The static exchange threshold test and the pseudo-legality test.
#include "board/see.h"

#include "board/attacks.h"
#include "board/castling.h"
#include "board/shared_tables.h"

namespace {
constexpr int SEE_THRESHOLD = -60;

// The attacks of s along one line kind, current occupancy.
inline Bitboard line_attacks(int kind, Square s) {
    return sliding_attacks[kind][s][(line_occupancy(kind) >> (line_shift[kind][s] & 63)) & 63];
}
}  // namespace

template <Colour Us>
bool see(Move m) {
    constexpr Colour Them = opposite(Us);
    const Square from = move_from(m), to = move_to(m);
    const PlyState& rec = *bt.cur;
    // No enemy man attacks the destination, nor the mover (so none stands behind it to be
    // uncovered): nothing can take back.
    if (!(attacks_of<Them>(rec) & (square_bit[from] | square_bit[to]))) return true;
    const Bitboard theirs = own_men<Them>();

    // Enemy men pinned to their king may only take along their pin line, unless the move
    // itself removes the pinner.
    Bitboard usable = ~0ull;
    {
        const Square tk = king_square<Them>();
        const uint8_t* pinner = Us == WHITE ? bt.black_king_pinner : bt.white_king_pinner;
        for (Bitboard b = blockers_of<Them>(rec) & theirs; b;) {
            Square p = pop_lsb(b);
            if (pinner[p] != from && line_kind[p][tk] != line_kind[to][p]) usable &= ~square_bit[p];
        }
    }

    const int e = see_value[bt.board.piece_on[from]];
    const int v = see_value[bt.board.piece_on[to]];
    const Bitboard their_pawns = bt.board.piece_bb[piece_of<Them>(W_PAWN)] & usable;
    const Bitboard their_knights = bt.board.piece_bb[piece_of<Them>(W_KNIGHT)] & usable;
    const Bitboard their_bishops =
        (bt.board.piece_bb[piece_of<Them>(W_LIGHT_BISHOP)] | bt.board.piece_bb[piece_of<Them>(W_DARK_BISHOP)]) & usable;
    // Enemy pawns that attack `to` stand where an own pawn on `to` would attack.
    const Bitboard their_pawn_attackers = (Us == WHITE ? white_pawn_attacks[to] : black_pawn_attacks[to]) & their_pawns;
    const Bitboard diagonals = bishop_attacks(to);
    if (e - v > 100 && their_pawn_attackers) return false;
    if (e - v > 325 && ((knight_attacks[to] & their_knights) || (diagonals & their_bishops))) return false;

    const Bitboard our_bishops = bt.board.piece_bb[piece_of<Us>(W_LIGHT_BISHOP)] | bt.board.piece_bb[piece_of<Us>(W_DARK_BISHOP)];
    const Bitboard their_queens = bt.board.piece_bb[piece_of<Them>(W_QUEEN)] & usable;
    const Bitboard our_queens = bt.board.piece_bb[piece_of<Us>(W_QUEEN)];
    // Sliders that may join along each line kind, x-rays included.
    const Bitboard diagonal_set = their_bishops | their_queens | our_bishops | our_queens;
    const Bitboard straight_set = (bt.board.piece_bb[piece_of<Them>(W_ROOK)] & usable) | their_queens
                                  | bt.board.piece_bb[piece_of<Us>(W_ROOK)] | our_queens;
    Bitboard attackers = (knight_attacks[to] & (their_knights | bt.board.piece_bb[piece_of<Us>(W_KNIGHT)]))
                         | (diagonals & diagonal_set) | (rook_attacks(to) & straight_set)
                         | (king_attacks[to] & (bt.board.piece_bb[W_KING] | bt.board.piece_bb[B_KING]))
                         | ((Us == WHITE ? black_pawn_attacks[to] : white_pawn_attacks[to]) & bt.board.piece_bb[piece_of<Us>(W_PAWN)])
                         | their_pawn_attackers;
    attackers &= ~square_bit[from] & ~square_bit[to];
    Bitboard seen = attackers | square_bit[from] | square_bit[to];

    // Adds the first unseen slider behind s on its line to `to`, with the occupancy before the move.
    auto add_xray = [&](Square s) {
        const int kind = line_kind[s][to];
        if (kind == LINE_NONE) return;
        Bitboard x = line_attacks(kind, s) & (kind < LINE_RANK ? diagonal_set : straight_set) & ~seen;
        attackers |= x;
        seen |= x;
    };
    add_xray(from);

    // Removes the least valuable attacker of one side and gives its value (-1 for the king);
    // false when the side has none left.
    auto take_least = [&](int own_index, int& value) -> bool {
        const Bitboard mine = attackers & bt.board.piece_bb[own_index];
        if (!mine) return false;
        const Bitboard* bb = bt.board.piece_bb + own_index;    // own_index + kind = piece code
        Bitboard b;
        bool slider = true;
        if ((b = mine & bb[W_PAWN])) value = 100, slider = false;
        else if ((b = mine & bb[W_KNIGHT])) value = 325, slider = false;
        else if ((b = mine & (bb[W_LIGHT_BISHOP] | bb[W_DARK_BISHOP]))) value = 325;
        else if ((b = mine & bb[W_ROOK])) value = 500;
        else if ((b = mine & bb[W_QUEEN])) value = 975;
        else b = mine, value = -1, slider = false;
        const Square s = lsb(b);
        attackers &= ~square_bit[s];
        if (slider) add_xray(s);
        return true;
    };
    constexpr int OwnIndex = men_index<Us>;
    constexpr int TheirIndex = men_index<Them>;

    int balance = v - e;
    for (;;) {
        int value;
        if (!take_least(TheirIndex, value)) return true;
        if (value < 0) value = 12345;
        balance += value;
        if (balance < SEE_THRESHOLD) return false;

        if (!take_least(OwnIndex, value)) return false;
        if (value < 0) {
            if (balance > 6174) return true;    // the enemy king took last, illegally
            value = 23456;
        }
        balance -= value;
        if (balance >= SEE_THRESHOLD) return true;
    }
}

template <Colour Us>
bool is_pseudo_legal(Move m) {
    constexpr Colour Them = opposite(Us);
    constexpr int Up = Us == WHITE ? 8 : -8;
    const Square from = move_from(m), to = move_to(m);
    const int kind = move_kind(m);
    const PlyState& rec = *bt.cur;
    const Bitboard ours = own_men<Us>();
    const Bitboard theirs = own_men<Them>();
    const Bitboard their_attacks = attacks_of<Them>(rec);

    if (!(ours & square_bit[from])) return false;
    if (kind == MOVE_CASTLE) {
        // Written as the king's move from its square to the g- or c-file of its first rank; the
        // king may already stand there, or its rook.
        const Square k = king_square<Us>();
        if (from != k || (to != relative<Us>(G1) && to != relative<Us>(C1))) return false;
        return can_castle(castle_index<Us>(to), rec.castling, their_attacks);
    }
    if (ours & square_bit[to]) return false;
    if (bt.board.piece_on[to] == piece_of<Them>(W_KING)) return false;

    const int piece = bt.board.piece_on[from] & 7;
    if (piece == W_PAWN) {
        const bool last_rank = rank_of(to) == (Us == WHITE ? 7 : 0);
        // A promotion kind belongs exactly to moves onto the last rank, or make would corrupt the board.
        if (last_rank != is_promotion(m)) return false;
        const bool diagonal = ((Us == WHITE ? white_pawn_attacks[from] : black_pawn_attacks[from]) & square_bit[to]) != 0;
        if (kind == MOVE_EN_PASSANT)
            return diagonal && rec.ep_square && to == rec.ep_square && rank_of(to) == (Us == WHITE ? 5 : 2);
        if (kind == 2) return false;
        if (diagonal) return (theirs & square_bit[to]) != 0;
        if (to == from + Up) return !bt.board.piece_on[to];
        if (to == from + 2 * Up)
            return rank_of(from) == (Us == WHITE ? 1 : 6) && !bt.board.piece_on[from + Up] && !bt.board.piece_on[to];
        return false;
    }
    // Any other kind on a piece move would be misread by make and unmake.
    if (kind != MOVE_NORMAL) return false;
    switch (piece) {
    case W_KNIGHT: return (knight_attacks[from] & square_bit[to]) != 0;
    case W_LIGHT_BISHOP:
    case W_DARK_BISHOP: return (bishop_attacks(from) & square_bit[to]) != 0;
    case W_ROOK: return (rook_attacks(from) & square_bit[to]) != 0;
    case W_QUEEN: return ((rook_attacks(from) | bishop_attacks(from)) & square_bit[to]) != 0;
    default: return (king_attacks[from] & square_bit[to] & ~their_attacks) != 0;
    }
}

template bool see<WHITE>(Move);
template bool see<BLACK>(Move);
template bool is_pseudo_legal<WHITE>(Move);
template bool is_pseudo_legal<BLACK>(Move);
