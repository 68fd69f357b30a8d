#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;

namespace Orvek::Simulation {
class CurlNoiseSystem;
}

/// The curl-noise fields of the running game. They reach the World from the end of the splash until shutdown, and
/// push the particles just before the particle system moves them.
class CurlNoiseService final : public PlayerService {
public:
    explicit CurlNoiseService(PlayerServices& services);
    ~CurlNoiseService() override;

    /// Hands the fields the World.
    void BindWorld();
    void Update(float dt);
    /// The fields forget the World.
    void Shutdown();

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Simulation::CurlNoiseSystem> m_Fields;
};

/// The stop row of the world simulation and the audio: the fields and the destruction forget the World before the
/// audio goes down.
void StopWorldSimulationAndAudio(PlayerServices& services);
