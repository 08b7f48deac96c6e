// The evaluation driver: known positions, the cache, the lazy estimate, the material
// fallback, the finishing steps, the positional gains, and the colour mirror over many
// positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "engine/fen.h"

namespace {

void set_up(const std::string& fen) {
    std::string text = fen;
    read_fen(text.data());
}

// Evaluates the current record by the full road: its cache slot is emptied first.
void evaluate_fully() {
    et.eval_cache[bt.cur->key & 0x7FFF] = 0;
    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
}

// White's view of the current record's score.
int white_score() { return bt.board.white_to_move ? bt.cur->static_eval : -bt.cur->static_eval; }

constexpr Bitboard bb(Square s) { return 1ull << s; }
constexpr Bitboard flip(Bitboard b) { return __builtin_bswap64(b); }

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Evaluate, StartPosition) {
    set_up(START);
    evaluate_fully();
    EXPECT_EQ(bt.cur->static_eval, 0);
    EXPECT_EQ(bt.cur->positional, 0);
    EXPECT_EQ(bt.cur->lazy_depth, 0);
    EXPECT_EQ(bt.cur->eval_flags, 0x03);
    EXPECT_EQ(bt.cur->white_attacks, 0xFFFF7Eull);
    EXPECT_EQ(bt.cur->black_attacks, 0x7EFFFF0000000000ull);
    EXPECT_EQ(bt.cur->white_king_checkers | bt.cur->black_king_checkers, 0u);
    EXPECT_EQ(bt.cur->white_king_blockers | bt.cur->black_king_blockers, 0u);
}

const char* const some_fens[] = {
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "2r3k1/1q3ppp/p3p3/1p1nP3/3P4/P1Q2N2/1P3PPP/2R3K1 b - - 0 1",
};

// A second evaluation answers from the cache with the same score and positional part.
TEST(Evaluate, CacheGivesTheSameValues) {
    for (const char* fen : some_fens) {
        set_up(fen);
        evaluate_fully();
        const PlyState first = *bt.cur;
        bt.cur->lazy_depth = 9;
        evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
        EXPECT_EQ(bt.cur->static_eval, first.static_eval) << fen;
        EXPECT_EQ(bt.cur->positional, first.positional) << fen;
        EXPECT_EQ(bt.cur->lazy_depth, 0) << fen;
        EXPECT_EQ(bt.cur->white_attacks, first.white_attacks) << fen;
        EXPECT_EQ(bt.cur->black_attacks, first.black_attacks) << fen;
        // The word in the slot is what answered: a changed score comes back as it is.
        uint64_t& slot = et.eval_cache[bt.cur->key & 0x7FFF];
        slot = (slot & ~0xFFFFull) | uint16_t(first.static_eval + 7);
        evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
        EXPECT_EQ(bt.cur->static_eval, first.static_eval + 7) << fen;
    }
}

// Moves the current record up one slot, so that record 0 acts as the parent.
void push_child() {
    bt.ply_stack[1] = bt.ply_stack[0];
    bt.cur = bt.ply_stack + 1;
}

// White has just moved; the parent has two lazy plies behind it and the window is (0, 1) from
// white's view: an estimate of 40 lies more than 32 above it, one of 30 does not.
TEST(Evaluate, LazyEstimateOutsideTheWindow) {
    struct Row {
        int estimate;
        bool lazy;
    };
    for (const Row row : {Row{40, true}, Row{30, false}, Row{-32, false}, Row{-33, true}}) {
        set_up("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3");
        clear_eval_cache();
        const int value = material_entry(bt.cur->material).value;
        push_child();
        bt.ply_stack[0].lazy_depth = 2;
        bt.ply_stack[0].positional = row.estimate - value;
        evaluate(0, 1, 0);
        EXPECT_EQ(bt.cur->lazy_depth, row.lazy ? 3 : 0) << row.estimate;
        if (row.lazy) {
            EXPECT_EQ(bt.cur->static_eval, -row.estimate) << row.estimate;
            EXPECT_EQ(bt.cur->positional, row.estimate - value) << row.estimate;
        }
        bt.cur = bt.ply_stack;
    }
}

