// Fitted constants of the win/draw/loss model (eval/wdl.cpp), written by tools/wdl/fit.py on
// 2027-01-02: 4428 positions of 599 games that Velkaro played at 2000+20 ms against itself,
// toga2, ethereal-chess and stockfish (Skill Level 8 and 14, UCI_Elo 2500), each position scored
// by a depth-10 search; the script's header describes the corpus and the form.
// On 1528 positions of 191 held-out games its Brier score is 0.348 (the corpus
// rates 0.645, Stockfish 0.455).
#pragma once

namespace wdl_model {
// Centre a(x) and scale b(x) of the logistic, in centipawns, as cubics in
// x = material / MATERIAL_NORM (lowest power first).
constexpr double CENTRE[4] = {266.3211, -628.6588, 620.8868, -214.8378};
constexpr double SCALE[4] = {96.2080, -225.1852, 342.1528, -150.5060};
constexpr double MATERIAL_NORM = 58.0;
constexpr int MATERIAL_MIN = 10;
constexpr int MATERIAL_MAX = 78;
constexpr int SCORE_CLAMP = 2000;
}  // namespace wdl_model
