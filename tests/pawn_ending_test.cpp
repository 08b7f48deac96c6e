// Kings and pawns only: the promotion race, the drawn corners, the king-and-pawn verdicts,
// the attack sets, and a position against its colour mirror.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "eval/material.h"
#include "eval/pawns.h"
#include "engine/fen.h"

namespace {

void set_up(const std::string& fen) {
    std::string text = fen;
    read_fen(text.data());
}

// The material score and scale the evaluation hands over, with the flags in place.
struct Handed {
    int value, scale;
};
Handed material_of_position() {
    const MaterialEntry& m = material_entry(bt.cur->material);
    bt.cur->eval_flags = m.flags;
    return {m.value, m.scale};
}

// Runs the pawn-ending evaluation with a stale entry; returns the score from white's view.
int ending_score(const std::string& fen, PawnEntry* entry_out = nullptr) {
    set_up(fen);
    const Handed h = material_of_position();
    PawnEntry entry{};
    entry.key = ~bt.cur->pawn_key;
    if (bt.board.white_to_move) eval_pawn_ending_white_to_move(h.value, h.scale, entry);
    else eval_pawn_ending_black_to_move(h.value, h.scale, entry);
    if (entry_out) *entry_out = entry;
    return bt.board.white_to_move ? bt.cur->static_eval : -bt.cur->static_eval;
}

// The score before any race bonus or correction, white's view.
int base_score(const std::string& fen) {
    PawnEntry entry;
    ending_score(fen, &entry);
    const Handed h = material_of_position();
    return (phase_endgame(entry.score) + phase_endgame(bt.cur->psq) + h.value) * h.scale / 128;
}

std::string mirror_fen(const std::string& fen) {
    std::string placement = fen.substr(0, fen.find(' '));
    std::string ranks[8], out;
    int n = 0;
    for (char c : placement) {
        if (c == '/') ++n;
        else ranks[n] += char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    for (int i = 7; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
    const bool white = fen[fen.find(' ') + 1] == 'w';
    return out + (white ? " b" : " w") + " - - 0 1";
}

struct RaceRow {
    const char* fen;
    int bonus;  // white's view, over the base score
};

TEST(PawnEnding, PromotionRace) {
    const RaceRow rows[] = {
        // a5 runs, the king on f8 is outside its square: 50 * (4 + 3).
        {"5k2/7p/8/P7/8/8/8/K7 w - - 0 1", 350},
        // With black to move white needs two ranks more than black's best runner, and has them.
        {"5k2/7p/8/P7/8/8/8/K7 b - - 0 1", 350},
        // A king on e8 is inside the square when it moves first, outside when white moves first.
        {"4k3/7p/8/P7/8/8/8/K7 w - - 0 1", 350},
        {"4k3/7p/8/P7/8/8/8/K7 b - - 0 1", 0},
        // The same race for black.
        {"k7/8/8/8/p7/8/7P/5K2 b - - 0 1", -350},
        {"k7/8/8/8/p7/8/7P/4K3 b - - 0 1", -350},
        {"k7/8/8/8/p7/8/7P/4K3 w - - 0 1", 0},
        // The white king escorts a6 to the corner: 50 * (5 + 3).
        {"8/1K5p/P7/2k5/8/8/8/8 w - - 0 1", 400},
        // A black pawn as far up the board as the runner cancels the race.
        {"5k2/8/8/P7/7p/8/8/K7 w - - 0 1", 0},
    };
    for (const RaceRow& row : rows) {
        SCOPED_TRACE(row.fen);
        EXPECT_EQ(ending_score(row.fen) - base_score(row.fen), row.bonus);
    }
}

struct ScoreRow {
    const char* fen;
    int kind;  // 0: the score is 0; 1: a white table win; -1: a black table win
    int rank;  // the pawn's relative rank for the table wins
};

TEST(PawnEnding, CornersAndKingAndPawnTables) {
    const ScoreRow rows[] = {
        {"8/6k1/8/8/8/7P/7P/K7 w - - 0 1", 0, 0},   // h-pawns, the king on g7 holds h8
        {"k7/8/P7/P7/8/8/8/4K3 b - - 0 1", 0, 0},   // a-pawns, the king sits on a8
        {"8/8/8/8/8/p7/p7/1K5k w - - 0 1", 0, 0},   // black's a-pawns, the white king holds a1
        {"8/6k1/8/8/8/8/7P/K7 w - - 0 1", 0, 0},    // one h-pawn: the table agrees it is a draw
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 1, 4},
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", 1, 4},
        {"8/8/4k3/8/4K3/4P3/8/8 w - - 0 1", 0, 0},  // opposition: drawn with white to move
        {"8/8/4k3/8/4K3/4P3/8/8 b - - 0 1", 1, 2},
        {"8/8/8/8/4p3/4k3/8/4K3 b - - 0 1", -1, 4},
        {"8/8/8/8/4p3/4k3/8/4K3 w - - 0 1", -1, 4},
        {"8/8/4p3/4k3/8/4K3/8/8 b - - 0 1", 0, 0},
        {"8/8/4p3/4k3/8/4K3/8/8 w - - 0 1", -1, 2},
    };
    for (const ScoreRow& row : rows) {
        SCOPED_TRACE(row.fen);
        const int score = ending_score(row.fen);
        const int psq = phase_endgame(bt.cur->psq);
        const int expected = row.kind == 0 ? 0 : row.kind * (250 + 75 * row.rank) + psq;
        EXPECT_EQ(score, expected);
    }
}

TEST(PawnEnding, FillsAttackSetsAndLeavesTheRest) {
    set_up("8/8/3k4/4P3/8/8/8/4K3 b - - 0 1");
    bt.cur->positional = 777;
    bt.cur->lazy_depth = 5;
    bt.cur->white_king_blockers = bt.cur->black_king_blockers = ~Bitboard(0);
    const Handed h = material_of_position();
    PawnEntry entry{};
    eval_pawn_ending_black_to_move(h.value, h.scale, entry);
    EXPECT_EQ(entry.key, bt.cur->pawn_key);  // the stale entry was recomputed in place
    EXPECT_EQ(bt.cur->positional, 777);
    EXPECT_EQ(bt.cur->lazy_depth, 5);
    EXPECT_EQ(bt.cur->white_king_blockers | bt.cur->black_king_blockers, 0u);
    const Bitboard d6 = Bitboard(1) << D6, e5 = Bitboard(1) << E5, f6 = Bitboard(1) << F6;
    EXPECT_EQ(bt.cur->white_attacks, d6 | f6 | 0x3828ull /* around e1 */);
    EXPECT_EQ(bt.cur->black_king_checkers, e5);
    EXPECT_EQ(bt.cur->white_king_checkers, 0u);
    EXPECT_TRUE(bt.cur->black_attacks & e5);

    // Kings side by side check each other.
    set_up("8/8/8/3kK3/8/8/P7/8 w - - 0 1");
    const Handed h2 = material_of_position();
    eval_pawn_ending_white_to_move(h2.value, h2.scale, entry);
    EXPECT_EQ(bt.cur->black_king_checkers, Bitboard(1) << E5);
    EXPECT_EQ(bt.cur->white_king_checkers, Bitboard(1) << D5);
}

// Random legal pawn endings score the same as their colour mirrors (side to move's view).
TEST(PawnEnding, ColourMirrorScoresTheSame) {
    uint32_t state = 2024;
    auto next = [&](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % unsigned(n));
    };
    auto near = [](int a, int b) { return std::abs((a & 7) - (b & 7)) <= 1 && std::abs((a >> 3) - (b >> 3)) <= 1; };
    int done = 0;
    while (done < 400) {
        char squares[64];
        std::fill(squares, squares + 64, 0);
        const int wk = next(64), bk = next(64);
        if (near(wk, bk)) continue;
        squares[wk] = 'K';
        squares[bk] = 'k';
        const int pawns = 1 + next(6);
        for (int i = 0; i < pawns; ++i) {
            const int s = 8 + next(48);
            if (!squares[s]) squares[s] = next(2) ? 'P' : 'p';
        }
        const bool white = next(2);
        // The side not to move must not stand in check from a pawn.
        auto attacked_by_pawn = [&](int k, char pawn, int dir) {
            for (int df : {-1, 1}) {
                const int f = (k & 7) + df, r = (k >> 3) - dir;
                if (f >= 0 && f < 8 && r >= 0 && r < 8 && squares[r * 8 + f] == pawn) return true;
            }
            return false;
        };
        if (white ? attacked_by_pawn(bk, 'P', 1) : attacked_by_pawn(wk, 'p', -1)) continue;
        std::string fen;
        for (int r = 7; r >= 0; --r) {
            int empty = 0;
            for (int f = 0; f < 8; ++f) {
                const char c = squares[r * 8 + f];
                if (!c) { ++empty; continue; }
                if (empty) fen += char('0' + empty), empty = 0;
                fen += c;
            }
            if (empty) fen += char('0' + empty);
            if (r) fen += '/';
        }
        fen += white ? " w - - 0 1" : " b - - 0 1";
        SCOPED_TRACE(fen);
        const int a = ending_score(fen);
        const int b = ending_score(mirror_fen(fen));
        ASSERT_EQ(b, -a);  // both from white's view
        ++done;
    }
}

}  // namespace