// The best positional change seen for a quiet move is kept; a smaller one wears it down by one.
TEST(Evaluate, PositionalGainOfQuietMoves) {
    const Move move = make_move_code(G1, F3);
    set_up("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3");
    evaluate_fully();
    const int positional = bt.cur->positional;
    int16_t& gain = bt.positional_gain[W_KNIGHT * 4095 + (move & 0xFFF)];
    clear_positional_gain();
    struct Row {
        int parent_positional, parent_lazy, captured, expected_gain;
    };
    const Row rows[] = {
        {positional - 30, 0, 0, 30},   // adopted at once
        {positional - 10, 0, 0, 29},   // lower: forgotten by one
        {positional - 50, 1, 0, 29},   // parent taken lazily: no update
        {positional - 50, 0, B_PAWN, 29},  // a capture: no update
        {positional - 50, 0, 0, 50},
    };
    for (const Row& row : rows) {
        push_child();
        bt.ply_stack[0].positional = row.parent_positional;
        bt.ply_stack[0].lazy_depth = uint8_t(row.parent_lazy);
        bt.cur->captured = uint8_t(row.captured);
        et.eval_cache[bt.cur->key & 0x7FFF] = 0;
        evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, move);
        EXPECT_EQ(gain, row.expected_gain) << row.parent_positional - positional;
        bt.cur = bt.ply_stack;
    }
    clear_positional_gain();
}

// Counts beyond the signature: the plain material count with only the piece bits as flags;
// counts back in range: the overflow mark is dropped and the table row is used.
TEST(Evaluate, MaterialOverflow) {
    struct Row {
        const char* fen;
        bool marked;    // the overflow mark is set before the evaluation, else cleared
        bool fallback;
        int flags;      // when the fallback applies
    };
    const Row rows[] = {
        {"4k3/8/8/8/8/8/PPPP4/QQ2K3 w - - 0 1", true, true, FLAG_WHITE_PIECES},      // two white queens
        {"4k3/pppp4/8/8/8/8/8/nnn1K3 w - - 0 1", true, true, FLAG_BLACK_PIECES},     // three black knights
        {"3qk3/8/8/8/8/8/8/NNN1K3 b - - 0 1", true, true, FLAG_WHITE_PIECES | FLAG_BLACK_PIECES},
        // Nine white pawns without the mark: the signature runs past the table.
        {"r3k3/pppppppp/8/8/8/P7/PPPPPPPP/R3K3 w - - 0 1", false, true, FLAG_WHITE_PIECES | FLAG_BLACK_PIECES},
        {"4k3/pppp4/8/8/8/8/8/1n2K3 w - - 0 1", true, false, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true, false, 0},
    };
    for (const Row& row : rows) {
        set_up(row.fen);
        if (row.marked) bt.cur->material |= MATERIAL_OVERFLOW;
        else bt.cur->material &= ~MATERIAL_OVERFLOW;
        evaluate_fully();
        if (row.fallback) {
            EXPECT_EQ((bt.cur->material & MATERIAL_OVERFLOW) != 0, row.marked) << row.fen;
            EXPECT_EQ(bt.cur->eval_flags, row.flags) << row.fen;
            EXPECT_EQ(white_score() - bt.cur->positional, material_fallback()) << row.fen;
        } else {
            EXPECT_EQ(bt.cur->material & MATERIAL_OVERFLOW, 0u) << row.fen;
            EXPECT_EQ(bt.cur->eval_flags, material_entry(bt.cur->material).flags) << row.fen;
            EXPECT_EQ(white_score() - bt.cur->positional, material_entry(bt.cur->material).value) << row.fen;
        }
    }
}

