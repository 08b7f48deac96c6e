// The staged move picker: every mode against the generators it draws from.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/picker.h"
#include "board/see.h"
#include "board/sort.h"
#include "board/types.h"
#include "eval/evaluate.h"
#include "engine/fen.h"

namespace {

struct Picked {
    MoveWord word;
    int stage;  // the picker's stage right after it returned the word
};

void set_up(const char* fen) {
    std::string text = fen;
    read_fen(text.data());
    EXPECT_EQ(last_setup.errors, 0) << fen;
    compute_attack_info();
    bt.cur->killer1 = bt.cur->killer2 = 0;
    reset_history();
}

MoveWord pick(MovePicker& p) { return bt.board.white_to_move ? next_move_white(&p) : next_move_black(&p); }

// Everything the picker hands out until it returns 0 (which it then keeps returning).
std::vector<Picked> drain(MovePicker& p) {
    std::vector<Picked> out;
    while (MoveWord w = pick(p)) {
        out.push_back({w, p.stage});
        if (out.size() > 600) break;
    }
    EXPECT_EQ(pick(p), 0u);
    return out;
}

std::vector<MoveWord> list_of(MoveWord* (*gen)(MoveWord*)) {
    MoveWord buf[256];
    MoveWord* end = gen(buf);
    return std::vector<MoveWord>(buf, end);
}
std::vector<MoveWord> captures(Bitboard targets) {
    MoveWord buf[256];
    return std::vector<MoveWord>(buf, gen_captures(buf, targets));
}
std::vector<MoveWord> quiets() { return list_of(gen_quiets); }
std::vector<MoveWord> checks(Bitboard exclude) {
    MoveWord buf[256];
    MoveWord* end = bt.board.white_to_move ? gen_checks_white(buf, exclude) : gen_checks_black(buf, exclude);
    return std::vector<MoveWord>(buf, end);
}
std::vector<MoveWord> gain_quiets(int threshold) {
    MoveWord buf[256];
    MoveWord* end = bt.board.white_to_move ? gen_gain_quiets_white(buf, threshold) : gen_gain_quiets_black(buf, threshold);
    return std::vector<MoveWord>(buf, end);
}
bool pseudo_legal(Move m) { return bt.board.white_to_move ? is_pseudo_legal_white(m) : is_pseudo_legal_black(m); }
bool exchange_ok(Move m) { return bt.board.white_to_move ? see_white(m) : see_black(m); }
Bitboard enemy_men() { return bt.board.piece_bb[bt.board.white_to_move ? BLACK_PIECES : WHITE_PIECES]; }
Move move_of(MoveWord w) { return Move(w & 0x7FFF); }

Move text_move(const char* t) {
    Square from = (t[0] - 'a') + 8 * (t[1] - '1'), to = (t[2] - 'a') + 8 * (t[3] - '1');
    return make_move_code(from, to);
}

// Positions without check for either side to move: castling, en passant, promotions and
// under-promotions, pins, losing captures.
const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 b - - 0 10",
    "4k3/8/3p4/4p3/3Q4/8/8/4K3 w - - 0 1",
    "4k3/2b5/8/8/4q3/3P1P2/3NP3/4K3 b - - 0 1",
    "n3k3/8/8/8/8/8/8/R3K3 w - - 0 1",
    "r3k3/8/8/8/8/8/8/N3K3 b - - 0 1",
};

