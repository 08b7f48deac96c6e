// velkaro-tool eval "<FEN>|startpos" [moves m1 m2 ...]: sets the position up exactly as the
// position command does and prints the final position's incremental and evaluated state and
// its pawn entry, one "name value" line each, so that a position reached by moves can be
// compared with the same position set up from its FEN.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "board/types.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "engine/moves.h"
#include "tools/commands.h"

int run_eval(Engine&, int argc, char** argv) {
    if (argc < 1) {
        std::fprintf(stderr, "usage: velkaro-tool eval \"<FEN>\"|startpos [moves m1 m2 ...]\n");
        return 1;
    }
    std::string line;
    if (std::string(argv[0]) != "startpos") line.append("fen ");
    line.append(argv[0]);
    for (int i = 1; i < argc; ++i) line.append(" ").append(argv[i]);
    position_command(line.c_str());
    evaluate(EVAL_NO_WINDOW_LO, EVAL_NO_WINDOW_HI, 0);

    const PlyState& s = *bt.cur;
    auto hex = [](const char* name, uint64_t v) { std::printf("%s 0x%016" PRIx64 "\n", name, v); };
    auto num = [](const char* name, long long v) { std::printf("%s %lld\n", name, v); };
    std::printf("side %s\n", bt.board.white_to_move ? "w" : "b");
    num("plies", bt.cur - bt.ply_stack);
    hex("key", s.key);
    hex("pawn_key", s.pawn_key);
    std::printf("material 0x%08" PRIx32 "\n", s.material);
    num("phase", material_phase(s.material));
    num("signature", material_signature(s.material));
    num("material_overflow", (s.material & MATERIAL_OVERFLOW) ? 1 : 0);
    if (!(s.material & MATERIAL_OVERFLOW)) {
        const MaterialEntry& row = material_entry(s.material);
        num("material_value", row.value);
        num("scale", row.scale);
    }
    auto halves = [](const char* name, PhaseScore v) {
        std::printf("%s %d %d\n", name, phase_opening(v), phase_endgame(v));
    };
    halves("psq", s.psq);
    num("castling", s.castling);
    num("fifty", s.fifty);
    num("ep_square", s.ep_square);
    num("static_eval", s.static_eval);
    num("positional", s.positional);
    num("lazy_depth", s.lazy_depth);
    std::printf("eval_flags 0x%02x\n", unsigned(s.eval_flags));
    hex("white_attacks", s.white_attacks);
    hex("black_attacks", s.black_attacks);
    hex("white_king_blockers", s.white_king_blockers);
    hex("black_king_blockers", s.black_king_blockers);
    hex("white_king_checkers", s.white_king_checkers);
    hex("black_king_checkers", s.black_king_checkers);
    hex("checkers", bt.board.white_to_move ? s.white_king_checkers : s.black_king_checkers);
    hex("occupied", bt.board.occupied);

    // The pawn entry the evaluation read, recomputed if another structure took its slot.
    const PawnEntry& pawns = probe_pawns();
    halves("pawn_score", pawns.score);
    num("white_shelter", phase_opening(pawns.white_shelter));
    num("black_shelter", phase_opening(pawns.black_shelter));
    std::printf("white_passed_files 0x%02x\n", unsigned(pawns.white_passed_files));
    std::printf("black_passed_files 0x%02x\n", unsigned(pawns.black_passed_files));
    return 0;
}
