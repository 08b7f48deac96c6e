#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "test_engine.h"
#include "board/types.h"
#include "engine/moves.h"
#include "protocol/input.h"
#include "protocol/protocol.h"

namespace {

// The incremental fields a position reached by moves must share with its FEN set-up.
struct State {
    uint64_t key, pawn_key;
    uint32_t material;
    PhaseScore psq;
    int castling, ep_square, white_to_move;
    bool operator==(const State&) const = default;
};
State state() {
    return {bt.cur->key, bt.cur->pawn_key, bt.cur->material, bt.cur->psq, bt.cur->castling, bt.cur->ep_square, bt.board.white_to_move};
}
std::ostream& operator<<(std::ostream& os, const State& s) {
    return os << std::hex << "key " << s.key << " pawn_key " << s.pawn_key << " material " << s.material
              << " psq " << s.psq << std::dec << " castling " << s.castling << " ep " << s.ep_square
              << " wtm " << s.white_to_move;
}
// The notation the position helper reads moves in.
bool chess960 = false;

State position(const std::string& text) {
    position_command(text.c_str(), chess960);
    return state();
}

TEST(PositionCommand, StartposMatchesNewGame) {
    new_game(test_engine().game);
    const State fresh = state();
    EXPECT_EQ(position("startpos"), fresh);
    EXPECT_EQ(bt.cur, bt.ply_stack);
    EXPECT_EQ(position("fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), fresh);
    EXPECT_EQ(bt.cur->psq, 0);
}

// A position played from a start equals the same position set up from its FEN.
TEST(PositionCommand, MovesReachTheSamePositionAsItsFen) {
    const struct {
        const char* start;  // "startpos" or a FEN
        const char* moves;
        const char* fen;
        int plies;
    } rows[] = {
        {"startpos", "e2e4 e7e5 g1f3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", 3},
        // a double step with no pawn beside it records no en passant square
        {"startpos", "e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 1},
        {"startpos", "e2e4 d7d5 e4e5 f7f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 4},
        {"startpos", "e2e4 d7d5 e4e5 f7f5 e5f6", "rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3", 5},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1g1 e8c8", "2kr3r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 w - - 0 2", 2},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1c1 e8g8", "r4rk1/pppppppp/8/8/8/8/PPPPPPPP/2KR3R w - - 0 2", 2},
        {"8/1PP4k/8/8/8/K7/5pp1/8 w - - 0 1", "b7b8b g2g1b c7c8q f2f1r", "1BQ5/7k/8/8/8/K7/8/5rb1 w - - 0 3", 4},
        {"8/1PP4k/8/8/8/K7/5pp1/8 w - - 0 1", "b7b8r g2g1q c7c8b f2f1b", "1RB5/7k/8/8/8/K7/8/5bq1 w - - 0 3", 4},
        {"8/1PP4k/8/8/8/K7/5pp1/8 w - - 0 1", "b7b8q g2g1r c7c8n f2f1n", "1QN5/7k/8/8/8/K7/8/5nr1 w - - 0 3", 4},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a5 h8h5 e1e2", "r3k3/8/8/R6r/8/8/4K3/7R b q - 3 2", 3},
        {"r3k2r/8/8/8/8/8/6B1/R3K2R w KQkq - 0 1", "g2a8", "B3k2r/8/8/8/8/8/8/R3K2R b KQk - 0 1", 1},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "h8h1", "r3k3/8/8/8/8/8/8/R3K2r w Qq - 0 2", 1},
        // a move that is no legal move ends the list: the position stands as before it
        {"startpos", "e2e4 e7e5 e1e3 g1f3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 2},
        {"startpos", "e2e4 e7 zz e7e5 e2e4 g1f3 ", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 1},
        {"8/4P2k/8/8/8/K7/8/8 w - - 0 1", "a3b3 h7g7 e7e8Q b3c3", "8/4P1k1/8/8/8/1K6/8/8 w - - 2 2", 2},
        // a man may not take one of its own side
        {"startpos", "e2e4 d8d7 g1f3", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 1},
        // a pinned rook may not leave the file; a king may not step into check
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", "e2e3 e8d8 e3d3 d8c8", "3k4/4r3/8/8/8/4R3/8/4K3 w - - 2 2", 2},
        {"4k3/4r3/8/8/8/8/8/3K4 w - - 0 1", "d1c1 e8f8 c1d1 f8g8 d1e1 g8h8", "6k1/4r3/8/8/8/8/8/3K4 w - - 4 3", 4},
    };
    for (const auto& row : rows) {
        const std::string start = std::strcmp(row.start, "startpos") == 0 ? "startpos" : "fen " + std::string(row.start);
        const State played = position(start + " moves " + row.moves);
        EXPECT_EQ(bt.cur - bt.ply_stack, row.plies) << row.start << " moves " << row.moves;
        EXPECT_EQ(bt.rep_top, row.plies) << row.start << " moves " << row.moves;
        EXPECT_EQ(played, position("fen " + std::string(row.fen))) << row.start << " moves " << row.moves;
    }
}

// Chess960 castling through the position command. With UCI_Chess960 the king takes its own
// rook; without it the king moves to its g- or c-file square (never by a single step there).
TEST(PositionCommand, Chess960CastlingReachesTheSamePositionAsItsFen) {
    const struct {
        bool chess960;
        const char* start;
        const char* moves;
        const char* fen;
        int plies;
    } rows[] = {
        {true, "1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1g1 c8b8",
         "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - - 0 2", 2},
        {true, "1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1b1 c8g8",
         "1r3rk1/pppppppp/8/8/8/8/PPPPPPPP/2KR2R1 w - - 0 2", 2},
        {true, "1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 0 1", "f1g1 f8b8",
         "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - - 0 2", 2},
        {true, "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1h1 e8a8",
         "2kr3r/pppppppp/8/8/8/8/PPPPPPPP/R4RK1 w - - 0 2", 2},
        // the king's own move text is not castling here
        {true, "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "e1g1 e8c8",
         "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", 0},
        // a right is lost with its rook; the other side still castles
        {true, "rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", "h1h7 b8a8", "2kr3r/7R/8/8/8/8/8/RK6 w A - 0 2", 2},
        {false, "1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1g1 c8c8",
         "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/1R3RK1 w - - 0 2", 2},
        {false, "1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 0 1", "f1c1 f8c8",
         "2kr2r1/pppppppp/8/8/8/8/PPPPPPPP/2KR2R1 w - - 0 2", 2},
        // a king taking its own rook is no move without UCI_Chess960
        {false, "1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1b1",
         "1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.start) + " moves " + row.moves + (row.chess960 ? " (Chess960)" : ""));
        chess960 = row.chess960;
        const State played = position("fen " + std::string(row.start) + " moves " + row.moves);
        EXPECT_EQ(bt.cur - bt.ply_stack, row.plies);
        EXPECT_EQ(played, position("fen " + std::string(row.fen)));
    }
    chess960 = false;
}

TEST(PositionCommand, MovesAloneContinueTheCurrentPosition) {
    position("startpos moves e2e4");
    const State expected = position("startpos moves e2e4 e7e5");
    position("startpos moves e2e4");
    EXPECT_EQ(position("moves e7e5"), expected);
    EXPECT_EQ(bt.cur - bt.ply_stack, 2);
    // an unknown first word keeps the position and plays nothing after it
    EXPECT_EQ(position("startfoo moves g1f3"), expected);
}

// The move that ends a list is named in one info string line; a list played to its end and
// a list after the position's own refusal say nothing.
TEST(PositionCommand, RefusedMoveIsNamedOnce) {
    const struct {
        const char* text;
        const char* output;
    } rows[] = {
        {"startpos moves e2e4 e7e5 g1f3", ""},
        {"startpos moves e2e4 e2e4 g1f3", "info string illegal move e2e4: it and the moves after it are not played\n"},
        {"startpos moves e7e8Q", "info string illegal move e7e8Q: it and the moves after it are not played\n"},
        {"startpos moves e1g1", "info string illegal move e1g1: it and the moves after it are not played\n"},
        {"startpos moves \x01\x7f\xff zz", "info string illegal move ???: it and the moves after it are not played\n"},
        {"startpos moves g1f3 abcdefghijklmnopqrstuvwxyz0123456789",
         "info string illegal move abcdefghijklmnopqrstuvwxyz012345: it and the moves after it are not played\n"},
        // a king en prise: the set-up refuses the position and no move is tried
        {"fen 4k3/8/8/8/8/8/8/4K2r b - - 0 1 moves e1e2", "error positional: black catture re\n"},
    };
    for (const auto& row : rows) {
        testing::internal::CaptureStdout();
        position_command(row.text);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.output) << row.text;
    }
    new_game(test_engine().game);
}

TEST(MoveText, BothWaysForEveryKind) {
    const struct {
        const char* fen;
        const char* text;
        int kind;
        bool chess960 = false;
    } rows[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", MOVE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", MOVE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", MOVE_CASTLE},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", MOVE_CASTLE},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", "d5e6", MOVE_EN_PASSANT},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4e3", MOVE_EN_PASSANT},
        {"8/4P2k/8/8/8/K7/8/8 w - - 0 1", "e7e8q", MOVE_PROMO_QUEEN},
        {"8/4P2k/8/8/8/K7/8/8 w - - 0 1", "e7e8r", MOVE_PROMO_ROOK},
        {"8/4P2k/8/8/8/K7/8/8 w - - 0 1", "e7e8b", MOVE_PROMO_BISHOP},
        {"8/4P2k/8/8/8/K7/8/8 w - - 0 1", "e7e8n", MOVE_PROMO_KNIGHT},
        {"3r3k/4P3/8/8/8/K7/8/8 w - - 0 1", "e7d8n", MOVE_PROMO_KNIGHT},
        {"8/7k/8/8/8/K7/4p3/8 b - - 0 1", "e2e1q", MOVE_PROMO_QUEEN},
        {"startpos", "g1f3", MOVE_NORMAL},
        {"startpos", "e2e4", MOVE_NORMAL},
        // Chess960: the king takes its own rook with UCI_Chess960, else moves to g1 or c1.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", MOVE_CASTLE, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", MOVE_CASTLE, true},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1g1", MOVE_CASTLE, true},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1b1", MOVE_CASTLE, true},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 b GBgb - 0 1", "c8b8", MOVE_CASTLE, true},
        {"1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 0 1", "f1g1", MOVE_CASTLE, true},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w GBgb - 0 1", "c1c1", MOVE_CASTLE},
        {"1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 0 1", "f1c1", MOVE_CASTLE},
        {"1r3kr1/pppppppp/8/8/8/8/PPPPPPPP/1R3KR1 w GBgb - 0 1", "f1e1", MOVE_NORMAL, true},
    };
    for (const auto& row : rows) {
        const std::string start = std::strcmp(row.fen, "startpos") == 0 ? "startpos" : "fen " + std::string(row.fen);
        chess960 = row.chess960;
        position(start + " moves " + row.text);
        ASSERT_EQ(bt.cur - bt.ply_stack, 1) << row.fen << " " << row.text;
        EXPECT_EQ(move_kind(bt.cur->move), row.kind) << row.fen << " " << row.text;
        char buffer[8];
        EXPECT_STREQ(move_text(bt.cur->move, buffer, row.chess960), row.text) << row.fen;
    }
    chess960 = false;
    char buffer[8];
    EXPECT_STREQ(move_text(0, buffer), "NULL");
    EXPECT_STREQ(move_text(make_move_code(G7, G8, MOVE_PROMO_QUEEN), buffer), "g7g8q");
    // the king's two-square step is a castling code even where castling is not offered
    position("fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(complete_move_code(E1 * 64 + G1), make_move_code(E1, G1, MOVE_CASTLE));
    EXPECT_EQ(complete_move_code(0), 0);
    position("fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1g1");
    EXPECT_EQ(bt.cur, bt.ply_stack);
}

// A game longer than MAX_GAME_PLIES keeps being played: the history before its last capture
// or pawn move is dropped, so the stack stays bounded while the position and the keys a
// repetition can reach stay right.
TEST(PositionCommand, LongGamesDropOnlyUnreachableHistory) {
    const char* shuffle = " e1d1 e8d8 d1e1 d8e8";
    std::string line = "fen 4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1 moves";
    for (char file = 'a'; file <= 'h'; ++file) {  // 8 x 202 plies
        for (int i = 0; i < 50; ++i) line += shuffle;
        line += std::string(" ") + file + "2" + file + "3 " + file + "7" + file + "6";
    }
    for (int i = 0; i < 30; ++i) line += shuffle;
    const State reached = position(line);
    EXPECT_EQ(reached, position("fen 4k3/8/pppppppp/8/8/PPPPPPPP/8/4K3 w - - 120 9"));
    position_command(line.c_str());
    EXPECT_LE(bt.cur - bt.ply_stack, MAX_GAME_PLIES);
    EXPECT_EQ(bt.cur->fifty, 120);
    EXPECT_EQ(bt.rep_top, bt.cur - bt.ply_stack);
    // Every key since the last pawn move is still there, in order.
    for (int back = 0; back <= 120; back += 4) EXPECT_EQ(bt.rep_list[bt.rep_top - back], reached.key) << back;
    EXPECT_NE(bt.rep_list[bt.rep_top - 2], reached.key);

    // Thousands of plies without a pawn move: the fifty-move count stops at 255 instead of
    // wrapping, and the stack stays bounded.
    std::string shuffles = "startpos moves";
    for (int i = 0; i < 600; ++i) shuffles += " g1f3 g8f6 f3g1 f6g8";
    shuffles += " g1f3 g8f6";
    EXPECT_EQ(position(shuffles), position("startpos moves g1f3 g8f6"));
    position_command(shuffles.c_str());
    EXPECT_EQ(bt.cur->fifty, 255);
    EXPECT_LE(bt.cur - bt.ply_stack, MAX_GAME_PLIES);
    EXPECT_LE(bt.rep_top, MAX_GAME_PLIES);
}

// Thousands of random and mutated position lines through the dispatcher: nothing may crash
// or leave the ply stack or repetition list out of bounds.
TEST(PositionCommand, SurvivesHostileLines) {
    std::mt19937 rng(20240611);
    const char* seeds[] = {
        "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",
        "position fen r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1 moves e1g1 e8c8",
        "position fen 8/1PP4k/8/8/8/K7/5pp1/8 w - - 0 1 moves b7b8q g2g1n",
        "position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3 moves e5f6",
        "position fen 4k3/8/8/8/8/8/8/4K3 w KQkq e3 0 1",
        "position moves e2e4",
    };
    const char alphabet[] = "pnbrqkPNBRQK12345678/ abcdefgh-wKQkq0moves\t";
    std::string long_list = "position startpos moves";
    for (int i = 0; i < 500; ++i) long_list += " g1f3 g8f6 f3g1 f6g8";
    static char line[70000];
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        const int shape = int(rng() % 6);
        if (shape == 0) {  // binary garbage
            const int n = int(rng() % 200);
            text = "position ";
            for (int i = 0; i < n; ++i) text += char(1 + rng() % 255);
        } else if (shape == 1) {  // the characters of FENs and moves in random order
            const int n = int(rng() % 120);
            text = rng() % 2 ? "position fen " : "position ";
            for (int i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
        } else if (shape == 2) {  // a seed cut short
            text = seeds[rng() % std::size(seeds)];
            text.resize(rng() % (text.size() + 1));
            if (text.size() < 8) text = "position";
        } else if (shape == 3 && round % 40 == 0) {  // a long list, mutated
            text = long_list;
            for (int i = 0; i < 20; ++i) text[9 + rng() % (text.size() - 9)] = alphabet[rng() % (sizeof alphabet - 1)];
        } else {  // a seed with a few characters changed, inserted or removed
            text = seeds[rng() % std::size(seeds)];
            const int edits = 1 + int(rng() % 4);
            for (int i = 0; i < edits; ++i) {
                const size_t at = 9 + rng() % (text.size() - 8);
                const int op = int(rng() % 3);
                if (op == 0 && at < text.size()) text[at] = alphabet[rng() % (sizeof alphabet - 1)];
                else if (op == 1) text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]);
                else if (at < text.size()) text.erase(at, 1);
            }
        }
        std::memcpy(line, text.c_str(), text.size() + 1);
        normalise_spaces(line);
        run_command(test_engine(), line);
        ASSERT_GE(bt.cur, bt.ply_stack) << text;
        ASSERT_LE(bt.cur - bt.ply_stack, MAX_GAME_PLIES) << text;
        ASSERT_LE(bt.rep_top, MAX_GAME_PLIES) << text;
        ASSERT_GE(bt.rep_top, 0) << text;
    }
    new_game(test_engine().game);
}

}  // namespace
