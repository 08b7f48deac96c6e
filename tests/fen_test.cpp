#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "test_engine.h"
#include "board/attacks.h"
#include "board/castling.h"
#include "board/keys.h"
#include "board/types.h"
#include "eval/tables.h"
#include "engine/fen.h"
#include "protocol/protocol.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Sets up fen and returns what it printed.
std::string set_up(const std::string& fen) {
    // Errors in a position are reported on standard output, so capturing it is how a test sees
    // them. The pointer read_fen returns is dropped here.
    testing::internal::CaptureStdout();
    read_fen(fen.c_str());
    return testing::internal::GetCapturedStdout();
}

TEST(Fen, StartPositionMatchesNewGame) {
    new_game(test_engine().game);
    const PlyState fresh = *bt.cur;
    EXPECT_TRUE(last_setup.sound);
    EXPECT_EQ(set_up(START), "");
    EXPECT_EQ(bt.cur->key, fresh.key);
    EXPECT_EQ(bt.cur->pawn_key, fresh.pawn_key);
    EXPECT_EQ(bt.cur->material, fresh.material);
    EXPECT_EQ(bt.cur->psq, fresh.psq);
    EXPECT_EQ(bt.board.occupied, 0xFFFF00000000FFFFull);
    EXPECT_EQ(bt.board.piece_bb[WHITE_PIECES], 0xFFFFull);
    EXPECT_EQ(bt.board.piece_bb[W_DARK_BISHOP], 1ull << C1);
    EXPECT_EQ(bt.board.piece_bb[W_LIGHT_BISHOP], 1ull << F1);
    EXPECT_EQ(bt.board.piece_bb[B_LIGHT_BISHOP], 1ull << C8);
    EXPECT_EQ(bt.board.piece_bb[B_DARK_BISHOP], 1ull << F8);
    EXPECT_EQ(bt.board.white_king_sq, E1);
    EXPECT_EQ(bt.board.black_king_sq, E8);
    EXPECT_EQ(bt.cur->castling, 15);
    EXPECT_EQ(material_phase(bt.cur->material), 32);
    EXPECT_EQ(bt.cur->material & MATERIAL_OVERFLOW, 0u);
    EXPECT_EQ(bt.cur, bt.ply_stack);
    EXPECT_EQ(bt.rep_top, 0);
}

// The keys of a position, recomputed here from the board by their definition.
TEST(Fen, KeysFollowTheirComposition) {
    // Between them these cover full, partial and no castling rights, both sides to move, a
    // recorded en passant square, and a board with no pawns.
    const char* fens[] = {START, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b Kq - 0 1",
                          "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "8/8/4k3/8/8/3K4/8/8 b - - 0 1"};
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        set_up(fen);
        // The pawn key starts from a seed, while the full key starts from zero.
        uint64_t key = 0, pawn_key = PAWN_KEY_SEED;
        uint32_t material = 0;
        PhaseScore psq = 0;
        for (Square s = 0; s < 64; ++s) {
            const int c = bt.board.piece_on[s];
            if (!c) continue;
            key ^= zobrist_piece[c][s];
            // Masking with 7 drops the colour bit, so this takes in the pawns and kings of both
            // sides. Kings belong to the pawn key too, so a king move changes it.
            if ((c & 7) == W_PAWN || (c & 7) == W_KING) pawn_key ^= zobrist_piece[c][s];
            material += material_delta[c];
            psq += psq_table[c][s];
            // The same occupancy is kept in three further bit orders, for files and for the two
            // diagonal directions. rotation_map[row][s] gives the bit that stands for square s in
            // each.
            for (int row = 0; row < 3; ++row) {
                const Bitboard rotated = row == 0 ? bt.board.occ_files : row == 1 ? bt.board.occ_diag_a8h1 : bt.board.occ_diag_a1h8;
                EXPECT_TRUE(rotated >> rotation_map[row][s] & 1) << s;
            }
        }
        key ^= zobrist_castle[bt.cur->castling];
        // Castling rights enter both keys, while the en passant file and the side to move enter
        // only the full key.
        pawn_key ^= zobrist_castle[bt.cur->castling];
        // Zero means no en passant square, which is unambiguous because a1 can never be one. Only
        // the file is hashed: e3 is square 20, and 20 & 7 is 4, the e-file.
        if (bt.cur->ep_square) key ^= zobrist_ep[bt.cur->ep_square & 7];
        // The side key is mixed in for White to move, not for Black.
        if (bt.board.white_to_move) key ^= zobrist_side;
        EXPECT_EQ(bt.cur->key, key);
        EXPECT_EQ(bt.cur->pawn_key, pawn_key);
        EXPECT_EQ(bt.cur->material, material);
        EXPECT_EQ(bt.cur->psq, psq);
        // The loop found a set bit for each man, so an equal count shows that occ_files has no
        // stray bits besides.
        EXPECT_EQ(popcount(bt.board.occ_files), popcount(bt.board.occupied));
    }
}

