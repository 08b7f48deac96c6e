// Pawn structure: known entries, the colour mirror, and the pawn hash probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "eval/material.h"
#include "eval/pawns.h"
#include "engine/fen.h"

namespace {

void set_up(const std::string& fen) {
    std::string text = fen;
    read_fen(text.data());
}

PawnEntry entry_of(const std::string& fen) {
    set_up(fen);
    PawnEntry entry;
    eval_pawns(entry);
    return entry;
}

// The same position with the colours exchanged and the ranks mirrored.
std::string mirror_fen(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep, rest;
    in >> placement >> side >> castling >> ep;
    std::getline(in, rest);
    std::string ranks[8];
    int n = 0;
    for (char c : placement) {
        if (c == '/') ++n;
        else ranks[n] += char(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    std::string out;
    for (int i = 7; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
    std::string rights;
    for (char c : std::string("KQkq"))
        if (castling.find(char(std::isupper(c) ? std::tolower(c) : std::toupper(c))) != std::string::npos) rights += c;
    if (rights.empty()) rights.push_back('-');
    if (ep != "-") ep[1] = char('1' + '8' - ep[1]);
    return out + " " + (side == "w" ? "b" : "w") + " " + rights + " " + ep + rest;
}

constexpr int ANY = INT_MIN;

struct Row {
    const char* fen;
    int opening, endgame;  // score
    int white_shelter;     // opening half
    int white_passed_files;
};

const Row rows[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, 10, 0},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", 0, 0, 10, 0},
    {"4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", 0, 9, 35, 0xE0},
    {"4k3/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", ANY, ANY, 40, ANY},
    {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", 7, -44, ANY, 0x10},
    {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", -34, -48, ANY, 0x10},
    {"4k3/8/8/8/8/8/2P1P3/4K3 w - - 0 1", -31, -36, ANY, 0x14},
    {"4k3/8/8/8/8/8/8/6K1 w - - 0 1", 0, 0, 148, 0},
    // Connected passers on the sixth rank: base, outside and the pair bonus, king distances.
    {"4k3/8/3PP3/8/8/8/8/K7 w - - 0 1", 110, -39, ANY, 0x18},
    // c2 is backward (b5 guards c4), d4 passed; b5 is isolated and a candidate.
    {"4k3/8/8/1p6/3P4/8/2P5/4K3 w - - 0 1", 10, 4, ANY, 0x08},
};

// Further structures for the mirror: backward, candidate, protected and connected passers,
// rammed shelters, castling rights on one side, pawns next to kings.
const char* mirror_only[] = {
    "r3k2r/pp3ppp/2p5/3pP3/3P4/2P5/PP3PPP/R3K2R w KQkq - 0 1",
    "6k1/5p2/4p1p1/1P1pP1P1/3P4/8/5K2/8 w - - 0 1",
    "8/2k5/8/1PP5/8/3p4/2p4K/8 b - - 0 1",
    "r4rk1/pp3p1p/6p1/2pP4/1pP5/1P4P1/P4PKP/R4R2 w - - 0 1",
    "4k3/3ppp2/8/3P1P2/8/8/8/4K3 w - - 0 1",
    "1k6/1p6/1P6/p7/P6p/7P/3K4/8 w - - 0 1",
    "2kr3r/ppp2ppp/8/8/8/5P2/PPP3PP/2KR3R b - - 0 1",
    "8/pp4pp/8/2P1P3/8/8/6PP/K6k w - - 0 1",
};

void expect_field(const char* name, int expected, int actual) {
    if (expected != ANY) {
        EXPECT_EQ(actual, expected) << name;
    }
}

TEST(PawnStructure, KnownEntries) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fen);
        const PawnEntry e = entry_of(row.fen);
        expect_field("opening", row.opening, phase_opening(e.score));
        expect_field("endgame", row.endgame, phase_endgame(e.score));
        expect_field("white shelter", row.white_shelter, e.white_shelter >> 16);
        EXPECT_EQ(e.white_shelter & 0xFFFF, 0);  // opening half only
        expect_field("white passed files", row.white_passed_files, e.white_passed_files);
        EXPECT_EQ(e.key, bt.cur->pawn_key);
    }
}

TEST(PawnStructure, StartPositionCounts) {
    const PawnEntry e = entry_of("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(e.black_shelter, 10 * 65536);
    EXPECT_EQ(e.white_light_pawns, 6);
    EXPECT_EQ(e.white_dark_pawns, 6);
    EXPECT_EQ(e.black_light_pawns, 6);
    EXPECT_EQ(e.black_dark_pawns, 6);
    EXPECT_EQ(e.white_passed_files | e.black_passed_files, 0);
    EXPECT_EQ(e.white_draw_weight, 0);
    EXPECT_EQ(e.black_draw_weight, 0);
    EXPECT_EQ(e.white_pawn_files, 8);
    EXPECT_EQ(e.black_pawn_files, 8);
    EXPECT_EQ(e.open_files, 0);
}

void expect_mirrored(const std::string& fen) {
    const std::string mirrored = mirror_fen(fen);
    SCOPED_TRACE(fen + "  /  " + mirrored);
    const PawnEntry a = entry_of(fen);
    const PawnEntry b = entry_of(mirrored);
    EXPECT_EQ(b.score, -a.score);
    EXPECT_EQ(b.white_shelter, a.black_shelter);
    EXPECT_EQ(b.black_shelter, a.white_shelter);
    EXPECT_EQ(b.white_passed_files, a.black_passed_files);
    EXPECT_EQ(b.black_passed_files, a.white_passed_files);
    // The rank mirror turns light squares into dark ones.
    EXPECT_EQ(b.white_light_pawns, a.black_dark_pawns);
    EXPECT_EQ(b.white_dark_pawns, a.black_light_pawns);
    EXPECT_EQ(b.black_light_pawns, a.white_dark_pawns);
    EXPECT_EQ(b.black_dark_pawns, a.white_light_pawns);
    EXPECT_EQ(b.white_draw_weight, a.black_draw_weight);
    EXPECT_EQ(b.black_draw_weight, a.white_draw_weight);
    EXPECT_EQ(b.white_pawn_files, a.black_pawn_files);
    EXPECT_EQ(b.black_pawn_files, a.white_pawn_files);
    EXPECT_EQ(b.open_files, a.open_files);
}

TEST(PawnStructure, ColourMirrorNegatesScore) {
    for (const Row& row : rows) expect_mirrored(row.fen);
    for (const char* fen : mirror_only) expect_mirrored(fen);
}

// Random pawn structures (up to eight pawns a side, kings anywhere apart) against their mirrors.
TEST(PawnStructure, RandomStructuresMirror) {
    uint32_t state = 77;
    auto next = [&](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % unsigned(n));
    };
    for (int done = 0; done < 300;) {
        char squares[64] = {};
        const int wk = next(64), bk = next(64);
        if (std::abs((wk & 7) - (bk & 7)) <= 1 && std::abs((wk >> 3) - (bk >> 3)) <= 1) continue;
        squares[wk] = 'K';
        squares[bk] = 'k';
        for (int side = 0; side < 2; ++side)
            for (int n = next(9); n > 0; --n) {
                const int s = 8 + next(48);
                if (!squares[s]) squares[s] = side ? 'p' : 'P';
            }
        // Keep the side not to move (black) out of check, so the set-up stays quiet.
        const int f = bk & 7, r = bk >> 3;
        if (r > 0 && ((f > 0 && squares[bk - 9] == 'P') || (f < 7 && squares[bk - 7] == 'P'))) continue;
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                const char c = squares[rank * 8 + file];
                if (!c) {
                    ++empty;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty) fen += char('0' + empty);
            if (rank) fen += '/';
        }
        expect_mirrored(fen + " w - - 0 1");
        ++done;
    }
}

TEST(PawnStructure, ShelterTakesTheBetterCastledSquare) {
    // The king on e1 with both rights and the pawns only on the king side: g1 plus 5 wins.
    const PawnEntry with_rights = entry_of("4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1");
    EXPECT_EQ(with_rights.white_shelter, (king_shelter_white(G1) + 5) * 65536);
    const PawnEntry without = entry_of("4k3/8/8/8/8/8/5PPP/4K2R w - - 0 1");
    EXPECT_EQ(without.white_shelter, king_shelter_white(E1) * 65536);
    EXPECT_LT(with_rights.white_shelter, without.white_shelter);
}

TEST(PawnHash, ProbeComputesOnceAndKeepsTheEntry) {
    set_up("4k3/8/8/4P3/8/8/8/4K3 w - - 0 1");
    PawnEntry fresh;
    eval_pawns(fresh);
    PawnEntry& slot = et.pawn_table[bt.cur->pawn_key & (PAWN_TABLE_ENTRIES - 1)];
    slot.key = ~bt.cur->pawn_key;  // make it stale
    PawnEntry& probed = probe_pawns();
    EXPECT_EQ(&probed, &slot);
    EXPECT_EQ(std::memcmp(&probed, &fresh, sizeof fresh), 0);
    // A matching key is trusted as stored.
    slot.score = 12345;
    EXPECT_EQ(probe_pawns().score, 12345);
    slot.key = 0;
}

}  // namespace
