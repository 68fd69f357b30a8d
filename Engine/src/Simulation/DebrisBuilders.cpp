// The four debris builders: pure functions of the destroyed entity, its hit and the random source, which golden
// tests hold to the order of every draw.
#include "Simulation/DebrisBuilders.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Orvek::Simulation {

namespace {

using Math::SeededRandom;
using Math::Vector3;

// Lengths up to this count as zero in NormalizedOrZero.
constexpr float kFallbackEpsilon = 1.1920929e-7f;

// Corners of a unit cube about the origin: 0 to 3 go round the face at z = -0.5, and i + 4 is
// corner i moved to z = 0.5. kCubeIndices depends on this order.
const std::vector<Vector3> kCubeVertices = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                            {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                            {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
const std::vector<uint32_t> kCubeIndices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 3, 7, 0, 7, 4,
                                            1, 5, 6, 1, 6, 2, 3, 2, 6, 3, 6, 7, 0, 4, 5, 0, 5, 1};
// The same twelve triangles as kCubeIndices in another order; they fit because WedgeVertices also
// puts corner i + 4 opposite corner i.
const std::vector<uint32_t> kWedgeIndices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 1, 5, 6, 1, 6, 2,
                                             0, 3, 7, 0, 7, 4, 0, 4, 5, 0, 5, 1, 3, 2, 6, 3, 6, 7};
// A triangular prism: corners 0 to 2 are one end, 3 to 5 the other, and each of the three sides is
// two triangles.
const std::vector<uint32_t> kShardIndices = {0, 1, 2, 3, 5, 4, 0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2, 2, 5, 3, 2, 3, 0};

// A count of 0 becomes low, and 1000 becomes 256, which bounds the loops of every builder.
uint32_t Clamped(uint32_t count, uint32_t low) { return std::clamp(count, low, kMaxDebrisPieces); }

float MaxComponent(const Vector3& v) { return std::max({v.x, v.y, v.z}); }

// A slice of a ring about the y axis, from radius 0.1 to 0.5 and from angle -h to h, so it is
// centred on +x; the four bottom corners come first.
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
    // Repeats the bottom corners at y = 0.5. Each new corner is built as a temporary before
    // push_back may reallocate, so reading vertices[i] here is sound.
    for (int i = 0; i < 4; ++i) {
        vertices.push_back({vertices[i].x, 0.5f, vertices[i].z});
    }
    return vertices;
}

// Shifts each channel by up to amplitude either way, then clamps: base 0.95, amplitude 0.1 and a
// draw of 0.9 give 1.03, stored as 1. Channels are drawn last to first.
Vector3 RandomColor(SeededRandom& random, const Vector3& base, float amplitude)
{
    Vector3 color;
    for (const int channel : {2, 1, 0}) {
        color[channel] = std::clamp(base[channel] + (2.0f * amplitude * random.LowFraction() - amplitude), 0.0f, 1.0f);
    }
    return color;
}

} // namespace

Vector3 NormalizedOrZero(const Vector3& v)
{
    const float length = v.Length();
    // A NaN length fails this test as well and gives zero.
    return length > kFallbackEpsilon ? v / length : Vector3{};
}

// Empty within 0.001 of the impact, where the direction would be mostly rounding noise; each
// caller picks its own fallback.
std::optional<Vector3> AwayFrom(const Vector3& position, const Vector3& impact)
{
    const Vector3 d = position - impact;
    const float distance = d.Length();
    if (distance > 0.001f) {
        return d / distance;
    }
    return std::nullopt;
}

Vector3 RandomSpin(SeededRandom& random, float scale)
{
    Vector3 spin;
    // A draw of 0.5 means no spin about that axis. One statement per axis keeps the draw order
    // explicit; swapping them changes the debris of a given seed.
    spin.z = scale * random.LowFraction() - 0.5f * scale;
    spin.y = scale * random.LowFraction() - 0.5f * scale;
    spin.x = scale * random.LowFraction() - 0.5f * scale;
    return spin;
}