// The signature has room for one queen, two rooks, two knights, one bishop of each square colour
// and eight pawns a side. One man more of a kind must raise the overflow flag, so that a count
// which does not fit can be told from a real one.
TEST(Fen, OverflowMarksCountsTheSignatureCannotHold) {
    struct Row {
        const char* fen;
        bool overflow;
    };
    const Row rows[] = {
        {"4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1", true},  {"4k3/8/8/8/8/8/8/RR2K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/RRR1K3 w - - 0 1", true}, {"4k3/8/8/8/8/8/8/NNN1K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/B1B1K3 w - - 0 1", true},  // two dark-square bishops
        {"4k3/8/8/8/8/8/8/BB2K3 w - - 0 1", false},  // one of each kind
        {"qq2k3/8/8/8/8/8/8/4K3 w - - 0 1", true},   {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", true},
    };
    for (const Row& row : rows) {
        set_up(row.fen);
        EXPECT_EQ((bt.cur->material & MATERIAL_OVERFLOW) != 0, row.overflow) << row.fen;
    }
}

TEST(Fen, CastlingField) {
    struct Row {
        const char* field;
        uint8_t value;
    };
    // The value is a bit mask: K is 1, Q is 2, k is 4 and q is 8, so "Kkq" gives 1 + 4 + 8 = 13.
    const Row rows[] = {
        {"KQkq", 15}, {"Qkq", 14}, {"Kkq", 13}, {"kq", 12}, {"KQq", 11}, {"Qq", 10}, {"Kq", 9}, {"q", 8},
        {"KQk", 7},   {"Qk", 6},   {"Kk", 5},   {"k", 4},   {"KQ", 3},   {"Q", 2},   {"K", 1}, {"-", 0},
        // Other spellings are not read; they give no rights.
        {"kqKQ", 0},  {"QK", 0},   {"KQkqK", 0}, {"x", 0},
    };
    // The baseline has no rights, and its two keys are what each row's keys are measured against.
    set_up("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
    const uint64_t key = bt.cur->key, pawn_key = bt.cur->pawn_key;
    for (const Row& row : rows) {
        EXPECT_EQ(set_up(std::string("r3k2r/8/8/8/8/8/8/R3K2R w ") + row.field + " - 0 1"), "") << row.field;
        EXPECT_EQ(bt.cur->castling, row.value) << row.field;
        // The baseline already contains zobrist_castle[0], so this holds only while that entry is
        // zero. The "-" row would fail otherwise.
        EXPECT_EQ(bt.cur->key, key ^ zobrist_castle[row.value]) << row.field;
        EXPECT_EQ(bt.cur->pawn_key, pawn_key ^ zobrist_castle[row.value]) << row.field;
    }
}

// Shredder-FEN and X-FEN castling fields: the rights, the square of each right's rook, and the
// report of a right that names no rook of its side.
TEST(Fen, Chess960CastlingFields) {
    struct Row {
        const char* fen;
        uint8_t value;
        Square rooks[4];  // for the rights held
        bool reported;
    };
    const Row rows[] = {
        {"nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w FBfb - 0 1", 15, {F1, B1, F8, B8}, false},
        {"nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w KQkq - 0 1", 15, {F1, B1, F8, B8}, false},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", 15, {H1, A1, H8, A8}, false},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w KQkq - 0 1", 15, {G1, B1, G8, B8}, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1", 15, {H1, A1, H8, A8}, false},
        // Q names the outermost rook, a file letter the inner one.
        {"4k3/8/8/8/8/8/8/RR2K3 w Q - 0 1", 2, {0, A1}, false},
        {"4k3/8/8/8/8/8/8/RR2K3 w B - 0 1", 2, {0, B1}, false},
        {"r3k3/8/8/8/8/8/8/4K3 w a - 0 1", 8, {0, 0, 0, A8}, false},
        // No rook of the side on the square named, or on that side of the king.
        {"4k3/8/8/8/8/8/8/RR2K3 w C - 0 1", 0, {}, true},
        {"4k3/8/8/8/8/8/8/RR2K3 w E - 0 1", 0, {}, true},
        {"4k3/8/8/8/8/8/8/RR2K3 w K - 0 1", 0, {}, true},
        {"4k3/8/8/8/8/8/8/1R2K2r w H - 0 1", 0, {}, true},
        {"4k3/8/8/8/8/8/8/1R2K2r w Bh - 0 1", 2, {0, B1}, true},
        // Two rights of one side, or the queen side before the king side: not read.
        {"4k3/8/8/8/8/8/8/RR2K3 w BQ - 0 1", 0, {}, false},
        {"4k3/8/8/8/8/8/8/R3K2R w AH - 0 1", 0, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fen);
        EXPECT_EQ(set_up(row.fen), row.reported ? "error positional: castle illegale\n" : "");
        EXPECT_EQ(bt.cur->castling, row.value);
        EXPECT_TRUE(last_setup.sound);
        for (int i = 0; i < 4; ++i) {
            if (row.value >> i & 1) {
                EXPECT_EQ(castle_rook_home[i], row.rooks[i]) << "right " << i;
            }
        }
    }
    // Both spellings of one position give one key; an inner rook's right keys apart from the
    // outer one's, while standard chess keeps its keys whatever the spelling.
    auto key_of = [](const char* fen) { set_up(fen); return bt.cur->key; };
    EXPECT_EQ(key_of("nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w FBfb - 0 1"),
              key_of("nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w KQkq - 0 1"));
    EXPECT_NE(key_of("4k3/8/8/8/8/8/8/RR2K3 w Q - 0 1"), key_of("4k3/8/8/8/8/8/8/RR2K3 w B - 0 1"));
    EXPECT_EQ(key_of("r3k2r/8/8/8/8/8/8/R3K2R w HAha - 0 1"), key_of("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    for (int x = 0; x < 16; ++x) EXPECT_EQ(castle_key[x], zobrist_castle[x]) << x;
    EXPECT_FALSE(chess960_castling);
    set_up("nrkbqrbn/pppppppp/8/8/8/8/PPPPPPPP/NRKBQRBN w FBfb - 0 1");
    EXPECT_TRUE(chess960_castling);
}

// A square is recorded only if a pawn has just passed it and an enemy pawn stands beside that
// pawn, ready to capture. Otherwise two positions with the same moves would get different keys.
TEST(Fen, EnPassantField) {
    struct Row {
        const char* fen;
        uint8_t ep;
    };
    // The edge rows guard against wrapping round the board. A pawn that reached h5 is on square 39
    // and a6 is 40, so a neighbour test by adding one, with no check of the file, would accept the
    // white pawn on a6. In the same way h4 is 31 and a5 is 32.
    const Row rows[] = {
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", E3},
        {"rnbqkbnr/pppp1ppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0},  // no black pawn to take
        {"rnbqkbnr/pppp1ppp/8/8/4Pp2/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", E3},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", E6},
        {"4k3/8/8/Pp6/8/8/8/4K3 w - b6 0 1", B6},
        {"4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", A6},
        {"4k3/8/P7/7p/8/8/8/4K3 w - h6 0 1", 0},  // a6 is not beside h6
        {"4k3/8/8/8/6Pp/p7/8/4K3 b - g3 0 1", G3},
        {"4k3/8/8/8/Pp6/7p/8/4K3 b - a3 0 1", A3},
        {"4k3/8/8/p7/7P/8/8/4K3 b - h3 0 1", 0},  // a5 is not beside h3
        // Squares no double step can have passed, and texts that name no square.
        {"4k3/8/8/8/8/3P4/8/4K3 w - e4 0 1", 0},
        {"4k3/8/8/3Pp3/8/8/8/4K3 b - e6 0 1", 0},
        {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", 0},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e9 0 1", 0},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - i6 0 1", 0},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e 0 1", 0},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - a1 0 1", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fen);
        set_up(row.fen);
        EXPECT_EQ(bt.cur->ep_square, row.ep);
        // The key holds the file's key exactly when a square is recorded.
        const uint64_t key = bt.cur->key;
        const std::string fen = row.fen;
        // Counting spaces from the end, fifth is the one before the halfmove clock and fourth the
        // one before the en passant field. The text between them is replaced by "-", giving the
        // same position without the square.
        const size_t fifth = fen.rfind(' ', fen.rfind(' ') - 1);
        const size_t fourth = fen.rfind(' ', fifth - 1);
        set_up(fen.substr(0, fourth + 1) + "-" + fen.substr(fifth));
        // With no square recorded the two keys must be equal, so a refused field leaves no trace
        // in the key.
        EXPECT_EQ(key, bt.cur->key ^ (row.ep ? zobrist_ep[row.ep & 7] : 0));
    }
}

TEST(Fen, CountersAndSide) {
    set_up("4k3/8/8/8/8/8/8/4K3 w - - 45 1");
    EXPECT_EQ(bt.cur->fifty, 45);
    const uint64_t key = bt.cur->key;
    set_up("4k3/8/8/8/8/8/8/4K3 w - - 45 99");
    // The move number, 99 here against 1 before, does not affect the key.
    EXPECT_EQ(bt.cur->key, key);
    set_up("4k3/8/8/8/8/8/8/4K3 w - - 300 1");
    // Cut to eight bits, 300 would become 44 and look like a position far from the draw.
    EXPECT_EQ(bt.cur->fifty, 255);  // saturates, so the position stays a fifty-move draw
    set_up("4k3/8/8/8/8/8/8/4K3 w - - -5 1");
    EXPECT_EQ(bt.cur->fifty, 0);
    set_up("4k3/8/8/8/8/8/8/4K3 w - - x 1");
    EXPECT_EQ(bt.cur->fifty, 0);
    // Black to move has to be set directly before the "x" case below, which shows that the side is
    // carried over from the previous position. The key check also compares a clock of 0 with one
    // of 45, so the halfmove clock is not hashed either.
    set_up("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(bt.board.white_to_move, 0);
    EXPECT_EQ(bt.cur->key, key ^ zobrist_side);
    set_up("4k3/8/8/8/8/8/8/4K3 x - - 0 1");  // an unknown side leaves the side as it was
    EXPECT_EQ(bt.board.white_to_move, 0);
}

TEST(Fen, ReturnsThePlaceAfterTheLastField) {
    struct Row {
        const char* text;
        const char* rest;
    };
    // Fields may be missing from the end, and a following word such as "moves" must not be
    // swallowed in their place. After the last field one space is skipped and further ones stay,
    // so three trailing spaces leave two.
    const Row rows[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2", "moves e1e2"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", ""},
        {"4k3/8/8/8/8/8/8/4K3 w - - moves e1e2", "moves e1e2"},
        {"4k3/8/8/8/8/8/8/4K3 w moves e1e2", "moves e1e2"},
        {"4k3/8/8/8/8/8/8/4K3", ""},
        {"", ""},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1   ", "  "},
    };
    for (const Row& row : rows) {
        testing::internal::CaptureStdout();
        const char* rest = read_fen(row.text);
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(rest, row.rest) << row.text;
        // The pointer must lie within the text or at its terminating zero, so that a caller can go
        // on parsing from it.
        EXPECT_GE(rest, row.text);
        EXPECT_LE(rest, row.text + std::strlen(row.text));
    }
}

TEST(Fen, PositionErrors) {
    struct Row {
        const char* fen;
        const char* lines;
    };
    const Row rows[] = {
        {START, ""},
        {"4k3/8/8/8/8/8/8/2K1K3 w - - 0 1", "king white != 1\n"},
        {"2k1k3/8/8/8/8/8/8/4K3 w - - 0 1", "king black != 1\n"},
        {"QQQQQQQQ/QQ6/8/8/8/8/8/k1K5 b - - 0 1", "queen white > 9\n"},
        {"K1k5/8/8/8/8/8/qq6/qqqqqqqq w - - 0 1", "queen black > 9\n"},
        {"RRRRRRRR/RRR5/8/8/8/8/8/k1K5 b - - 0 1", "rook white > 10\n"},
        {"K1k5/8/8/8/8/8/rrr5/rrrrrrrr w - - 0 1", "rook black > 10\n"},
        {"B1B1B1B1/1B1B1B1B/B1B5/8/8/8/8/k1K5 b - - 0 1", "chiaro white > 9\n"},
        {"K1k5/8/8/8/8/1b1b4/b1b1b1b1/1b1b1b1b w - - 0 1", "chiaro black > 9\n"},
        {"1B1B1B1B/B1B1B1B1/1B1B4/8/8/8/8/k1K5 b - - 0 1", "dark white > 9\n"},
        {"K1k5/8/8/8/8/b1b5/1b1b1b1b/b1b1b1b1 w - - 0 1", "dark black > 9\n"},
        {"BBBBBBBB/BB1B4/8/8/8/8/8/k1K5 b - - 0 1", "bishop white > 10\n"},
        {"K1k5/8/8/8/8/8/bb1b4/bbbbbbbb w - - 0 1", "bishop black > 10\n"},
        {"NNNNNNNN/NNN5/8/8/8/8/8/k1K5 b - - 0 1", "knight white > 10\n"},
        {"K1k5/8/8/8/8/8/nnn5/nnnnnnnn w - - 0 1", "knight black > 10\n"},
        {"8/8/8/8/8/P7/PPPPPPPP/k1K5 b - - 0 1", "pawn white > 8\n"},
        {"K1k5/pppppppp/p7/8/8/8/8/8 w - - 0 1", "pawn black > 8\n"},
        {"NNNNNNNN/8/8/8/8/8/PPPPPPPP/k1K5 b - - 0 1", "piece white > 16\n"},
        {"K1k5/pppppppp/8/8/8/8/8/nnnnnnnn w - - 0 1", "piece black > 16\n"},
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", "pawn rank one or eight\n"},
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", "pawn rank one or eight\n"},
        {"4k3/8/8/8/8/8/8/4K3 w KQ - 0 1", "castle illegale\n"},
        {"r3k2r/8/8/8/8/8/8/4K2R w KQkq - 0 1", "castle illegale\n"},
        {"4k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "castle illegale\n"},
        {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "white capture re\n"},
        {"4k3/4R3/8/8/8/8/8/4K3 b - - 0 1", ""},
        {"4k3/8/8/8/8/8/4r3/4K3 b - - 0 1", "black catture re\n"},
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", ""},
        // Every check runs, in order, whatever failed before it.
        {"8/8/8/8/8/8/8/8 w KQkq - 0 1", "king white != 1\nking black != 1\ncastle illegale\n"},
        {"8/8/8/8/8/8/PPPPPPPP/PPPPPPPP w KQ - 0 1",
         "king white != 1\nking black != 1\npawn white > 8\npawn rank one or eight\ncastle illegale\n"},
        {"PQQQQQQQ/QQQ5/7k/8/8/8/8/4K3 w - - 0 1",
         "queen white > 9\npawn rank one or eight\nwhite capture re\n"},
    };
    for (const Row& row : rows) {
        const std::string printed = set_up(row.fen);
        std::string expected;
        for (const char* p = row.lines; *p;) {
            const char* end = std::strchr(p, '\n');
            expected += "error positional: " + std::string(p, end + 1);
            p = end + 1;
        }
        EXPECT_EQ(printed, expected) << row.fen;
        // Only a position whose one fault was its castling rights may be searched.
        EXPECT_EQ(last_setup.sound, printed.empty() || expected == "error positional: castle illegale\n") << row.fen;
        EXPECT_EQ(last_setup.errors, int(std::count(expected.begin(), expected.end(), '\n'))) << row.fen;
    }
}

TEST(Fen, RightsWithoutTheirMenAreDropped) {
    set_up("r3k2r/8/8/8/8/8/8/4K2R w KQkq - 0 1");
    // Only White's queen side goes, because a1 is empty. The other three rights remain: 1 + 4 + 8
    // = 13.
    EXPECT_EQ(bt.cur->castling, CASTLE_WK | CASTLE_BK | CASTLE_BQ);
    set_up("r3k2r/8/8/8/8/8/3K4/R6R w KQkq - 0 1");  // the king off its first rank
    EXPECT_EQ(bt.cur->castling, CASTLE_BK | CASTLE_BQ);
}

TEST(Fen, PlacementNeverLeavesTheBoard) {
    struct Row {
        const char* placement;
        const char* same_as;
    };
    // Surplus ranks, men beyond the h-file and unknown characters are ignored, and a text that
    // ends early leaves the remaining squares empty.
    const Row rows[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/PPPPPPPP/pppppppp", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"},
        {"rnbqkbnrQQQQ/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRrrrr", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR"},
        {"4k3/8/8/8/8/8/8/4K388888888Q", "4k3/8/8/8/8/8/8/4K3"},
        {"4k3x/8/8/9/8/8/8/4K3", "4k3/8/8/8/8/8/8/4K3"},
        {"4k3", "4k3/8/8/8/8/8/8/8"},
    };
    for (const Row& row : rows) {
        read_placement(row.same_as);
        // The expected board is copied out because the second read_placement writes over the same
        // array.
        uint8_t expected[64];
        std::memcpy(expected, bt.board.piece_on, 64);
        read_placement(row.placement);
        EXPECT_EQ(0, std::memcmp(expected, bt.board.piece_on, 64)) << row.placement;
    }
    // With no slash in the text all 5000 queens belong to rank 8. The first eight fill it up to h8
    // and the rest must not spill onto a7.
    std::string wide(5000, 'Q');
    read_placement(wide.c_str());
    EXPECT_EQ(bt.board.piece_on[H8], W_QUEEN);
    EXPECT_EQ(bt.board.piece_on[A7], EMPTY);
}

// Random and mutated FEN text never breaks the board's invariants nor reads past the text.
TEST(Fen, HostileTextKeepsThePositionSound) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(77);
    const std::string alphabet = "pnbrqkPNBRQK12345678/ -wbKQkqabcdefgh0123456789\t";
    const std::string seeds[] = {START, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                                 "4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1"};
    testing::internal::CaptureStdout();
    for (int trial = 0; trial < 3000; ++trial) {
        std::string text;
        // Trials rotate through three kinds of text: random FEN characters, a valid FEN with four
        // random edits, and arbitrary bytes.
        if (trial % 3 == 0) {
            const size_t n = rng() % 300;
            for (size_t i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
        } else if (trial % 3 == 1) {
            text = seeds[rng() % 3];
            for (int k = 0; k < 4; ++k) {
                // The position may equal the length, which makes an insertion an append. It is
                // drawn again for each edit because the previous one may have shortened the text.
                const size_t at = rng() % (text.size() + 1);
                switch (rng() % 3) {
                    case 0: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                    case 1: if (at < text.size()) text.erase(at, 1); break;
                    default: text = text.substr(0, at); break;
                }
            }
        } else {
            const size_t n = rng() % 2000;
            // Bytes run from 1 to 255. A zero would end the C string early and leave the rest of
            // the text unread.
            for (size_t i = 0; i < n; ++i) text += char(1 + rng() % 255);
        }
        const char* rest = read_fen(text.c_str());
        ASSERT_TRUE(rest >= text.c_str() && rest <= text.c_str() + text.size()) << text;
        Bitboard all = 0;
        for (Square s = 0; s < 64; ++s) {
            const int c = bt.board.piece_on[s];
            // Code 8 is the colour bit with no piece type, so it must never appear on a square.
            ASSERT_TRUE(c != 8 && c < 16) << text;
            if (c) {
                ASSERT_TRUE(bt.board.piece_bb[c] >> s & 1) << text;
                all |= 1ull << s;
            }
        }
        ASSERT_EQ(bt.board.occupied, all) << text;
        // Even when the text places no king, the king squares must remain valid board indices.
        ASSERT_LT(bt.board.white_king_sq, 64) << text;
        ASSERT_LT(bt.board.black_king_sq, 64) << text;
        ASSERT_LT(bt.cur->castling, 16) << text;
        // A right kept has its king on its first rank and its rook on the right's side of it.
        for (int i = 0; i < 4; ++i) {
            if (!(bt.cur->castling >> i & 1)) continue;
            // Rights 0 and 1 are White's and 2 and 3 are Black's, so i >> 1 picks the side's king
            // while each right has its own rook square. Odd numbers are the queen side, where the
            // rook stands on a lower file than the king.
            const Square k = castle_king_home[i >> 1], r = castle_rook_home[i];
            ASSERT_EQ(bt.board.piece_on[k], i < 2 ? W_KING : B_KING) << text;
            ASSERT_EQ(bt.board.piece_on[r], i < 2 ? W_ROOK : B_ROOK) << text;
            ASSERT_EQ(rank_of(k), i < 2 ? 0 : 7) << text;
            ASSERT_EQ(rank_of(r), rank_of(k)) << text;
            ASSERT_TRUE(i & 1 ? file_of(r) < file_of(k) : file_of(r) > file_of(k)) << text;
        }
        if (bt.cur->ep_square) {
            // The pawn that passed the square belongs to the side not to move. With White to move
            // and e6 (44) recorded, the black pawn is on e5 (36), eight lower; with Black to move
            // it is eight higher.
            const int down = bt.board.white_to_move ? -8 : 8;
            ASSERT_EQ(bt.board.piece_on[bt.cur->ep_square], EMPTY) << text;
            ASSERT_EQ(bt.board.piece_on[bt.cur->ep_square + down], bt.board.white_to_move ? B_PAWN : W_PAWN) << text;
        }
    }
    testing::internal::GetCapturedStdout();
}

}  // namespace
