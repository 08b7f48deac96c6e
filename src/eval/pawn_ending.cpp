// Positions with kings and pawns only: unstoppable passers, the promotion race, drawn
// corners and the king-and-pawn tables.
#include <algorithm>

#include "board/attacks.h"
#include "eval/kpk.h"
#include "eval/material.h"
#include "eval/pawns.h"

namespace {

constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = 0x8080808080808080ull;


// The most advanced pawn of Us in a set.
template <Colour Us> Square foremost(Bitboard b) { return Us == WHITE ? 63 - std::countl_zero(b) : lsb(b); }

template <Colour Us> Bitboard support_mask(Square s) {
    return Us == WHITE ? passer_support_white[s] : passer_support_black[s];
}
template <Colour Us> Bitboard out_of_reach_mask(Square s, bool defender_to_move) {
    return Us == WHITE ? passer_out_of_reach_white[defender_to_move][s] : passer_out_of_reach_black[defender_to_move][s];
}

// The furthest relative rank of a passer of Us that the enemy king cannot stop: its own king
// escorts it to the queening square, or the enemy king is outside its square.
template <Colour Us> int unstoppable(const PawnEntry& entry, bool defender_to_move) {
    const Bitboard pawns = bt.board.piece_bb[piece_of<Us>(W_PAWN)];
    const Square own_king = king_square<Us>();
    const Square enemy_king = king_square<opposite(Us)>();
    const Bitboard* ahead = Us == WHITE ? north_ray : south_ray;
    int best = 0;
    for (uint8_t files = Us == WHITE ? entry.white_passed_files : entry.black_passed_files; files; files &= files - 1) {
        const Bitboard on_file = pawns & (FILE_A << std::countr_zero(files));
        if (!on_file) continue;
        const Square d = foremost<Us>(on_file);
        const bool escorted = support_mask<Us>(d) & square_bit[own_king];
        const bool runs = !(own_men<Us>() & ahead[d]) && (out_of_reach_mask<Us>(d, defender_to_move) & square_bit[enemy_king]);
        if (escorted || runs) best = std::max(best, relative_rank<Us>(d));
    }
    return best;
}

// Whether every pawn of Us is a rook pawn whose queening corner the enemy king holds.
template <Colour Us> bool wrong_corner(Bitboard pawns, Square enemy_king) {
    const Bitboard guard = king_attacks[enemy_king] | square_bit[enemy_king];
    if (!(pawns & ~FILE_H) && (guard & square_bit[relative<Us>(H8)])) return true;
    if (!(pawns & ~FILE_A) && (guard & square_bit[relative<Us>(A8)])) return true;
    return false;
}

// Looks up the single pawn of Owner (seen from its own side) in the given table.
template <Colour Owner> bool kpk_lookup(const uint8_t* table, Bitboard pawns) {
    Square pawn = lsb(pawns);
    Square attacker = Owner == WHITE ? bt.board.white_king_sq : bt.board.black_king_sq;
    Square defender = Owner == WHITE ? bt.board.black_king_sq : bt.board.white_king_sq;
    if constexpr (Owner == BLACK) pawn = 63 - pawn, attacker = 63 - attacker, defender = 63 - defender;
    if (rank_of(pawn) < 1 || rank_of(pawn) > 6) return false;  // no pawn can stand there
    return kpk_wins(table, attacker, defender, pawn);
}

// Us is the side to move; the score is from Us's view throughout.
template <Colour Us> void eval_pawn_ending(int value, int scale, PawnEntry& entry) {
    constexpr Colour Them = opposite(Us);
    if (entry.key != bt.cur->pawn_key) eval_pawns(entry);
    bt.cur->white_king_blockers = bt.cur->black_king_blockers = 0;

    const int o = unstoppable<Us>(entry, false);
    const int v = unstoppable<Them>(entry, true);

    bt.cur->white_king_checkers = bt.cur->black_king_checkers = 0;
    const int psq_endgame = phase_endgame(bt.cur->psq);
    const int white_score = (phase_endgame(entry.score) + psq_endgame + value) * scale / 128;
    int score = Us == WHITE ? white_score : -white_score;

    const Bitboard own_pawns = bt.board.piece_bb[piece_of<Us>(W_PAWN)];
    const Bitboard enemy_pawns = bt.board.piece_bb[piece_of<Them>(W_PAWN)];
    // Pawns of a side at or beyond a relative rank.
    auto reach = [](Bitboard pawns, Colour side, int rr) {
        const Bitboard from = side == WHITE ? ranks_from[rr] : ranks_upto[7 - rr];
        return (pawns & from) != 0;
    };
    // The race: a side with an unstoppable passer that queens first wins. The side to move
    // gains a tempo, the opponent needs two ranks more.
    if (o > v && !reach(enemy_pawns, Them, o)) score += 50 * (o + 3);
    if (v > o + 1 && !reach(own_pawns, Us, v - 1)) score -= 50 * (v + 3);

    const Square wk = bt.board.white_king_sq, bk = bt.board.black_king_sq;
    const Bitboard wp = bt.board.piece_bb[W_PAWN], bp = bt.board.piece_bb[B_PAWN];
    bt.cur->white_attacks = (((wp & ~FILE_A) << 7) | ((wp & ~FILE_H) << 9)) | king_attacks[wk];
    bt.cur->black_attacks = (((bp & ~FILE_A) >> 9) | ((bp & ~FILE_H) >> 7)) | king_attacks[bk];
    bt.cur->black_king_checkers = wp & black_pawn_attacks[bk];
    bt.cur->white_king_checkers = bp & white_pawn_attacks[wk];
    if (king_attacks[wk] & square_bit[bk]) {
        bt.cur->black_king_checkers |= square_bit[wk];
        bt.cur->white_king_checkers |= square_bit[bk];
    }

    // Positions that cannot be won, and the exact verdict with one pawn on the board.
    const Square own_king = Us == WHITE ? wk : bk, enemy_king = Us == WHITE ? bk : wk;
    const bool kpk = (bt.cur->eval_flags & ENDING_MASK) == ENDING_KPK;
    const int psq_for_us = Us == WHITE ? psq_endgame : -psq_endgame;
    if (score > 0 && !own_pawns) score = 0;
    if (score < 0 && !enemy_pawns) score = 0;
    if (score > 0) {
        if (wrong_corner<Us>(own_pawns, enemy_king)) score = 0;
        if (kpk) {
            const bool wins = kpk_lookup<Us>(kpk_mover, own_pawns);
            score = wins ? 250 + 75 * relative_rank<Us>(lsb(own_pawns)) + psq_for_us : 0;
        }
    }
    if (score < 0) {
        if (wrong_corner<Them>(enemy_pawns, own_king)) score = 0;
        if (kpk) {
            const bool wins = kpk_lookup<Them>(kpk_defender, enemy_pawns);
            score = wins ? -(250 + 75 * relative_rank<Them>(lsb(enemy_pawns))) + psq_for_us : 0;
        }
    }
    bt.cur->static_eval = score;
}

}  // namespace

void eval_pawn_ending_white_to_move(int value, int scale, PawnEntry& entry) { eval_pawn_ending<WHITE>(value, scale, entry); }
void eval_pawn_ending_black_to_move(int value, int scale, PawnEntry& entry) { eval_pawn_ending<BLACK>(value, scale, entry); }
