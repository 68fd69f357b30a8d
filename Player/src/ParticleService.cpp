#include "ParticleService.h"

#include "Effects/ParticleEmitterSystem.h"
#include "WorldService.h"

ParticleService::ParticleService(PlayerServices& services)
    : m_Services(services), m_Emitters(std::make_unique<Orvek::Effects::ParticleEmitterSystem>())
{
}

ParticleService::~ParticleService() = default;

void ParticleService::Update(float dt) { m_Emitters->Update(dt, m_Services.Get<WorldService>().World()); }
