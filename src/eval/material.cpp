#include "eval/material.h"

namespace {

// The men of one side, as the draw scale sees them.
struct Side {
    // Bl and Bd split the bishop count B by square colour, so with one bishop on each side unequal
    // Bl means opposite colours.
    int P, N, B, Bl, Bd, R, Q;
    int units;   // knights + bishops + 2 rooks + 4 queens
    int minors;  // knights + bishops
};

// Derives the totals from the raw counts. init_material_table later overwrites P alone, which is
// valid because units and minors leave pawns out.
Side side(int P, int N, int Bl, int Bd, int R, int Q) {
    const int B = Bl + Bd;
    return {P, N, B, Bl, Bd, R, Q, N + B + 2 * R + 4 * Q, N + B};
}

// The draw scales below, J (0..10) for the stronger side S against the weaker W: how much of
// the material balance S can be expected to turn into a win. US and UW are the sides' units.

// S has a single pawn.
int one_pawn_scale(const Side& S, const Side& W) {
    const int US = S.units, UW = W.units;
    if (UW == 1) {
        if (US == 1) return 3;
        if (US == 2 && S.R) return 7;
        if (US == 2 && S.N == 2) return W.P ? 5 : 3;
        return 10;
    }
    if (UW == 2 && W.R) return US == 2 && S.R == 1 ? 8 : 10;
    if (UW == 2) return US == 2 ? 4 : 10;
    if (UW == 4 && W.Q && US == 4) return 7;
    if (UW >= 3 && US == UW) return W.minors ? 3 : 5;
    return 10;
}

// S has no pawn and two units: two minors or a rook.
int two_units_scale(const Side& S, const Side& W, bool s_is_white) {
    const int UW = W.units;
    if (UW == 0) {
        if (S.N == 2) return W.P == 0 ? 0 : s_is_white ? 3 : 0;
        return 10;
    }
    if (UW == 1) {
        if (S.R && W.N) return 2;
        if (S.B == 2 && W.N) return 8;
        return 1;
    }
    return UW == 2 ? 1 : 10;
}

// S has no pawn and three units: three minors, or a rook and a minor.
int three_units_scale(const Side& S, const Side& W) {
    const int UW = W.units;
    if (S.R == 0) {
        if (UW == 2) {
            if (W.R) return S.B == 2 ? 7 : 2;
            return S.B == 2 && W.N == 2 ? 4 : 2;
        }
        return UW == 3 ? 2 : 10;
    }
    if (UW == 2) {
        if (W.R) return 1;
        if (W.N == 2 && S.B) return 6;
        if (W.N == 1 && W.B == 1 && S.B == 1 && S.Bl != W.Bl) return 7;
        return 2;
    }
    return UW == 3 ? 2 : 10;
}

// S has no pawn and four units: a queen, two rooks, four minors, or a rook and two minors.
int four_units_scale(const Side& S, const Side& W) {
    const int UW = W.units;
    int A = 10;
    if (S.Q) {
        if (UW == 2) A = W.N == 2 ? 2 : W.N == 1 ? 8 : 7;
        else if (UW == 3 || UW == 4) A = 1;
    }
    if (S.R == 2) {
        if (UW == 2) return W.R ? A : 7;
        if (UW == 3) return 2;
        if (UW == 4) return 1;
        return A;
    }
    if (S.Q) return A;
    if (S.minors == 4) {
        if (UW == 3) return W.R ? 4 : 2;
        if (UW == 4) return W.Q ? 8 : 1;
        return 10;
    }
    // a rook and two minors
    if (UW == 3) return W.R ? 3 : 2;
    return UW == 4 ? 2 : 10;
}

// S has no pawn and five units: a queen and a minor, a rook and three minors, or two rooks and a minor.
int five_units_scale(const Side& S, const Side& W) {
    const int UW = W.units;
    int C = 10;
    if (S.Q) {
        if (UW == 4 && W.R == 2) C = S.B ? 7 : 3;
        else if (UW == 4) C = 2;
        else if (UW == 5) C = 1;
    }
    if (S.R == 1 && S.minors == 3) {
        if (UW == 4) {
            if (W.R == 2) return 7;
            if (W.R == 1) return 3;
            if (W.Q) return 9;
            return 1;  // four minors
        }
        return UW == 5 ? 2 : C;
    }
    if (S.R == 2) {  // and a minor
        if (UW == 4) {
            if (!W.Q && !W.R) return 1;
            if (W.R == 2) return 3;
            if (W.R == 1) return 2;
            return S.N ? 7 : 8;  // a queen
        }
        return UW == 5 ? 1 : C;
    }
    return C;
}

// S has no pawn and six units: two rooks and two minors, a rook and four minors, a queen and a
// rook, or a queen and two minors.
int six_units_scale(const Side& S, const Side& W) {
    const int UW = W.units;
    if (S.R == 2) {  // and two minors
        if (UW == 5) return W.R == 1 ? 1 : W.R == 2 ? 2 : W.Q ? 7 : 10;
        return UW == 6 ? 1 : 10;
    }
    if (S.R == 1 && S.minors == 4) {
        if (UW == 5) return W.R == 2 ? 3 : W.R == 1 ? 2 : W.Q ? 9 : 10;
        if (UW == 6) return !W.Q ? 1 : W.R ? 4 : 2;
        return 10;
    }
    if (S.Q && S.R) {
        if (UW == 4) return W.minors == 4 ? 2 : W.R == 1 ? 6 : W.R == 2 ? 3 : 10;
        if (UW == 5) return W.R || W.Q ? 1 : 10;
        return UW == 6 ? 1 : 10;
    }
    // a queen and two minors
    if (UW == 4) return W.Q || W.R ? 10 : 5;
    if (UW == 5) return W.R == 2 ? 2 : W.R == 1 ? 1 : W.Q ? 2 : 10;
    return UW == 6 ? 1 : 10;
}

// Draw scale J (0..10) for the stronger side S against the weaker W.
int draw_scale(const Side& S, const Side& W, bool s_is_white) {
    if (S.P >= 2) return 10;
    if (S.P == 1) return one_pawn_scale(S, W);
    switch (S.units) {
    case 0: return 10;
    case 1: return 0;
    case 2: return two_units_scale(S, W, s_is_white);
    case 3: return three_units_scale(S, W);
    case 4: return four_units_scale(S, W);
    case 5: return five_units_scale(S, W);
    case 6: return six_units_scale(S, W);
    default: {
        const int d = (9 * S.Q + 5 * S.R + 3 * S.minors) - (9 * W.Q + 5 * W.R + 3 * W.minors);
        return d < 2 ? 1 : d == 2 ? 2 : d == 3 ? 4 : d == 4 ? 7 : 9;
    }
    }
}

// The four numbers are the values at phases 32, 24, 8 and 0, from many pieces to none.
// init_material_table repeats all eleven constants in lane_of, so both places must be edited
// together.
constexpr FourPhaseScore BISHOP_PAIR = four_phase(35, 40, 50, 55);
constexpr FourPhaseScore BISHOP = four_phase(280, 295, 325, 360);
constexpr FourPhaseScore PAWN = four_phase(80, 90, 110, 125);
constexpr FourPhaseScore KNIGHT = four_phase(265, 280, 320, 355);
constexpr FourPhaseScore ROOK = four_phase(405, 450, 550, 610);
constexpr FourPhaseScore QUEEN = four_phase(800, 875, 1025, 1150);
constexpr FourPhaseScore TWO_ROOKS = four_phase(16, 20, 28, 32);
constexpr FourPhaseScore TWO_MAJORS = four_phase(8, 10, 14, 16);
constexpr FourPhaseScore MINOR_MAJORITY = four_phase(20, 15, 10, 5);
constexpr FourPhaseScore KNIGHT_PAWNS = four_phase(0, 2, 4, 5);
constexpr FourPhaseScore ROOK_PAWNS = four_phase(5, 4, 2, 0);

// A signed count times a lane constant, wrapping as two's complement.
constexpr FourPhaseScore times(int count, FourPhaseScore c) { return uint64_t(int64_t(count)) * c; }

}  // namespace

