// The piece pass: hand-counted term totals, pins and checkers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "engine/fen.h"

namespace {

void set_up(const std::string& fen) {
    std::string text = fen;
    read_fen(text.data());
}

// The piece pass without its two inputs from the other tables (piece-square total and pawn
// structure), so that a row counts only the terms of the pieces and kings.
PhaseScore piece_terms() {
    PawnEntry& entry = probe_pawns();
    return eval_pieces(entry) - bt.cur->psq - entry.score;
}

struct TermRow {
    const char* fen;
    int opening, endgame;
};

// Each total counted by hand, term by term, in the comment beside it.
const TermRow term_rows[] = {
    // Everything cancels in the start position.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0},
    // Rook h1 shut in by the king on g1, pawn h2 unmoved: rook zone (3,1), mobility g1 (2,3),
    // trapped -(50,0); black king a8 unsheltered: 150 / 8 for the rook = (18,0).
    {"k7/8/8/8/8/8/7P/6KR w - - 0 1", -27, 4},
    // Rook e1 checking on the open e-file: zone (3,1), twelve squares (24,36), open file (23,16),
    // king on the file (15,0); black king danger (1 * 25 / 8 + 144) / 8 = (18,0).
    {"4k3/8/8/8/8/8/8/4RK2 b - - 0 1", 83, 53},
    // Dark bishop a7 shut in by b6 and c7: b8 free (5,5), colour -(2,2), trapped -(80,80);
    // black king e8 unsheltered: 144 / 8 = (18,0).
    {"4k3/B1p5/1p6/8/8/8/8/4K3 w - - 0 1", -59, -77},
    // Knight e5 on a pawn-guarded outpost hitting the loose rook f7: mobility (24,32), rook
    // (7,10), outpost (11,13) + (3,3); black rook f7: zone (3,1), 14 squares (28,42), open file
    // (23,16), subtracted; white king danger (3 + 134) / 8 = -(17,0); black (1 + 144) / 8 =
    // +(18,0); passer d4 with d5 free (1,2).
    {"4k3/5r2/8/4N3/3P4/8/8/4K3 w - - 0 1", -7, 1},
    // Knight f5 and rook h5 on the castled black king: rook mobility (14,21), loose h7 (2,3),
    // half-open file (8,11); knight mobility (18,24), loose g7 (3,4); king danger
    // (4 * 40 / 8 + 35) * 2 / 8 = (13,0).
    {"6k1/5ppp/8/5N1R/8/8/8/K7 w - - 0 1", 58, 63},
    // Queen a7 and rook h7 on the seventh against the king e8: queen zone (5,2), twenty squares
    // (40,40), seventh rank (5,25) + (10,15) with the rook; rook fourteen squares (28,42), open
    // file (23,16), seventh (10,30) + (10,20) with the queen; king danger 4 * 65 / 8 + 144 with
    // the queen on: (176,0).
    {"4k3/Q6R/8/8/8/8/8/4K3 w - - 0 1", 307, 190},
    // Bishop d4 on an outpost pinning the rook g7 to the king h8: pin (15,25), six squares
    // (30,30), zone (2,1), rook attacked (7,10), colour -(3,3), outpost (4,6); black rook zone,
    // fourteen squares, open file -(54,59); black knight b5 three squares, loose c3, standing
    // on a pawn's square -(16,21); white king danger 141 * 2 / 8 = -(35,0), black 151 / 8 =
    // +(18,0); two threats (15,25); passer a4 (1,2).
    {"7k/6r1/8/1n6/P2B4/2P5/8/4K3 w - - 0 1", -16, 16},
    // Rook ending: the rooks cancel; white king danger (3 + 150) / 8 = -(19,0), black 144 / 8 =
    // +(18,0); white king on the h-file beside a black rook on the pawnless g-file -(5,20);
    // passer h5 with its own king in front and the rook cutting: free (2,3), no enemy ahead
    // (5,10), safe (5,10), king cut -(0,8).
    {"8/7K/8/4k2P/8/8/8/R5r1 w - - 0 1", 6, -5},
    // Queen ending, the white queen in front of its pawn on a7: queen fourteen squares (28,28);
    // black queen zone (5,2), sixteen squares (32,32), loose a7 (4,4), subtracted; a7 blocked
    // -(3,10); king dangers 150 each cancel; passer a7: no enemy ahead (25,50), safe (20,40),
    // own queen in front -(10,10), queens on (40,40).
    {"Q7/P6q/8/7k/8/8/8/K7 w - - 0 1", 59, 100},
    // Rook d1 behind a pawn-guarded bishop d6, with the pawn c3 beside it lower down: zone
    // (3,1), eleven squares (22,33), file (18,11); black bishop six squares (30,30), colour
    // -(3,3), subtracted; king dangers 122 / 8 = -(15,0) and 150 / 8 = +(18,0).
    {"7k/4p3/3b4/8/8/2P5/8/K2R4 w - - 0 1", 19, 18},
    // Rook e6 on a pawn-guarded outpost on the sixth, hitting the loose knight b6 along the rank:
    // thirteen squares (26,39), loose minor (4,5), open file (23,16), outpost (4,6), sixth rank
    // (5,15); black knight three squares (18,24), loose d5 (3,4), subtracted; king dangers
    // cancel; passer d5: free (2,3), no enemy ahead (5,10), d7 unsafe.
    {"7k/8/1n2R3/3P4/8/8/8/K7 w - - 0 1", 48, 66},
    // Bishop d5 on an outpost with nothing to hit (1,2), six squares (30,30), loose light f3
    // behind it (0,2), colour -(4,4); knight c5 unguarded outpost (2,3), four squares (24,32),
    // beside its king (4,2); c4 blocked -(3,10); king beside the loose f3 (0,5); black king
    // danger 150 * 2 / 8 = (37,0); black passer f3: free (3,5), own clear (3,5), enemy clear
    // (15,30), safe (10,20), subtracted.
    {"8/8/7k/2NB4/2P1K3/5p2/8/8 w - - 0 1", 60, 2},
};

TEST(PieceTerms, HandCountedTotals) {
    for (const TermRow& row : term_rows) {
        set_up(row.fen);
        const PhaseScore e = piece_terms();
        EXPECT_EQ(phase_opening(e), row.opening) << row.fen;
        EXPECT_EQ(phase_endgame(e), row.endgame) << row.fen;
    }
}

// The slider pin step: the man alone between a slider and the enemy king, and its pinner.
struct PinRow {
    const char* fen;
    Bitboard black_blockers, white_blockers;
    int square, pinner;  // one blocker square and the slider behind it
};

constexpr Bitboard bb(Square s) { return 1ull << s; }

const PinRow pin_rows[] = {
    // Bishop a4 pins the knight c6 to the king e8.
    {"4k3/8/2n5/8/B7/8/8/4K3 w - - 0 1", bb(C6), 0, C6, A4},
    // Rook e1 behind the black queen e5.
    {"4k3/8/8/4q3/8/8/8/4RK2 w - - 0 1", bb(E5), 0, E5, E1},
    // Black rook a1 behind the white bishop c1 on the white king's rank.
    {"4k3/8/8/8/8/8/8/r1B1K3 w - - 0 1", 0, bb(C1), C1, A1},
    // Two men between: no blocker. A white man beside the own king and a black slider behind.
    {"4k3/8/8/8/8/8/8/rnB1K3 w - - 0 1", 0, 0, -1, -1},
    // Queen d8 on the diagonal to the king h4 through the white knight f6.
    {"k2q4/8/5N2/8/7K/8/8/8 w - - 0 1", 0, bb(F6), F6, D8},
};

TEST(PieceTerms, SliderPins) {
    for (const PinRow& row : pin_rows) {
        set_up(row.fen);
        clear_eval_cache();
        evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
        EXPECT_EQ(bt.cur->black_king_blockers, row.black_blockers) << row.fen;
        EXPECT_EQ(bt.cur->white_king_blockers, row.white_blockers) << row.fen;
        if (row.square < 0) continue;
        const uint8_t* pinner = (row.black_blockers & bb(row.square)) ? bt.black_king_pinner : bt.white_king_pinner;
        EXPECT_EQ(pinner[row.square], row.pinner) << row.fen;
    }
}

struct CheckRow {
    const char* fen;
    Bitboard white_checkers, black_checkers;
};

const CheckRow check_rows[] = {
    {"4k3/3P4/8/8/8/8/8/4K3 b - - 0 1", 0, bb(D7)},                  // pawn
    {"4k3/8/3N4/8/8/8/8/4K3 b - - 0 1", 0, bb(D6)},                  // knight
    {"4k3/8/8/b7/8/8/8/4K3 w - - 0 1", bb(A5), 0},                   // bishop
    {"4k3/8/8/8/8/8/8/q3K3 w - - 0 1", bb(A1), 0},                   // queen along the rank
    {"4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", bb(A1) | bb(F3), 0},        // double check
    {"8/8/8/8/8/8/4k3/4K3 w - - 0 1", bb(E2), bb(E1)},               // kings side by side
    {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", 0, 0},                      // no check
};

TEST(PieceTerms, CheckerSets) {
    for (const CheckRow& row : check_rows) {
        set_up(row.fen);
        clear_eval_cache();
        evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
        EXPECT_EQ(bt.cur->white_king_checkers, row.white_checkers) << row.fen;
        EXPECT_EQ(bt.cur->black_king_checkers, row.black_checkers) << row.fen;
    }
}

}  // namespace