// Past fifty plies without progress the score shrinks towards 0; at 100 it keeps 14/64, and
// from 114 on (a FEN may give any count up to 255) it is 0, never of the other sign.
TEST(Evaluate, FiftyMoveScaling) {
    for (const char* fen : some_fens) {
        for (int fifty : {0, 30, 50, 51, 80, 100, 113, 114, 115, 200, 255}) {
            set_up(fen);
            evaluate_fully();
            const int unscaled = white_score();
            bt.cur->fifty = uint8_t(fifty);
            evaluate_fully();
            const int expected = fifty > 50 ? std::max(114 - fifty, 0) * unscaled / 64 : unscaled;
            EXPECT_EQ(white_score(), expected) << fen << " fifty " << fifty;
        }
    }
    // Read from the FEN itself: white a rook up, the count far past the draw.
    set_up("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 150 90");
    evaluate_fully();
    EXPECT_EQ(white_score(), 0);
    set_up("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 60 90");
    evaluate_fully();
    EXPECT_GT(white_score(), 0);
}

// A lone knight or a bishop of the wrong colour with rook pawns, against a king in the corner.
TEST(Evaluate, LoneMinorDraws) {
    struct Row {
        const char* fen;
        bool drawn;
    };
    const Row rows[] = {
        {"1k6/P7/8/8/8/8/8/4K1N1 b - - 0 1", true},        // knight, a7 pawn, king b8
        {"8/P7/8/5k2/8/8/8/4K1N1 w - - 0 1", false},       // king far from a8
        {"8/6k1/8/7P/8/8/7P/4KB2 w - - 0 1", true},        // light bishop, h-pawns, king g7
        {"6k1/6p1/7p/7P/8/8/8/4KB2 w - - 0 1", false},     // h5 against g7 and h6 still plays
        {"8/6k1/8/7P/8/8/6PP/4KB2 w - - 0 1", false},      // a pawn off the h-file
        {"8/6k1/8/7P/8/8/7P/4K1B1 w - - 0 1", false},      // dark bishop covers h8
        {"k7/8/8/P7/8/8/P7/2B1K3 w - - 0 1", true},        // dark bishop, a-pawns, king a8
        {"4k1n1/8/8/8/8/8/p7/1K6 w - - 0 1", true},        // black knight, a2 pawn, king b1
        {"4kb2/7p/8/8/7p/8/6K1/8 b - - 0 1", true},        // black dark bishop, h-pawns, king g2
    };
    for (const Row& row : rows) {
        set_up(row.fen);
        evaluate_fully();
        if (row.drawn) EXPECT_EQ(bt.cur->static_eval, 0) << row.fen;
        else EXPECT_NE(bt.cur->static_eval, 0) << row.fen;
    }
}

TEST(Evaluate, CornerDistanceOfTheBareKing) {
    struct Row {
        Square king;
        bool light;
        int distance;
    };
    const Row rows[] = {
        {E4, true, 90}, {E4, false, 110}, {D4, true, 110}, {D4, false, 90},
        {A8, true, 0}, {H1, true, 0}, {A1, false, 0}, {H8, false, 0},
        {A1, true, 140}, {B2, true, 130}, {B2, false, 30}, {C6, true, 60}, {H7, false, 20},
    };
    for (const Row& row : rows) EXPECT_EQ(kbnk_distance(row.king, row.light), row.distance) << row.king;
}

// --- Colour mirror -----------------------------------------------------------------------

