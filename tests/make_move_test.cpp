#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "board/types.h"
#include "eval/evaluate.h"
#include "engine/fen.h"

namespace {

// Everything a make followed by its unmake must give back.
struct Snapshot {
    Board b;
    // The board is copied whole, but the ply record is kept only as a pointer and its key: equal
    // pointers show that the stack is back at the same ply, and the key that its record still
    // belongs to the same position.
    PlyState* cur_at;
    int rep_top_at;
    uint64_t key;
};

Snapshot take() { return {bt.board, bt.cur, bt.rep_top, bt.cur->key}; }

void expect_same_board(const Board& a, const Board& b, const std::string& where) {
    EXPECT_EQ(0, std::memcmp(a.piece_on, b.piece_on, sizeof a.piece_on)) << where;
    for (int c = 0; c < 16; ++c) EXPECT_EQ(a.piece_bb[c], b.piece_bb[c]) << where << " piece_bb[" << c << "]";
    EXPECT_EQ(a.occupied, b.occupied) << where;
    EXPECT_EQ(a.occ_files, b.occ_files) << where;
    EXPECT_EQ(a.occ_diag_a8h1, b.occ_diag_a8h1) << where;
    EXPECT_EQ(a.occ_diag_a1h8, b.occ_diag_a1h8) << where;
    EXPECT_EQ(a.white_to_move, b.white_to_move) << where;
    EXPECT_EQ(a.white_king_sq, b.white_king_sq) << where;
    EXPECT_EQ(a.black_king_sq, b.black_king_sq) << where;
}

// Covers only what Snapshot holds. Other record fields, such as eval_flags, need a check of their
// own, as the null move test makes.
void expect_restored(const Snapshot& s, const std::string& where) {
    expect_same_board(s.b, bt.board, where);
    EXPECT_EQ(s.cur_at, bt.cur) << where;
    EXPECT_EQ(s.rep_top_at, bt.rep_top) << where;
    EXPECT_EQ(s.key, bt.cur->key) << where;
}

// The incremental record and board against a from-scratch set-up of the same position.
void expect_matches_scratch(const std::string& where) {
    const Board incremental = bt.board;
    const PlyState record = *bt.cur;
    setup_position();
    EXPECT_EQ(last_setup.errors, 0) << where;
    expect_same_board(bt.board, incremental, where);
    EXPECT_EQ(bt.cur->key, record.key) << where;
    EXPECT_EQ(bt.cur->pawn_key, record.pawn_key) << where;
    EXPECT_EQ(bt.cur->material & ~MATERIAL_OVERFLOW, record.material & ~MATERIAL_OVERFLOW) << where;
    EXPECT_EQ(bt.cur->psq, record.psq) << where;
    EXPECT_EQ(bt.cur->castling, record.castling) << where;
    EXPECT_EQ(bt.rep_list[bt.rep_top], record.key) << where;
    *bt.cur = record;
    bt.board = incremental;
}

// Coordinate text to a move of the current position; "0000" is a null move (returns 0), "O-O"
// and "O-O-O" castle the side to move (from wherever its king and rook start).
Move parse(const std::string& t) {
    if (t == "0000") return 0;
    if (t == "O-O" || t == "O-O-O") {
        // The target is file 6 (g) or 2 (c) on the king's own rank, wherever the king starts. A
        // king already on g1 gives a move from g1 to g1, which only the castle kind tells apart
        // from standing still.
        const Square k = bt.board.white_to_move ? bt.board.white_king_sq : bt.board.black_king_sq;
        return make_move_code(k, make_square(t == "O-O" ? 6 : 2, rank_of(k)), MOVE_CASTLE);
    }
    // Squares count from a1 = 0 along the ranks: "e2e4" gives from = 4 + 8 * 1 = 12 and to = 4 + 8
    // * 3 = 28.
    const Square from = (t[0] - 'a') + 8 * (t[1] - '1'), to = (t[2] - 'a') + 8 * (t[3] - '1');
    // Dropping the colour bit lets the white piece codes below stand for both sides.
    const int piece = bt.board.piece_on[from] & 7;
    int kind = MOVE_NORMAL;
    // A fifth letter other than n, b or r means a queen. Without one, a king step of two squares
    // is a castling and a pawn changing file onto an empty square is en passant. These tests read
    // the current board, so the text must be parsed before the move is played.
    if (t.size() == 5) kind = t[4] == 'n' ? MOVE_PROMO_KNIGHT : t[4] == 'b' ? MOVE_PROMO_BISHOP
                            : t[4] == 'r' ? MOVE_PROMO_ROOK : MOVE_PROMO_QUEEN;
    else if (piece == W_KING && (to - from == 2 || from - to == 2)) kind = MOVE_CASTLE;
    else if (piece == W_PAWN && file_of(from) != file_of(to) && bt.board.piece_on[to] == EMPTY) kind = MOVE_EN_PASSANT;
    return make_move_code(from, to, kind);
}

// The side is read from the board before the make flips it. Move 0 stands for the null move here
// and in take_back, and a null move must be undone by its own function.
void play(Move m) {
    if (!m) make_null_move();
    else if (bt.board.white_to_move) make_move_white(m);
    else make_move_black(m);
}
void take_back(Move m) {
    if (!m) unmake_null_move();
    else unmake_move(m);
}

// Plays the moves one by one, checking each new record against a from-scratch set-up, then
// takes them back checking that each unmake restores the position before its make.
void run_sequence(const std::string& fen, const std::string& moves) {
    read_fen(fen.c_str());
    std::istringstream in(moves);
    std::vector<std::pair<Move, Snapshot>> done;
    for (std::string t; in >> t;) {
        const Move m = parse(t);
        // The snapshot has to be taken before play changes the position; it is what undoing this
        // move must give back.
        done.push_back({m, take()});
        play(m);
        expect_matches_scratch(fen + " after " + t);
    }
    // Each unmake works on the position its make left, so the list is emptied from the back. Its
    // size before the pop is the number of the ply being undone, counted from 1.
    while (!done.empty()) {
        take_back(done.back().first);
        expect_restored(done.back().second, fen + " undoing ply " + std::to_string(done.size()));
        done.pop_back();
    }
}

// The moves are separated by blanks and played as they stand, with no legality check, so each must
// fit the position reached by those before it.
struct SequenceRow {
    const char* fen;
    const char* moves;
};

TEST(MakeMove, IncrementalStateMatchesScratchAlongSequences) {
    const SequenceRow rows[] = {
        // Double steps with and without a pawn beside, en passant both ways, captures.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
         "e2e4 d7d5 e4d5 c7c5 d5c6 b7c6 g1f3 e7e5 f1c4 e5e4 d2d4 e4d3 c2d3 0000 d1b3 g8f6"},
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4 d4e3 e1e2 e8d7 e2e3"},
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d5 e5d6 e8d7 e1d2 d7d6"},
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "d7d5 0000 e8e7 e5e6"},
        // All four castlings.
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1g1 e8c8 f1e1 d8d2"},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1c1 e8g8 d1d7 f8f2"},
        // Rook moves and captures that remove rights, king moves.
        {"rn2k1nr/8/8/8/8/8/8/RN2K1NR w KQkq - 0 1", "a1a8 h8h1 e1d2 e8e7"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h5 a8a5 e1e2 e8d8 0000 a5a1"},
        // Promotions to every kind on both square colours, with and without a capture.
        {"4r3/PPPP4/7k/8/8/7K/pppp4/4R3 w - - 0 1", "d7e8q d2e1n a7a8q a2a1b b7b8b b2b1q c7c8r c2c1n"},
        {"8/4PPPP/k7/8/8/K7/4pppp/8 w - - 0 1", "f7f8q e2e1q e7e8b f2f1b h7h8r g2g1r g7g8n h2h1n"},
        // Chess960: the king beside its rook, already on its square, swapping with its rook;
        // rights lost to rook moves and captures.
        {"1rk3r1/p5pp/8/8/8/8/P5PP/1RK3R1 w GBgb - 0 1", "O-O O-O-O f1f5 d8d2 b1a1 g8h8"},
        {"1r3kr1/p5pp/8/8/8/8/P5PP/1R3KR1 w GBgb - 0 1", "O-O-O O-O c1c2 f8f5"},
        {"2rk4/2p5/8/8/8/8/2P5/2RK4 w Cc - 0 1", "O-O-O d8e8 d1d8 e8d8"},
        {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "O-O a8a1 g1g2 O-O"},
        {"rk5r/8/8/8/8/8/8/RK5R b HAha - 0 1", "a8a1 b1a1 O-O h1h8"},
        // Null moves after a double step that set an en passant square.
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 7 30", "e2e4 0000 e1d2 0000 0000 d4d3"},
    };
    for (const SequenceRow& row : rows) {
        SCOPED_TRACE(row.fen);
        run_sequence(row.fen, row.moves);
    }
}

