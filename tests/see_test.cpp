// The exchange threshold test and the pseudo-legality test on small positions.
#include <gtest/gtest.h>

#include "board/see.h"
#include "eval/evaluate.h"
#include "engine/fen.h"

namespace {
Move parse(const char* t) {
    const Square from = (t[0] - 'a') + 8 * (t[1] - '1');
    const Square to = (t[2] - 'a') + 8 * (t[3] - '1');
    return make_move_code(from, to);
}

void set_position(const char* fen) {
    read_fen(fen);
    compute_attack_info();
}

struct SeeRow {
    const char* fen;
    const char* move;
    bool expected;
};

const SeeRow see_rows[] = {
    // Knight takes a pawn that a pawn defends: 100 - 325 + 100 = -125.
    {"4k3/8/2p5/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", false},
    {"4k3/8/4n3/8/3P4/2P5/8/4K3 b - - 0 1", "e6d4", false},
    // Bishop takes a knight that a pawn defends: yes only when white can take back.
    {"4k3/8/2p5/3n4/8/5B2/8/3RK3 w - - 0 1", "f3d5", true},
    {"4k3/8/2p5/3n4/8/5B2/8/4K3 w - - 0 1", "f3d5", false},
    // Rook takes a pawn whose only defender is a bishop pinned along another line.
    {"k7/1b6/p7/8/4B3/8/8/R3K3 w - - 0 1", "a1a6", true},
    {"k7/1b6/p7/8/8/8/8/R3K3 w - - 0 1", "a1a6", false},
    // The pinned defender counts again when the move takes its pinner away.
    {"1k6/1b6/8/8/4p3/8/8/1Q2K3 w - - 0 1", "b1e4", false},
    {"1k6/1b6/8/8/4p3/3Q4/8/1R2K3 w - - 0 1", "d3e4", true},
    // Queen to a square a knight attacks: quick refusal.
    {"4k3/8/8/8/2n5/8/8/3QK3 w - - 0 1", "d1d2", false},
    {"4k3/8/8/8/8/2n5/8/3QK3 w - - 0 1", "d1d2", true},
    // The king retakes onto a square the second rook still covers: no; with one rook: yes.
    {"3rk3/3r4/8/8/8/2B5/3n4/4K3 w - - 0 1", "c3d2", false},
    {"4k3/3r4/8/8/8/2B5/3n4/4K3 w - - 0 1", "c3d2", true},
    // The rook behind the mover joins by x-ray and retakes.
    {"3rk3/8/8/3n4/8/8/3R4/3RK3 w - - 0 1", "d2d5", true},
    {"3rk3/8/8/3n4/8/8/3R4/4K3 w - - 0 1", "d2d5", false},
    // A quiet move: the enemy rook behind the mover takes it on its new square; without that
    // rook nothing attacks it there.
    {"k7/8/8/8/3R4/8/7K/3r4 w - - 0 1", "d4d5", false},
    {"k7/8/8/8/3R4/8/7K/8 w - - 0 1", "d4d5", true},
};

TEST(ExchangeTest, Table) {
    for (const SeeRow& row : see_rows) {
        SCOPED_TRACE(std::string(row.fen) + " " + row.move);
        set_position(row.fen);
        const Move m = parse(row.move);
        EXPECT_EQ(bt.board.white_to_move ? see_white(m) : see_black(m), row.expected);
    }
}

struct LegalRow {
    const char* fen;
    const char* move;
    int kind;
    bool expected;
};

const LegalRow legal_rows[] = {
    {"4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", "e2e4", MOVE_NORMAL, false},
    {"4k3/8/8/8/4p3/8/4P3/4K3 w - - 0 1", "e2e3", MOVE_NORMAL, true},
    {"4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", "e2e3", MOVE_NORMAL, false},
    {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", MOVE_NORMAL, true},
    {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", "e4d5", MOVE_NORMAL, false},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", MOVE_EN_PASSANT, true},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", MOVE_EN_PASSANT, false},
    {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", MOVE_PROMO_QUEEN, true},
    {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", MOVE_NORMAL, false},
    {"4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a3", MOVE_PROMO_QUEEN, false},
    // A piece move never carries a pawn's kind: make and unmake would misread it.
    {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1c3", MOVE_PROMO_QUEEN, false},
    {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1c3", MOVE_EN_PASSANT, false},
    {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", "b1c3", MOVE_NORMAL, true},
    // Castling needs the right, empty squares and no attacked square on the king's path.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", MOVE_CASTLE, true},
    {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "e1g1", MOVE_CASTLE, false},
    {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1c1", MOVE_CASTLE, true},
    {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "e1c1", MOVE_CASTLE, false},
    {"r3k1r1/8/8/8/8/8/8/R3K2R w KQq - 0 1", "e1g1", MOVE_CASTLE, false},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", MOVE_CASTLE, true},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1", "e8c8", MOVE_CASTLE, false},
    // King moves avoid attacked squares.
    {"4k3/8/8/8/8/8/r7/4K3 w - - 0 1", "e1e2", MOVE_NORMAL, false},
    {"4k3/8/8/8/8/8/r7/4K3 w - - 0 1", "e1f1", MOVE_NORMAL, true},
    {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "h1h8", MOVE_NORMAL, true},
    {"4k2r/8/8/8/8/8/8/4K2R w - - 0 1", "h1h8", MOVE_NORMAL, true},
    // Sliders need a clear line; the origin must hold one of the mover's men.
    {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", "a1a5", MOVE_NORMAL, false},
    {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", "a1a5", MOVE_NORMAL, false},
    {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "a1a5", MOVE_NORMAL, false},
};

TEST(PseudoLegality, Table) {
    for (const LegalRow& row : legal_rows) {
        SCOPED_TRACE(std::string(row.fen) + " " + row.move);
        set_position(row.fen);
        const Move m = Move(parse(row.move) | row.kind << 12);
        EXPECT_EQ(bt.board.white_to_move ? is_pseudo_legal_white(m) : is_pseudo_legal_black(m), row.expected);
    }
}
}  // namespace