// Each piece takes 12 draws, or 15 when it lies on the impact point and needs a random direction,
// so that fallback shifts the draws of every later piece.
void BuildRandomBoxDebris(const DebrisSource& source, SeededRandom& random, std::vector<DebrisPiece>& out)
{
    const Vector3 p = source.position;
    const Vector3 s = source.scale;
    const DebrisSettings& settings = source.settings;
    const Vector3 base = source.baseColor;
    const uint32_t count = Clamped(settings.pieceCount, 1);
    for (uint32_t i = 0; i < count; ++i) {
        DebrisPiece piece;
        for (int axis = 0; axis < 3; ++axis) {
            piece.position[axis] = p[axis] + (random.LowFraction() - 0.5f) * s[axis];
        }
        const float f = settings.minSize + random.LowFraction() * (settings.maxSize - settings.minSize);
        // With minSize 0.2, maxSize 0.4 and a draw of 0.5, f is 0.3 and the piece gets 0.15 of the
        // entity's scale on each axis.
        piece.size = s * (0.5f * f);
        Vector3 dir;
        if (const auto away = AwayFrom(piece.position, source.impactPoint)) {
            dir = *away;
        } else {
            // The y part is at least 0.2, so this direction points upwards and is never too short
            // to normalise.
            dir.z = 2.0f * random.LowFraction() - 1.0f;
            dir.y = 0.2f + 0.8f * random.LowFraction();
            dir.x = 2.0f * random.LowFraction() - 1.0f;
            dir = NormalizedOrZero(dir);
        }
        // The hit's direction is not normalised, so its length scales the first term along with
        // force; the second is 0.5 to 1.5 times the set speed.
        piece.velocity =
            source.direction * (0.3f * source.force) + dir * ((random.LowFraction() + 0.5f) * settings.speed);
        piece.angularVelocity = RandomSpin(random, 10.0f);
        piece.lifetime = (0.7f + 0.6f * random.LowFraction()) * settings.lifetime;
        piece.color = RandomColor(random, base, 0.1f);
        piece.vertices = kCubeVertices;
        piece.indices = kCubeIndices;
        out.push_back(std::move(piece));
    }
}

