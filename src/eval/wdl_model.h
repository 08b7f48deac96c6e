// Placeholder constants until tools/wdl/fit.py writes the fitted ones.
#pragma once

namespace wdl_model {
constexpr double CENTRE[4] = {150.0, 0.0, 0.0, 0.0};
constexpr double SCALE[4] = {100.0, 0.0, 0.0, 0.0};
constexpr double MATERIAL_NORM = 58.0;
constexpr int MATERIAL_MIN = 10;
constexpr int MATERIAL_MAX = 78;
constexpr int SCORE_CLAMP = 2000;
}  // namespace wdl_model