// Over varied positions, hash moves and killers, full mode hands out every move of the
// capture and quiet lists, plus a pseudo-legal hash move, each exactly once, stage by stage.
TEST(MovePicker, FullModeHandsOutEveryMoveOnce) {
    for (const char* fen : POSITIONS) {
        set_up(fen);
        const std::vector<MoveWord> caps = captures(~0ull), qs = quiets();
        ASSERT_FALSE(qs.empty()) << fen;
        const Move garbage = make_move_code(move_from(qs[0]) ^ 36, move_to(qs[0]) ^ 9);
        const Move cap0 = caps.empty() ? 0 : move_of(caps[0]);
        const Move quiet_mid = move_of(qs[qs.size() / 2]), quiet_last = move_of(qs.back());
        // The searches keep only plain moves as killers (no en passant, no promotion), so
        // killers are drawn from the plain moves of the lists.
        std::vector<Move> plain_quiets, plain_caps;
        for (MoveWord w : qs)
            if (move_kind(w) == MOVE_NORMAL) plain_quiets.push_back(move_of(w));
        for (MoveWord w : caps)
            if (move_kind(w) == MOVE_NORMAL) plain_caps.push_back(move_of(w));
        ASSERT_FALSE(plain_quiets.empty()) << fen;
        const Move k_mid = plain_quiets[plain_quiets.size() / 2], k_last = plain_quiets.back();
        const Move k_cap = plain_caps.empty() ? 0 : plain_caps.back();
        struct Setting { Move hash, k1, k2; };
        const Setting settings[] = {
            {0, 0, 0}, {cap0, 0, 0}, {quiet_last, 0, 0}, {garbage, 0, 0}, {quiet_mid, 0, 0},
            {quiet_last, k_mid, k_cap}, {k_mid, k_mid, k_last}, {0, garbage, k_mid}, {cap0, k_cap, k_last},
        };
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(fen) + " hash " + std::to_string(s.hash) + " killers " +
                         std::to_string(s.k1) + " " + std::to_string(s.k2));
            set_up(fen);
            bt.cur->killer1 = s.k1, bt.cur->killer2 = s.k2;
            std::map<Move, int> expected;
            for (MoveWord w : caps) ++expected[move_of(w)];
            for (MoveWord w : qs) ++expected[move_of(w)];
            if (s.hash && pseudo_legal(s.hash)) expected[s.hash] = 1;
            MovePicker p;
            picker_full(&p, s.hash);
            const std::vector<Picked> got = drain(p);
            std::map<Move, int> seen;
            for (const Picked& g : got) ++seen[move_of(g.word)];
            EXPECT_EQ(seen, expected);
            EXPECT_EQ(p.stage, PICK_BAD_CAPTURES);
            // Stages only move forwards; within the capture and quiet stages the words fall.
            for (size_t i = 1; i < got.size(); ++i) {
                EXPECT_LE(got[i - 1].stage, got[i].stage);
                if (got[i - 1].stage == got[i].stage && (got[i].stage == PICK_GOOD_CAPTURES || got[i].stage == PICK_QUIETS)) {
                    EXPECT_GT(got[i - 1].word, got[i].word);
                }
            }
            for (const Picked& g : got) {
                const Move m = move_of(g.word);
                if (g.stage == PICK_GOOD_CAPTURES || g.stage == PICK_BAD_CAPTURES) {
                    const bool good = (g.word & 0x300000) || exchange_ok(m);
                    EXPECT_EQ(good, g.stage == PICK_GOOD_CAPTURES) << m;
                }
                if (g.stage == PICK_KILLER2) {
                    EXPECT_TRUE(m == s.k1 || m == s.k2) << m;
                }
                if (g.stage == PICK_QUIETS) {
                    EXPECT_TRUE(m != s.hash && m != s.k1 && m != s.k2) << m;
                }
            }
            if (s.hash && pseudo_legal(s.hash)) {
                ASSERT_FALSE(got.empty());
                EXPECT_EQ(got[0].word, MoveWord(s.hash));
            }
        }
    }
}

// A killer that lands on a man is a capture here and waits for the capture stages; a quiet
// killer comes right after the good captures.
TEST(MovePicker, KillersAreQuietMovesOnly) {
    set_up("4k3/8/3p4/4p3/3Q4/8/8/4K3 w - - 0 1");
    bt.cur->killer1 = text_move("d4e5");  // the losing capture Qxe5
    bt.cur->killer2 = text_move("e1f2");
    MovePicker p;
    picker_full(&p, 0);
    const std::vector<Picked> got = drain(p);
    std::vector<Move> from_killers;
    for (const Picked& g : got)
        if (g.stage == PICK_KILLER2) from_killers.push_back(move_of(g.word));
    EXPECT_EQ(from_killers, std::vector<Move>{text_move("e1f2")});
    // The losing capture comes last, after every quiet move.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(move_of(got.back().word), text_move("d4e5"));
    EXPECT_EQ(got.back().stage, PICK_BAD_CAPTURES);
    EXPECT_EQ(got[got.size() - 2].stage, PICK_QUIETS);
    EXPECT_EQ(p.bad_count, 1);
    // Qxd6 is safe, so it is a good capture and comes first.
    EXPECT_EQ(move_of(got[0].word), text_move("d4d6"));
    EXPECT_EQ(got[0].stage, PICK_GOOD_CAPTURES);
}