// Reads the signature as mixed-radix digits: each divisor is the product of the radices below it.
// For s = 9, 9 % 2 gives one white queen, 9 / 2 % 2 no black queen and 9 / 4 % 3 two white rooks.
// The weights match the increments in material_delta.
MaterialCounts decode_signature(int s) {
    MaterialCounts c;
    c.wQ = s % 2;
    c.bQ = s / 2 % 2;
    c.wR = s / 4 % 3;
    c.bR = s / 12 % 3;
    c.wBl = s / 36 % 2;
    c.wBd = s / 72 % 2;
    c.bBl = s / 144 % 2;
    c.bBd = s / 288 % 2;
    c.wN = s / 576 % 3;
    c.bN = s / 1728 % 3;
    c.wP = s / 5184 % 9;
    c.bP = s / 46656 % 9;
    return c;
}

// Inverse of decode_signature while each count fits its digit. A larger count carries into the
// next one: three white rooks add 12, which reads back as one black rook.
int encode_signature(const MaterialCounts& c) {
    return c.wQ + 2 * c.bQ + 4 * c.wR + 12 * c.bR + 36 * c.wBl + 72 * c.wBd + 144 * c.bBl + 288 * c.bBd +
           576 * c.wN + 1728 * c.bN + 5184 * c.wP + 46656 * c.bP;
}

