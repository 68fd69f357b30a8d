/*
 * Drives the script executor over the World's entities: start, first-update, update and shutdown
 * events in its own passes, collision and trigger events as they are reported. Everything goes
 * through Fire, which looks the component up by entity at that moment, so no pointer is carried
 * across a flow. The started and firstUpdateDone flags on the component keep the one-time events
 * from repeating until Shutdown clears them.
 */
#include "VisualScript/VisualScriptSystem.h"

#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"

namespace Orvek::ECS {

namespace {

// Spent by a whole run: flows nested in it by sequences and function calls draw on the same 10000.
constexpr uint32_t kMaxNodesPerFlow = 10000;

} // namespace

VisualScriptSystem::VisualScriptSystem() : m_Executor(kMaxNodesPerFlow) {}

// Needs a World, so each public path checks m_World before it gets here. An invalid entity, a
// missing component and a disabled one all give null.
VisualScriptComponent* VisualScriptSystem::EnabledComponent(Entity entity) const
{
    if (!m_World->IsValid(entity)) {
        return nullptr;
    }
    VisualScriptComponent* component = m_World->GetComponent<VisualScriptComponent>(entity);
    return component != nullptr && component->enabled ? component : nullptr;
}

void VisualScriptSystem::Fire(Entity entity, VisualScriptEvent event, float dt, Entity other)
{
    // A null component is passed on as it is; FireEvent ignores it.
    m_Executor.FireEvent(m_World, entity, EnabledComponent(entity), static_cast<uint8_t>(event), dt, other);
}

void VisualScriptSystem::Initialize()
{
    if (m_World == nullptr) {
        return;
    }
    // A copy: flows may create and destroy entities while the loop runs.
    const std::vector<Entity> entities = m_World->GetEntitiesWith<VisualScriptComponent>();
    for (const Entity entity : entities) {
        VisualScriptComponent* component = EnabledComponent(entity);
        if (component == nullptr || component->started) {
            continue;
        }
        Fire(entity, VisualScriptEvent::Start, 0.0f, kNullEntity);
        // Fetched again: the flow may have moved or removed it.
        if (VisualScriptComponent* after = m_World->GetComponent<VisualScriptComponent>(entity)) {
            // Set even when the graph has no start node or the flow disabled its own component,
            // which is why the lookup does not ask for an enabled one.
            after->started = true;
        }
    }
    ORVEK_LOG_INFO(SCRIPT, "VisualScriptSystem initialized");
}

void VisualScriptSystem::Update(float dt)
{
    if (!m_Enabled || m_World == nullptr) {
        return;
    }
    // The list is fixed for this pass: an entity that gains a script during it is first served by
    // the next Update.
    const std::vector<Entity> entities = m_World->GetEntitiesWith<VisualScriptComponent>();
    for (const Entity entity : entities) {
        // Every step looks the component up again: the flow before it may have moved or removed it.
        VisualScriptComponent* component = EnabledComponent(entity);
        if (component == nullptr) {
            continue;
        }
        // Catches components added after Initialize. They get Start, FirstUpdate and Update in
        // this order within one pass.
        if (!component->started) {
            Fire(entity, VisualScriptEvent::Start, dt, kNullEntity);
            if ((component = m_World->GetComponent<VisualScriptComponent>(entity)) != nullptr) {
                component->started = true;
            }
        }
        // Enabled is asked again because the Start flow may have switched the component off. The
        // flag then stays false, and FirstUpdate comes once it is enabled again.
        if ((component = EnabledComponent(entity)) != nullptr && !component->firstUpdateDone) {
            Fire(entity, VisualScriptEvent::FirstUpdate, dt, kNullEntity);
            if ((component = m_World->GetComponent<VisualScriptComponent>(entity)) != nullptr) {
                component->firstUpdateDone = true;
            }
        }
        Fire(entity, VisualScriptEvent::Update, dt, kNullEntity);
        if ((component = EnabledComponent(entity)) != nullptr) {
            // Runs after the events, so a wait begun by this pass's flows is already included,
            // with the same dt. Waits of a disabled component stand still.
            m_Executor.UpdateLatentWaits(m_World, entity, component, dt);
        }
    }
}

void VisualScriptSystem::Shutdown()
{
    if (m_World == nullptr) {
        return;
    }
    const std::vector<Entity> entities = m_World->GetEntitiesWith<VisualScriptComponent>();
    for (const Entity entity : entities) {
        // Disabled components are passed over entirely and keep their flags and waits.
        if (EnabledComponent(entity) == nullptr) {
            continue;
        }
        Fire(entity, VisualScriptEvent::Shutdown, 0.0f, kNullEntity);
        if (VisualScriptComponent* component = m_World->GetComponent<VisualScriptComponent>(entity)) {
            // With both flags cleared, a later Initialize or Update fires the one-time events
            // again.
            component->started = false;
            component->firstUpdateDone = false;
            component->valueCache.Clear();
            // Done after the Shutdown event so that waits begun by that very flow are dropped as
            // well.
            component->latentWaits.clear();
        }
    }
    ORVEK_LOG_INFO(SCRIPT, "VisualScriptSystem shut down");
}

// Asks only for a World: unlike Update it does not look at m_Enabled, nor at whether the component
// has started.
void VisualScriptSystem::Forward(Entity entity, VisualScriptEvent event, Entity other, float dt)
{
    if (m_World == nullptr) {
        return;
    }
    Fire(entity, event, dt, other);
}

void VisualScriptSystem::OnCollisionEnter(Entity entity, Entity other, float dt)
{
    // Only the first entity's script hears of the contact, with the second as context.other. For
    // both to react, the caller has to report the pair twice with the arguments swapped.
    Forward(entity, VisualScriptEvent::CollisionEnter, other, dt);
}

void VisualScriptSystem::OnCollisionExit(Entity entity, Entity other, float dt)
{
    Forward(entity, VisualScriptEvent::CollisionExit, other, dt);
}

void VisualScriptSystem::OnTriggerEnter(Entity entity, Entity other, float dt)
{
    Forward(entity, VisualScriptEvent::TriggerEnter, other, dt);
}

void VisualScriptSystem::OnTriggerExit(Entity entity, Entity other, float dt)
{
    Forward(entity, VisualScriptEvent::TriggerExit, other, dt);
}

} // namespace Orvek::ECS