// With nothing to play, full mode returns 0 at once and stays at stage 6; a hash move that
// cannot be played is not returned.
TEST(MovePicker, EmptyPositionEndsAtTheSetAsideStage) {
    set_up("K7/8/1q6/8/8/8/8/7k w - - 0 1");
    ASSERT_TRUE(captures(~0ull).empty());
    ASSERT_TRUE(quiets().empty());
    for (Move hash : {Move(0), text_move("a8b8"), text_move("a8a7")}) {
        MovePicker p;
        picker_full(&p, hash);
        EXPECT_EQ(pick(p), 0u) << hash;
        EXPECT_EQ(p.stage, PICK_BAD_CAPTURES);
        EXPECT_EQ(pick(p), 0u);
    }
}

// After reset_history every quiet move carries the key 2048, so the quiet stage runs in
// falling order of the low 16 bits: checking moves first, then by move code.
TEST(MovePicker, QuietOrderAfterResettingHistory) {
    for (const char* fen : POSITIONS) {
        SCOPED_TRACE(fen);
        set_up(fen);
        MovePicker p;
        picker_full(&p, 0);
        std::vector<MoveWord> quiet_stage;
        for (const Picked& g : drain(p))
            if (g.stage == PICK_QUIETS) quiet_stage.push_back(g.word);
        std::vector<MoveWord> expected = quiets();
        for (MoveWord w : expected) EXPECT_EQ(w >> 16, 2048u);
        std::sort(expected.begin(), expected.end(), [](MoveWord a, MoveWord b) { return (a & 0xFFFF) > (b & 0xFFFF); });
        EXPECT_EQ(quiet_stage, expected);
    }
}

// Tactical mode: the hash move, captures of the targets best first without the hash move,
// then the checking moves that avoid the targets, in generation order and with nothing
// removed, so a checking hash move comes twice.
TEST(MovePicker, TacticalModeTakesTargetsThenChecks) {
    for (const char* fen : POSITIONS) {
        set_up(fen);
        const Bitboard targets = enemy_men() & ~bt.board.piece_bb[bt.board.white_to_move ? B_PAWN : W_PAWN];
        const std::vector<MoveWord> chk = checks(targets);
        const std::vector<MoveWord> caps = captures(targets);
        std::vector<Move> hashes = {0};
        if (!chk.empty()) hashes.push_back(move_of(chk[0]));
        if (!caps.empty()) hashes.push_back(move_of(caps.back()));
        for (Move hash : hashes) {
            SCOPED_TRACE(std::string(fen) + " hash " + std::to_string(hash));
            std::vector<Picked> expected;
            if (hash && pseudo_legal(hash)) expected.push_back({hash, PICK_TACTICAL_GEN});
            std::vector<MoveWord> sorted;
            for (MoveWord w : caps)
                if (move_of(w) != hash) sorted.push_back(w);
            std::stable_sort(sorted.begin(), sorted.end(), std::greater<MoveWord>());
            for (MoveWord w : sorted) expected.push_back({w, PICK_TACTICAL_CAPTURES});
            for (MoveWord w : chk) expected.push_back({w, PICK_LIST});
            MovePicker p;
            picker_tactical(&p, hash, targets);
            const std::vector<Picked> got = drain(p);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].word, expected[i].word) << i;
                EXPECT_EQ(got[i].stage, expected[i].stage) << i;
            }
        }
    }
}

