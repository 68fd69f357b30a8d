/*
 * Simulates square pools of water as grids of heights and vertical velocities, lets entities
 * disturb them and float in them, and turns them into meshes. Each Update takes a pool through a
 * fixed order: rebuild its grid if the lists do not fit, advance the waves, apply the interactors,
 * then repair the border. Splashes and wakes change only velocities, so the surface answers them
 * in the next update's wave step. All wave state lives in the pool's component, and GridSide,
 * derived from the list sizes, is the one measure of the grid that the steps trust. Mesh writing
 * only reads the pool.
 */
#include "Simulation/InteractiveWaterSystem.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"

namespace Orvek::Simulation {

using Effects::InteractiveWaterComponent;
using Effects::WaterInteractorComponent;

namespace {

// Smallest cell size that lookups, splashes and wakes divide by, and smallest normal length that
// WriteMesh normalizes.
constexpr float kTiny = 1.1920929e-7f;

// n points span n − 1 gaps: a pool of size 10 with 11 points has cells of 1. Below two points
// there is no gap, and the whole size avoids a division by zero.
float CellSize(const InteractiveWaterComponent& water, uint32_t n)
{
    return n < 2 ? water.gridSize : water.gridSize / static_cast<float>(n - 1);
}

/// The cell coordinate of world x along an axis whose pool centre is at centre.
float GridCoordinate(const InteractiveWaterComponent& water, float centre, float x, float cell)
{
    // The pool's low edge maps to 0 and its high edge to n − 1: with size 10, cells of 1 and
    // centre 0, x = −5 gives 0 and x = 2 gives 7. Only the pool's position enters, not its
    // rotation or scale.
    return (x - centre + water.gridSize * 0.5f) / cell;
}

/// Whether a cell coordinate lies in [0, n − 1), tested in floating point so no huge value is converted.
bool InGrid(float g, uint32_t n) { return g >= 0.0f && g < static_cast<float>(n - 1); }

/// Whether a coordinate falls in an interior cell, 1 … n − 2.
bool InInterior(float g, uint32_t n) { return g >= 1.0f && g < static_cast<float>(n - 1); }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

// The points per side, or 0 when the grid cannot be used. Lists of 256 give 16; lists of 250 round
// to 16 as well, but 16 × 16 is not 250, so the answer is 0. All three lists must have the same
// length, which lets the other methods index any of them with one bound.
uint32_t InteractiveWaterSystem::GridSide(const InteractiveWaterComponent& water)
{
    if (!water.initialized) {
        return 0;
    }
    const size_t count = water.heights.size();
    const auto side = static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(count))));
    if (side == 0 || static_cast<size_t>(side) * side != count || water.velocities.size() != count ||
        water.previousHeights.size() != count) {
        return 0;
    }
    return side;
}

// Starts the pool flat and at rest, losing any waves it had. The clamped resolution is written
// back to the component: 5 becomes 16 and gives 256 points. Resetting the time also restarts the
// texture scroll.
void InteractiveWaterSystem::InitializeGrid(InteractiveWaterComponent& water)
{
    water.gridResolution = std::clamp(water.gridResolution, 16, 256);
    const auto count = static_cast<size_t>(water.gridResolution) * static_cast<size_t>(water.gridResolution);
    water.heights.assign(count, water.baseHeight);
    water.previousHeights.assign(count, water.baseHeight);
    water.velocities.assign(count, 0.0f);
    water.simulationTime = 0.0f;
    water.initialized = true;
}

void InteractiveWaterSystem::Update(ECS::World* world, float dt)
{
    // Written as a negation so that a NaN dt is turned away too.
    if (world == nullptr || !(dt > 0.0f)) {
        return;
    }
    const std::vector<ECS::Entity>& pools = world->GetEntitiesWith<InteractiveWaterComponent>();
    if (pools.empty()) {
        return;
    }
    // Gathered once per update and shared by all pools; Interact walks this list for each of them.
    m_Interactors = world->GetEntitiesWith<WaterInteractorComponent>();
    for (const ECS::Entity entity : pools) {
        InteractiveWaterComponent* water = world->GetComponent<InteractiveWaterComponent>(entity);
        const ECS::TransformComponent* transform = world->GetComponent<ECS::TransformComponent>(entity);
        if (water == nullptr || transform == nullptr) {
            continue;
        }
        // The side comes from the stored lists, never from gridResolution, which a script or a copy may change:
        // lists that are not the squares of one side start again.
        if (GridSide(*water) == 0) {
            InitializeGrid(*water);
        }
        // The border comes last because the next wave step and the mesh read it, and it must match
        // the interior the interactors have just changed.
        StepWaves(*water, dt);
        Interact(*world, *water, transform->position, dt);
        ApplyBoundary(*water);
        water->simulationTime += dt;
    }
}

