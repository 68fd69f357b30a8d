#pragma once

#include <cstdint>
#include <string>

#include "ECS/Entity.h"

class asIScriptEngine;

namespace Orvek::ECS {
class World;
}

// The dialogue module: Dialogue_* (start and drive an entity's dialogue tree, read what its conversation
// shows). Functions that drive a conversation need the dialogue service; the readers need only the World.
namespace Orvek::Scripting {

/// What the Dialogue_* functions drive; the dialogue system, which sits above the script layer, implements it.
/// Every call takes the World (may be null) and does nothing, or answers its default, for an entity without a
/// dialogue component.
class IDialogueControl {
public:
    virtual ~IDialogueControl() = default;
    virtual void StartDialogue(ECS::World* world, ECS::Entity entity) = 0;
    virtual void Advance(ECS::World* world, ECS::Entity entity) = 0;
    virtual void Choose(ECS::World* world, ECS::Entity entity, uint32_t index) = 0;
    virtual void SetVariable(ECS::World* world, ECS::Entity entity, const std::string& name,
                             const std::string& value) = 0;
    virtual std::string GetVariable(ECS::World* world, ECS::Entity entity, const std::string& name) = 0;
    virtual bool IsActive(ECS::World* world, ECS::Entity entity) = 0;
};

/// The module's 10 functions; failures are logged and registration goes on.
void RegisterDialogueBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
