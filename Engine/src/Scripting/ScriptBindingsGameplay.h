#pragma once

#include <cstdint>
#include <string>

#include "ECS/Entity.h"
#include "Math/Vector3.h"

class asIScriptEngine;

namespace Orvek::ECS {
class World;
}

// The gameplay module: Quest_*, Cinematic_*, Pool_* and Destructible_*. Each group needs its own service; the
// quest and cinematic groups work on the scripts' World as well. The systems behind them sit above the script
// layer and implement the narrow interfaces below.
namespace Orvek::Scripting {

/// Quests matched by id over the World's quest states.
class IQuestControl {
public:
    virtual ~IQuestControl() = default;
    virtual void StartQuest(ECS::World* world, const std::string& questId) = 0;
    virtual void CompleteObjective(ECS::World* world, const std::string& questId, int32_t objectiveIndex) = 0;
    virtual void FailQuest(ECS::World* world, const std::string& questId) = 0;
    virtual bool IsQuestActive(ECS::World* world, const std::string& questId) const = 0;
    virtual bool IsQuestComplete(ECS::World* world, const std::string& questId) const = 0;
};

/// Camera paths carried by the World's cinematic-camera components.
class ICinematicControl {
public:
    virtual ~ICinematicControl() = default;
    virtual void Play(ECS::World* world, ECS::Entity entity) = 0;
    virtual void Stop(ECS::World* world, ECS::Entity entity) = 0;
    virtual bool IsPlaying(ECS::World* world) const = 0;
};

/// Named pools of reusable entities.
class IPoolControl {
public:
    virtual ~IPoolControl() = default;
    /// 0 when the pool is unknown or has nothing free.
    virtual ECS::Entity Acquire(const std::string& name) = 0;
    virtual void Release(const std::string& name, ECS::Entity entity) = 0;
};

/// Damage and destruction of entities with a destructible component; destruction happens on the next update.
class IDestructibleControl {
public:
    virtual ~IDestructibleControl() = default;
    virtual void ApplyDamage(ECS::Entity entity, float amount, const Math::Vector3& hitPoint,
                             const Math::Vector3& direction) = 0;
    virtual void Destroy(ECS::Entity entity, const Math::Vector3& impactPoint, const Math::Vector3& direction,
                         float force) = 0;
};

/// The module's 13 functions; failures are logged and registration goes on.
void RegisterGameplayBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