// The position with ranks mirrored, colours exchanged, the other side to move and the
// castling rights exchanged.
std::string mirror_fen(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep, half, full;
    in >> placement >> side >> castling >> ep >> half >> full;
    std::string ranks[8], out;
    int n = 0;
    for (char c : placement) {
        if (c == '/') ++n;
        else ranks[n] += char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    for (int r = 7; r >= 0; --r) out += ranks[r] + (r ? "/" : "");
    std::string rights;
    for (char c : {'k', 'q', 'K', 'Q'})
        if (castling.find(c) != std::string::npos) rights += char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    if (rights.empty()) rights = "-";
    if (ep != "-") ep[1] = char('1' + '8' - ep[1]);
    return out + (side == "w" ? " b " : " w ") + rights + " " + ep + " " + half + " " + full;
}

struct Rng {
    uint64_t s;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    int below(int n) { return int(next() % uint64_t(n)); }
};

// A random placement, in one of a few shapes of material so that the endings, the lone
// minors, the bishop-and-knight mate and the overflow path all come up.
std::string random_fen(Rng& rng) {
    char sq[64] = {};
    constexpr Bitboard EDGE_FILES = 0x8181818181818181ull;
    const int shape = rng.below(8);
    // Heavy endings put the kings on the edge files half the time, where the cut-off terms live.
    const Bitboard king_squares = shape == 6 && rng.below(2) ? EDGE_FILES : ~0ull;
    int wk, bk;
    do wk = rng.below(64);
    while (!(king_squares >> wk & 1));
    do bk = rng.below(64);
    while (!(king_squares >> bk & 1) ||
           (std::abs(file_of(bk) - file_of(wk)) <= 1 && std::abs(rank_of(bk) - rank_of(wk)) <= 1));
    sq[wk] = 'K';
    sq[bk] = 'k';
    auto put = [&](char piece, Bitboard allowed) {
        for (int tries = 0; tries < 200; ++tries) {
            const int s = rng.below(64);
            if (!sq[s] && (allowed >> s & 1)) {
                sq[s] = piece;
                return;
            }
        }
    };
    constexpr Bitboard PAWN_RANKS = 0x00FFFFFFFFFFFF00ull;
    constexpr Bitboard ROOK_FILES = EDGE_FILES;
    const int heavy_kind = rng.below(2);
    for (int side = 0; side < 2; ++side) {
        auto piece = [&](char c) { return side ? char(std::tolower(c)) : c; };
        int q = 0, r = 0, bl = 0, bd = 0, n = 0, p = 0;
        Bitboard pawn_squares = PAWN_RANKS;
        Bitboard heavy_squares = ~0ull;
        switch (shape) {
        case 0:  // middlegame-like
        case 1:
            q = rng.below(3) ? 1 : 0, r = rng.below(3), bl = rng.below(2), bd = rng.below(2), n = rng.below(3);
            p = 3 + rng.below(6);
            break;
        case 2: {  // one piece of the same kind each
            const int kind = int((rng.s >> 3) % 4);
            (kind == 0 ? q : kind == 1 ? r : kind == 2 ? bl : n) = 1;
            p = rng.below(5);
            break;
        }
        case 3:  // a lone minor with few pawns, often rook pawns
            if (side == 0 || rng.below(2)) (rng.below(2) ? n : (rng.below(2) ? bl : bd)) = 1;
            p = rng.below(3);
            if (rng.below(2)) pawn_squares &= ROOK_FILES;
            break;
        case 4:  // bishop and knight, or little else
            if (side == int(rng.s % 2)) bl = rng.below(2), bd = 1 - bl, n = 1;
            else p = rng.below(2);
            break;
        case 5:  // more men than the signature counts
            q = 1 + rng.below(2), r = rng.below(3), n = rng.below(4), p = rng.below(6);
            break;
        case 6:  // rook or queen endings with advanced pawns
            (heavy_kind ? q : r) = 1;
            p = 1 + rng.below(3);
            pawn_squares = side ? 0x00000000FFFFFF00ull : 0x00FFFFFF00000000ull;
            break;
        default:  // heavy pieces on the seventh rank
            q = rng.below(2), r = 1 + rng.below(2), p = rng.below(6);
            heavy_squares = rng.below(2) ? (side ? 0xFF00ull : 0x00FF000000000000ull) : ~0ull;
            break;
        }
        for (int i = 0; i < q; ++i) put(piece('Q'), heavy_squares);
        for (int i = 0; i < r; ++i) put(piece('R'), heavy_squares);
        for (int i = 0; i < bl; ++i) put(piece('B'), ~DARK_SQUARES);
        for (int i = 0; i < bd; ++i) put(piece('B'), DARK_SQUARES);
        for (int i = 0; i < n; ++i) put(piece('N'), ~0ull);
        for (int i = 0; i < p; ++i) put(piece('P'), pawn_squares);
    }
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = sq[rank * 8 + file];
            if (!c) {
                ++gap;
                continue;
            }
            if (gap) fen += char('0' + gap);
            gap = 0;
            fen += c;
        }
        if (gap) fen += char('0' + gap);
        if (rank) fen += '/';
    }
    std::string rights;
    if (sq[E1] == 'K' && sq[H1] == 'R' && rng.below(2)) rights += 'K';
    if (sq[E1] == 'K' && sq[A1] == 'R' && rng.below(2)) rights += 'Q';
    if (sq[E8] == 'k' && sq[H8] == 'r' && rng.below(2)) rights += 'k';
    if (sq[E8] == 'k' && sq[A8] == 'r' && rng.below(2)) rights += 'q';
    if (rights.empty()) rights = "-";
    const int fifty = rng.below(4) ? rng.below(20) : rng.below(100);
    return fen + (rng.below(2) ? " w " : " b ") + rights + " - " + std::to_string(fifty) + " 1";
}

