#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Orvek::Simulation {

/// Cell updates of one fluid step of a grid of n interior cells per axis whose solves relax iterations times:
/// every relaxation sweep and every advection pass over the grid's cells, border included.
uint64_t FluidStepWork(uint32_t n, bool is3D, uint32_t iterations);

/// Cell updates all fluid volumes together may take in one frame: eight flat 48-cell grids at the 100-sweep cap,
/// some 80 ms of an optimised build.
inline constexpr uint64_t kFluidFrameWork = 8ull * 50 * 50 * (5 * 100 + 3);

/// Cells the grids of all fluid volumes together may hold: 64 full three-dimensional volumes (some 320 MB of
/// fields). Past it a volume stays without a grid, idle: thousands of volumes would otherwise ask for gigabytes.
inline constexpr uint64_t kFluidGridCells = 64ull * 50 * 50 * 50;

/// Whether a grid may grow from current to wanted cells while all grids together hold allocated cells (the
/// current included) and may hold budget.
bool FluidGridFits(uint64_t allocated, uint64_t current, uint64_t wanted, uint64_t budget);

/// How many volumes, taken in turn from index first on (wrapping past the end), one frame steps within budget:
/// as many as fit, at least one, at most all of them.
std::size_t FluidTurnsThisFrame(std::span<const uint64_t> work, std::size_t first, uint64_t budget);

} // namespace Orvek::Simulation
