#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;

namespace Orvek::Simulation {
class FluidSystem;
class FluidErosionSystem;
} // namespace Orvek::Simulation

/// The fluid volumes' grids of the running game and the erosion that couples them with terrain (off in the
/// player). The render system draws the grids from the end of the splash on; it reads them only while it records
/// a frame, which the player does only while every service lives.
class FluidService final : public PlayerService {
public:
    explicit FluidService(PlayerServices& services);
    ~FluidService() override;

    /// Hands the render system the grids its fluid renderer draws.
    void BindRenderSystem();
    /// Steps every fluid volume of the World.
    void Update(float dt);
    /// The erosion pass over the grids just stepped.
    void UpdateErosion(float dt);
    /// Forgets every grid: the new World's ids name other volumes.
    void OnWorldReplaced();

    Orvek::Simulation::FluidSystem& Fluids() { return *m_Fluids; }
    Orvek::Simulation::FluidErosionSystem& Erosion() { return *m_Erosion; }

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Simulation::FluidSystem> m_Fluids;
    std::unique_ptr<Orvek::Simulation::FluidErosionSystem> m_Erosion;
};