// Where the engine deliberately treats the colours differently, so the mirror cannot agree:
// - two knights and nothing else against a king with pawns: the material table gives white's
//   knights a small winning chance and black's none;
// - two rooks shut in beside their own king: white's trapped-rook term reads the lowest rook,
//   black's the highest.
// (A third, the bishop-and-knight corner term at a score of exactly 0 before it, which always
// takes black's branch, cannot be told from the position; this sample never lands on it.)
bool deliberately_asymmetric() {
    auto count = [](int code) { return popcount(bt.board.piece_bb[code]); };
    for (int side = 0; side <= 8; side += 8) {
        const int other = 8 - side;
        const Bitboard pieces = bt.board.piece_bb[side] & ~bt.board.piece_bb[side + W_PAWN] & ~bt.board.piece_bb[side + W_KING];
        const Bitboard other_pieces = bt.board.piece_bb[other] & ~bt.board.piece_bb[other + W_PAWN] & ~bt.board.piece_bb[other + W_KING];
        if (pieces == bt.board.piece_bb[side + W_KNIGHT] && count(side + W_KNIGHT) == 2 && !count(side + W_PAWN) &&
            !other_pieces && count(other + W_PAWN))
            return true;
    }
    auto shut_in = [](Square king) -> Bitboard {
        switch (king) {
        case B1: return bb(A1) | bb(A2);
        case C1: return bb(A1) | bb(B1) | bb(A2) | bb(B2);
        case F1: return bb(G1) | bb(H1) | bb(G2) | bb(H2);
        case G1: return bb(H1) | bb(H2);
        default: return 0;
        }
    };
    if (popcount(shut_in(bt.board.white_king_sq) & bt.board.piece_bb[W_ROOK]) >= 2) return true;
    if (popcount(flip(shut_in(bt.board.black_king_sq ^ 56)) & bt.board.piece_bb[B_ROOK]) >= 2) return true;
    return false;
}

struct Seen {
    int static_eval, positional, flags;
    Bitboard white_attacks, black_attacks, white_checkers, black_checkers, white_blockers, black_blockers;
};

Seen evaluate_fen(const std::string& fen) {
    set_up(fen);
    evaluate_fully();
    return {bt.cur->static_eval, bt.cur->positional, bt.cur->eval_flags,
            bt.cur->white_attacks, bt.cur->black_attacks, bt.cur->white_king_checkers, bt.cur->black_king_checkers,
            bt.cur->white_king_blockers, bt.cur->black_king_blockers};
}

// Exchanges the white and black meanings of the flag bits; the ending code stays.
int mirror_flags(int f) { return (f & 0x9C) | ((f & 1) << 1) | ((f >> 1) & 1) | ((f & 0x20) << 1) | ((f >> 1) & 0x20); }

