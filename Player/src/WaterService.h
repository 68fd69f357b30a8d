#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;

namespace Orvek::Scripting {
struct ScriptServices;
}

namespace Orvek::Simulation {
class InteractiveWaterSystem;
class Water3DSurface;
} // namespace Orvek::Simulation

/// The water of the running game: the interactive pools with their meshes, and the one shared surface that
/// animates every 3D water sheet the render system has built a mesh for (the graphs' water nodes write it).
class WaterService final : public PlayerService {
public:
    explicit WaterService(PlayerServices& services);
    ~WaterService() override;
    /// What graphs reach of this service (the shared surface), into the value they are handed.
    void AddScriptServices(Orvek::Scripting::ScriptServices& services);

    /// Steps every pool.
    void UpdateInteractiveWater(float dt);
    /// Writes each initialised pool's heights into its mesh, adding the mesh where there is none.
    void WriteInteractiveWaterMeshes();
    /// Advances the shared wave clock, then animates every built sheet with its own settings.
    void Animate3DWater(float dt);

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Simulation::InteractiveWaterSystem> m_Pools;
    std::unique_ptr<Orvek::Simulation::Water3DSurface> m_Surface;
};