// Applies each interactor to one pool: splash and wake change the water, buoyancy and drag change
// the body. An entity within reach of several pools is handled by each in turn, later ones seeing
// the velocity earlier ones wrote.
void InteractiveWaterSystem::Interact(ECS::World& world, InteractiveWaterComponent& water,
                                      const Math::Vector3& poolPosition, float dt)
{
    for (const ECS::Entity entity : m_Interactors) {
        const WaterInteractorComponent* interactor = world.GetComponent<WaterInteractorComponent>(entity);
        const ECS::TransformComponent* transform = world.GetComponent<ECS::TransformComponent>(entity);
        if (interactor == nullptr || transform == nullptr) {
            continue;
        }
        const Math::Vector3 p = transform->position;
        const float surface = SurfaceHeight(water, poolPosition, p.x, p.z);
        // Skips entities more than half a pool size above or below the surface, for a size of 10
        // more than 5 units. The negated test also skips NaN positions.
        if (!(std::fabs(p.y - surface) <= water.gridSize * 0.5f)) {
            continue;
        }
        ECS::RigidbodyComponent* body = world.GetComponent<ECS::RigidbodyComponent>(entity);
        // Without a body the velocity is zero, so neither a splash nor a wake passes its
        // threshold.
        Math::Vector3 v = body != nullptr ? body->velocity : Math::Vector3{};
        if (p.y < surface) {
            // Applied in every update while the entity is below the surface, not just on entry,
            // and in proportion to its vertical speed, rising or sinking.
            const float strength = std::fabs(v.y) * interactor->splashMultiplier;
            if (strength > 0.01f) {
                ApplySplash(water, poolPosition, p.x, p.z, strength);
            }
            if (interactor->generateWake) {
                ApplyWake(water, poolPosition, p.x, p.z, v.x, v.z, interactor->wakeWidth);
            }
        }
        if (water.enableBuoyancy && interactor->applyBuoyancy && body != nullptr && surface > p.y) {
            // Lift grows with depth up to a quarter of the pool size: for a size of 10, a depth of
            // 4 counts as 2.5. With a buoyancyForce of 10 and dt 0.02 that adds 0.5 to the upward
            // speed.
            v.y += std::min(surface - p.y, water.gridSize * 0.25f) * water.buoyancyForce * dt;
            // Clamped at 0 so that strong drag or a long step stops the sideways motion instead of
            // reversing it. Vertical drag is 0.3 as strong: waterDrag 2 and dt 0.1 give factors of
            // 0.8 and 0.94.
            const float k = std::max(0.0f, 1.0f - dt * water.waterDrag);
            v.x *= k;
            v.z *= k;
            v.y *= 1.0f - 0.3f * water.waterDrag * dt;
            body->velocity = v;
        }
    }
}

// World height of the water at (x, z), blended from the four surrounding points. An unusable grid
// or a point off the grid gives the resting level instead.
float InteractiveWaterSystem::SurfaceHeight(const InteractiveWaterComponent& water, const Math::Vector3& poolPosition,
                                            float x, float z)
{
    const uint32_t n = GridSide(water);
    const float cell = CellSize(water, n);
    if (n < 2 || !(cell >= kTiny)) {
        return poolPosition.y + water.baseHeight;
    }
    const float gx = GridCoordinate(water, poolPosition.x, x, cell);
    const float gz = GridCoordinate(water, poolPosition.z, z, cell);
    if (!InGrid(gx, n) || !InGrid(gz, n)) {
        return poolPosition.y + water.baseHeight;
    }
    // Truncation rounds down since the coordinates are not negative here. At gx = 2.25 the points
    // are 2 and 3 with a weight of 0.25, so heights 1 and 2 blend to 1.25.
    const auto i0 = static_cast<uint32_t>(gx);
    const auto j0 = static_cast<uint32_t>(gz);
    const uint32_t i1 = std::min(i0 + 1, n - 1);
    const uint32_t j1 = std::min(j0 + 1, n - 1);
    const float fx = gx - static_cast<float>(i0);
    const float fz = gz - static_cast<float>(j0);
    const std::vector<float>& h = water.heights;
    const float top = h[i0 + n * j0] + (h[i1 + n * j0] - h[i0 + n * j0]) * fx;
    const float bottom = h[i0 + n * j1] + (h[i1 + n * j1] - h[i0 + n * j1]) * fx;
    return poolPosition.y + top + (bottom - top) * fz;
}

