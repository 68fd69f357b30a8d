/*
 * Steps the fluid grids and the erosion pass on the current World and lends the grids to the
 * render system. Erosion is given the same FluidSystem that Update steps, so UpdateErosion belongs
 * after Update.
 */
#include "FluidService.h"

#include "ECS/Systems/RenderSystem.h"
#include "Simulation/FluidErosionSystem.h"
#include "Simulation/FluidSystem.h"
#include "WorldService.h"

FluidService::FluidService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()), m_Fluids(std::make_unique<Orvek::Simulation::FluidSystem>()),
      m_Erosion(std::make_unique<Orvek::Simulation::FluidErosionSystem>())
{
}

FluidService::~FluidService() = default;

void FluidService::BindRenderSystem()
{
    if (Orvek::ECS::RenderSystem* renderSystem = m_WorldService.RenderSystem()) {
        // Only the raw pointer is passed; m_Fluids keeps ownership.
        renderSystem->SetFluidParticleSource(m_Fluids.get());
    }
}

void FluidService::Update(float dt)
{
    // With no World the step is skipped.
    if (Orvek::ECS::World* world = m_WorldService.World()) {
        m_Fluids->Update(dt, *world);
    }
}

void FluidService::UpdateErosion(float dt)
{
    if (Orvek::ECS::World* world = m_WorldService.World()) {
        m_Erosion->Update(dt, *world, *m_Fluids);
    }
}

void FluidService::OnWorldReplaced() { m_Fluids->OnWorldReplaced(); }