// Pseudo-legal moves of the side to move, from the generators.
std::vector<Move> candidates() {
    // Must come first: the check test below reads the attack maps of the current record.
    compute_attack_info();
    MoveWord list[512];
    const bool white = bt.board.white_to_move;
    const Square king = white ? bt.board.white_king_sq : bt.board.black_king_sq;
    const Bitboard enemy = white ? bt.cur->black_attacks : bt.cur->white_attacks;
    const bool check = enemy >> king & 1;
    if (white) {
        // In check the evasion generator alone fills the list. Otherwise gen_captures returns the
        // place where gen_quiets goes on writing, so both end up in one list.
        if (check) gen_evasions<WHITE>(list, ~0ull);
        else gen_quiets<WHITE>(gen_captures<WHITE>(list, bt.board.piece_bb[BLACK_PIECES]));
    } else {
        if (check) gen_evasions<BLACK>(list, ~0ull);
        else gen_quiets<BLACK>(gen_captures<BLACK>(list, bt.board.piece_bb[WHITE_PIECES]));
    }
    std::vector<Move> out;
    // A zero word ends the list. Only the low 15 bits go on as the move that play and take_back
    // accept.
    for (MoveWord* w = list; *w; ++w) out.push_back(Move(*w & 0x7FFF));
    return out;
}

