#pragma once

#include <span>

#include "Scripting/ScriptRegistration.h"

// The component module's families, each a table in its own order, put together by RegisterComponentBindings.
namespace Orvek::Scripting::ComponentFamilies {

std::span<const BindingRow> HealthCore(); ///< the four health functions registered first
std::span<const BindingRow> HealthRest(); ///< the other eight, registered after the timers
std::span<const BindingRow> Material();
std::span<const BindingRow> Light();
std::span<const BindingRow> Camera();
std::span<const BindingRow> Camera2D();
std::span<const BindingRow> AudioSource();
std::span<const BindingRow> Animator();
std::span<const BindingRow> Controller();
std::span<const BindingRow> Rigidbody();
std::span<const BindingRow> BoxCollider();
std::span<const BindingRow> SphereCollider();
std::span<const BindingRow> CapsuleCollider();
std::span<const BindingRow> TriggerZone();
std::span<const BindingRow> Resource();
std::span<const BindingRow> Damage();
std::span<const BindingRow> Inventory();
std::span<const BindingRow> Pickup();
std::span<const BindingRow> Interactable();
std::span<const BindingRow> Timer();
std::span<const BindingRow> Lock();
std::span<const BindingRow> Switch();
std::span<const BindingRow> GoalZone();
std::span<const BindingRow> Conveyor();
std::span<const BindingRow> Teleporter();
std::span<const BindingRow> MovingPlatform();
std::span<const BindingRow> LOD();
std::span<const BindingRow> Layer();
std::span<const BindingRow> Notes();
std::span<const BindingRow> Tag();
std::span<const BindingRow> Tilemap();

} // namespace Orvek::Scripting::ComponentFamilies
