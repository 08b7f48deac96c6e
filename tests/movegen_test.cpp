// Move generators: ordering keys and orders on hand-picked positions, and an oracle over random
// playouts: the generated list holds every legal move exactly once, the legal count by sets
// agrees, make/unmake of each move restores the position, and checking moves are pseudo-legal
// and check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/castling.h"
#include "board/legal_count.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "engine/fen.h"

namespace {
void set_position(const char* fen) {
    read_fen(fen);
    compute_attack_info();
}

// Coordinate text with markers for castling and en passant, so the kind shows in a table.
std::string text_of(Move m) {
    std::string s;
    for (Square sq : {move_from(m), move_to(m)}) {
        s += char('a' + file_of(sq));
        s += char('1' + rank_of(sq));
    }
    const int kind = move_kind(m);
    if (kind >= MOVE_PROMO_KNIGHT) s += "nbrq"[kind - MOVE_PROMO_KNIGHT];
    if (kind == MOVE_CASTLE) s += "oo";
    if (kind == MOVE_EN_PASSANT) s += "ep";
    return s;
}

// "move:key" with the key as the eight hex digits of the word's bits 15-31.
std::string word_text(MoveWord w) {
    char key[16];
    std::snprintf(key, sizeof key, ":%08x", unsigned(w & 0xFFFF8000u));
    return text_of(Move(w & 0x7FFF)) + key;
}

enum Generator { CAPTURES, QUIETS, EVASIONS, CHECKS, GAIN };

std::vector<MoveWord> generate(Generator g, Bitboard arg) {
    MoveWord list[256];
    MoveWord* end = list;
    const bool white = bt.board.white_to_move;
    switch (g) {
    case CAPTURES: end = gen_captures(list, arg); break;
    case QUIETS: end = gen_quiets(list); break;
    case EVASIONS: end = gen_evasions(list, arg); break;
    case CHECKS: end = white ? gen_checks_white(list, arg) : gen_checks_black(list, arg); break;
    case GAIN: end = white ? gen_gain_quiets_white(list, int(arg)) : gen_gain_quiets_black(list, int(arg)); break;
    }
    EXPECT_EQ(*end, 0u);
    return {list, end};
}

struct OrderRow {
    const char* fen;
    Generator gen;
    Bitboard arg;
    bool exact;              // the list must be exactly `expect`, else contain it in this order
    const char* expect;      // space-separated words: "move" or "move:key"
    const char* absent;      // moves that must not appear
};

constexpr Bitboard ALL = ~0ull;

const OrderRow order_rows[] = {
    // En passant is written whatever the targets.
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", CAPTURES, 0, true, "e5d6ep:b0100000", ""},
    {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", CAPTURES, 0, true, "e4d3ep:b0100000", ""},
    // Queen promotion first, then the knight promotion that checks; rook and bishop are quiet.
    {"8/P7/1k6/8/8/8/8/4K3 w - - 0 1", CAPTURES, ALL, true, "a7a8q:d8000000 a7a8n:c2000000", ""},
    {"4k3/8/8/8/8/1K6/p7/8 b - - 0 1", CAPTURES, ALL, true, "a2a1q:d8000000 a2a1n:c2000000", ""},
    {"8/P7/1k6/8/8/8/8/4K3 w - - 0 1", QUIETS, 0, false, "a7a8r a7a8b", "a7a8n"},
    // Capture keys: victim first, then the cheaper attacker; promotion captures on top.
    {"1n2k3/P7/8/8/8/2p5/1P6/4K3 w - - 0 1", CAPTURES, ALL, true,
     "b2c3:b0100000 a7a8q:d8000000 a7b8q:e0200000", ""},
    // Castling: not through or into an attacked square; b1 must be empty but may be attacked.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", QUIETS, 0, false, "e1g1oo e1c1oo", ""},
    {"4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", QUIETS, 0, false, "e1c1oo", "e1g1oo"},
    {"4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", QUIETS, 0, false, "e1c1oo", "e1g1oo"},
    {"3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1", QUIETS, 0, false, "e1g1oo", "e1c1oo"},
    {"1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", QUIETS, 0, false, "e1g1oo e1c1oo", ""},
    {"4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1", QUIETS, 0, false, "e1g1oo", "e1c1oo"},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", QUIETS, 0, false, "e8g8oo e8c8oo", ""},
    // Chess960: the king to g1 or c1 from anywhere, beside its rook, already there, or onto
    // its rook's square; the squares between clear and the king's path unattacked.
    {"4k3/8/8/8/8/8/8/1R3KR1 w GB - 0 1", QUIETS, 0, false, "f1g1oo f1c1oo", ""},
    {"4k3/8/8/8/8/8/8/RK5R w HA - 0 1", QUIETS, 0, false, "b1g1oo b1c1oo", ""},
    {"2r1k3/8/8/8/8/8/8/RK5R w HA - 0 1", QUIETS, 0, false, "", "b1g1oo b1c1oo"},
    {"4k3/8/8/8/8/8/8/RKN4R w HA - 0 1", QUIETS, 0, false, "", "b1g1oo b1c1oo"},
    {"4k3/8/8/8/8/8/8/RN4KR w HA - 0 1", QUIETS, 0, false, "g1g1oo", "g1c1oo"},
    {"rk5r/8/8/8/8/8/8/4K3 b ha - 0 1", QUIETS, 0, false, "b8g8oo b8c8oo", ""},
    // Castling that checks is a checking move in Chess960 (on a file, or along the first rank
    // to a king standing there); standard chess leaves castling to the quiet moves.
    {"3k4/8/8/8/8/8/8/RK5R w HA - 0 1", CHECKS, 0, false, "b1c1oo", "b1g1oo"},
    {"8/8/8/8/8/8/8/RK4k1 w A - 0 1", CHECKS, 0, false, "b1c1oo", ""},
    {"rk5r/8/8/8/8/8/8/5K2 b ha - 0 1", CHECKS, 0, false, "b8g8oo", "b8c8oo"},
    {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", CHECKS, 0, false, "", "e1g1oo"},
    // The start position: double step just before its single step, then the knights.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", QUIETS, 0, true,
     "a2a4:08000000 a2a3:08000000 b2b4:08000000 b2b3:08000000 c2c4:08000000 c2c3:08000000 "
     "d2d4:08000000 d2d3:08000000 e2e4:08000000 e2e3:08000000 f2f4:08000000 f2f3:08000000 "
     "g2g4:08000000 g2g3:08000000 h2h4:08000000 h2h3:08000000 "
     "b1a3:08000000 b1c3:08000000 g1f3:08000000 g1h3:08000000", ""},
    // CHECK_BIT on a direct knight check, not on a discovered one.
    {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", QUIETS, 0, false, "e4c3:08000000 e4d6:08008000 e4f6:08008000", ""},
    // Double check by a rook and a knight: king moves only (e7 stays on the rook's file).
    {"4k3/8/q2N4/8/8/8/8/4R2K b - - 0 1", EVASIONS, ALL, true,
     "e8d7:07000000 e8d8:07000000 e8f8:07000000", ""},
    // A pawn's check leaves the square behind the king on its diagonal open.
    {"8/8/8/8/8/3p4/4K3/k7 w - - 0 1", EVASIONS, ALL, false, "e2f1 e2d3:ab000000", ""},
    // A rook check along the rank: no step away along it; the adjacent rook can be taken.
    {"8/8/8/8/8/8/8/3rK2k w - - 0 1", EVASIONS, ALL, false, "e1d1:c3000000", "e1f1"},
    {"8/8/8/8/8/8/8/r3K2k w - - 0 1", EVASIONS, ALL, true,
     "e1d2:07000000 e1e2:07000000 e1f2:07000000", ""},
    // The double-stepped pawn that checks is taken en passant.
    {"4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1", EVASIONS, ALL, false, "e4d5:ab000000 e5d6ep:b0100000", ""},
    // Capturing the checker onto the last rank: four promotions, the queen first.
    {"1r5K/P7/8/8/8/8/8/k7 w - - 0 1", EVASIONS, ALL, false,
     "a7b8q:e8200000 a7b8n:00000000 a7b8r:00000000 a7b8b:00000000", ""},
    // Interpositions carry bit 15; the targets restrict every non-king destination too.
    {"4r1k1/8/8/8/8/8/3N4/4K3 w - - 0 1", EVASIONS, ALL, false, "d2e4:05008000", ""},
    // A knight blocking its rook's line to the king: all its moves check by discovery (the two
    // direct checks come once more from the direct-check step).
    {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", CHECKS, 0, true,
     "e4d2:00000000 e4f2:00000000 e4c3:00000000 e4g3:00000000 e4c5:00000000 e4g5:00000000 "
     "e4d6:00000000 e4f6:00000000 e4d6:00000000 e4f6:00000000", ""},
    // A direct knight check onto a square a black pawn defends is not generated.
    {"4k3/2p5/8/8/4N3/8/8/4K3 w - - 0 1", CHECKS, 0, true, "e4f6:00000000", ""},
    {"4k3/8/8/4n3/8/8/2P5/4K3 b - - 0 1", CHECKS, 0, true, "e5f3:00000000", ""},
    // Nothing reaches a threshold above every gain.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", GAIN, 1, true, "", ""},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", GAIN, 1, true, "", ""},
};

std::vector<std::string> words(const char* s) {
    std::vector<std::string> out;
    std::string w;
    for (const char* p = s;; ++p) {
        if (*p == ' ' || !*p) {
            if (!w.empty()) out.push_back(w);
            w.clear();
            if (!*p) break;
        } else {
            w += *p;
        }
    }
    return out;
}

// A word matches a generated entry by move alone, or by move and key when it has one.
bool matches(const std::string& word, MoveWord w) {
    return word.find(':') == std::string::npos ? word == text_of(Move(w & 0x7FFF)) : word == word_text(w);
}

TEST(MoveGenerators, OrderAndKeysOnEdgeCases) {
    for (const OrderRow& row : order_rows) {
        SCOPED_TRACE(row.fen);
        reset_history();
        std::memset(bt.positional_gain, 0, sizeof bt.positional_gain);
        set_position(row.fen);
        const std::vector<MoveWord> list = generate(row.gen, row.arg);
        std::string got;
        for (MoveWord w : list) got += word_text(w) + " ";
        SCOPED_TRACE("generated: " + got);
        const std::vector<std::string> expect = words(row.expect);
        if (row.exact) {
            ASSERT_EQ(list.size(), expect.size());
            for (size_t i = 0; i < list.size(); ++i) EXPECT_TRUE(matches(expect[i], list[i])) << expect[i];
        } else {
            size_t at = 0;
            for (const std::string& e : expect) {
                while (at < list.size() && !matches(e, list[at])) ++at;
                EXPECT_LT(at, list.size()) << e << " missing or out of order";
            }
        }
        for (const std::string& a : words(row.absent))
            for (MoveWord w : list) EXPECT_FALSE(matches(a, w)) << a << " should be absent";
    }
}

TEST(MoveGenerators, GainQuietsComeSortedByGain) {
    std::memset(bt.positional_gain, 0, sizeof bt.positional_gain);
    set_position("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // Rook a1 to a5 gains 30, to a3 gains 10, king e1 to d1 gains 20; everything else is 0.
    bt.positional_gain[W_ROOK * 4095 + A1 * 64 + A5] = 30;
    bt.positional_gain[W_ROOK * 4095 + A1 * 64 + A3] = 10;
    bt.positional_gain[W_KING * 4095 + E1 * 64 + D1] = 20;
    const std::vector<MoveWord> list = generate(GAIN, 5);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(word_text(list[0]), "a1a5:001e0000");
    EXPECT_EQ(word_text(list[1]), "e1d1:00140000");
    EXPECT_EQ(word_text(list[2]), "a1a3:000a0000");
    std::memset(bt.positional_gain, 0, sizeof bt.positional_gain);
}

// ---- Oracle over random playouts ----

struct Snapshot {
    Board b;
    PlyState rec;
    PlyState* at;
    int top;
};

Snapshot take_snapshot() { return {bt.board, *bt.cur, bt.cur, bt.rep_top}; }

bool same_board(const Board& a, const Board& b) {
    return std::memcmp(a.piece_on, b.piece_on, sizeof a.piece_on) == 0
           && std::memcmp(a.piece_bb, b.piece_bb, sizeof a.piece_bb) == 0 && a.occupied == b.occupied
           && a.occ_files == b.occ_files && a.occ_diag_a8h1 == b.occ_diag_a8h1 && a.occ_diag_a1h8 == b.occ_diag_a1h8
           && a.white_to_move == b.white_to_move && a.white_king_sq == b.white_king_sq
           && a.black_king_sq == b.black_king_sq;
}

bool in_check() { return (bt.board.white_to_move ? bt.cur->white_king_checkers : bt.cur->black_king_checkers) != 0; }

// Makes m; true when the mover's king is not left attacked.
bool make_and_test(Move m) {
    const bool white = bt.board.white_to_move;
    if (white) make_move<WHITE>(m);
    else make_move<BLACK>(m);
    compute_attack_info();
    return !(white ? bt.cur->white_king_checkers : bt.cur->black_king_checkers);
}

void unmake(Move m) {
    if (bt.board.white_to_move) unmake_move_black(m);
    else unmake_move_white(m);
}

// Legal moves of the side to move, found by trying every code that passes the pseudo-legality
// test: an enumeration independent of the generators.
std::set<Move> brute_force_legal() {
    std::set<Move> legal;
    const bool white = bt.board.white_to_move;
    const bool check = in_check();
    for (Bitboard own = bt.board.piece_bb[white ? WHITE_PIECES : BLACK_PIECES]; own;) {
        const Square from = pop_lsb(own);
        for (Square to = 0; to < 64; ++to)
            for (int kind : {0, 1, 3, 4, 5, 6, 7}) {
                const Move m = make_move_code(from, to, kind);
                if (kind == MOVE_CASTLE && check) continue;
                if (!(white ? is_pseudo_legal_white(m) : is_pseudo_legal_black(m))) continue;
                if (make_and_test(m)) legal.insert(m);
                unmake(m);
            }
    }
    return legal;
}

const char* const playout_starts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4k3/1P6/8/3pP3/8/8/6p1/4K2R w K d6 0 1",
    "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
    "1rk3r1/pp4pp/8/8/8/8/PP4PP/1RK3R1 w GBgb - 0 1",
    "r3k1r1/1p4p1/8/8/8/8/1P4P1/R3K1R1 w GAga - 0 1",
};

TEST(MoveGenerators, EveryLegalMoveExactlyOnceAndMakeUnmakeRestores) {
    std::mt19937 rng(12345);
    for (const char* fen : playout_starts) {
        for (int game = 0; game < 6; ++game) {
            set_position(fen);
            std::vector<Move> played;
            for (int ply = 0; ply < 40; ++ply) {
                SCOPED_TRACE(std::string(fen) + " after " + std::to_string(played.size()) + " moves");
                MoveWord list[256];
                MoveWord* end;
                const bool check = in_check();
                if (check) {
                    end = gen_evasions(list, ALL);
                } else {
                    MoveWord* mid = gen_captures(list, ALL);
                    // Captures hold only captures, en passant and promotions; quiets no plain capture.
                    for (MoveWord* p = list; p != mid; ++p)
                        EXPECT_TRUE(bt.board.piece_on[move_to(*p)] || move_kind(*p) == MOVE_EN_PASSANT || is_promotion(*p))
                            << text_of(Move(*p & 0x7FFF));
                    end = gen_quiets(mid);
                    // (A Chess960 king may castle onto its own square or its rook's.)
                    for (MoveWord* p = mid; p != end; ++p)
                        EXPECT_TRUE(!bt.board.piece_on[move_to(*p)] || is_promotion(*p) || move_kind(*p) == MOVE_CASTLE)
                            << text_of(Move(*p & 0x7FFF));
                }
                std::set<Move> seen, legal;
                const Snapshot before = take_snapshot();
                for (MoveWord* p = list; p != end; ++p) {
                    const Move m = Move(*p & 0x7FFF);
                    EXPECT_TRUE(seen.insert(m).second) << "generated twice: " << text_of(m);
                    if (make_and_test(m)) legal.insert(m);
                    unmake(m);
                    ASSERT_TRUE(same_board(bt.board, before.b)) << "unmake of " << text_of(m);
                    ASSERT_EQ(bt.cur, before.at);
                    ASSERT_EQ(bt.rep_top, before.top);
                    ASSERT_EQ(bt.cur->key, before.rec.key);
                }
                if (!check) {
                    // Checking moves are pseudo-legal, and those of men that block no line check directly.
                    MoveWord checks[256];
                    MoveWord* checks_end = bt.board.white_to_move ? gen_checks_white(checks, 0) : gen_checks_black(checks, 0);
                    const Bitboard blockers = bt.board.white_to_move ? bt.cur->black_king_blockers : bt.cur->white_king_blockers;
                    for (MoveWord* p = checks; p != checks_end; ++p) {
                        const Move m = Move(*p);
                        EXPECT_TRUE(bt.board.white_to_move ? is_pseudo_legal_white(m) : is_pseudo_legal_black(m)) << text_of(m);
                        const bool direct = !(blockers & (1ull << move_from(m)));
                        make_and_test(m);
                        if (direct) {
                            EXPECT_TRUE(bt.board.white_to_move ? bt.cur->white_king_checkers : bt.cur->black_king_checkers)
                                << "no check: " << text_of(m);
                        }
                        unmake(m);
                    }
                    // In Chess960 every castling that checks is a checking move and every one
                    // there checks; standard chess has none there.
                    const std::set<Move> listed_checks(checks, checks_end);
                    for (MoveWord* p = list; p != end; ++p) {
                        const Move m = Move(*p & 0x7FFF);
                        if (move_kind(m) != MOVE_CASTLE) continue;
                        make_and_test(m);
                        const bool checks_king = bt.board.white_to_move ? bt.cur->white_king_checkers : bt.cur->black_king_checkers;
                        unmake(m);
                        EXPECT_EQ(listed_checks.count(m) != 0, chess960_castling && checks_king) << text_of(m);
                    }
                }
                const std::set<Move> expected = brute_force_legal();
                for (Move m : expected) EXPECT_TRUE(legal.count(m)) << "missing: " << text_of(m);
                for (Move m : legal) EXPECT_TRUE(expected.count(m)) << "unexpected: " << text_of(m);
                // Perft's count by sets, without making a move.
                EXPECT_EQ(bt.board.white_to_move ? count_legal_moves_white() : count_legal_moves_black(), int(expected.size()));
                if (legal.empty() || bt.cur->fifty >= 100) break;
                std::vector<Move> choices(legal.begin(), legal.end());
                const Move m = choices[rng() % choices.size()];
                make_and_test(m);
                played.push_back(m);
            }
        }
    }
}
}  // namespace