// Pulls each interior cell toward the mean of its four neighbours. Border cells are only read, so
// no index leaves the grid; ApplyBoundary sets them.
void InteractiveWaterSystem::StepWaves(InteractiveWaterComponent& water, float dt)
{
    const uint32_t n = GridSide(water);
    if (n < 3) {
        return;
    }
    float* h = water.heights.data();
    float* vel = water.velocities.data();
    const float tension = water.tension;
    const float damping = water.damping;
    const float step = water.waveSpeed * dt;
    // In place: a cell sees its left and upper neighbours as this step left them.
    for (uint32_t row = 1; row + 1 < n; ++row) {
        for (uint32_t col = 1; col + 1 < n; ++col) {
            const size_t i = col + static_cast<size_t>(n) * row;
            const float mean = (h[i - 1] + h[i + 1] + h[i - n] + h[i + n]) * 0.25f;
            // A cell at 1 among neighbours at 0, with tension 0.5 and damping 0.98, gets velocity
            // −0.49; with a step of 0.1 it sinks to 0.951. Only waveSpeed is scaled by dt: tension
            // and damping act once per call.
            vel[i] = ((mean - h[i]) * tension + vel[i]) * damping;
            h[i] += step * vel[i];
        }
    }
}

// Pushes a round patch of water down, strongest at the centre. interactionRadius counts cells, not
// world units, so the same radius covers less of a finer grid.
void InteractiveWaterSystem::ApplySplash(InteractiveWaterComponent& water, const Math::Vector3& poolPosition, float x,
                                         float z, float strength)
{
    const uint32_t n = GridSide(water);
    const float cell = CellSize(water, n);
    if (n < 3 || !(cell >= kTiny)) {
        return;
    }
    const float gx = GridCoordinate(water, poolPosition.x, x, cell);
    const float gz = GridCoordinate(water, poolPosition.z, z, cell);
    if (!InGrid(gx, n) || !InGrid(gz, n)) {
        return;
    }
    // Signed and 64 bits wide, because the subtractions below may go under zero near the edge.
    const auto cx = static_cast<int64_t>(gx);
    const auto cz = static_cast<int64_t>(gz);
    const float r = water.interactionRadius;
    const float r2 = r * r;
    float reach = std::ceil(r);
    // Zero, negative and NaN radii search one cell out; the distance test in the loop then decides
    // which cells are hit.
    if (!(reach >= 1.0f)) {
        reach = 1.0f;
    }
    // Only the offsets that can land on an interior cell: a huge radius must not mean a huge loop.
    const float span = std::min(reach, static_cast<float>(n));
    const auto rr = static_cast<int64_t>(span);
    const int64_t last = static_cast<int64_t>(n) - 2;
    const float impulse = strength * water.interactionStrength;
    for (int64_t row = std::max<int64_t>(1, cz - rr); row <= std::min(last, cz + rr); ++row) {
        const int64_t dj = row - cz;
        for (int64_t col = std::max<int64_t>(1, cx - rr); col <= std::min(last, cx + rr); ++col) {
            const int64_t di = col - cx;
            const auto d2 = static_cast<float>(di * di + dj * dj);
            if (!(d2 <= r2)) {
                continue;
            }
            // With radius 2 the centre takes the full impulse, a direct neighbour about 0.56 of it
            // and a cell two away almost nothing. The added 0.001 keeps the division defined for
            // radius 0, where only the centre is hit.
            const float falloff = 1.0f - d2 / (r2 + 0.001f);
            water.velocities[static_cast<size_t>(col + static_cast<int64_t>(n) * row)] -= falloff * falloff * impulse;
        }
    }
}

