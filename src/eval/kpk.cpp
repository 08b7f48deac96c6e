// King and pawn against king, solved by retrograde analysis at start-up.
//
// One slice per pawn square. Within a slice the verdicts are bitboards over the attacker's
// king square, one per defender king square, so a king step of the attacker is a one-square
// dilation of a whole set. Pawn moves are irreversible, so the slices are solved from the
// seventh rank down and each one only reads the slices of its push targets.
#include "eval/kpk.h"

#include <cstring>

namespace {

constexpr Bitboard FILE_A = 0x0101010101010101ull;
constexpr Bitboard FILE_H = 0x8080808080808080ull;

// Squares one king step from some square of b.
constexpr Bitboard king_ring(Bitboard b) {
    Bitboard sides = ((b << 1) & ~FILE_A) | ((b >> 1) & ~FILE_H);
    Bitboard row = b | sides;
    return sides | (row << 8) | (row >> 8);
}

// Squares within one king step of s, s included.
constexpr Bitboard king_near(Square s) { return king_ring(Bitboard(1) << s) | (Bitboard(1) << s); }

// Per pawn square (ranks 2..7 of the attacker) and defender king: the attacker king squares
// that win with the attacker to move, and with the defender to move.
Bitboard win_mover[64][64];
Bitboard win_defender[64][64];

void solve_slice(Square p) {
    const Bitboard pawn = Bitboard(1) << p;
    const Bitboard pawn_attacks = ((pawn << 7) & ~FILE_H) | ((pawn << 9) & ~FILE_A);
    const Square push = p + 8;
    const int rank = rank_of(p);

    Bitboard valid_mover[64], valid_defender[64], push_wins[64];
    Bitboard targets[64];      // defender king steps that neither the pawn nor its square forbid
    Bitboard no_stalemate[64];  // attacker squares that leave the defender a move or give check
    for (Square dk = 0; dk < 64; ++dk) {
        const Bitboard dk_bit = Bitboard(1) << dk;
        Bitboard legal = dk == p ? 0 : ~king_near(dk) & ~pawn;
        valid_defender[dk] = legal;
        // Attacker to move while the pawn gives check cannot arise.
        valid_mover[dk] = (pawn_attacks & dk_bit) ? 0 : legal;
        // Capturing an unguarded pawn draws at once.
        if (king_ring(dk_bit) & pawn) valid_defender[dk] &= king_ring(pawn);

        Bitboard wins = 0;
        if (dk != push) {
            if (rank == 6) {
                // The pawn queens; the queen survives unless the defender can take it unguarded.
                wins = (king_near(dk) & (Bitboard(1) << push)) ? king_ring(Bitboard(1) << push) : ~Bitboard(0);
            } else {
                wins = win_defender[push][dk];
                if (rank == 1 && dk != push + 8) wins |= win_defender[push + 8][dk];
            }
            wins &= ~(Bitboard(1) << push);
        }
        push_wins[dk] = wins;

        targets[dk] = king_ring(dk_bit) & ~pawn_attacks & ~pawn;
        Bitboard boxed = ~Bitboard(0);
        for (Bitboard t = targets[dk]; t;) boxed &= king_near(pop_lsb(t));
        no_stalemate[dk] = (pawn_attacks & dk_bit) ? ~Bitboard(0) : ~boxed;
    }

    Bitboard* mover = win_mover[p];
    Bitboard* defender = win_defender[p];
    for (Square dk = 0; dk < 64; ++dk) mover[dk] = defender[dk] = 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (Square dk = 0; dk < 64; ++dk) {
            // A win with the attacker to move: some push or king step reaches a won placement.
            Bitboard m = valid_mover[dk] & (push_wins[dk] | king_ring(defender[dk]));
            if (m != mover[dk]) mover[dk] = m, changed = true;
        }
        for (Square dk = 0; dk < 64; ++dk) {
            // A win with the defender to move: every step is either illegal or lost.
            Bitboard d = valid_defender[dk] & no_stalemate[dk];
            for (Bitboard t = targets[dk]; t && d;) {
                Square to = pop_lsb(t);
                d &= king_near(to) | mover[to];
            }
            if (d != defender[dk]) defender[dk] = d, changed = true;
        }
    }
}

}  // namespace

void init_kpk() {
    std::memset(&kpk_tables, 0, sizeof kpk_tables);
    for (Square p = 55; p >= 8; --p) solve_slice(p);
    for (Square p = 8; p < 56; ++p) {
        const uint8_t bit = uint8_t(1 << file_of(p));
        const int row = rank_of(p) - 1;
        for (Square dk = 0; dk < 64; ++dk) {
            for (Bitboard b = win_mover[p][dk]; b;) kpk_mover[6 * (64 * pop_lsb(b) + dk) + row] |= bit;
            for (Bitboard b = win_defender[p][dk]; b;) kpk_defender[6 * (64 * pop_lsb(b) + dk) + row] |= bit;
        }
    }
}