// Positions and sizes are fixed by the grid; only speed, spin, lifetime and colour are drawn, 8
// draws a cell, and the upward fallback uses none.
void BuildGridDebris(const DebrisSource& source, SeededRandom& random, std::vector<DebrisPiece>& out)
{
    const Vector3 p = source.position;
    const Vector3 s = source.scale;
    const DebrisSettings& settings = source.settings;
    const Vector3 base = source.baseColor;
    // The whole cube root, in integers: a float root of 216 may land just below 6.
    const uint32_t wanted = Clamped(settings.pieceCount, 1);
    uint32_t n = 1;
    // A count of 100 gives n = 4, as 64 fits and 125 does not, so 64 pieces are made. The clamp to
    // 256 stops n at 6 and keeps the products far from overflow.
    while ((n + 1) * (n + 1) * (n + 1) <= wanted) {
        ++n;
    }
    const Vector3 cell = s / static_cast<float>(n);
    const Vector3 corner = p - s * 0.5f;
    // x runs fastest and z slowest; this order decides which cell gets which draws.
    for (uint32_t z = 0; z < n; ++z) {
        for (uint32_t y = 0; y < n; ++y) {
            for (uint32_t x = 0; x < n; ++x) {
                DebrisPiece piece;
                const Vector3 index{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
                // The added half puts the piece at the cell's centre: scale 2 about the origin
                // with n = 2 gives centres at -0.5 and 0.5.
                piece.position = corner + (index + Vector3{0.5f, 0.5f, 0.5f}) * cell;
                piece.size = cell * 0.48f;
                const float factor = 0.6f + 0.6f * random.LowFraction();
                const Vector3 dir = AwayFrom(piece.position, source.impactPoint).value_or(Vector3{0.0f, 1.0f, 0.0f});
                piece.velocity = dir * (factor * settings.speed);
                piece.angularVelocity = RandomSpin(random, 6.0f);
                piece.lifetime = (0.8f + 0.4f * random.LowFraction()) * settings.lifetime;
                piece.color = RandomColor(random, base, 0.05f);
                piece.vertices = kCubeVertices;
                piece.indices = kCubeIndices;
                out.push_back(std::move(piece));
            }
        }
    }
}

// The ring lies in the x-z plane about the impact point; the entity's position and the hit's
// direction and force play no part. Each wedge takes 13 draws.
void BuildRadialWedgeDebris(const DebrisSource& source, SeededRandom& random, std::vector<DebrisPiece>& out)
{
    const Vector3 s = source.scale;
    const Vector3 impact = source.impactPoint;
    const DebrisSettings& settings = source.settings;
    const Vector3 base = source.baseColor;
    // At least three wedges, which also keeps each one's angle below half a turn.
    const uint32_t k = Clamped(settings.pieceCount, 3);
    const float step = 6.283185f / static_cast<float>(k);
    const float radius = 0.5f * MaxComponent(s);
    // 0.45 of a step to either side fills 90% of each sector: 8 wedges have a step of about 0.785
    // and are about 0.707 radians wide. One shape serves all pieces.
    const std::vector<Vector3> shape = WedgeVertices(0.45f * step);
    for (uint32_t i = 0; i < k; ++i) {
        DebrisPiece piece;
        // Evenly spaced angles, each moved by up to 0.1 radians; the same angle sets both the
        // position and the throw.
        const float angle = static_cast<float>(i) * step + (0.2f * random.LowFraction() - 0.1f);
        const float distance = (0.3f + 0.4f * random.LowFraction()) * radius;
        piece.position.x = impact.x + distance * std::cos(angle);
        piece.position.z = impact.z + distance * std::sin(angle);
        piece.position.y = impact.y + (0.4f * random.LowFraction() - 0.2f) * s.y;
        const float f = settings.minSize + random.LowFraction() * (settings.maxSize - settings.minSize);
        piece.size = {0.3f * f * radius, 0.4f * f * s.y, 0.3f * f * radius};
        const float up = 0.2f + 0.6f * random.LowFraction();
        // Normalised so that a steeper throw is not a faster one; up is at least 0.2, so every
        // wedge rises.
        const Vector3 dir = NormalizedOrZero({std::cos(angle), up, std::sin(angle)});
        piece.velocity = dir * ((0.7f + 0.7f * random.LowFraction()) * settings.speed);
        piece.angularVelocity = RandomSpin(random, 8.0f);
        piece.lifetime = (0.6f + 0.8f * random.LowFraction()) * settings.lifetime;
        piece.color = RandomColor(random, base, 0.1f);
        piece.vertices = shape;
        piece.indices = kWedgeIndices;
        out.push_back(std::move(piece));
    }
}

// A shard takes 17 draws, or 20 when it lies on the impact point and its direction is drawn too.
void BuildShardDebris(const DebrisSource& source, SeededRandom& random, std::vector<DebrisPiece>& out)
{
    const Vector3 s = source.scale;
    const Vector3 impact = source.impactPoint;
    const DebrisSettings& settings = source.settings;
    const Vector3 base = source.baseColor;
    const uint32_t count = Clamped(settings.pieceCount, 1);
    for (uint32_t i = 0; i < count; ++i) {
        DebrisPiece piece;
        // Drawn z, y, x, whereas BuildRandomBoxDebris draws its positions x, y, z; making the two
        // alike would change the results.
        for (const int axis : {2, 1, 0}) {
            piece.position[axis] = impact[axis] + (random.LowFraction() - 0.5f) * s[axis];
        }
        const float f = settings.minSize + random.LowFraction() * (settings.maxSize - settings.minSize);
        // One width from the largest extent, so a flat entity does not flatten its shards: scale
        // (2, 1, 1) with f = 0.5 gives 0.15.
        const float w = 0.15f * f * MaxComponent(s);
        piece.size = {w, w, w};
        Vector3 dir;
        if (const auto away = AwayFrom(piece.position, impact)) {
            dir = *away;
        } else {
            dir.z = 2.0f * random.LowFraction() - 1.0f;
            dir.y = random.LowFraction();
            dir.x = 2.0f * random.LowFraction() - 1.0f;
            dir = NormalizedOrZero(dir);
        }
        piece.velocity =
            dir * ((0.8f + 1.2f * random.LowFraction()) * settings.speed) + source.direction * (0.5f * source.force);
        // An extra lift of 1 to 3 that does not depend on the set speed, so shards get it even
        // when speed is 0.
        piece.velocity.y += 1.0f + 2.0f * random.LowFraction();
        piece.angularVelocity = RandomSpin(random, 16.0f);
        piece.lifetime = (0.5f + 0.5f * random.LowFraction()) * settings.lifetime;
        // Heights of the four lower corners, each from -0.5 to -0.3, which make the bottom edge
        // uneven; the tip stays at 0.5. They are drawn before the colour, so the colour must stay
        // below them.
        float j[4];
        for (float& height : j) {
            height = 0.2f * random.LowFraction() - 0.5f;
        }
        piece.vertices = {{0.0f, 0.5f, -0.05f}, {-0.4f, j[0], -0.05f}, {0.4f, j[1], -0.05f},
                          {0.0f, 0.5f, 0.05f},  {-0.4f, j[2], 0.05f},  {0.4f, j[3], 0.05f}};
        piece.indices = kShardIndices;
        piece.color = RandomColor(random, base, 0.15f);
        out.push_back(std::move(piece));
    }
}

} // namespace Orvek::Simulation
