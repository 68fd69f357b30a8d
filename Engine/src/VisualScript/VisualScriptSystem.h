#pragma once

#include <cstdint>

#include "ECS/System.h"
#include "Gameplay/CollisionEventSink.h"
#include "VisualScript/VisualScriptExecutor.h"

namespace Orvek::ECS {

class World;

/// Event ids a scene maps to its graph's entry nodes ("eventNodes"); 3 and 4 are never fired.
enum class VisualScriptEvent : uint8_t {
    Start = 0,
    FirstUpdate = 1,
    Update = 2,
    CollisionEnter = 5,
    CollisionExit = 6,
    TriggerEnter = 7,
    TriggerExit = 8,
    Shutdown = 9,
};

/// Runs every entity's visual script: start, first-update and update events, the suspended flows once a
/// frame, contacts as collision and trigger events, and a shutdown event at the end. The player owns it (it is
/// not one of the World's systems) and drives it on the main thread; it owns the one executor.
class VisualScriptSystem final : public ISystem, public Gameplay::CollisionEventSink {
public:
    VisualScriptSystem();

    void SetWorld(World* world) { m_World = world; }
    World* GetWorld() const { return m_World; }
    VisualScript::VisualScriptExecutor& Executor() { return m_Executor; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

    /// Fires start (dt 0) for every enabled component not yet started. Once the start scene is loaded.
    void Initialize();
    /// Per enabled component: start and first update when not yet fired, update, then its waits.
    void Update(float dt) override;
    /// Fires shutdown for every enabled component and forgets its run-time state.
    void Shutdown();

    // Contacts, once for each side with the other as other entity; dt is 0 for 2D contacts. A component's
    // start event need not have fired yet.
    void OnCollisionEnter(Entity entity, Entity other, float dt) override;
    void OnCollisionExit(Entity entity, Entity other, float dt) override;
    void OnTriggerEnter(Entity entity, Entity other, float dt) override;
    void OnTriggerExit(Entity entity, Entity other, float dt) override;

private:
    /// The entity's enabled component, or null.
    VisualScriptComponent* EnabledComponent(Entity entity) const;
    void Fire(Entity entity, VisualScriptEvent event, float dt, Entity other);
    void Forward(Entity entity, VisualScriptEvent event, Entity other, float dt);

    World* m_World = nullptr;
    VisualScript::VisualScriptExecutor m_Executor;
    bool m_Enabled = true;
};

} // namespace Orvek::ECS
