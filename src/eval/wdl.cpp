#include "eval/wdl.h"

#include <algorithm>
#include <cmath>

#include "eval/wdl_model.h"

namespace {

// A polynomial with the lowest power first, by Horner's rule.
template <int N> double polynomial(const double (&c)[N], double x) {
    double v = c[N - 1];
    for (int k = N - 2; k >= 0; --k) v = v * x + c[k];
    return v;
}

}  // namespace

Wdl wdl_from_score(int score_cp, int material) {
    using namespace wdl_model;
    const double s = std::clamp(score_cp, -SCORE_CLAMP, SCORE_CLAMP);
    const double x = std::clamp(material, MATERIAL_MIN, MATERIAL_MAX) / MATERIAL_NORM;
    // A negative centre would make win + loss exceed one; a scale below a centipawn is a step.
    const double a = std::max(polynomial(CENTRE, x), 0.0);
    const double b = std::max(polynomial(SCALE, x), 1.0);
    // a - s and a + (-s) are the same double, so the loss of -s is exactly the win of s.
    int win = int(std::floor(1000.0 / (1.0 + std::exp((a - s) / b)) + 0.5));
    int loss = int(std::floor(1000.0 / (1.0 + std::exp((a + s) / b)) + 0.5));
    // Rounding up both may pass 1000 by one: the larger gives it back, which keeps the symmetry
    // (with a >= 0 two equal chances are at most 500 each and never pass).
    const int over = std::max(win + loss - 1000, 0);
    (win >= loss ? win : loss) -= over;
    return {win, 1000 - win - loss, loss};
}

int wdl_material(const Board& board) {
    constexpr int value[8] = {0, 1, 3, 0, 3, 3, 5, 9};  // by white code: pawn to queen, king 0
    int sum = 0;
    for (int code = W_PAWN; code <= W_QUEEN; ++code)
        sum += value[code] * popcount(board.piece_bb[code] | board.piece_bb[code + 8]);
    return sum;
}