TEST(Evaluate, ColourMirror) {
    Rng rng{0x9E3779B97F4A7C15ull};
    int compared = 0;
    for (int i = 0; i < 8000; ++i) {
        const std::string fen = random_fen(rng);
        set_up(fen);
        // A side to move that could take the king: not a position.
        if (bt.board.white_to_move ? (bt.cur->white_attacks & bb(bt.board.black_king_sq))
                                : (bt.cur->black_attacks & bb(bt.board.white_king_sq)))
            continue;
        if (deliberately_asymmetric()) continue;
        const Seen a = evaluate_fen(fen);
        const std::string mirrored = mirror_fen(fen);
        const Seen b = evaluate_fen(mirrored);
        ++compared;
        EXPECT_EQ(a.static_eval, b.static_eval) << fen << "  /  " << mirrored;
        EXPECT_EQ(a.positional, -b.positional) << fen;
        EXPECT_EQ(a.flags, mirror_flags(b.flags)) << fen;
        EXPECT_EQ(a.white_attacks, flip(b.black_attacks)) << fen;
        EXPECT_EQ(a.black_attacks, flip(b.white_attacks)) << fen;
        EXPECT_EQ(a.white_checkers, flip(b.black_checkers)) << fen;
        EXPECT_EQ(a.black_checkers, flip(b.white_checkers)) << fen;
        EXPECT_EQ(a.white_blockers, flip(b.black_blockers)) << fen;
        EXPECT_EQ(a.black_blockers, flip(b.white_blockers)) << fen;
    }
    EXPECT_GT(compared, 4000);
}

// The squares strictly between a king and each sliding checker: what only the full
// evaluation adds to a blocker set.
Bitboard between_checking_sliders(Bitboard checkers, Square king) {
    Bitboard between = 0;
    for (Bitboard b = checkers; b;) {
        const Square c = pop_lsb(b);
        between |= evasion_targets[king][c] & ~bb(c);
    }
    return between;
}

const char* const attack_fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "4k3/8/8/8/8/8/8/4RK2 b - - 0 1",                       // rook check on a file
    "4k3/8/8/8/1b6/8/8/4K3 w - - 0 1",                      // bishop check from afar
    "3k4/8/8/8/8/8/3q4/3K4 w - - 0 1",                      // queen check next to the king
    "4k3/8/8/4r3/8/8/4B3/4K3 w - - 0 1",                     // a pinned bishop
    "6k1/5ppp/8/5N1R/8/8/8/K7 w - - 0 1",
    "2r3k1/1q3ppp/p3p3/1p1nP3/3P4/P1Q2N2/1P3PPP/2R3K1 b - - 0 1",
    "8/8/8/3k4/8/3K4/8/8 w - - 0 1",
};

// The full evaluation and the attack-information routine agree on every set and pinner,
// except for the empty squares a checking slider adds to the blocker set in the full one.
void expect_sets_match_attack_info(const std::string& fen) {
    set_up(fen);
    evaluate_fully();
    const PlyState full = *bt.cur;
    uint8_t white_pinner[64], black_pinner[64];
    std::copy(std::begin(bt.white_king_pinner), std::end(bt.white_king_pinner), white_pinner);
    std::copy(std::begin(bt.black_king_pinner), std::end(bt.black_king_pinner), black_pinner);

    compute_attack_info();
    EXPECT_EQ(bt.cur->white_attacks, full.white_attacks) << fen;
    EXPECT_EQ(bt.cur->black_attacks, full.black_attacks) << fen;
    EXPECT_EQ(bt.cur->white_king_checkers, full.white_king_checkers) << fen;
    EXPECT_EQ(bt.cur->black_king_checkers, full.black_king_checkers) << fen;
    const Bitboard white_extra = between_checking_sliders(full.white_king_checkers, bt.board.white_king_sq);
    const Bitboard black_extra = between_checking_sliders(full.black_king_checkers, bt.board.black_king_sq);
    EXPECT_EQ(bt.cur->white_king_blockers, full.white_king_blockers & ~white_extra) << fen;
    EXPECT_EQ(bt.cur->black_king_blockers, full.black_king_blockers & ~black_extra) << fen;
    EXPECT_EQ(full.white_king_blockers & white_extra, white_extra) << fen;
    EXPECT_EQ(full.black_king_blockers & black_extra, black_extra) << fen;
    for (Bitboard b = bt.cur->white_king_blockers; b;) {
        const Square s = pop_lsb(b);
        EXPECT_EQ(bt.white_king_pinner[s], white_pinner[s]) << fen << " square " << s;
    }
    for (Bitboard b = bt.cur->black_king_blockers; b;) {
        const Square s = pop_lsb(b);
        EXPECT_EQ(bt.black_king_pinner[s], black_pinner[s]) << fen << " square " << s;
    }
}

