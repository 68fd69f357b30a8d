#pragma once

#include <memory>
#include <vector>

#include "ECS/Entity.h"

namespace Orvek::ECS {

class ISystem;

/// The World's systems, owned and walked in the order they were added. Takes no lock: notifications run
/// under the World's lock, updates without it.
class SystemManager {
public:
    SystemManager();
    ~SystemManager();
    SystemManager(const SystemManager&) = delete;
    SystemManager& operator=(const SystemManager&) = delete;

    /// Takes ownership of the system and appends it.
    void AddSystem(std::unique_ptr<ISystem> system);
    void NotifyComponentAdded(Entity entity);
    void NotifyComponentRemoved(Entity entity);
    void UpdateAll(float dt);
    size_t GetSystemCount() const { return systems.size(); }

private:
    std::vector<std::unique_ptr<ISystem>> systems;
};

} // namespace Orvek::ECS