// Call it after the make, when the turn has already passed: if White is to move, Black has just
// moved, and the question is whether White attacks the black king. The attack maps are computed
// afresh because the make has opened a new record.
bool mover_left_in_check() {
    compute_attack_info();
    if (bt.board.white_to_move) return bt.cur->white_attacks >> bt.board.black_king_sq & 1;
    return bt.cur->black_attacks >> bt.board.white_king_sq & 1;
}

// Random games from positions rich in castling, en passant and promotions.
TEST(MakeMove, IncrementalStateMatchesScratchInRandomGames) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "1rk3r1/pp4pp/8/8/8/8/PP4PP/1RK3R1 w GBgb - 0 1",
        "r1k4r/1p4p1/8/8/8/8/1P4P1/R1K4R w HAha - 0 1",
    };
    // The fixed seed makes a failing game repeatable with the same standard library.
    std::mt19937 rng(2024);
    int plies = 0;
    for (int game = 0; game < 70; ++game) {
        // The 7 must match the length of fens; 70 games give each position ten.
        const char* fen = fens[game % 7];
        read_fen(fen);
        std::vector<std::pair<Move, Snapshot>> done;
        for (int ply = 0; ply < 80; ++ply) {
            std::vector<Move> moves = candidates();
            // Relies on candidates having just computed the attack maps for this record.
            const bool in_check = bt.board.white_to_move ? bt.cur->black_attacks >> bt.board.white_king_sq & 1
                                                      : bt.cur->white_attacks >> bt.board.black_king_sq & 1;
            // About one turn in ten becomes a null move, which replaces the whole list. It is
            // barred in check, since passing would leave the king attacked, and the legality test
            // below skips null moves.
            if (!in_check && rng() % 10 == 0) moves.assign(1, Move(0));
            std::shuffle(moves.begin(), moves.end(), rng);
            bool played = false;
            for (Move m : moves) {
                Snapshot before = take();
                play(m);
                if (m && mover_left_in_check()) {
                    // The generated moves are only pseudo-legal. An illegal one is undone at once,
                    // which also tests the unmake, and the next in the shuffled list is tried.
                    take_back(m);
                    expect_restored(before, "illegal move taken back");
                    continue;
                }
                done.push_back({m, before});
                expect_matches_scratch(std::string(fen) + " game " + std::to_string(game) + " ply " +
                                       std::to_string(ply));
                played = true;
                ++plies;
                break;
            }
            // With no legal move the position is mate or stalemate and the game ends; a failure
            // also ends it, so that one error is not reported at every later ply.
            if (!played || HasFailure()) break;
        }
        while (!done.empty()) {
            take_back(done.back().first);
            expect_restored(done.back().second, std::string(fen) + " game " + std::to_string(game));
            done.pop_back();
        }
        if (HasFailure()) break;
    }
    // Guards against games that end too early to test much; the loops allow at most 70 * 80 = 5600
    // plies.
    EXPECT_GT(plies, 1000);
}