TEST(MovePicker, QuietCheckingHashMoveComesTwiceInTacticalMode) {
    set_up("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const Move check = text_move("a1a8");
    MovePicker p;
    picker_tactical(&p, check, enemy_men());
    int count = 0;
    for (const Picked& g : drain(p)) count += move_of(g.word) == check;
    EXPECT_EQ(count, 2);
}

// Gain mode: hash move, all captures best first, checks avoiding every enemy man, then the
// quiet moves whose learned gain reaches the threshold, sorted by gain.
TEST(MovePicker, GainModeEndsWithTheGainOrderedQuiets) {
    for (const char* fen : POSITIONS) {
        set_up(fen);
        for (int i = 0; i < 16 * 4095; ++i) bt.positional_gain[i] = int16_t((i * 37) % 200 - 100);
        const std::vector<MoveWord> caps = captures(~0ull);
        const std::vector<MoveWord> chk = checks(enemy_men());
        const std::vector<MoveWord> gains = gain_quiets(20);
        const Move hash = gains.empty() ? 0 : move_of(gains[0]);
        SCOPED_TRACE(std::string(fen) + " hash " + std::to_string(hash));
        std::vector<Picked> expected;
        if (hash && pseudo_legal(hash)) expected.push_back({hash, PICK_GAIN_GEN});
        std::vector<MoveWord> sorted = caps;
        std::stable_sort(sorted.begin(), sorted.end(), std::greater<MoveWord>());
        for (MoveWord w : sorted) expected.push_back({w, PICK_GAIN_CAPTURES});
        for (MoveWord w : chk) expected.push_back({w, PICK_GAIN_CHECKS});
        for (MoveWord w : gains) expected.push_back({w, PICK_GAIN_QUIETS});
        MovePicker p;
        picker_gain(&p, hash, 20);
        const std::vector<Picked> got = drain(p);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].word, expected[i].word) << i;
            EXPECT_EQ(got[i].stage, expected[i].stage) << i;
        }
    }
    clear_positional_gain();
}

TEST(MovePicker, PreparedListIsHandedOutInOrder) {
    set_up("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    MovePicker p;
    const MoveWord list[] = {0x00010203u, 0x7FFF0104u, 0x00000105u, 0};
    std::copy(std::begin(list), std::end(list), p.move_list);
    p.stage = PICK_LIST, p.index = 0, p.hash_move = 0x0104;
    const std::vector<Picked> got = drain(p);
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].word, list[i]);
        EXPECT_EQ(got[i].stage, PICK_LIST);
    }
}

// remove_and_sort against a filter followed by a stable sort, over random lists with
// repeated moves and keys.
TEST(RemoveAndSort, MatchesFilterThenSort) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        const int n = int(rng() % 40);
        std::vector<MoveWord> list;
        for (int i = 0; i < n; ++i) list.push_back(((rng() % 6) << 16) | (1 + rng() % 12) | ((rng() % 2) << 15));
        const Move a = Move(rng() % 14), b = Move(rng() % 14), c = Move(rng() % 14);
        std::vector<MoveWord> expected;
        for (MoveWord w : list) {
            Move m = Move(w & 0x7FFF);
            if (m != a && m != b && m != c) expected.push_back(w);
        }
        std::stable_sort(expected.begin(), expected.end(), std::greater<MoveWord>());
        MoveWord buf[64];
        std::copy(list.begin(), list.end(), buf);
        buf[n] = 0;
        MoveWord* end = remove_and_sort(buf, buf + n, a, b, c);
        ASSERT_EQ(end - buf, long(expected.size())) << round;
        EXPECT_EQ(*end, 0u);
        EXPECT_EQ(std::vector<MoveWord>(buf, end), expected) << round;
        for (MoveWord* q = end; q < buf + n; ++q) EXPECT_EQ(*q, 0u);  // the vacated tail is cleared
    }
}

// The list sort against std::sort at every length up to past the longest list the networks
// take, with repeated words and keys that use all 32 bits.
TEST(SortWords, MatchesStdSortAtEveryLength) {
    std::mt19937 rng(2024);
    for (int n = 0; n <= 100; ++n) {
        for (int round = 0; round < 20; ++round) {
            std::vector<MoveWord> list(n + 1, 0);
            for (int i = 0; i < n; ++i) list[i] = round % 2 ? 1 + rng() % 8 : MoveWord(rng() | 1);
            std::vector<MoveWord> expected(list.begin(), list.begin() + n);
            std::sort(expected.begin(), expected.end(), std::greater<MoveWord>());
            sort_words_descending(list.data(), list.data() + n);
            ASSERT_EQ(std::vector<MoveWord>(list.begin(), list.begin() + n), expected) << n;
            EXPECT_EQ(list[n], 0u) << n;  // nothing past the end is written
        }
    }
}

}  // namespace
