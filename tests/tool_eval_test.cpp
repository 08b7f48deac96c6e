// The developer tool's eval command against the library's own state on the same position.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "board/types.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "engine/moves.h"

namespace {
struct EvalOutput {
    int status = -1;
    std::vector<std::string> names;                       // in the order printed
    std::map<std::string, std::vector<long long>> values;  // hex words read as unsigned
};

// Runs `velkaro-tool eval "<fen>"` and splits its "name value..." lines.
EvalOutput run_eval_tool(const std::string& fen) {
    const std::string command = std::string(VELKARO_TOOL) + " eval \"" + fen + "\" 2>/dev/null";
    EvalOutput r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::string text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, word;
        words >> name;
        r.names.push_back(name);
        std::vector<long long>& v = r.values[name];
        while (words >> word) {
            if (word.rfind("0x", 0) == 0) v.push_back((long long)std::stoull(word, nullptr, 16));
            else if (word.find_first_not_of("-0123456789") == std::string::npos) v.push_back(std::stoll(word));
        }
    }
    return r;
}

// Every line of the command, in order.
const std::vector<std::string> eval_names = {
    "side", "plies", "key", "pawn_key", "material", "phase", "signature", "material_overflow",
    "material_value", "scale", "psq", "castling", "fifty", "ep_square", "static_eval", "positional",
    "lazy_depth", "eval_flags", "white_attacks", "black_attacks", "white_king_blockers",
    "black_king_blockers", "white_king_checkers", "black_king_checkers", "checkers", "occupied",
    "pawn_score", "white_shelter", "black_shelter", "white_passed_files", "black_passed_files",
};

struct EvalRow {
    const char* fen;
    bool passers;   // both sides have a passed pawn and the shelters differ
    bool in_check;  // the side to move is in check
};

const EvalRow eval_rows[] = {
    // Passers on d5 and a4; white's king keeps f2-g2-h2, black's has lost the g-pawn.
    {"r4rk1/5p2/7p/3P4/p7/8/5PPP/R4RK1 w - - 0 1", true, false},
    // Black to move, checked by the bishop on b5, castling rights on both sides.
    {"rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3", false, true},
};

TEST(ToolEval, FieldsMatchTheLibrary) {
    for (const EvalRow& row : eval_rows) {
        SCOPED_TRACE(row.fen);
        const EvalOutput out = run_eval_tool(row.fen);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.names, eval_names);

        // The same position set up and evaluated here, its pawn entry computed from scratch.
        position_command((std::string("fen ") + row.fen).c_str());
        evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);
        const PlyState& s = *bt.cur;
        PawnEntry pawns;
        eval_pawns(pawns);
        const Bitboard checkers = bt.board.white_to_move ? s.white_king_checkers : s.black_king_checkers;

        const std::pair<const char*, std::vector<long long>> expected[] = {
            {"scale", {material_entry(s.material).scale}},
            {"psq", {phase_opening(s.psq), phase_endgame(s.psq)}},
            {"lazy_depth", {s.lazy_depth}},
            {"checkers", {(long long)checkers}},
            {"pawn_score", {phase_opening(pawns.score), phase_endgame(pawns.score)}},
            {"white_shelter", {phase_opening(pawns.white_shelter)}},
            {"black_shelter", {phase_opening(pawns.black_shelter)}},
            {"white_passed_files", {pawns.white_passed_files}},
            {"black_passed_files", {pawns.black_passed_files}},
        };
        for (const auto& [name, values] : expected) {
            const auto at = out.values.find(name);
            ASSERT_NE(at, out.values.end()) << name;
            EXPECT_EQ(at->second, values) << name;
        }

        // Each row shows what it stands for, so agreeing zeros cannot pass for a check.
        EXPECT_EQ(checkers != 0, row.in_check);
        if (row.passers) {
            EXPECT_NE(pawns.white_passed_files, 0);
            EXPECT_NE(pawns.black_passed_files, 0);
            EXPECT_NE(pawns.white_shelter, pawns.black_shelter);
        }
    }
}
}  // namespace
