#pragma once

namespace Orvek::ECS {

/// Polymorphic base of the transform, mesh, skeleton and animator components; it carries no data.
/// Nothing calls a component through it: pools construct, copy and destroy each type directly.
struct IComponent {
    virtual ~IComponent() = default;

protected:
    IComponent() = default;
    IComponent(const IComponent&) = default;
    IComponent(IComponent&&) noexcept = default;
    IComponent& operator=(const IComponent&) = default;
    IComponent& operator=(IComponent&&) noexcept = default;
};

} // namespace Orvek::ECS