// Gives the factor, in 128ths, that evaluate applies to the whole score. Each branch must stay
// linear in m and choose its case without looking at pawns, since init_material_table extrapolates
// from m = 0 and m = 1.
int ending_scale(const MaterialCounts& c) {
    const int m = c.wP > c.bP ? c.wP : c.bP;
    const int wB = c.wBl + c.wBd, bB = c.bBl + c.bBd;
    const int wMen = c.wQ + c.wR + wB + c.wN, bMen = c.bQ + c.bR + bB + c.bN;
    // Pure pawn endings are magnified: 192 (one and a half times) without pawns, falling to 128
    // with eight on a side.
    if (wMen == 0 && bMen == 0) return (24 - m) * 8;
    if (wMen == 1 && bMen == 1) {
        if (c.wQ && c.bQ) return m + 112;
        if (c.wR && c.bR) return 2 * m + 96;
        if (c.wN && c.bN) return m + 128;
        // Opposite bishops are the most drawish case: five pawns give 68, about half the score,
        // against 130 for bishops of the same colour.
        if (wB && bB) return c.wBl != c.bBl ? 4 * m + 48 : 2 * m + 120;
    }
    if (wMen == 2 && bMen == 2 && c.wR == 1 && c.bR == 1 && wB == 1 && bB == 1 && c.wBl != c.bBl)
        return m + 112;
    return 128;
}

