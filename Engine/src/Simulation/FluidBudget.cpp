#include "Simulation/FluidBudget.h"

namespace Orvek::Simulation {

uint64_t FluidStepWork(uint32_t n, bool is3D, uint32_t iterations)
{
    const uint64_t side = static_cast<uint64_t>(n) + 2;
    const uint64_t cells = is3D ? side * side * side : side * side;
    // A flat step relaxes five fields (three diffusions, two projections) and advects three; a 3D step six
    // and four.
    const uint64_t passes = is3D ? 6ull * iterations + 4 : 5ull * iterations + 3;
    return cells * passes;
}

bool FluidGridFits(uint64_t allocated, uint64_t current, uint64_t wanted, uint64_t budget)
{
    const uint64_t others = allocated > current ? allocated - current : 0;
    return wanted <= budget && others <= budget - wanted;
}

std::size_t FluidTurnsThisFrame(std::span<const uint64_t> work, std::size_t first, uint64_t budget)
{
    const std::size_t count = work.size();
    if (count == 0) {
        return 0;
    }
    uint64_t spent = 0;
    std::size_t taken = 0;
    for (; taken < count; ++taken) {
        const uint64_t next = work[(first + taken) % count];
        // The first always goes: a single volume larger than the budget would otherwise never step.
        if (taken > 0 && next > budget - spent) {
            break;
        }
        spent += next < budget - spent ? next : budget - spent;
    }
    return taken;
}

} // namespace Orvek::Simulation
