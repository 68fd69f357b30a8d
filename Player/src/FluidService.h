#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;

namespace Orvek::Simulation {
class FluidSystem;
}

/// The fluid volumes' grids of the running game. The render system draws them from the end of the splash on; it
/// reads them only while it records a frame, which the player does only while every service lives.
class FluidService final : public PlayerService {
public:
    explicit FluidService(PlayerServices& services);
    ~FluidService() override;

    /// Hands the render system the grids its fluid renderer draws.
    void BindRenderSystem();

    Orvek::Simulation::FluidSystem& Fluids() { return *m_Fluids; }

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Simulation::FluidSystem> m_Fluids;
};
