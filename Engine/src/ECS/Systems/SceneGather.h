#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ECS/Components/RenderingComponents.h"
#include "ECS/Entity.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Renderer/PlacedReflectionProbe.h"

namespace Orvek::ECS {

class World;

/// One light of the frame with what every reader takes from it.
struct GatheredLight {
    Entity entity = kNullEntity;
    LightComponent light;
    bool placed = false; ///< has a transform; without one position and rotation are the defaults
    Math::Vector3 position;
    Math::Quaternion rotation;
};

/// What the passes read of the World, taken once per frame on the main thread before any stage records, so
/// that no pass walks the World itself. Valid until the next Gather.
class SceneGather {
public:
    /// Reads world's lights and reflection probes, in the World's order, and with shadows on and a light that
    /// casts, the shadow casters (none otherwise).
    void Gather(const World& world, bool shadows);
    /// Forgets everything (a frame without a World).
    void Clear();
    /// A mesh entity came or went: the next Gather looks for caster candidates again (until then it keeps
    /// the ones it found and only checks which of them cast this frame).
    void MarkCastersChanged() { m_CandidatesStale = true; }

    std::span<const GatheredLight> Lights() const { return m_Lights; }
    /// How many of the lights are of type.
    size_t CountOf(LightType type) const;
    /// The meshes that cast shadows this frame, in the mesh pool's order: each has a transform, is no sprite
    /// or tilemap, is visible, has vertices and indices, and its material (if any) casts shadows.
    std::span<const Entity> ShadowCasters() const { return m_Casters; }
    /// The reflection probes that have a transform, in the World's order (the views choose among them).
    std::span<const Renderer::PlacedReflectionProbe> ReflectionProbes() const { return m_Probes; }

private:
    void GatherCasters(const World& world);

    std::vector<GatheredLight> m_Lights;
    std::vector<Entity> m_Candidates; ///< meshes with a transform that are no sprite or tilemap
    std::vector<Entity> m_Casters;
    std::vector<Renderer::PlacedReflectionProbe> m_Probes;
    bool m_CandidatesStale = true;
};

} // namespace Orvek::ECS
