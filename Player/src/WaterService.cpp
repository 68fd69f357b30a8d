/*
 * Drives two separate kinds of water in the same World: interactive pools, whose simulated state
 * is written into meshes, and 3D sheets, whose existing meshes are animated.
 * UpdateInteractiveWater has to come before WriteInteractiveWaterMeshes for the meshes to show the
 * current step. One surface object serves all the sheets and is also what scripts are given.
 */
#include "WaterService.h"

#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptServices.h"
#include "Simulation/InteractiveWaterSystem.h"
#include "Simulation/Water3DSurface.h"
#include "WorldService.h"

using Orvek::ECS::Entity;
using Orvek::ECS::MeshComponent;
using Orvek::Effects::InteractiveWaterComponent;

WaterService::WaterService(PlayerServices& services)
    : m_WorldService(services.Get<WorldService>()),
      m_Pools(std::make_unique<Orvek::Simulation::InteractiveWaterSystem>()),
      m_Surface(std::make_unique<Orvek::Simulation::Water3DSurface>())
{
}

WaterService::~WaterService() = default;

void WaterService::AddScriptServices(Orvek::Scripting::ScriptServices& services) { services.water = m_Surface.get(); }

void WaterService::UpdateInteractiveWater(float dt) { m_Pools->Update(m_WorldService.World(), dt); }

void WaterService::WriteInteractiveWaterMeshes()
{
    Orvek::ECS::World* world = m_WorldService.World();
    if (world == nullptr) {
        return;
    }
    // Copied: adding a mesh may reach systems that change the World.
    const std::vector<Entity> pools = world->GetEntitiesWith<InteractiveWaterComponent>();
    for (const Entity entity : pools) {
        // Looked up afresh for each entity, because adding a mesh in an earlier turn may have
        // changed the World.
        const InteractiveWaterComponent* water = world->GetComponent<InteractiveWaterComponent>(entity);
        if (water == nullptr || !water->initialized || !world->HasComponent<Orvek::ECS::TransformComponent>(entity)) {
            continue;
        }
        // Written into the mesh the entity has, so its lists are reused from frame to frame.
        if (MeshComponent* mesh = world->GetComponent<MeshComponent>(entity)) {
            Orvek::Simulation::InteractiveWaterSystem::WriteMesh(*water, *mesh);
        } else {
            // Taken when the entity has no mesh yet; once it has this one, later calls write into
            // it through the branch above.
            world->AddComponent(entity, Orvek::Simulation::InteractiveWaterSystem::BuildMesh(*water));
        }
    }
}

void WaterService::Animate3DWater(float dt)
{
    // Advanced once per call, before the loop and even without a World, so all sheets share one
    // clock: three sheets with a dt of 0.02 move it by 0.02, not 0.06.
    m_Surface->AdvanceTime(dt);
    Orvek::ECS::World* world = m_WorldService.World();
    if (world == nullptr) {
        return;
    }
    const std::vector<Entity> sheets = world->GetEntitiesWith<Orvek::ECS::Water3DComponent>();
    for (const Entity entity : sheets) {
        const Orvek::ECS::Water3DComponent* water = world->GetComponent<Orvek::ECS::Water3DComponent>(entity);
        if (water == nullptr || !water->meshCreated) {
            continue;
        }
        // The surface is shared, so each sheet's parameters are set right before it is animated;
        // otherwise it would move with those of the sheet before it.
        m_Surface->SetParams(*water);
        m_Surface->Animate(world, entity);
    }
}
