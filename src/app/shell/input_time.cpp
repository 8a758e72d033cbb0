/*
 * Works out a frame's input time step with atlas-baking time taken out.
 */
#include "app/shell/input_time.hpp"

#include <algorithm>

namespace quorvel::app::shell {

float input_time_step(float measured, float atlas_seconds, bool run_again)
{
    if (run_again)
        return kReplayTimeStep;
    // For example, 0.02 s measured less 0.03 s of baking comes out at or below zero, so the step
    // is clamped to 1e-5.
    return std::max(measured - atlas_seconds, kReplayTimeStep);
}

} // namespace quorvel::app::shell
