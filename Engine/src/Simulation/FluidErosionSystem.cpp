/*
 * Lets fluid and height map change each other where an entity carries both. For each such entity
 * two loops run in order: the first turns density and speed into new heights, the second reads the
 * slope of those heights and changes the velocities. The grids are held by FluidSystem and must
 * already exist, so an entity without one is passed over. The changed velocities take effect when
 * the fluid next steps.
 */
#include "Simulation/FluidErosionSystem.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Simulation/FluidSystem.h"

namespace Orvek::Simulation {

namespace {

constexpr float kDepositDensity = 0.01f; ///< thinner fluid deposits nothing
constexpr float kErodeSpeed = 0.001f;    ///< slower fluid erodes nothing
constexpr float kSettleSpeed = 0.5f;     ///< faster fluid deposits nothing
constexpr float kSlopeDensity = 0.001f;  ///< thinner fluid feels no slope
constexpr float kFullSlopeDensity = 10.0f;

/// Where a fluid cell's index along one axis falls on the terrain's axis of `points` samples.
float TerrainCoordinate(std::size_t index, uint32_t n, uint32_t points)
{
    // Inner cells count from 1 to n, so cell 1 lands on the first sample and cell n on the last:
    // with n = 5 and 9 points, cells 1, 2 and 5 give 0, 2 and 8. A single cell would divide by
    // zero and takes sample 0 instead.
    const float t = n > 1 ? static_cast<float>(index - 1) / static_cast<float>(n - 1) : 0.0f;
    return static_cast<float>(points - 1) * std::clamp(t, 0.0f, 1.0f);
}

float HeightAt(const ECS::TerrainComponent& terrain, std::size_t x, std::size_t y)
{
    // The index is checked against the real length, as the map may hold fewer samples than its
    // width and height say.
    const std::size_t index = x + static_cast<std::size_t>(terrain.gridWidth) * y;
    return index < terrain.heightmap.size() ? terrain.heightmap[index] : 0.0f;
}

void CreateFlatTerrain(ECS::TerrainComponent& terrain)
{
    const std::size_t points = static_cast<std::size_t>(terrain.gridWidth) * terrain.gridHeight;
    terrain.heightmap.assign(points, 0.0f);
    terrain.splatmap.assign(points * 4, 0.0f);
    for (std::size_t p = 0; p < points; ++p) {
        // Four weights per grid point: the first is 1 and the other three stay 0.
        terrain.splatmap[p * 4] = 1.0f;
    }
    terrain.dirty = true;
}

/// The new height of a terrain cell under fluid of density rho moving at speed.
float ErodedHeight(const FluidErosionSettings& settings, float height, float rho, float speed, float maxHeight,
                   float dt)
{
    const float limit = settings.maxChange * dt;
    if (settings.depositOnly) {
        if (rho > kDepositDensity) {
            height = std::min(maxHeight,
                              height + std::min(limit, rho * settings.depositionRate * settings.depositScale * dt));
        }
        return height;
    }
    if (speed > kErodeSpeed) {
        // With the default settings a speed of 2 removes 0.5 * 2 * 0.01 = 0.01 per second, far
        // below the limit of 0.5. A hardness of 1 stops erosion altogether.
        height =
            std::max(0.0f, height - std::min(limit, (1.0f - settings.hardness) * speed * settings.erosionRate * dt));
    }
    // Works on the height already eroded, since speeds between the two thresholds do both. The
    // factor 1 - 2 * speed falls from 1 at rest to 0 at kSettleSpeed, so deposition fades out
    // without a jump; that threshold and the factor 2 have to change together.
    if (speed < kSettleSpeed && rho > kDepositDensity) {
        height = std::min(maxHeight,
                          height + std::min(0.5f * limit, (1.0f - 2.0f * speed) * rho * settings.depositionRate * dt));
    }
    return height;
}

} // namespace

float FluidErosionSystem::SampleHeight(const ECS::TerrainComponent& terrain, float x, float y)
{
    if (terrain.gridWidth == 0 || terrain.gridHeight == 0) {
        return 0.0f;
    }
    const float maxX = static_cast<float>(terrain.gridWidth - 1);
    const float maxY = static_cast<float>(terrain.gridHeight - 1);
    x = x >= 0.0f ? std::min(x, maxX) : 0.0f; // NaN lands on 0
    y = y >= 0.0f ? std::min(y, maxY) : 0.0f;
    const auto x0 = static_cast<std::size_t>(x);
    const auto y0 = static_cast<std::size_t>(y);
    // On the last column or row both neighbours are the same sample, so the blend does not reach
    // past the edge.
    const std::size_t x1 = std::min<std::size_t>(x0 + 1, terrain.gridWidth - 1);
    const std::size_t y1 = std::min<std::size_t>(y0 + 1, terrain.gridHeight - 1);
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const float low = (1.0f - fx) * HeightAt(terrain, x0, y0) + fx * HeightAt(terrain, x1, y0);
    const float high = (1.0f - fx) * HeightAt(terrain, x0, y1) + fx * HeightAt(terrain, x1, y1);
    return (1.0f - fy) * low + fy * high;
}

void FluidErosionSystem::Update(float dt, ECS::World& world, FluidSystem& fluids) const
{
    // Written as a negation so that a NaN dt is turned away too.
    if (!m_Settings.enabled || !(dt > 0.0f)) {
        return;
    }
    for (const ECS::Entity entity : world.GetEntitiesWith<ECS::FluidVolumeComponent>()) {
        const ECS::FluidVolumeComponent* volume = world.GetComponent<ECS::FluidVolumeComponent>(entity);
        ECS::TerrainComponent* terrain = world.GetComponent<ECS::TerrainComponent>(entity);
        if (volume == nullptr || terrain == nullptr || !volume->isActive) {
            continue;
        }
        FluidGrid* grid = fluids.FindVolume(entity);
        // The coupling reads the flat layout; a 3D grid's first rows would be its border layer.
        if (grid == nullptr || grid->N == 0 || grid->is3D || grid->density.size() < grid->CellCount() ||
            grid->u.size() < grid->CellCount() || grid->v.size() < grid->CellCount()) {
            continue;
        }
        if (terrain->heightmap.empty()) {
            // A flat map of a grid past the bound would not fit in memory.
            if (terrain->gridWidth > ECS::kMaxTerrainGridSide || terrain->gridHeight > ECS::kMaxTerrainGridSide) {
                // insert reports true only for an entity not yet in the set, so the error is not
                // repeated every frame.
                if (m_Refused.insert(entity).second) {
                    ORVEK_LOG_ERROR(
                        GAME, "FluidErosionSystem: Terrain of %u x %u grid points refused (at most %u x %u)",
                        terrain->gridWidth, terrain->gridHeight, ECS::kMaxTerrainGridSide, ECS::kMaxTerrainGridSide);
                }
                continue;
            }
            CreateFlatTerrain(*terrain);
        }
        // Has to come before TerrainCoordinate, which subtracts 1 from the unsigned size: 0 would
        // wrap to a huge number.
        if (terrain->gridWidth == 0 || terrain->gridHeight == 0) {
            continue;
        }
        const uint32_t n = grid->N;
        const std::size_t side = static_cast<std::size_t>(n) + 2;
        const std::size_t width = terrain->gridWidth;
        // A map of another length than its size says is only read: writing could land past its end.
        const bool writable = terrain->heightmap.size() == width * terrain->gridHeight;
        for (std::size_t i = 1; i <= n; ++i) {
            // The coordinate is cut to a whole sample. On a map coarser than the grid several
            // cells hit the same sample, and each starts from the height the one before left.
            const auto ty = static_cast<std::size_t>(TerrainCoordinate(i, n, terrain->gridHeight));
            for (std::size_t j = 1; j <= n; ++j) {
                const std::size_t q = j + side * i;
                const auto tx = static_cast<std::size_t>(TerrainCoordinate(j, n, terrain->gridWidth));
                const float speed = std::sqrt(grid->u[q] * grid->u[q] + grid->v[q] * grid->v[q]);
                const float height = HeightAt(*terrain, tx, ty);
                const float changed = ErodedHeight(m_Settings, height, grid->density[q], speed, terrain->maxHeight, dt);
                if (changed != height && writable) {
                    terrain->heightmap[tx + width * ty] = changed;
                    terrain->dirty = true;
                }
            }
        }
        // A cell size of 0 (or no number) has no slope to speak of; dividing would put NaN in the velocities.
        if (!m_Settings.slopeFlow || !(terrain->cellSize > 0.0f) || !std::isfinite(terrain->cellSize)) {
            continue;
        }
        // The heights compared below lie two grid points apart, hence twice the cell size.
        const float scale = 1.0f / (2.0f * terrain->cellSize);
        for (std::size_t i = 1; i <= n; ++i) {
            const float y = TerrainCoordinate(i, n, terrain->gridHeight);
            for (std::size_t j = 1; j <= n; ++j) {
                const std::size_t q = j + side * i;
                const float rho = grid->density[q];
                if (!(rho > kSlopeDensity)) {
                    continue;
                }
                const float x = TerrainCoordinate(j, n, terrain->gridWidth);
                const float gx = (SampleHeight(*terrain, x + 1.0f, y) - SampleHeight(*terrain, x - 1.0f, y)) * scale;
                const float gy = (SampleHeight(*terrain, x, y + 1.0f) - SampleHeight(*terrain, x, y - 1.0f)) * scale;
                // The push grows with density up to kFullSlopeDensity and stays level beyond:
                // density 5, slopeForce 5 and dt 0.02 give 5 * 0.5 * 0.02 = 0.05 per unit of
                // slope. It is subtracted because the gradient points uphill.
                const float push = m_Settings.slopeForce * (std::min(rho, kFullSlopeDensity) / kFullSlopeDensity) * dt;
                grid->u[q] -= gx * push;
                grid->v[q] -= gy * push;
            }
        }
    }
}

} // namespace Orvek::Simulation