// Pawns may matter here only as none, exactly one, at most four on each side, or more, because
// init_material_table samples one position from each group.
uint8_t ending_flags(const MaterialCounts& c) {
    const int wB = c.wBl + c.wBd, bB = c.bBl + c.bBd;
    const int wMinors = wB + c.wN, bMinors = bB + c.bN;
    const int wMen = c.wQ + c.wR + wMinors, bMen = c.bQ + c.bR + bMinors;
    const bool white_lone_minor = c.wQ == 0 && c.wR == 0 && wMinors == 1;
    const bool black_lone_minor = c.bQ == 0 && c.bR == 0 && bMinors == 1;
    const bool few_pawns = c.wP <= 4 && c.bP <= 4;
    uint8_t flags = 0;
    // A side whose only piece is a minor does not count as having pieces while both sides have at
    // most four pawns.
    if (bMen && !(black_lone_minor && few_pawns)) flags |= FLAG_BLACK_PIECES;
    if (wMen && !(white_lone_minor && few_pawns)) flags |= FLAG_WHITE_PIECES;

    // The chain selects at most one ENDING value per row; the flags outside it are added
    // independently.
    if (wMen == 1 && bMen == 1) {
        if (c.wQ && c.bQ) flags |= ENDING_QQ;
        else if (c.wR && c.bR) flags |= ENDING_RR;
        else if (wB && bB) flags |= c.wBl == c.bBl ? ENDING_BB_SAME : ENDING_BB_OPPOSITE;
        else if (c.wN && c.bN) flags |= ENDING_NN;
        else if ((c.wN && bB) || (wB && c.bN)) flags |= ENDING_NB;
    } else if (wMen == 0 && bMen == 0 && c.wP + c.bP == 1) {
        flags |= ENDING_KPK;
    }
    if (white_lone_minor) flags |= FLAG_WHITE_LONE_MINOR;
    if (black_lone_minor) flags |= FLAG_BLACK_LONE_MINOR;
    if (c.wP == 0 && c.bP == 0) {
        // Bishop and knight against a bare king, with no pawns on the board. evaluate then skips
        // the lazy estimate and adds the king's distance from the right corner.
        const bool white_bn = wMen == 2 && wB == 1 && c.wN == 1;
        const bool black_bn = bMen == 2 && bB == 1 && c.bN == 1;
        if ((white_bn && bMen == 0) || (black_bn && wMen == 0)) flags |= FLAG_KBNK;
    }
    return flags;
}

void compute_material_entry(int signature) {
    const MaterialCounts c = decode_signature(signature);
    const int wB = c.wBl + c.wBd, bB = c.bBl + c.bBd;
    // Each term is White's count minus Black's, so one packed sum carries all four lanes. Integer
    // halving makes wB / 2 equal to 1 only for a pair.
    FourPhaseScore e = times(wB / 2 - bB / 2, BISHOP_PAIR) + times(wB - bB, BISHOP) +
                       times(c.wP - c.bP, PAWN) + times(c.wN - c.bN, KNIGHT) + times(c.wR - c.bR, ROOK) +
                       times(c.wQ - c.bQ, QUEEN);
    // Black's count comes first here, which makes the second rook, and below it the second major
    // piece, a deduction for its owner.
    e += times((c.bR == 2) - (c.wR == 2), TWO_ROOKS);
    e += times((c.bR + c.bQ >= 2) - (c.wR + c.wQ >= 2), TWO_MAJORS);
    const int wMinors = wB + c.wN, bMinors = bB + c.bN;
    e += times((wMinors > bMinors) - (bMinors > wMinors), MINOR_MAJORITY);
    // Five pawns are the neutral point: a knight gains with each own pawn above it and loses
    // below, while a rook does the reverse.
    e += times(c.wN * (c.wP - 5) - c.bN * (c.bP - 5), KNIGHT_PAWNS);
    e += times(c.bR * (c.bP - 5) - c.wR * (c.wP - 5), ROOK_PAWNS);

    const int p = 6 * (c.wQ + c.bQ) + 3 * (c.wR + c.bR) + wMinors + bMinors;
    int v;
    // Neighbouring branches meet without a jump: p = 24 yields lane 1 from either formula and p =
    // 8 yields lane 2. At p = 20 the weights are 12 and 4 sixteenths.
    if (p >= 24) v = ((32 - p) * four_phase_lane(e, 1) + (p - 24) * four_phase_lane(e, 0)) / 8;
    else if (p >= 8) v = ((p - 8) * four_phase_lane(e, 1) + (24 - p) * four_phase_lane(e, 2)) / 16;
    else v = (p * four_phase_lane(e, 2) + (8 - p) * four_phase_lane(e, 3)) / 8;

    const Side white = side(c.wP, c.wN, c.wBl, c.wBd, c.wR, c.wQ);
    const Side black = side(c.bP, c.bN, c.bBl, c.bBd, c.bR, c.bQ);
    // A v of zero takes the black branch, which is harmless because the product stays zero.
    const int j = v > 0 ? draw_scale(white, black, true) : draw_scale(black, white, false);

    MaterialEntry& row = material_table[signature];
    // A lone white knight has p = 1 and v = (310 + 7 * 335) / 8 = 331, but its draw scale of 0
    // stores a value of 0.
    row.value = int16_t(v * j / 10);
    row.scale = uint8_t(ending_scale(c));
    row.flags = ending_flags(c);
}

