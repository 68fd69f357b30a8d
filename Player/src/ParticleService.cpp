/*
 * Keeps the emitters and passes them whatever World the World service returns at each update, so
 * no World pointer is stored.
 */
#include "ParticleService.h"

#include "Effects/ParticleEmitterSystem.h"
#include "WorldService.h"

ParticleService::ParticleService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()),
      m_Emitters(std::make_unique<Orvek::Effects::ParticleEmitterSystem>())
{
}

ParticleService::~ParticleService() = default;

void ParticleService::Update(float dt) { m_Emitters->Update(dt, m_WorldService.World()); }