struct EffectRow {
    const char* fen;
    const char* move;
    // In castling, bits 0 and 1 are White's king and queen side, bits 2 and 3 Black's: h1h8 takes
    // a rook with a rook, clears bits 0 and 2, and turns 0x0F into 0x0A. ep_square is 0 unless an
    // enemy pawn stands beside the double step. captured is what stood on the target square, so it
    // is EMPTY after en passant.
    uint8_t castling, ep_square, fifty, captured;
    // Expected where a promotion adds a second queen, or a second bishop on the same square
    // colour; a first knight or rook does not raise it.
    bool overflow;
};

TEST(MakeMove, RecordFieldsAfterOneMove) {
    const EffectRow rows[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 5 1", "e2e4", 0, 0, 0, EMPTY, false},
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 5 1", "e2e4", 0, E3, 0, EMPTY, false},
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", "f4e3", 0, 0, 0, EMPTY, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 9 1", "e1g1", 0x0C, 0, 0, EMPTY, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 9 1", "e8c8", 0x03, 0, 0, EMPTY, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 9 1", "h1h8", 0x0A, 0, 0, B_ROOK, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 9 1", "e1e2", 0x0C, 0, 10, EMPTY, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 9 1", "a1b1", 0x0D, 0, 10, EMPTY, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 9 1", "a8a1", 0x05, 0, 0, W_ROOK, false},
        {"4k3/1P6/8/8/8/8/8/3QK3 w - - 0 1", "b7b8q", 0, 0, 0, EMPTY, true},
        {"4k3/1P6/8/8/8/8/8/3QK3 w - - 0 1", "b7b8n", 0, 0, 0, EMPTY, false},
        {"4k3/1P6/8/8/8/8/8/2BQK3 w - - 0 1", "b7b8b", 0, 0, 0, EMPTY, true},  // c1 and b8 are both dark
        {"4k3/1P6/8/8/8/8/8/3BK3 w - - 0 1", "b7b8b", 0, 0, 0, EMPTY, false},  // d1 is light
        {"4k3/8/8/8/8/8/6p1/4K2R b K - 0 1", "g2h1r", 0, 0, 0, W_ROOK, false},
        {"1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 9 1", "O-O", 0x0C, 0, 0, EMPTY, false},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 b GBgb - 9 1", "O-O-O", 0x03, 0, 0, EMPTY, false},
        {"rk5r/8/8/8/8/8/8/RK5R w HAha - 9 1", "h1h8", 0x0A, 0, 0, B_ROOK, false},
        {"rk5r/8/8/8/8/8/8/RK5R w HAha - 9 1", "b1c1", 0x0C, 0, 10, EMPTY, false},
        // The fifty-move count stops at 255 instead of wrapping to 0.
        {"4k3/8/8/8/8/8/8/4K3 w - - 254 1", "e1e2", 0, 0, 255, EMPTY, false},
        {"4k3/8/8/8/8/8/8/4K3 b - - 255 1", "e8e7", 0, 0, 255, EMPTY, false},
    };
    for (const EffectRow& row : rows) {
        SCOPED_TRACE(std::string(row.fen) + " " + row.move);
        read_fen(row.fen);
        const Move m = parse(row.move);
        play(m);
        EXPECT_EQ(bt.cur->castling, row.castling);
        EXPECT_EQ(bt.cur->ep_square, row.ep_square);
        EXPECT_EQ(bt.cur->fifty, row.fifty);
        EXPECT_EQ(bt.cur->captured, row.captured);
        EXPECT_EQ(bt.cur->move, m);
        EXPECT_EQ((bt.cur->material & MATERIAL_OVERFLOW) != 0, row.overflow);
        expect_matches_scratch("");
    }
}

