#include "FluidService.h"

#include "ECS/Systems/RenderSystem.h"
#include "Simulation/FluidSystem.h"
#include "WorldService.h"

FluidService::FluidService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_Fluids(std::make_unique<Orvek::Simulation::FluidSystem>())
{
}

FluidService::~FluidService() = default;

void FluidService::BindRenderSystem()
{
    if (Orvek::ECS::RenderSystem* renderSystem = m_WorldService.RenderSystem()) {
        renderSystem->SetFluidParticleSource(m_Fluids.get());
    }
}
