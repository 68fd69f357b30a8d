#pragma once

#include <memory>

#include "PlayerServices.h"

class WorldService;

namespace Orvek::Effects {
class ParticleEmitterSystem;
}

/// The CPU particle emitters of the running game: they spawn, move and age only while a game is played, so a
/// menu or the content-warning screen holds them still.
class ParticleService final : public PlayerService {
public:
    explicit ParticleService(PlayerServices& services);
    ~ParticleService() override;

    /// Every emitter of the World, once, with the frame's time step.
    void Update(float dt);

private:
    WorldService& m_WorldService;
    std::unique_ptr<Orvek::Effects::ParticleEmitterSystem> m_Emitters;
};
