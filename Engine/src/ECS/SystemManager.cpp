#include "ECS/SystemManager.h"

#include "ECS/System.h"

namespace Orvek::ECS {

SystemManager::SystemManager() = default;

SystemManager::~SystemManager()
{
    // First added, first destroyed.
    for (std::unique_ptr<ISystem>& system : systems) {
        system.reset();
    }
}

void SystemManager::AddSystem(std::unique_ptr<ISystem> system) { systems.push_back(std::move(system)); }

void SystemManager::NotifyComponentAdded(Entity entity)
{
    // By position: a handler that adds a system must not invalidate the walk.
    for (size_t i = 0; i < systems.size(); ++i) {
        systems[i]->OnComponentAdded(entity);
    }
}

void SystemManager::NotifyComponentRemoved(Entity entity)
{
    // By position: a handler that adds a system must not invalidate the walk.
    for (size_t i = 0; i < systems.size(); ++i) {
        systems[i]->OnComponentRemoved(entity);
    }
}

void SystemManager::UpdateAll(float dt)
{
    // By position: a handler that adds a system must not invalidate the walk.
    for (size_t i = 0; i < systems.size(); ++i) {
        systems[i]->Update(dt);
    }
}

} // namespace Orvek::ECS
