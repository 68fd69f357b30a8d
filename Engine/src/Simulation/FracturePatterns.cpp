// The pieces of a destroyed entity cut from its mesh: "Fragment" entities, and hidden "PreFragment" entities cut
// ahead of time. Golden tests hold the order of every draw.
#include <algorithm>
#include <cmath>
#include <optional>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Simulation/DebrisBuilders.h"
#include "Simulation/DestructionSystem.h"
#include "Simulation/MeshSlicer.h"

namespace Orvek::Simulation {

namespace {

using ECS::Entity;
using Math::Vector3;

/// What a fragment copies of its source before the first piece is made: adding components may move them.
struct FragmentSource {
    Vector3 position;
    Math::Quaternion rotation;
    Vector3 scale;
    // Empty when the source has no material: pieces then start from a default MaterialComponent,
    // and SliceIntoFragments tints them from grey 0.6.
    std::optional<ECS::MaterialComponent> material;
    ECS::FractureConfigComponent config;
};

} // namespace

// Gathers what the box debris builder needs from the entity as it stands now. Without a world or a
// transform there is no place to put debris, so the result is empty; a missing material only means
// grey.
std::optional<DebrisSource> DestructionSystem::DebrisSourceOf(const DestructionRequest& request) const
{
    const auto* transform =
        m_World != nullptr ? m_World->GetComponent<ECS::TransformComponent>(request.entity) : nullptr;
    if (transform == nullptr) {
        return std::nullopt;
    }
    const auto* material = m_World->GetComponent<ECS::MaterialComponent>(request.entity);
    return DebrisSource{transform->position,
                        transform->scale,
                        material != nullptr ? material->baseColor : Vector3{0.6f, 0.6f, 0.6f},
                        GetDebrisSettings(request.entity),
                        request.impactPoint,
                        request.direction,
                        request.force};
}

// Replaces the entity's mesh with real fragment entities. The order is: make room among the
// tracked fragments, cut the mesh, then build each piece with its own body, collider and, while
// depth allows, its own fracture settings. When the cut yields nothing, it falls back to plain box
// debris. The source entity itself is not destroyed here.
void DestructionSystem::SliceIntoFragments(const DestructionRequest& request, const DebrisSettings& settings)
{
    if (m_World == nullptr || !m_World->IsValid(request.entity)) {
        return;
    }
    const auto* transform = m_World->GetComponent<ECS::TransformComponent>(request.entity);
    const auto* mesh = m_World->GetComponent<ECS::MeshComponent>(request.entity);
    const auto* config = m_World->GetComponent<ECS::FractureConfigComponent>(request.entity);
    // A fracture config is required here; without one the call does nothing, and not even box
    // debris appears.
    if (transform == nullptr || mesh == nullptr || mesh->vertices.empty() || config == nullptr) {
        return;
    }
    FragmentSource source{transform->position, transform->rotation, transform->scale, std::nullopt, *config};
    if (const auto* material = m_World->GetComponent<ECS::MaterialComponent>(request.entity)) {
        source.material = *material;
    }
    const ECS::FractureConfigComponent& fc = source.config;

    // The cast makes a negative maximum a huge number, so nothing is evicted then. A maximum of 0
    // empties the whole queue.
    const auto limit = static_cast<uint32_t>(fc.maxFragmentEntities);
    // Oldest first, until fewer than the limit remain: with a limit of 100 and 103 tracked, four
    // go and 99 stay. An entity that something else already destroyed is just dropped from the
    // queue. The pieces of this cut are not counted yet.
    while (!m_FragmentCleanup.empty() && m_FragmentCleanup.size() >= limit) {
        const Entity oldest = m_FragmentCleanup.front().entity;
        if (m_World->IsValid(oldest)) {
            m_World->DestroyEntity(oldest);
        }
        m_FragmentCleanup.pop_front();
    }

    const Vector3 base = source.material ? source.material->baseColor : Vector3{0.6f, 0.6f, 0.6f};
    SliceParams params;
    params.pieceCount = static_cast<uint32_t>(fc.fragmentCount);
    params.impactBias = fc.impactBias;
    params.impactPoint = request.impactPoint - source.position;
    // The generator's state serves as the seed, so the cut repeats exactly for the same state. The
    // draw after it is thrown away; it only moves the generator on.
    params.seed = m_Random.State();
    m_Random.LowFraction();
    // Cut before any component is added: the mesh may move once fragments get theirs.
    std::vector<SlicedPiece> pieces = MeshSlicer::SliceMesh(mesh->vertices, mesh->indices, params);
    mesh = nullptr;
    transform = nullptr;
    config = nullptr;

    // Still leaves something visible when the mesh could not be cut. If DebrisSourceOf finds no
    // transform, the list that is appended is empty.
    if (pieces.empty()) {
        std::vector<DebrisPiece> debris;
        debris.reserve(std::min<std::size_t>(settings.pieceCount, kMaxDebrisPieces));
        if (const auto debrisSource = DebrisSourceOf(request)) {
            BuildRandomBoxDebris(*debrisSource, m_Random, debris);
        }
        AppendDebris(debris);
        return;
    }

    // The source's own depth decides whether its pieces can break. With a maximum of 2, a source
    // at depth 0 gives breakable pieces at depth 1, those give breakable pieces at depth 2, and
    // the pieces of these are final.
    const bool breaksAgain =
        fc.allowRefracture && static_cast<uint32_t>(fc.currentDepth) < static_cast<uint32_t>(fc.maxRefractureDepth);
    // A delay of -1 is what TrackFragmentEntity gets when autoCleanup is off.
    const float delay = fc.autoCleanup ? fc.cleanupDelay : -1.0f;
    for (SlicedPiece& piece : pieces) {
        // Skipped before any entity is created and before any random draw, so an empty piece does
        // not shift the numbers the next one gets.
        if (piece.vertices.empty() || piece.indices.empty()) {
            continue;
        }
        const Entity fragment = m_World->CreateEntity();
        m_World->AddComponent(fragment, ECS::NameComponent{"Fragment"});

        ECS::TransformComponent fragmentTransform;
        // The entity's origin is the piece's centroid. With source position 0, no rotation, scale
        // 2 and a centroid at x = 2, the piece sits at x = 4; a vertex at x = 3 becomes 1 locally
        // and still lands at 4 + 2 = 6, its old place.
        fragmentTransform.position = source.position + piece.centroid * source.scale;
        fragmentTransform.rotation = source.rotation;
        fragmentTransform.scale = source.scale;
        fragmentTransform.visible = true;
        m_World->AddComponent(fragment, fragmentTransform);

        if (auto* fragmentMesh = m_World->AddComponent(fragment, ECS::MeshComponent{})) {
            // Must run before the vertices are moved out of the piece. The centroid, volume and
            // bounds are separate fields and stay usable below.
            for (ECS::Vertex& vertex : piece.vertices) {
                vertex.position -= piece.centroid;
            }
            fragmentMesh->vertices = std::move(piece.vertices);
            fragmentMesh->indices = std::move(piece.indices);
        }

        ECS::MaterialComponent material = source.material.value_or(ECS::MaterialComponent{});
        // Blue draws first, then green, then red; changing the order changes every colour for a
        // given seed. A draw of 0.5 leaves the channel as it was, and a draw of 0 lowers it by
        // 0.05.
        for (const int channel : {2, 1, 0}) {
            material.baseColor[channel] =
                std::clamp(base[channel] + (0.1f * m_Random.LowFraction() - 0.05f), 0.0f, 1.0f);
        }
        material.texturesDirty = true;
        m_World->AddComponent(fragment, material);

        ECS::RigidbodyComponent body;
        // The floor of 0.1 keeps slivers from getting a mass near zero: volume 0.02 at density 1
        // would give 0.02 and becomes 0.1.
        body.mass = std::max(piece.volume * fc.fragmentDensity, 0.1f);
        body.useGravity = true;
        body.bodyType = ECS::BodyType::Dynamic;
        Vector3 dir;
        // Pieces fly straight away from the impact. Only when that gives no direction are three
        // numbers drawn, z first, so this branch also decides how far the generator advances. The
        // y range starts at 0.2, which sends such pieces upward.
        if (const auto away = AwayFrom(fragmentTransform.position, request.impactPoint)) {
            dir = *away;
        } else {
            dir.z = 2.0f * m_Random.LowFraction() - 1.0f;
            dir.y = 0.2f + 0.8f * m_Random.LowFraction();
            dir.x = 2.0f * m_Random.LowFraction() - 1.0f;
            dir = NormalizedOrZero(dir);
        }
        // A draw of 0.5 gives exactly explosionForce, a draw of 0 gives half of it. The hit adds
        // its own push: a force of 10 contributes 3 along the request's direction.
        const float speed = (m_Random.LowFraction() + 0.5f) * fc.explosionForce;
        body.velocity = request.direction * (0.3f * request.force) + dir * speed;
        body.angularVelocity = RandomSpin(m_Random, 6.0f);
        m_World->AddComponent(fragment, body);

        ECS::BoxColliderComponent collider;
        // An extent does not depend on the origin, so the bounds taken before re-centring still
        // give the right size.
        collider.size = (piece.boundsMax - piece.boundsMin) * source.scale;
        collider.friction = fc.fragmentFriction;
        collider.bounciness = fc.fragmentBounciness;
        m_World->AddComponent(fragment, collider);

        // Health 1 and destroyOnHit make the piece break easily. Its config is built field by
        // field, not copied, so whatever is not set here, such as preFractured, keeps its default.
        if (breaksAgain) {
            ECS::DestructibleComponent destructible;
            destructible.health = 1.0f;
            destructible.destroyOnHit = true;
            m_World->AddComponent(fragment, destructible);

            ECS::FractureConfigComponent child;
            // Each generation breaks into half as many pieces, but never fewer than three: 10,
            // then 5, then 3. The force shrinks alike: 10, then 7, then 4.9.
            child.fragmentCount = static_cast<int32_t>(std::max(static_cast<uint32_t>(fc.fragmentCount) / 2u, 3u));
            child.explosionForce = 0.7f * fc.explosionForce;
            child.persistentFragments = true;
            child.allowRefracture = true;
            child.currentDepth = static_cast<int32_t>(static_cast<uint32_t>(fc.currentDepth) + 1u);
            child.maxRefractureDepth = fc.maxRefractureDepth;
            child.maxFragmentEntities = fc.maxFragmentEntities;
            child.autoCleanup = fc.autoCleanup;
            child.cleanupDelay = fc.cleanupDelay;
            child.fragmentDensity = fc.fragmentDensity;
            child.fragmentFriction = fc.fragmentFriction;
            child.fragmentBounciness = fc.fragmentBounciness;
            child.impactBias = fc.impactBias;
            m_World->AddComponent(fragment, child);
        }
        // Puts the piece in the cleanup queue that the eviction loop above empties from the front.
        TrackFragmentEntity(fragment, delay);
    }
}

// Cuts the mesh ahead of time, so that breaking later only has to wake finished pieces. They wait
// invisible, kinematic and without gravity, each jointed to the source, and are listed under it in
// m_PreFragments until ActivatePreFragments takes them. They are not passed to TrackFragmentEntity
// here, so eviction does not reach them while they wait.
void DestructionSystem::PreFracture(Entity source)
{
    if (m_World == nullptr || !m_World->IsValid(source)) {
        return;
    }
    auto* config = m_World->GetComponent<ECS::FractureConfigComponent>(source);
    if (config == nullptr || config->preFractured) {
        return;
    }
    // Marked before anything can fail: a source without a usable mesh is not tried again.
    config->preFractured = true;
    const auto* transform = m_World->GetComponent<ECS::TransformComponent>(source);
    const auto* mesh = m_World->GetComponent<ECS::MeshComponent>(source);
    if (transform == nullptr || mesh == nullptr || mesh->vertices.empty()) {
        return;
    }
    FragmentSource copy{transform->position, transform->rotation, transform->scale, std::nullopt, *config};
    if (const auto* material = m_World->GetComponent<ECS::MaterialComponent>(source)) {
        copy.material = *material;
    }
    SliceParams params;
    params.pieceCount = static_cast<uint32_t>(copy.config.fragmentCount);
    // No impact has happened yet, so the cut leans toward no point.
    params.impactBias = 0.0f;
    params.impactPoint = {};
    params.seed = m_Random.State();
    // Nothing else here draws from the generator, so without this throwaway draw two sources cut
    // one after the other would share a seed.
    m_Random.LowFraction();
    std::vector<SlicedPiece> pieces = MeshSlicer::SliceMesh(mesh->vertices, mesh->indices, params);
    mesh = nullptr;
    transform = nullptr;
    config = nullptr;
    if (pieces.empty()) {
        return;
    }

    std::vector<Entity> list;
    for (SlicedPiece& piece : pieces) {
        if (piece.vertices.empty() || piece.indices.empty()) {
            continue;
        }
        const Entity fragment = m_World->CreateEntity();
        m_World->AddComponent(fragment, ECS::NameComponent{"PreFragment"});

        ECS::TransformComponent fragmentTransform;
        fragmentTransform.position = copy.position + piece.centroid * copy.scale;
        fragmentTransform.rotation = copy.rotation;
        fragmentTransform.scale = copy.scale;
        fragmentTransform.visible = false;
        m_World->AddComponent(fragment, fragmentTransform);

        if (auto* fragmentMesh = m_World->AddComponent(fragment, ECS::MeshComponent{})) {
            for (ECS::Vertex& vertex : piece.vertices) {
                vertex.position -= piece.centroid;
            }
            fragmentMesh->vertices = std::move(piece.vertices);
            fragmentMesh->indices = std::move(piece.indices);
        }

        ECS::MaterialComponent material = copy.material.value_or(ECS::MaterialComponent{});
        material.texturesDirty = true;
        m_World->AddComponent(fragment, material);

        ECS::RigidbodyComponent body;
        body.mass = std::max(piece.volume * copy.config.fragmentDensity, 0.1f);
        body.useGravity = false;
        body.bodyType = ECS::BodyType::Kinematic;
        m_World->AddComponent(fragment, body);

        ECS::BoxColliderComponent collider;
        collider.size = (piece.boundsMax - piece.boundsMin) * copy.scale;
        collider.friction = copy.config.fragmentFriction;
        collider.bounciness = copy.config.fragmentBounciness;
        m_World->AddComponent(fragment, collider);

        // The joint lives on the fragment, not on the source, which is why activation removes it
        // from each piece.
        ECS::FixedJointComponent joint;
        joint.entityA = source;
        joint.entityB = fragment;
        joint.breakable = true;
        joint.breakForce = copy.config.jointBreakForce;
        m_World->AddComponent(fragment, joint);
        list.push_back(fragment);
    }
    // If every piece was skipped, an empty list is stored and activation then wakes nothing.
    m_PreFragments[source] = std::move(list);
}

// Turns the waiting pieces of a source into moving fragments. Sources without an entry are
// ignored.
void DestructionSystem::ActivatePreFragments(Entity source, const Vector3& impactPoint, float force)
{
    const auto found = m_PreFragments.find(source);
    if (found == m_PreFragments.end() || m_World == nullptr) {
        return;
    }
    // The list leaves the map before any piece is touched, so a second call for the same source
    // finds nothing.
    const std::vector<Entity> pieces = std::move(found->second);
    m_PreFragments.erase(found);
    // Used when the source has no config: no timed cleanup, and the caller's force as speed. With
    // a config, explosionForce replaces the force altogether.
    float delay = -1.0f;
    float speed = force;
    if (const auto* config = m_World->GetComponent<ECS::FractureConfigComponent>(source)) {
        delay = config->autoCleanup ? config->cleanupDelay : -1.0f;
        speed = config->explosionForce;
    }
    for (const Entity piece : pieces) {
        if (!m_World->IsValid(piece)) {
            continue;
        }
        auto* transform = m_World->GetComponent<ECS::TransformComponent>(piece);
        if (transform != nullptr) {
            transform->visible = true;
        }
        if (auto* body = m_World->GetComponent<ECS::RigidbodyComponent>(piece)) {
            body->bodyType = ECS::BodyType::Dynamic;
            body->useGravity = true;
            if (transform != nullptr) {
                // A piece exactly at the impact goes straight up; unlike in SliceIntoFragments, no
                // numbers are drawn for the direction.
                const Vector3 dir = AwayFrom(transform->position, impactPoint).value_or(Vector3{0.0f, 1.0f, 0.0f});
                body->velocity = dir * (speed * (m_Random.LowFraction() + 0.5f));
                body->angularVelocity = RandomSpin(m_Random, 6.0f);
            }
        }
        // Comes after the last use of the transform and body pointers. While the joint exists, the
        // piece stays tied to the source.
        m_World->RemoveComponent<ECS::FixedJointComponent>(piece);
        TrackFragmentEntity(piece, delay);
    }
}

} // namespace Orvek::Simulation