// Draws a V behind a moving entity: two arms that spread sideways and fade with distance, plus a
// dent under the entity itself. Lengths and wakeWidth are in cells.
void InteractiveWaterSystem::ApplyWake(InteractiveWaterComponent& water, const Math::Vector3& poolPosition, float x,
                                       float z, float velocityX, float velocityZ, float wakeWidth)
{
    const uint32_t n = GridSide(water);
    const float speed = std::sqrt(velocityX * velocityX + velocityZ * velocityZ);
    // Also guards the division by speed below.
    if (n < 3 || !(speed >= 0.01f)) {
        return;
    }
    const float cell = CellSize(water, n);
    if (!(cell >= kTiny)) {
        return;
    }
    const float gx = GridCoordinate(water, poolPosition.x, x, cell);
    const float gz = GridCoordinate(water, poolPosition.z, z, cell);
    if (!InGrid(gx, n) || !InGrid(gz, n)) {
        return;
    }
    // Strength grows with speed up to 10: a speed of 5 gives half of interactionStrength, 10 and
    // above all of it.
    const float u = std::min(0.1f * speed, 1.0f) * water.interactionStrength;
    const float ex = velocityX / speed;
    const float ez = velocityZ / speed;
    // A trail longer than four grid sides lies wholly outside the pool.
    float steps = std::ceil(2.0f * water.interactionRadius);
    if (!(steps >= 2.0f)) {
        steps = 2.0f;
    }
    steps = std::min(steps, 4.0f * static_cast<float>(n));
    const auto count = static_cast<uint32_t>(steps);
    // Tests the coordinates as floats before converting them, so points outside the interior are
    // dropped and never become an index.
    auto push = [&](float fx, float fz, float amount) {
        if (InInterior(fx, n) && InInterior(fz, n)) {
            const auto col = static_cast<size_t>(fx);
            const auto row = static_cast<size_t>(fz);
            water.velocities[col + n * row] -= amount;
        }
    };
    for (uint32_t k = 1; k <= count; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(count);
        const float back = static_cast<float>(k);
        for (const float side : {-1.0f, 1.0f}) {
            // (−ez, ex) is the sideways direction. For four steps and motion along +x, k = 2 lands
            // two cells back and half of wakeWidth to either side with 0.25 u; the last step adds
            // nothing.
            push(gx - back * ex + side * t * wakeWidth * -ez, gz - back * ez + side * t * wakeWidth * ex,
                 (1.0f - t) * u * 0.5f);
        }
    }
    // The arms begin one cell back, so the entity's own cell gets its push here.
    push(std::floor(gx), std::floor(gz), 0.3f * u);
}

// Mode 0 holds the rim at baseHeight with no velocity; any other mode lets the rim follow the
// cells just inside it.
void InteractiveWaterSystem::ApplyBoundary(InteractiveWaterComponent& water)
{
    const uint32_t n = GridSide(water);
    if (n < 2) {
        return;
    }
    std::vector<float>& h = water.heights;
    std::vector<float>& v = water.velocities;
    const size_t last = n - 1;
    if (water.boundaryMode == 0) {
        for (size_t i = 0; i < n; ++i) {
            // The cells at i on the first row, last row, first column and last column: for n = 16
            // and i = 3 these are 3, 243, 48 and 63. Corners are written twice with the same
            // values.
            for (const size_t index : {i, i + n * last, n * i, last + n * i}) {
                h[index] = water.baseHeight;
                v[index] = 0.0f;
            }
        }
        return;
    }
    if (n < 3) {
        return;
    }
    auto copy = [&](size_t to, size_t from) {
        h[to] = h[from];
        v[to] = v[from];
    };
    // Corners are left out and keep their values. The wave step never reads them, as they
    // neighbour no interior cell directly.
    for (size_t i = 1; i < last; ++i) {
        copy(i, i + n);
        copy(i + n * last, i + n * (last - 1));
        copy(n * i, 1 + n * i);
        copy(last + n * i, last - 1 + n * i);
    }
}

ECS::MeshComponent InteractiveWaterSystem::BuildMesh(const InteractiveWaterComponent& water)
{
    ECS::MeshComponent mesh;
    WriteMesh(water, mesh);
    return mesh;
}

