// The pieces of a destroyed entity: the four debris builders, the cut into "Fragment" entities and the cut
// ahead of time into hidden "PreFragment" entities. Golden tests hold the order of every draw.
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
#include "Simulation/DestructionSystem.h"
#include "Simulation/MeshSlicer.h"

namespace Orvek::Simulation {

namespace {

using ECS::Entity;
using Math::Vector3;

constexpr uint32_t kMaxBuilderPieces = 256;
constexpr float kFallbackEpsilon = 1.1920929e-7f;

const std::vector<Vector3> kCubeVertices = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                            {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                            {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
const std::vector<uint32_t> kCubeIndices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 3, 7, 0, 7, 4,
                                            1, 5, 6, 1, 6, 2, 3, 2, 6, 3, 6, 7, 0, 4, 5, 0, 5, 1};
const std::vector<uint32_t> kWedgeIndices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 1, 5, 6, 1, 6, 2,
                                             0, 3, 7, 0, 7, 4, 0, 4, 5, 0, 5, 1, 3, 2, 6, 3, 6, 7};
const std::vector<uint32_t> kShardIndices = {0, 1, 2, 3, 5, 4, 0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 3, 2, 3, 0};

uint32_t Clamped(uint32_t count, uint32_t low) { return std::clamp(count, low, kMaxBuilderPieces); }

float MaxComponent(const Vector3& v) { return std::max({v.x, v.y, v.z}); }

/// A random fallback direction; one too short to normalise is no direction at all.
Vector3 NormalizedOrZero(const Vector3& v)
{
    const float length = v.Length();
    return length > kFallbackEpsilon ? v / length : Vector3{};
}

/// The direction from the impact point, when the point is not on it.
std::optional<Vector3> AwayFrom(const Vector3& position, const Vector3& impact)
{
    const Vector3 d = position - impact;
    const float distance = d.Length();
    if (distance > 0.001f) {
        return d / distance;
    }
    return std::nullopt;
}

std::vector<Vector3> WedgeVertices(float h)
{
    const float c0 = std::cos(-h);
    const float s0 = std::sin(-h);
    const float c1 = std::cos(h);
    const float s1 = std::sin(h);
    std::vector<Vector3> vertices = {{0.1f * c0, -0.5f, 0.1f * s0},
                                     {0.5f * c0, -0.5f, 0.5f * s0},
                                     {0.5f * c1, -0.5f, 0.5f * s1},
                                     {0.1f * c1, -0.5f, 0.1f * s1}};
    for (int i = 0; i < 4; ++i) {
        vertices.push_back({vertices[i].x, 0.5f, vertices[i].z});
    }
    return vertices;
}

/// What a fragment copies of its source before the first piece is made: adding components may move them.
struct FragmentSource {
    Vector3 position;
    Math::Quaternion rotation;
    Vector3 scale;
    std::optional<ECS::MaterialComponent> material;
    ECS::FractureConfigComponent config;
};

} // namespace

Vector3 DestructionSystem::RandomColor(const Vector3& base, float amplitude)
{
    Vector3 color;
    for (const int channel : {2, 1, 0}) {
        color[channel] = std::clamp(base[channel] + (2.0f * amplitude * NextRandom() - amplitude), 0.0f, 1.0f);
    }
    return color;
}

Vector3 DestructionSystem::RandomSpin(float scale)
{
    Vector3 spin;
    spin.z = scale * NextRandom() - 0.5f * scale;
    spin.y = scale * NextRandom() - 0.5f * scale;
    spin.x = scale * NextRandom() - 0.5f * scale;
    return spin;
}

Vector3 DestructionSystem::BaseColor(Entity entity) const
{
    const auto* material = m_World->GetComponent<ECS::MaterialComponent>(entity);
    return material != nullptr ? material->baseColor : Vector3{0.6f, 0.6f, 0.6f};
}

void DestructionSystem::BuildRandomBoxDebris(const DestructionRequest& request, std::vector<DebrisPiece>& out)
{
    const auto* transform =
        m_World != nullptr ? m_World->GetComponent<ECS::TransformComponent>(request.entity) : nullptr;
    if (transform == nullptr) {
        return;
    }
    const Vector3 p = transform->position;
    const Vector3 s = transform->scale;
    const DebrisSettings settings = GetDebrisSettings(request.entity);
    const Vector3 base = BaseColor(request.entity);
    const uint32_t count = Clamped(settings.pieceCount, 1);
    for (uint32_t i = 0; i < count; ++i) {
        DebrisPiece piece;
        for (int axis = 0; axis < 3; ++axis) {
            piece.position[axis] = p[axis] + (NextRandom() - 0.5f) * s[axis];
        }
        const float f = settings.minSize + NextRandom() * (settings.maxSize - settings.minSize);
        piece.size = s * (0.5f * f);
        Vector3 dir;
        if (const auto away = AwayFrom(piece.position, request.impactPoint)) {
            dir = *away;
        } else {
            dir.z = 2.0f * NextRandom() - 1.0f;
            dir.y = 0.2f + 0.8f * NextRandom();
            dir.x = 2.0f * NextRandom() - 1.0f;
            dir = NormalizedOrZero(dir);
        }
        piece.velocity = request.direction * (0.3f * request.force) + dir * ((NextRandom() + 0.5f) * settings.speed);
        piece.angularVelocity = RandomSpin(10.0f);
        piece.lifetime = (0.7f + 0.6f * NextRandom()) * settings.lifetime;
        piece.color = RandomColor(base, 0.1f);
        piece.vertices = kCubeVertices;
        piece.indices = kCubeIndices;
        out.push_back(std::move(piece));
    }
}

void DestructionSystem::BuildGridDebris(const DestructionRequest& request, std::vector<DebrisPiece>& out)
{
    const auto* transform =
        m_World != nullptr ? m_World->GetComponent<ECS::TransformComponent>(request.entity) : nullptr;
    if (transform == nullptr) {
        return;
    }
    const Vector3 p = transform->position;
    const Vector3 s = transform->scale;
    const DebrisSettings settings = GetDebrisSettings(request.entity);
    const Vector3 base = BaseColor(request.entity);
    // The whole cube root, in integers: a float root of 216 may land just below 6.
    const uint32_t wanted = Clamped(settings.pieceCount, 1);
    uint32_t n = 1;
    while ((n + 1) * (n + 1) * (n + 1) <= wanted) {
        ++n;
    }
    const Vector3 cell = s / static_cast<float>(n);
    const Vector3 corner = p - s * 0.5f;
    for (uint32_t z = 0; z < n; ++z) {
        for (uint32_t y = 0; y < n; ++y) {
            for (uint32_t x = 0; x < n; ++x) {
                DebrisPiece piece;
                const Vector3 index{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
                piece.position = corner + (index + Vector3{0.5f, 0.5f, 0.5f}) * cell;
                piece.size = cell * 0.48f;
                const float factor = 0.6f + 0.6f * NextRandom();
                const Vector3 dir = AwayFrom(piece.position, request.impactPoint).value_or(Vector3{0.0f, 1.0f, 0.0f});
                piece.velocity = dir * (factor * settings.speed);
                piece.angularVelocity = RandomSpin(6.0f);
                piece.lifetime = (0.8f + 0.4f * NextRandom()) * settings.lifetime;
                piece.color = RandomColor(base, 0.05f);
                piece.vertices = kCubeVertices;
                piece.indices = kCubeIndices;
                out.push_back(std::move(piece));
            }
        }
    }
}

void DestructionSystem::BuildRadialWedgeDebris(const DestructionRequest& request, std::vector<DebrisPiece>& out)
{
    const auto* transform =
        m_World != nullptr ? m_World->GetComponent<ECS::TransformComponent>(request.entity) : nullptr;
    if (transform == nullptr) {
        return;
    }
    const Vector3 s = transform->scale;
    const Vector3 impact = request.impactPoint;
    const DebrisSettings settings = GetDebrisSettings(request.entity);
    const Vector3 base = BaseColor(request.entity);
    const uint32_t k = Clamped(settings.pieceCount, 3);
    const float step = 6.283185f / static_cast<float>(k);
    const float radius = 0.5f * MaxComponent(s);
    const std::vector<Vector3> shape = WedgeVertices(0.45f * step);
    for (uint32_t i = 0; i < k; ++i) {
        DebrisPiece piece;
        const float angle = static_cast<float>(i) * step + (0.2f * NextRandom() - 0.1f);
        const float distance = (0.3f + 0.4f * NextRandom()) * radius;
        piece.position.x = impact.x + distance * std::cos(angle);
        piece.position.z = impact.z + distance * std::sin(angle);
        piece.position.y = impact.y + (0.4f * NextRandom() - 0.2f) * s.y;
        const float f = settings.minSize + NextRandom() * (settings.maxSize - settings.minSize);
        piece.size = {0.3f * f * radius, 0.4f * f * s.y, 0.3f * f * radius};
        const float up = 0.2f + 0.6f * NextRandom();
        const Vector3 dir = NormalizedOrZero({std::cos(angle), up, std::sin(angle)});
        piece.velocity = dir * ((0.7f + 0.7f * NextRandom()) * settings.speed);
        piece.angularVelocity = RandomSpin(8.0f);
        piece.lifetime = (0.6f + 0.8f * NextRandom()) * settings.lifetime;
        piece.color = RandomColor(base, 0.1f);
        piece.vertices = shape;
        piece.indices = kWedgeIndices;
        out.push_back(std::move(piece));
    }
}

void DestructionSystem::BuildShardDebris(const DestructionRequest& request, std::vector<DebrisPiece>& out)
{
    const auto* transform =
        m_World != nullptr ? m_World->GetComponent<ECS::TransformComponent>(request.entity) : nullptr;
    if (transform == nullptr) {
        return;
    }
    const Vector3 s = transform->scale;
    const Vector3 impact = request.impactPoint;
    const DebrisSettings settings = GetDebrisSettings(request.entity);
    const Vector3 base = BaseColor(request.entity);
    const uint32_t count = Clamped(settings.pieceCount, 1);
    for (uint32_t i = 0; i < count; ++i) {
        DebrisPiece piece;
        for (const int axis : {2, 1, 0}) {
            piece.position[axis] = impact[axis] + (NextRandom() - 0.5f) * s[axis];
        }
        const float f = settings.minSize + NextRandom() * (settings.maxSize - settings.minSize);
        const float w = 0.15f * f * MaxComponent(s);
        piece.size = {w, w, w};
        Vector3 dir;
        if (const auto away = AwayFrom(piece.position, impact)) {
            dir = *away;
        } else {
            dir.z = 2.0f * NextRandom() - 1.0f;
            dir.y = NextRandom();
            dir.x = 2.0f * NextRandom() - 1.0f;
            dir = NormalizedOrZero(dir);
        }
        piece.velocity =
            dir * ((0.8f + 1.2f * NextRandom()) * settings.speed) + request.direction * (0.5f * request.force);
        piece.velocity.y += 1.0f + 2.0f * NextRandom();
        piece.angularVelocity = RandomSpin(16.0f);
        piece.lifetime = (0.5f + 0.5f * NextRandom()) * settings.lifetime;
        float j[4];
        for (float& height : j) {
            height = 0.2f * NextRandom() - 0.5f;
        }
        piece.vertices = {{0.0f, 0.5f, -0.05f}, {-0.4f, j[0], -0.05f}, {0.4f, j[1], -0.05f},
                          {0.0f, 0.5f, 0.05f},  {-0.4f, j[2], 0.05f},  {0.4f, j[3], 0.05f}};
        piece.indices = kShardIndices;
        piece.color = RandomColor(base, 0.15f);
        out.push_back(std::move(piece));
    }
}

void DestructionSystem::SliceIntoFragments(const DestructionRequest& request, const DebrisSettings& settings)
{
    if (m_World == nullptr || !m_World->IsValid(request.entity)) {
        return;
    }
    const auto* transform = m_World->GetComponent<ECS::TransformComponent>(request.entity);
    const auto* mesh = m_World->GetComponent<ECS::MeshComponent>(request.entity);
    const auto* config = m_World->GetComponent<ECS::FractureConfigComponent>(request.entity);
    if (transform == nullptr || mesh == nullptr || mesh->vertices.empty() || config == nullptr) {
        return;
    }
    FragmentSource source{transform->position, transform->rotation, transform->scale, std::nullopt, *config};
    if (const auto* material = m_World->GetComponent<ECS::MaterialComponent>(request.entity)) {
        source.material = *material;
    }
    const ECS::FractureConfigComponent& fc = source.config;

    const auto limit = static_cast<uint32_t>(fc.maxFragmentEntities);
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
    params.seed = m_RngState;
    NextRandom();
    // Cut before any component is added: the mesh may move once fragments get theirs.
    std::vector<SlicedPiece> pieces = MeshSlicer::SliceMesh(mesh->vertices, mesh->indices, params);
    mesh = nullptr;
    transform = nullptr;
    config = nullptr;

    if (pieces.empty()) {
        std::vector<DebrisPiece> debris;
        debris.reserve(std::min<std::size_t>(settings.pieceCount, kMaxBuilderPieces));
        BuildRandomBoxDebris(request, debris);
        AppendDebris(debris);
        return;
    }

    const bool breaksAgain =
        fc.allowRefracture && static_cast<uint32_t>(fc.currentDepth) < static_cast<uint32_t>(fc.maxRefractureDepth);
    const float delay = fc.autoCleanup ? fc.cleanupDelay : -1.0f;
    for (SlicedPiece& piece : pieces) {
        if (piece.vertices.empty() || piece.indices.empty()) {
            continue;
        }
        const Entity fragment = m_World->CreateEntity();
        m_World->AddComponent(fragment, ECS::NameComponent{"Fragment"});

        ECS::TransformComponent fragmentTransform;
        fragmentTransform.position = source.position + piece.centroid * source.scale;
        fragmentTransform.rotation = source.rotation;
        fragmentTransform.scale = source.scale;
        fragmentTransform.visible = true;
        m_World->AddComponent(fragment, fragmentTransform);

        if (auto* fragmentMesh = m_World->AddComponent(fragment, ECS::MeshComponent{})) {
            for (ECS::Vertex& vertex : piece.vertices) {
                vertex.position -= piece.centroid;
            }
            fragmentMesh->vertices = std::move(piece.vertices);
            fragmentMesh->indices = std::move(piece.indices);
        }

        ECS::MaterialComponent material = source.material.value_or(ECS::MaterialComponent{});
        for (const int channel : {2, 1, 0}) {
            material.baseColor[channel] = std::clamp(base[channel] + (0.1f * NextRandom() - 0.05f), 0.0f, 1.0f);
        }
        material.texturesDirty = true;
        m_World->AddComponent(fragment, material);

        ECS::RigidbodyComponent body;
        body.mass = std::max(piece.volume * fc.fragmentDensity, 0.1f);
        body.useGravity = true;
        body.bodyType = ECS::BodyType::Dynamic;
        Vector3 dir;
        if (const auto away = AwayFrom(fragmentTransform.position, request.impactPoint)) {
            dir = *away;
        } else {
            dir.z = 2.0f * NextRandom() - 1.0f;
            dir.y = 0.2f + 0.8f * NextRandom();
            dir.x = 2.0f * NextRandom() - 1.0f;
            dir = NormalizedOrZero(dir);
        }
        const float speed = (NextRandom() + 0.5f) * fc.explosionForce;
        body.velocity = request.direction * (0.3f * request.force) + dir * speed;
        body.angularVelocity = RandomSpin(6.0f);
        m_World->AddComponent(fragment, body);

        ECS::BoxColliderComponent collider;
        collider.size = (piece.boundsMax - piece.boundsMin) * source.scale;
        collider.friction = fc.fragmentFriction;
        collider.bounciness = fc.fragmentBounciness;
        m_World->AddComponent(fragment, collider);

        if (breaksAgain) {
            ECS::DestructibleComponent destructible;
            destructible.health = 1.0f;
            destructible.destroyOnHit = true;
            m_World->AddComponent(fragment, destructible);

            ECS::FractureConfigComponent child;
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
        TrackFragmentEntity(fragment, delay);
    }
}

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
    params.impactBias = 0.0f;
    params.impactPoint = {};
    params.seed = m_RngState;
    NextRandom();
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

        ECS::FixedJointComponent joint;
        joint.entityA = source;
        joint.entityB = fragment;
        joint.breakable = true;
        joint.breakForce = copy.config.jointBreakForce;
        m_World->AddComponent(fragment, joint);
        list.push_back(fragment);
    }
    m_PreFragments[source] = std::move(list);
}

void DestructionSystem::ActivatePreFragments(Entity source, const Vector3& impactPoint, float force)
{
    const auto found = m_PreFragments.find(source);
    if (found == m_PreFragments.end() || m_World == nullptr) {
        return;
    }
    const std::vector<Entity> pieces = std::move(found->second);
    m_PreFragments.erase(found);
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
                const Vector3 dir = AwayFrom(transform->position, impactPoint).value_or(Vector3{0.0f, 1.0f, 0.0f});
                body->velocity = dir * (speed * (NextRandom() + 0.5f));
                body->angularVelocity = RandomSpin(6.0f);
            }
        }
        m_World->RemoveComponent<ECS::FixedJointComponent>(piece);
        TrackFragmentEntity(piece, delay);
    }
}

} // namespace Orvek::Simulation