// Fills every row as compute_material_entry does, but pays the piece-count logic once per
// combination of pieces (5184 of them) and only the pawn-dependent sums per row. The lanes
// never come near 16 bits, so per-lane integers give exactly the packed lanes' values.
void init_material_table() {
    constexpr int PIECE_SIGNATURES = 5184;
    constexpr int lane_of[11][4] = {
        {35, 40, 50, 55},     {280, 295, 325, 360}, {80, 90, 110, 125}, {265, 280, 320, 355},
        {405, 450, 550, 610}, {800, 875, 1025, 1150}, {16, 20, 28, 32},  {8, 10, 14, 16},
        {20, 15, 10, 5},      {0, 2, 4, 5},         {5, 4, 2, 0},
    };
    enum { PAIR, BISHOPS, PAWNS, KNIGHTS, ROOKS, QUEENS, TWO_R, TWO_M, MAJORITY, N_PAWNS, R_PAWNS };
    for (int piece_sig = 0; piece_sig < PIECE_SIGNATURES; ++piece_sig) {
        // Signatures below 5184 have both pawn digits at zero, so c starts without pawns.
        MaterialCounts c = decode_signature(piece_sig);
        const int wB = c.wBl + c.wBd, bB = c.bBl + c.bBd;
        const int wMinors = wB + c.wN, bMinors = bB + c.bN;
        // Multipliers for a board without pawns, in the order of the enum. The last two are the
        // knight and rook pawn terms at zero pawns, where each count is multiplied by -5.
        const int mult[11] = {
            wB / 2 - bB / 2, wB - bB, 0, c.wN - c.bN, c.wR - c.bR, c.wQ - c.bQ,
            (c.bR == 2) - (c.wR == 2), (c.bR + c.bQ >= 2) - (c.wR + c.wQ >= 2),
            (wMinors > bMinors) - (bMinors > wMinors), 5 * (c.bN - c.wN), 5 * (c.wR - c.bR),
        };
        int base[4], per_white_pawn[4], per_black_pawn[4];
        for (int k = 0; k < 4; ++k) {
            base[k] = 0;
            for (int t = 0; t < 11; ++t) base[k] += mult[t] * lane_of[t][k];
            // What one more pawn adds to a lane: its own value plus its effect on the knights and
            // rooks of its side.
            per_white_pawn[k] = lane_of[PAWNS][k] + c.wN * lane_of[N_PAWNS][k] - c.wR * lane_of[R_PAWNS][k];
            per_black_pawn[k] = -lane_of[PAWNS][k] - c.bN * lane_of[N_PAWNS][k] + c.bR * lane_of[R_PAWNS][k];
        }
        // The blend of step 4 as two lanes and their weights.
        const int p = 6 * (c.wQ + c.bQ) + 3 * (c.wR + c.bR) + wMinors + bMinors;
        int hi, lo, w_hi, w_lo, shift;  // the divisor is 8 or 16
        // Picks the two lanes around p. The weights add up to 1 << shift, as the division by
        // shifting requires.
        if (p >= 24) hi = 0, lo = 1, w_hi = p - 24, w_lo = 32 - p, shift = 3;
        else if (p >= 8) hi = 1, lo = 2, w_hi = p - 8, w_lo = 24 - p, shift = 4;
        else hi = 2, lo = 3, w_hi = p, w_lo = 8 - p, shift = 3;
        const int round_up = (1 << shift) - 1;

        // The draw scale reads a side's pawns only as 0, 1 or more, and the weaker side's as
        // none or some.
        Side white = side(0, c.wN, c.wBl, c.wBd, c.wR, c.wQ);
        Side black = side(0, c.bN, c.bBl, c.bBd, c.bR, c.bQ);
        int j_white[3][2], j_black[3][2];
        for (int strong = 0; strong < 3; ++strong)
            for (int weak = 0; weak < 2; ++weak) {
                // Both pawn counts are set before each call because the same two Side objects swap
                // roles within the loop body.
                white.P = strong, black.P = weak;
                j_white[strong][weak] = draw_scale(white, black, true);
                black.P = strong, white.P = weak;
                j_black[strong][weak] = draw_scale(black, white, false);
            }
        // The scale is linear in the larger pawn count.
        c.wP = c.bP = 0;
        const int scale0 = ending_scale(c);
        c.wP = 1;
        const int scale_step = ending_scale(c) - scale0;
        // The flags read the pawns only as: none, exactly one, at most four each, more.
        const uint8_t flags_one_pawn = ending_flags(c);
        c.wP = 0;
        const uint8_t flags_no_pawns = ending_flags(c);
        c.wP = c.bP = 1;
        const uint8_t flags_few_pawns = ending_flags(c);
        c.wP = 5, c.bP = 0;
        const uint8_t flags_many_pawns = ending_flags(c);

        for (int bP = 0; bP < 9; ++bP) {
            for (int wP = 0; wP < 9; ++wP) {
                const int l_hi = base[hi] + wP * per_white_pawn[hi] + bP * per_black_pawn[hi];
                const int l_lo = base[lo] + wP * per_white_pawn[lo] + bP * per_black_pawn[lo];
                // Division truncating toward zero, as a shift.
                const int x = w_hi * l_hi + w_lo * l_lo;
                // Adding round_up to negative sums matches C++ division: -9 with shift 3 becomes
                // -2 >> 3 = -1, whereas a bare shift would give -2.
                const int v = (x + ((x >> 31) & round_up)) >> shift;
                const int j = v > 0 ? j_white[wP < 2 ? wP : 2][bP != 0] : j_black[bP < 2 ? bP : 2][wP != 0];
                // The pawn digits are the two highest, so adding them to piece_sig gives the same
                // index as encode_signature.
                MaterialEntry& row = material_table[piece_sig + 5184 * wP + 46656 * bP];
                row.value = int16_t(v * j / 10);
                row.scale = uint8_t(scale0 + scale_step * (wP > bP ? wP : bP));
                row.flags = wP + bP == 0   ? flags_no_pawns
                            : wP + bP == 1 ? flags_one_pawn
                            : wP <= 4 && bP <= 4 ? flags_few_pawns
                                                 : flags_many_pawns;
            }
        }
    }
}

// Values any number of men from White's side with fixed weights: 975 for a queen, 500 for a rook,
// 325 for a minor and 100 for a pawn. No phase or draw scale is applied, and evaluate pairs it
// with a scale of 128.
int material_fallback() {
    const Bitboard* bb = bt.board.piece_bb;
    auto n = [&](int code) { return popcount(bb[code]); };
    const int white_minors = n(W_KNIGHT) + n(W_LIGHT_BISHOP) + n(W_DARK_BISHOP);
    const int black_minors = n(B_KNIGHT) + n(B_LIGHT_BISHOP) + n(B_DARK_BISHOP);
    int score = (3 * n(W_QUEEN) + white_minors - 3 * n(B_QUEEN) - black_minors) * 325 +
                (5 * n(W_ROOK) + n(W_PAWN) - 5 * n(B_ROOK) - n(B_PAWN)) * 100;
    // The pair bonus needs bishops on both square colours, so two light-squared bishops earn
    // nothing extra.
    if (bb[W_LIGHT_BISHOP] && bb[W_DARK_BISHOP]) score += 50;
    if (bb[B_LIGHT_BISHOP] && bb[B_DARK_BISHOP]) score -= 50;
    return score;
}