// Fills an existing mesh, so its vertex and index storage can be reused from frame to frame. The
// old bounds are reset and marked dirty because they describe the previous surface.
void InteractiveWaterSystem::WriteMesh(const InteractiveWaterComponent& water, ECS::MeshComponent& mesh)
{
    const ECS::MeshComponent fresh;
    mesh.subMeshes.clear();
    mesh.boundsMin = fresh.boundsMin;
    mesh.boundsMax = fresh.boundsMax;
    mesh.boundsDirty = true;
    const uint32_t n = GridSide(water);
    if (n < 2) {
        mesh.vertices.clear();
        mesh.indices.clear();
        return;
    }
    const float c = CellSize(water, n);
    const float half = water.gridSize * 0.5f;
    const float inverseSide = 1.0f / static_cast<float>(n - 1);
    const float scroll = water.simulationTime * water.uvScrollSpeed;
    const float scrollU = scroll * water.uvScrollDirection.x;
    const float scrollV = scroll * water.uvScrollDirection.y;
    const bool edgeFoam = water.edgeFoam && water.edgeFoamWidth > 0.0f;
    // The foam width converted from world units to cells: a width of 1 with cells of 0.5 gives 2.
    const float edgeCells = water.edgeFoamWidth / c;
    const float* h = water.heights.data();
    const Math::Vector4 tangent{1.0f, 0.0f, 0.0f, 1.0f};

    mesh.vertices.resize(static_cast<size_t>(n) * n);
    ECS::Vertex* out = mesh.vertices.data();
    for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
            const size_t index = i + static_cast<size_t>(n) * j;
            const float height = h[index];
            ECS::Vertex& vertex = out[index];
            // Relative to the pool's centre and without its world height, unlike SurfaceHeight;
            // the entity's transform has to supply both.
            vertex.position = {static_cast<float>(i) * c - half, height, static_cast<float>(j) * c - half};

            // On the rim the cell's own height stands in for the missing neighbour.
            const float left = i > 0 ? h[index - 1] : height;
            const float right = i + 1 < n ? h[index + 1] : height;
            const float up = j > 0 ? h[index - n] : height;
            const float down = j + 1 < n ? h[index + n] : height;
            // The normal leans toward the lower side: cells of 1 with 1 on the left and 0 on the
            // right give (1, 2, 0) before scaling to length 1.
            const Math::Vector3 normal{left - right, 2.0f * c, up - down};
            const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
            vertex.normal = length > kTiny ? normal * (1.0f / length) : Math::Vector3{};

            vertex.uv = {static_cast<float>(i) * inverseSide * water.uvTiling + scrollU,
                         static_cast<float>(j) * inverseSide * water.uvTiling + scrollV};

            // Crests and troughs count alike, since only the distance from rest matters.
            const float e = std::fabs(height - water.baseHeight);
            const Math::Vector3 base =
                Math::Lerp(water.shallowColor, water.deepColor, Clamp01(e / water.depthColorThreshold));
            // Foam starts at the threshold and is full at twice that: with 0.2, a deviation of 0.3
            // gives 0.5.
            float foam = e > water.foamThreshold ? Clamp01((e - water.foamThreshold) / water.foamThreshold) : 0.0f;
            if (edgeFoam) {
                const auto border = static_cast<float>(std::min({i, n - 1 - i, j, n - 1 - j}));
                // With an edge of 2 cells, the rim gets 1, the next cell 0.5 and the third 0. The
                // larger of the two foams wins, so they do not add up.
                foam = std::max(foam, Clamp01(1.0f - border / edgeCells));
            }
            const Math::Vector3 colour = Math::Lerp(base, water.foamColor, foam);
            vertex.color = {colour.x, colour.y, colour.z, water.opacity};
            vertex.tangent = tangent;
            vertex.boneWeights = {};
            vertex.boneIndices[0] = vertex.boneIndices[1] = vertex.boneIndices[2] = vertex.boneIndices[3] = 0;
        }
    }

    const size_t cells = static_cast<size_t>(n - 1) * (n - 1);
    mesh.indices.resize(cells * 6);
    uint32_t* index = mesh.indices.data();
    for (uint32_t r = 0; r + 1 < n; ++r) {
        for (uint32_t k = 0; k + 1 < n; ++k) {
            // Two triangles per cell, both wound so that their edge cross product points up like
            // the normals. For n = 16, r = 1 and k = 2 they are 18, 34, 19 and 19, 34, 35;
            // swapping two indices would turn a face over.
            const uint32_t b = r * n + k;
            index[0] = b;
            index[1] = b + n;
            index[2] = b + 1;
            index[3] = b + 1;
            index[4] = b + n;
            index[5] = b + n + 1;
            index += 6;
        }
    }
}

} // namespace Orvek::Simulation