// The move code has a single bishop promotion kind, so the make must choose the light or dark
// piece from the target square: a8 and h1 are light, b8 and g1 dark.
TEST(MakeMove, PromotedBishopTakesTheKindOfItsSquare) {
    read_fen("4k3/PP6/8/8/8/8/6pp/4K3 w - - 0 1");
    make_move_white(parse("a7a8b"));  // light
    EXPECT_EQ(bt.board.piece_on[A8], W_LIGHT_BISHOP);
    make_move_black(parse("h2h1b"));  // light
    EXPECT_EQ(bt.board.piece_on[H1], B_LIGHT_BISHOP);
    make_move_white(parse("b7b8b"));  // dark
    EXPECT_EQ(bt.board.piece_on[B8], W_DARK_BISHOP);
    make_move_black(parse("g2g1b"));  // dark
    EXPECT_EQ(bt.board.piece_on[G1], B_DARK_BISHOP);
    expect_matches_scratch("four bishop promotions");
}

TEST(MakeMove, NullMovePassesTheTurn) {
    read_fen("4k3/8/8/8/3p4/8/4P3/4K3 w - - 3 1");
    make_move_white(parse("e2e4"));
    ASSERT_EQ(bt.cur->ep_square, E3);
    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, bt.cur->move);
    bt.cur->eval_flags = 0xF3;
    PlyState* parent = bt.cur;
    const int32_t eval = bt.cur->static_eval;
    const Snapshot before = take();
    (parent + 1)->eval_flags = 0x5C;  // the child's own bits other than the two null-move bits stay
    make_null_move();
    EXPECT_EQ(bt.cur, parent + 1);
    EXPECT_EQ(bt.cur->move, 0);
    EXPECT_EQ(bt.cur->ep_square, 0);
    EXPECT_EQ(bt.cur->fifty, 1);
    EXPECT_EQ(bt.cur->static_eval, -eval - 5);
    EXPECT_EQ(bt.cur->positional, parent->positional);
    EXPECT_EQ(bt.cur->white_attacks, parent->white_attacks);
    EXPECT_EQ(bt.cur->eval_flags, 0x5C);
    EXPECT_EQ(parent->saved_flags, 0xF3);
    EXPECT_EQ(bt.cur->key, parent->key ^ zobrist_side ^ zobrist_ep[4]);
    expect_matches_scratch("after the null move");
    parent->eval_flags = 0;  // the evaluation of the child's subtree may change it
    unmake_null_move();
    expect_restored(before, "null move taken back");
    EXPECT_EQ(bt.cur->eval_flags, 0xF3);
}

}  // namespace