TEST(Evaluate, AttackSetsMatchAttackInfo) {
    for (const char* fen : attack_fens) expect_sets_match_attack_info(fen);
    Rng rng{0x2545F4914F6CDD1Dull};
    for (int i = 0; i < 2000; ++i) expect_sets_match_attack_info(random_fen(rng));
}


// --- Along a game ---------------------------------------------------------------------

const char* const playout_fens[] = {
    START,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
    "4k3/1P6/8/3pP3/8/8/6p1/4K2R w K d6 0 1",
    "8/5k2/8/2B5/8/8/3N4/4K3 w - - 0 1",
    "1rk3r1/pp4pp/8/8/8/8/PP4PP/1RK3R1 w GBgb - 0 1",
};

// Makes m for the side to move and evaluates the new record; false when m left the mover's
// king attacked.
bool make_and_evaluate(Move m) {
    const bool white = bt.board.white_to_move;
    if (white) make_move<WHITE>(m);
    else make_move<BLACK>(m);
    et.eval_cache[bt.cur->key & 0x7FFF] = 0;
    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, m);
    return !(white ? bt.cur->white_king_checkers : bt.cur->black_king_checkers);
}

void take_back(Move m) {
    if (bt.board.white_to_move) unmake_move_black(m);
    else unmake_move_white(m);
}

// After every move of random games, the evaluation of the incrementally kept record equals
// that of the same position set up from nothing.
TEST(Evaluate, AfterMovesAsFromScratch) {
    Rng rng{0xD1B54A32D192ED03ull};
    for (const char* fen : playout_fens) {
        for (int game = 0; game < 4; ++game) {
            set_up(fen);
            for (int ply = 0; ply < 80; ++ply) {
                MoveWord list[256];
                const bool check = bt.board.white_to_move ? bt.cur->white_king_checkers : bt.cur->black_king_checkers;
                MoveWord* const end = check ? gen_evasions(list, ~0ull) : gen_quiets(gen_captures(list, ~0ull));
                Move legal[256];
                int n = 0;
                for (MoveWord* p = list; p != end; ++p) {
                    const Move m = Move(*p & 0x7FFF);
                    if (make_and_evaluate(m)) legal[n++] = m;
                    take_back(m);
                }
                if (!n) break;
                const Move m = legal[rng.below(n)];
                make_and_evaluate(m);
                const PlyState played = *bt.cur;
                PlyState* const at = bt.cur;

                PlyState* const scratch = bt.ply_stack + 600;
                *scratch = PlyState{};
                scratch->castling = played.castling;
                scratch->fifty = played.fifty;
                scratch->ep_square = played.ep_square;
                bt.cur = scratch;
                et.eval_cache[played.key & 0x7FFF] = 0;
                setup_position();
                const std::string where = std::string(fen) + " ply " + std::to_string(ply);
                EXPECT_EQ(bt.cur->key, played.key) << where;
                EXPECT_EQ(bt.cur->static_eval, played.static_eval) << where;
                // Pawn endings leave the positional part as the record held it.
                if (material_phase(bt.cur->material)) {
                    EXPECT_EQ(bt.cur->positional, played.positional) << where;
                }
                EXPECT_EQ(bt.cur->eval_flags, played.eval_flags) << where;
                EXPECT_EQ(bt.cur->white_attacks, played.white_attacks) << where;
                EXPECT_EQ(bt.cur->black_attacks, played.black_attacks) << where;
                EXPECT_EQ(bt.cur->white_king_checkers, played.white_king_checkers) << where;
                EXPECT_EQ(bt.cur->black_king_checkers, played.black_king_checkers) << where;
                EXPECT_EQ(bt.cur->white_king_blockers, played.white_king_blockers) << where;
                EXPECT_EQ(bt.cur->black_king_blockers, played.black_king_blockers) << where;
                bt.cur = at;
            }
        }
    }
    set_up(START);
}

}  // namespace
